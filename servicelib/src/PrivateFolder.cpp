// Download folders: below %LOCALAPPDATA%\VelmoraCAD\Downloads, each created new with an
// unpredictable name, so no file can be planted there before the library writes.
#include "Internal.h"

#include <bcrypt.h>
#include <shlobj.h>

namespace sondrel {
namespace {

std::wstring LocalAppData() {
    wchar_t path[MAX_PATH] = {0};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path))) {
        return path;
    }
    return std::wstring();
}

std::wstring RandomName() {
    unsigned char bytes[12] = {0};
    if (BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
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

std::string NarrowPath(const std::wstring& path) {
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (n > 0 && !lossy) return AnsiFromWide(path);
    wchar_t shortPath[MAX_PATH] = {0};
    const DWORD len = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return std::string();
    lossy = FALSE;
    WideCharToMultiByte(CP_ACP, 0, shortPath, -1, nullptr, 0, nullptr, &lossy);
    if (lossy) return std::string();
    return AnsiFromWide(shortPath);
}

}  // namespace sondrel
