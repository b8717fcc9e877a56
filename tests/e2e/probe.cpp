// Looks at the running editor from outside, as another program on the same desktop can:
//   e2eprobe ping CLASS [TIMEOUT_MS]  -> "ok MS" when the window of that class answers a
//                                        WM_NULL within the time (exit 4 when it does not)
//   e2eprobe resources CLASS          -> "pid P handles H gdi G user U" of the process
//                                        owning the window (GetProcessHandleCount,
//                                        GetGuiResources)
//   e2eprobe windows                  -> one line per visible top-level window:
//                                        "hwnd class|title|left top right bottom|enabled"
// Exit code 3 when no window of the class exists.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

BOOL CALLBACK ListWindow(HWND w, LPARAM) {
    if (!IsWindowVisible(w)) return TRUE;
    wchar_t cls[256] = {0}, title[512] = {0};
    GetClassNameW(w, cls, 256);
    GetWindowTextW(w, title, 512);
    RECT r;
    GetWindowRect(w, &r);
    std::printf("%p %s|%s|%ld %ld %ld %ld|%d\n", static_cast<void*>(w), Utf8(cls).c_str(),
                Utf8(title).c_str(), r.left, r.top, r.right, r.bottom, IsWindowEnabled(w) ? 1 : 0);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const wchar_t* cmd = argv[1];
    if (!wcscmp(cmd, L"windows")) {
        EnumWindows(ListWindow, 0);
        std::fflush(stdout);
        return 0;
    }
    if (argc < 3) return 2;
    HWND w = FindWindowW(argv[2], nullptr);
    if (!w) return 3;
    if (!wcscmp(cmd, L"ping")) {
        const UINT timeout = argc > 3 ? static_cast<UINT>(_wtoi(argv[3])) : 5000;
        DWORD_PTR result = 0;
        const DWORD t0 = GetTickCount();
        const LRESULT ok = SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, timeout, &result);
        const DWORD ms = GetTickCount() - t0;
        if (!ok) {
            std::printf("timeout %lu\n", static_cast<unsigned long>(ms));
            std::fflush(stdout);
            return 4;
        }
        std::printf("ok %lu\n", static_cast<unsigned long>(ms));
    } else if (!wcscmp(cmd, L"resources")) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
        if (!p) return 5;
        DWORD handles = 0;
        GetProcessHandleCount(p, &handles);
        const DWORD gdi = GetGuiResources(p, GR_GDIOBJECTS);
        const DWORD user = GetGuiResources(p, GR_USEROBJECTS);
        CloseHandle(p);
        std::printf("pid %lu handles %lu gdi %lu user %lu\n", static_cast<unsigned long>(pid),
                    static_cast<unsigned long>(handles), static_cast<unsigned long>(gdi),
                    static_cast<unsigned long>(user));
    } else {
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
