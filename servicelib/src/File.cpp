// File helpers and opening things through the shell. Only http and https addresses and
// absolute local paths are handed to the shell; anything else (other schemes such as
// file:, javascript:, shell:) is refused.
#include "Internal.h"

#include <shellapi.h>

#include "SafeForms.h"
#include "sondrel/Sondrel.h"

namespace {

bool HasScheme(const std::wstring& s) {
    // "x:" with more than one letter before the colon: a scheme, not a drive.
    const size_t colon = s.find(L':');
    return colon != std::wstring::npos && colon > 1;
}

bool IsAbsoluteLocalPath(const std::wstring& s) {
    if (s.size() >= 3 && iswalpha(s[0]) && s[1] == L':' && (s[2] == L'\\' || s[2] == L'/')) {
        return s.find(L':', 2) == std::wstring::npos;
    }
    if (s.size() >= 3 && s[0] == L'\\' && s[1] == L'\\' && s[2] != L'?' && s[2] != L'.') {
        return s.find(L':') == std::wstring::npos;
    }
    return false;
}

}  // namespace

namespace sondrel {

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    const velmora::win::UniqueFile f(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    DWORD written = 0;
    return WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace sondrel

namespace File {

HINSTANCE OpenFileBySystem(const std::wstring& pathOrUrl, const std::wstring& args) {
    if (HasScheme(pathOrUrl)) {
        if (!sondrel::IsWebUrl(sondrel::Utf8FromWide(pathOrUrl))) {
            sondrel::DebugLine(L"refused to open an address that is not http or https");
            return nullptr;
        }
    } else if (!IsAbsoluteLocalPath(pathOrUrl)) {
        sondrel::DebugLine(L"refused to open a path that is not absolute");
        return nullptr;
    }
    if (!sondrel::ShellAvailable("ShellExecuteW")) return reinterpret_cast<HINSTANCE>(SE_ERR_DLLNOTFOUND);
    return ShellExecuteW(nullptr, nullptr, pathOrUrl.c_str(), args.empty() ? nullptr : args.c_str(), nullptr,
                         SW_SHOWNORMAL);
}

bool Exist(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Basename(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace File

namespace {

// The installed program of a recommended application: the default value of
// HKLM or HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\<regkey>.exe.
std::wstring InstalledProgram(const std::wstring& regkey) {
    if (!sondrel::IsBareFileName(sondrel::Utf8FromWide(regkey))) return std::wstring();
    const std::wstring sub = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + regkey + L".exe";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        wchar_t value[MAX_PATH] = {0};
        DWORD size = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        // RRF_RT_REG_SZ also takes REG_EXPAND_SZ values, expanded.
        if (RegGetValueW(root, sub.c_str(), nullptr, RRF_RT_REG_SZ, &type, value, &size) == ERROR_SUCCESS) {
            std::wstring path(value);
            if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
                path = path.substr(1, path.size() - 2);
            if (File::Exist(path)) return path;
        }
    }
    return std::wstring();
}

}  // namespace

void OpenRcmdApp(const std::wstring& regkey, const std::wstring& url, const std::wstring& /*extra*/) {
    const std::wstring program = InstalledProgram(regkey);
    if (!sondrel::ShellAvailable("ShellExecuteW")) return;
    if (!program.empty()) {
        ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    if (!sondrel::IsWebUrl(sondrel::Utf8FromWide(url))) {
        sondrel::DebugLine(L"recommended application: refused an address that is not http or https");
        return;
    }
    ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
