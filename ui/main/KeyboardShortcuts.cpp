/*
 * Turns fresh key presses into actions through the shortcut table and posts them, so that an
 * action runs from the main window's message handling and not inside the hook. The hook procedure
 * receives no object pointer, so the two windows live in file-level variables: Watch fills them
 * before it sets the hook, and Stop removes the hook before it clears them.
 */
#include "KeyboardShortcuts.h"

#include "Messages.h"

namespace {

HWND g_main = nullptr;
HWND g_overlay = nullptr;

bool IsEditorWindow(HWND hwnd) {
    if (!hwnd) return false;
    const HWND root = ::GetAncestor(hwnd, GA_ROOT);
    return root == g_main || (g_overlay && root == g_overlay);
}

bool Down(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

LRESULT CALLBACK CatchShortcuts(int code, WPARAM wParam, LPARAM lParam) {
    // A peek can show the same message again without removing it; acting only on removal makes one
    // press count once.
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
        const bool repeat = (msg->lParam & (1L << 30)) != 0;
        if (key && !repeat && g_main && ::IsWindowEnabled(g_main) && IsEditorWindow(msg->hwnd)) {
            // WM_SYSKEYDOWN also arrives without Alt, as for F10, so bit 29 decides whether Alt
            // was held.
            shortcuts::Keys keys{static_cast<unsigned>(msg->wParam), Down(VK_CONTROL), Down(VK_SHIFT),
                                 msg->message == WM_SYSKEYDOWN && (msg->lParam & (1L << 29)) != 0};
            const shortcuts::Action action = shortcuts::ActionForKeys(keys);
            if (action != shortcuts::Action::None) {
                ::PostMessageW(g_main, UM_SHORTCUT, static_cast<WPARAM>(action), 0);
                msg->message = WM_NULL;  // neither translated nor seen by the focused window
            }
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

KeyboardShortcuts::~KeyboardShortcuts() { Stop(); }

void KeyboardShortcuts::Stop() {
    m_hook.reset();
    g_main = nullptr;
    g_overlay = nullptr;
}

void KeyboardShortcuts::Watch(HWND mainWnd, HWND overlay) {
    g_main = mainWnd;
    g_overlay = overlay;
    m_hook.reset(::SetWindowsHookExW(WH_GETMESSAGE, CatchShortcuts, nullptr, ::GetCurrentThreadId()));
}
