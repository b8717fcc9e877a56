// Download folders: below %LOCALAPPDATA%\VelmoraCAD\Downloads, each created new with an
// unpredictable name, so no file can be planted there before the library writes.
#include "Internal.h"

#include <ntsecapi.h>
#include <shlobj.h>

namespace sondrel {
namespace {

std::wstring LocalAppData() {
    wchar_t path[MAX_PATH] = {0};
    if (ShellAvailable("SHGetFolderPathW") &&
        SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path))) {
        return path;
    }
    return std::wstring();
}

std::wstring RandomName() {
    unsigned char bytes[12] = {0};
    // advapi32's generator (the one behind rand_s): advapi32.dll is loaded anyway, CNG's
    // bcrypt.dll would be one more DLL at every start.
    if (!RtlGenRandom(bytes, sizeof(bytes))) {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        for (size_t i = 0; i < sizeof(bytes); ++i)
            bytes[i] ^= static_cast<unsigned char>(t.QuadPart >> (i % 8 * 8));
    }
    static const wchar_t* const kHex = L"0123456789abcdef";
    std::wstring name;
    for (unsigned char b : bytes) {
        name.push_back(kHex[b >> 4]);
        name.push_back(kHex[b & 15]);
    }
    return name;
}

}  // namespace

std::wstring NewPrivateFolder() {
    const std::wstring base = LocalAppData();
    if (base.empty()) return std::wstring();
    std::wstring root = base + L"\\VelmoraCAD";
    CreateDirectoryW(root.c_str(), nullptr);
    root += L"\\Downloads";
    CreateDirectoryW(root.c_str(), nullptr);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::wstring folder = root + L"\\" + RandomName();
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;  // fails if it exists
    }
    return std::wstring();
}

std::wstring PrivateDownloadFolder() {
    static std::mutex lock;
    static std::wstring folder;
    std::lock_guard<std::mutex> guard(lock);
    if (folder.empty() || GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        folder = NewPrivateFolder();
    }
    return folder;
}

namespace {

// `path` in the ANSI code page only when that text names the same path again: no
// best-fit substitutes (which would turn "ｓetup.exe" into "setup.exe", another file),
// no default characters. Empty otherwise.
std::string ExactAnsi(const wchar_t* path) {
    const UINT cp = GetACP();
    // The UTF-8 code page takes neither the flag nor the default-character report.
    const DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* lossyOut = cp == CP_UTF8 ? nullptr : &lossy;
    const int n = WideCharToMultiByte(cp, flags, path, -1, nullptr, 0, nullptr, lossyOut);
    if (n <= 1 || lossy) return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(cp, flags, path, -1, &narrow[0], n, nullptr, lossyOut) != n || lossy) {
        return std::string();
    }
    narrow.resize(static_cast<size_t>(n - 1));
    const int back = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, narrow.c_str(), -1, nullptr, 0);
    if (back <= 0) return std::string();
    std::wstring again(static_cast<size_t>(back), L'\0');
    MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, narrow.c_str(), -1, &again[0], back);
    again.resize(static_cast<size_t>(back - 1));
    return again == path ? narrow : std::string();
}

}  // namespace

std::string NarrowPath(const std::wstring& path) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return std::string();
    std::string narrow = ExactAnsi(path.c_str());
    if (!narrow.empty()) return narrow;
    wchar_t shortPath[MAX_PATH] = {0};
    const DWORD len = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return std::string();
    return ExactAnsi(shortPath);
}

}  // namespace sondrel
