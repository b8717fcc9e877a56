// Process-wide resource settings: where skin files come from, the skin archive, the
// font cache, logging.

#include <cstdarg>
#include <cstdio>
#include <memory>

#include <velmora/win/Owned.h>

#include "internal.h"
#include "text.h"
#include "zip_reader.h"

namespace DuiLib {
namespace {

// Keeps the process-wide resource settings in one shared state and serves skin bytes, fonts and
// log lines from it. A relative skin name is read from the archive if one is open and the resource
// type is a zip type; otherwise the resource path is tried, then the program's own folder.
// LoadSkinFile and SkinFileExists each spell out this choice, so a change to one must be made in
// the other. Nothing here takes a lock. Fonts stay cached until Release empties the cache.
struct ResourceState {
    HINSTANCE instance = nullptr;
    std::wstring resourcePath;
    int resourceType = UILIB_FILE;
    duicore::ZipArchive archive;
    std::map<std::wstring, velmora::win::UniqueFont> fonts;
};

ResourceState& State() {
    static ResourceState state;
    return state;
}

unsigned g_failures = 0;

}  // namespace

void LogFailure(const wchar_t* format, ...) {
    ++g_failures;
    wchar_t buf[1024];
    va_list args;
    va_start(args, format);
    _vsnwprintf(buf, 1023, format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text fills the limit, so the last element is set
    // by hand and longer messages are cut.
    buf[1023] = 0;
    std::wstring line = L"DuiLib: ";
    line += buf;
    line += L"\n";
    OutputDebugStringW(line.c_str());
}

unsigned FailureCount() { return g_failures; }

std::wstring Utf8ToWide(const std::string& s) { return duicore::Utf8ToWide(s); }
std::string WideToUtf8(const std::wstring& s) { return duicore::WideToUtf8(s); }

RECT ToRECT(const duicore::Rect4& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
// Right and bottom edges are outside: a span from 0 to 10 contains 9 but not 10, so neighbouring
// controls never both claim a point.
bool RectContains(const RECT& rc, POINT pt) {
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}
// Strict comparisons, so rectangles that merely share an edge do not intersect.
bool RectIntersects(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) { State().instance = instance; }

HINSTANCE CPaintManagerUI::GetInstance() {
    if (!State().instance) State().instance = ::GetModuleHandleW(nullptr);
    return State().instance;
}

CDuiString CPaintManagerUI::GetInstancePath() {
    wchar_t path[MAX_PATH + 1] = {0};
    DWORD n = ::GetModuleFileNameW(GetInstance(), path, MAX_PATH);
    // A result of MAX_PATH means the path was cut. The empty string returned then makes
    // LoadSkinFile try the bare relative name.
    if (n == 0 || n >= MAX_PATH) return CDuiString();
    std::wstring p(path, n);
    size_t slash = p.find_last_of(L"\\/");
    // The separator is kept, so callers can append a file name directly.
    p = slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
    return CDuiString(p);
}

void CPaintManagerUI::SetResourcePath(const wchar_t* path) {
    std::wstring p = path ? path : L"";
    // An empty path gets no separator: empty means "not set", and the file lookups skip it.
    if (!p.empty() && p.back() != L'\\' && p.back() != L'/') p += L'\\';
    State().resourcePath = p;
}

CDuiString CPaintManagerUI::GetResourcePath() { return CDuiString(State().resourcePath); }
void CPaintManagerUI::SetResourceType(int type) { State().resourceType = type; }
int CPaintManagerUI::GetResourceType() { return State().resourceType; }
HINSTANCE CPaintManagerUI::GetResourceDll() { return GetInstance(); }

// Opening the archive is not enough for it to be used: the resource type must also be set to
// UILIB_ZIPRESOURCE or UILIB_ZIP.
bool CPaintManagerUI::SetResourceZip(LPVOID data, unsigned int size, const wchar_t* password) {
    ResourceState& st = State();
    duicore::ZipStatus status = st.archive.Open(data, size);
    st.archive.SetPassword(WideToUtf8(password ? password : L""));
    if (status != duicore::ZipStatus::Ok) {
        LogFailure(L"skin archive rejected: %hs", duicore::ZipStatusText(status));
        return false;
    }
    return true;
}

bool CPaintManagerUI::IsResourceZipSet() { return State().archive.IsOpen(); }

// Fills `bytes` with the whole file, or leaves it empty and returns false. Absolute names go to
// the disk even when an archive is in use.
bool CPaintManagerUI::LoadSkinFile(const wchar_t* name, std::string& bytes) {
    bytes.clear();
    if (!name || !*name) return false;
    ResourceState& st = State();
    std::wstring file = name;
    if (!duicore::IsAbsolutePath(file) && st.archive.IsOpen() &&
        (st.resourceType == UILIB_ZIPRESOURCE || st.resourceType == UILIB_ZIP)) {
        std::vector<uint8_t> data;
        duicore::ZipStatus status = st.archive.Read(WideToUtf8(file), data);
        if (status != duicore::ZipStatus::Ok) {
            LogFailure(L"cannot read \"%ls\" from the skin archive: %hs", name,
                       duicore::ZipStatusText(status));
            // A failed archive read is final; the disk is not searched for the same name.
            return false;
        }
        bytes.assign(data.begin(), data.end());
        return true;
    }
    std::vector<std::wstring> candidates;
    if (duicore::IsAbsolutePath(file)) {
        candidates.push_back(file);
    } else {
        if (!st.resourcePath.empty()) candidates.push_back(st.resourcePath + file);
        candidates.push_back(GetInstancePath().ToStdString() + file);
    }
    for (const std::wstring& path : candidates) {
        velmora::win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) continue;
        LARGE_INTEGER size;
        // The 256 MB limit also keeps the size within the DWORD that ReadFile takes.
        bool ok = ::GetFileSizeEx(file.get(), &size) && size.QuadPart < 256 * 1024 * 1024;
        if (ok) {
            bytes.resize(static_cast<size_t>(size.QuadPart));
            DWORD got = 0;
            // An empty file counts as loaded without a read, while a short read counts as a
            // failure and moves on to the next candidate.
            ok = bytes.empty() ||
                 (::ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                  got == bytes.size());
        }
        if (ok) return true;
        bytes.clear();
    }
    LogFailure(L"skin file \"%ls\" not found", name);
    return false;
}

// Logs nothing when the name is absent, so the image code can probe for scaled renderings without
// raising the failure count.
bool SkinFileExists(const std::wstring& name) {
    ResourceState& st = State();
    if (name.empty()) return false;
    if (!duicore::IsAbsolutePath(name) && st.archive.IsOpen() &&
        (st.resourceType == UILIB_ZIPRESOURCE || st.resourceType == UILIB_ZIP))
        return st.archive.Find(WideToUtf8(name)) != nullptr;
    std::vector<std::wstring> candidates;
    if (duicore::IsAbsolutePath(name)) {
        candidates.push_back(name);
    } else {
        if (!st.resourcePath.empty()) candidates.push_back(st.resourcePath + name);
        candidates.push_back(CPaintManagerUI::GetInstancePath().ToStdString() + name);
    }
    for (const std::wstring& path : candidates) {
        DWORD attrs = ::GetFileAttributesW(path.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return true;
    }
    return false;
}

// The pointer is deleted as a MenuCmd whatever it points to, so only the data of a WM_MENUCLICK,
// or null, may be passed.
void CPaintManagerUI::DeletePtr(void* ptr) { delete static_cast<MenuCmd*>(ptr); }

// Returns a font the cache owns: callers must not delete it or use it after Release.
HFONT GetCachedFont(const std::wstring& face, int sizePx, bool bold) {
    if (sizePx <= 0) sizePx = 12;
    std::wstring key = face + L"|" + std::to_wstring(sizePx) + (bold ? L"|b" : L"|n");
    auto& fonts = State().fonts;
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second.get();
    LOGFONTW lf = {};
    // A negative height asks for the character height rather than the cell height, which would
    // include internal leading.
    lf.lfHeight = -sizePx;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    // At most 31 characters are copied, and the zeroed structure supplies the terminator.
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    velmora::win::UniqueFont font(::CreateFontIndirectW(&lf));
    if (!font) {
        LogFailure(L"cannot create font %ls", face.c_str());
        // The fallback is not cached, so the next request tries to create the font again.
        return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));  // a stock object is never deleted
    }
    HFONT handle = font.get();
    fonts[key] = std::move(font);
    return handle;
}

CResourceManager* CResourceManager::GetInstance() {
    static CResourceManager instance;
    return &instance;
}

void CResourceManager::Release() {
    // Destroys every cached font, so no device context may still have one selected; later requests
    // create new ones.
    State().fonts.clear();
    ShutdownGdiplus();
}

}  // namespace DuiLib
