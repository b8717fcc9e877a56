#include "OverlayStacking.h"

#include "Messages.h"

#include <velmora/win/RaisePopup.h>

namespace {

HWND g_watchedMain = nullptr;
bool g_raisePosted = false;
velmora::win::UniqueHook* g_doneHook = nullptr;  // the watcher's; set while watching

LRESULT CALLBACK WatchFocusDone(int code, WPARAM wParam, LPARAM lParam);

// GA_ROOT follows parents, not owners, so an owned top-level window such as the overlay does not
// count as inside.
bool InsideMain(HWND hwnd) {
    return hwnd && g_watchedMain && (hwnd == g_watchedMain || ::GetAncestor(hwnd, GA_ROOT) == g_watchedMain);
}

// The hook on returns from window procedures is only needed while a raise is posted:
// under Wine every hook makes each sent message of the thread ask the wineserver.
void PostRaise() {
    if (g_raisePosted) return;
    g_raisePosted = ::PostMessageW(g_watchedMain, UM_RAISE_OVERLAY, 0, 0) != FALSE;
    if (g_raisePosted && g_doneHook && !*g_doneHook)
        g_doneHook->reset(
            ::SetWindowsHookExW(WH_CALLWNDPROCRET, WatchFocusDone, nullptr, ::GetCurrentThreadId()));
}

LRESULT CALLBACK WatchFocus(int code, WPARAM wParam, LPARAM lParam) {
    // The change is not done yet when the hook runs: the raise is posted and carried
    // out after it.
    if ((code == HCBT_SETFOCUS || code == HCBT_ACTIVATE) && InsideMain(reinterpret_cast<HWND>(wParam)))
        PostRaise();
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

bool IsButtonDown(WPARAM message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK WatchClicks(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && IsButtonDown(wParam) && lParam &&
        InsideMain(reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->hwnd))
        PostRaise();
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK WatchFocusDone(int code, WPARAM wParam, LPARAM lParam) {
    // A focus change or activation inside a call that does not return to the message
    // loop soon (the control's open dialog closing, then the control reading a big file)
    // would leave the overlay under its owner until that call returns: once the change
    // is done, the overlay is raised at once too. The posted raise still follows.
    if (code == HC_ACTION && lParam && g_raisePosted) {
        const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        const bool activated = m->message == WM_ACTIVATE && LOWORD(m->wParam) != WA_INACTIVE;
        if ((m->message == WM_SETFOCUS || activated) && InsideMain(m->hwnd))
            ::SendMessageW(g_watchedMain, UM_RAISE_OVERLAY, 0, 0);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

OverlayStacking::~OverlayStacking() { Stop(); }

void OverlayStacking::Stop() {
    m_hook.reset();
    m_mouseHook.reset();
    m_doneHook.reset();
    g_watchedMain = nullptr;
    g_doneHook = nullptr;
}

void OverlayStacking::Watch(HWND mainWnd) {
    g_watchedMain = mainWnd;
    g_raisePosted = false;
    m_hook.reset(::SetWindowsHookExW(WH_CBT, WatchFocus, nullptr, ::GetCurrentThreadId()));
    m_mouseHook.reset(::SetWindowsHookExW(WH_MOUSE, WatchClicks, nullptr, ::GetCurrentThreadId()));
    g_doneHook = &m_doneHook;
}

void OverlayStacking::RaiseNow(HWND overlay) {
    g_raisePosted = false;
    m_doneHook.reset();  // also from inside that hook: the system ends it after the call
    if (!overlay || !g_watchedMain || !::IsWindowVisible(overlay) || !::IsWindowVisible(g_watchedMain) ||
        ::IsIconic(g_watchedMain))
        return;
    velmora::win::RaisePopupAboveOwner(overlay);
}
