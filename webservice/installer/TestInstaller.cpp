// A stand-in installer for the local web service: the update path downloads, verifies and
// starts it like the real one. It writes a marker file and ends with code 0. The marker
// goes to %VELMORA_INSTALLER_MARKER% when set, else to
// %LOCALAPPDATA%\VelmoraCAD\test-installer-ran.txt, and holds the command line and the
// working folder.
#include <windows.h>
#include <shlobj.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring marker;
    wchar_t env[MAX_PATH] = {0};
    const DWORD n = GetEnvironmentVariableW(L"VELMORA_INSTALLER_MARKER", env, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        marker = env;
    } else {
        wchar_t base[MAX_PATH] = {0};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base)))
            return 1;
        marker = std::wstring(base) + L"\\VelmoraCAD";
        CreateDirectoryW(marker.c_str(), nullptr);
        marker += L"\\test-installer-ran.txt";
    }
    HANDLE f =
        CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 2;
    const wchar_t* line = GetCommandLineW();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, line, -1, &text[0], bytes, nullptr, nullptr);
    // The working folder it was started in, for the tests of how it is started.
    wchar_t cwd[MAX_PATH] = {0};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const int cwdBytes = WideCharToMultiByte(CP_UTF8, 0, cwd, -1, nullptr, 0, nullptr, nullptr);
    std::string cwdText(cwdBytes > 0 ? cwdBytes - 1 : 0, '\0');
    if (cwdBytes > 1) WideCharToMultiByte(CP_UTF8, 0, cwd, -1, &cwdText[0], cwdBytes, nullptr, nullptr);
    text = "installed\r\n" + text + "\r\ncwd " + cwdText + "\r\n";
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    return 0;
}
