// Drives and inspects the editor's windows from outside, as the system does (a taskbar
// restoring a window, a window being moved by another program), and reads their Win32
// rectangles.
//   wintool rect CLASS            -> "left top right bottom"
//   wintool state CLASS           -> "normal" | "minimized" | "maximized"
//   wintool enabled CLASS         -> "1" | "0"
//   wintool syscmd CLASS min|max|restore   (posted WM_SYSCOMMAND)
//   wintool move CLASS X Y        (SetWindowPos without size change)
//   wintool place CLASS X Y W H   (SetWindowPos with size)
//   wintool close CLASS           (posted WM_CLOSE)
//   wintool activate CLASS        (SetForegroundWindow, as a click on the taskbar button)
//   wintool title CLASS           -> the window's title (UTF-8)
//   wintool queryend CLASS        -> the answer to WM_QUERYENDSESSION (1: the session may end),
//                                    then WM_ENDSESSION with that answer, as Windows sends them
//   wintool send CLASS MSG        (SendMessageW with wParam and lParam 0, as the overlay
//                                  sends its requests to the main window)
// Exit code 3 when no window of the class exists.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    HWND w = FindWindowW(argv[2], nullptr);
    if (!w) return 3;
    const wchar_t* cmd = argv[1];
    if (!wcscmp(cmd, L"rect")) {
        RECT r;
        GetWindowRect(w, &r);
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    } else if (!wcscmp(cmd, L"state")) {
        std::printf("%s\n", IsIconic(w) ? "minimized" : IsZoomed(w) ? "maximized" : "normal");
    } else if (!wcscmp(cmd, L"enabled")) {
        std::printf("%d\n", IsWindowEnabled(w) ? 1 : 0);
    } else if (!wcscmp(cmd, L"syscmd") && argc >= 4) {
        WPARAM sc = !wcscmp(argv[3], L"min")   ? SC_MINIMIZE
                    : !wcscmp(argv[3], L"max") ? SC_MAXIMIZE
                                               : SC_RESTORE;
        PostMessageW(w, WM_SYSCOMMAND, sc, 0);
    } else if (!wcscmp(cmd, L"move") && argc >= 5) {
        SetWindowPos(w, nullptr, _wtoi(argv[3]), _wtoi(argv[4]), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (!wcscmp(cmd, L"place") && argc >= 7) {
        SetWindowPos(w, nullptr, _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6]),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (!wcscmp(cmd, L"send") && argc >= 4) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(w, static_cast<UINT>(_wtoi(argv[3])), 0, 0, SMTO_NORMAL, 30000, &result);
    } else if (!wcscmp(cmd, L"activate")) {
        SetForegroundWindow(w);
    } else if (!wcscmp(cmd, L"title")) {
        wchar_t title[512] = {};
        GetWindowTextW(w, title, 512);
        char utf8[1600] = {};
        WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof(utf8), nullptr, nullptr);
        std::printf("%s\n", utf8);
    } else if (!wcscmp(cmd, L"queryend")) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 120000, &answer);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(w, WM_ENDSESSION, answer ? TRUE : FALSE, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 30000,
                            &ignored);
        std::printf("%d\n", answer ? 1 : 0);
    } else if (!wcscmp(cmd, L"close")) {
        PostMessageW(w, WM_CLOSE, 0, 0);
    } else {
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
