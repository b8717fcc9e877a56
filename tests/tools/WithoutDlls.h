// Runs the current test program again, as a copy under a name of its own for which
// Wine's per-program DLL settings disable some DLLs: what a program meets on a system
// where those DLLs cannot be loaded. The child runs the tests of `filter` with the
// environment variable `childVariable` set (a child test skips itself without it).
//   EXPECT_EQ(RunSelfWithoutDlls(L"x_without_shell.exe", {L"shell32"}, L"Suite.Child", L"X_CHILD"), 0u);
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

// The child's exit code: 0 when its tests passed; 99 when it could not be started.
inline DWORD RunSelfWithoutDlls(const wchar_t* copyName, std::initializer_list<const wchar_t*> dlls,
                                const wchar_t* filter, const wchar_t* childVariable) {
    wchar_t self[MAX_PATH] = {0};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring copy(self);
    copy = copy.substr(0, copy.find_last_of(L'\\') + 1) + copyName;
    if (!CopyFileW(self, copy.c_str(), FALSE)) return 99;
    const std::wstring app = std::wstring(L"Software\\Wine\\AppDefaults\\") + copyName;
    for (const wchar_t* dll : dlls)
        RegSetKeyValueW(HKEY_CURRENT_USER, (app + L"\\DllOverrides").c_str(), dll, REG_SZ, L"",
                        sizeof(wchar_t));
    SetEnvironmentVariableW(childVariable, L"1");
    std::wstring cmd = L"\"" + copy + L"\" --gtest_filter=" + filter;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    const BOOL started =
        CreateProcessW(copy.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(childVariable, nullptr);
    DWORD code = 99;
    if (started) {
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 98);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, app.c_str());
    DeleteFileW(copy.c_str());
    return code;
}

inline bool IsChildWithoutDlls(const wchar_t* childVariable) {
    return GetEnvironmentVariableW(childVariable, nullptr, 0) != 0;
}
