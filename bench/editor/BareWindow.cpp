// The start-up anchor: a bare Win32 program that opens one window of the editor's size
// and paints it one colour (#3366CC). bench_editor.py measures how long it takes to be
// on the screen, painted, beside the editor's own start-up.
// With the argument "track" it also asks for WM_MOUSELEAVE (TrackMouseEvent, TME_LEAVE)
// on every mouse move, as any window with hover states does: the idle CPU anchor for a
// pointer resting over such a window.
// With the argument "two" it opens the editor's pair of windows without any of the
// editor's work: an owned popup bar 36 pixels high ("BareBar", #23272E) created visible
// before the main window is shown, then put over the main window's top edge and raised
// with the topmost/not-topmost pair, as the editor's overlay is: what two top-level
// windows cost beside one under the same Wine.
#include <windows.h>

#include <cwchar>

namespace {

bool g_track = false;
bool g_tracking = false;
HWND g_bar = nullptr;

LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            HBRUSH b = CreateSolidBrush(w == g_bar ? RGB(0x23, 0x27, 0x2E) : RGB(0x33, 0x66, 0xCC));
            RECT r;
            GetClientRect(w, &r);
            FillRect(dc, &r, b);
            DeleteObject(b);
            EndPaint(w, &ps);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (g_track && !g_tracking) {
                TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, w, 0};
                g_tracking = TrackMouseEvent(&tme) != FALSE;
            }
            return 0;
        case WM_MOUSELEAVE:
            g_tracking = false;
            return 0;
        case WM_DESTROY:
            if (w != g_bar) PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR cmd, int show) {
    g_track = cmd && std::wcscmp(cmd, L"track") == 0;
    const bool two = cmd && std::wcscmp(cmd, L"two") == 0;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"BareWindow";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, L"BareWindow", L"BareWindow", WS_OVERLAPPEDWINDOW, 90, 40, 1100, 720, nullptr,
                             nullptr, inst, nullptr);
    if (two) {
        wc.lpszClassName = L"BareBar";
        RegisterClassW(&wc);
        g_bar = CreateWindowExW(0, L"BareBar", L"BareBar", WS_POPUP | WS_VISIBLE, 0, 0, 1100, 36, w, nullptr,
                                inst, nullptr);
    }
    ShowWindow(w, show);
    if (g_bar) {
        RECT r;
        GetWindowRect(w, &r);
        const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        SetWindowPos(g_bar, nullptr, r.left, r.top, r.right - r.left, 36, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(g_bar, HWND_TOPMOST, 0, 0, 0, 0, keep);
        SetWindowPos(g_bar, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
    }
    UpdateWindow(w);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
