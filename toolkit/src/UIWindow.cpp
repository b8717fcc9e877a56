// CWindowWnd (a Win32 window bound to an object) and WindowImplBase (the skinned window).

#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include <velmora/win/RaisePopup.h>

#include "internal.h"

namespace DuiLib {
namespace {

// A running ShowModal. Lives on ShowModal's stack; found by the window handle so that
// nothing touches the window object after its window ended (it may delete itself then).
struct ModalState {
    // Read once in ShowModal; null when the window has no owner, and then nothing is disabled or
    // enabled.
    HWND owner = nullptr;
    bool ownerDisabled = false;  // we disabled it and must enable it again
    // Set by WM_NCDESTROY in __WndProc; it is what ends the loop in ShowModal.
    bool ended = false;
    // Tells a Close(0) from a window destroyed without Close, although ShowModal returns 0 for
    // both.
    bool resultSet = false;
    UINT result = 0;
};

std::map<HWND, ModalState*>& ModalWindows() {
    static std::map<HWND, ModalState*> windows;  // UI thread only
    return windows;
}

// Null means the window is not in a ShowModal loop. The pointer is valid only while that ShowModal
// is on the stack, which is why entries are erased before it returns.
ModalState* FindModal(HWND hwnd) {
    auto it = ModalWindows().find(hwnd);
    return it == ModalWindows().end() ? nullptr : it->second;
}

// May be called several times for one window: WM_CLOSE, WM_DESTROY, WM_NCDESTROY and the end of
// ShowModal all do so, and only the first call finds the flag set. A null state is accepted, so
// callers can pass FindModal's result directly.
void EnableOwner(ModalState* st) {
    if (st && st->ownerDisabled) {
        // Cleared before EnableWindow, which sends messages at once and could lead back here.
        st->ownerDisabled = false;
        if (::IsWindow(st->owner)) ::EnableWindow(st->owner, TRUE);
    }
}

// Popups that are topmost by design: menus and tooltips.
bool IsTopmostByDesign(HWND hwnd) {
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    return _wcsicmp(cls, L"DuiMenuWnd") == 0 || _wcsicmp(cls, L"tooltips_class32") == 0;
}

// EnumThreadWindows callback. `param` carries the owner to look for and the list to fill; only
// visible windows owned directly by it are taken, not popups of popups. Returning TRUE keeps the
// enumeration going.
BOOL CALLBACK CollectOwned(HWND hwnd, LPARAM param) {
    auto* list = reinterpret_cast<std::pair<HWND, std::vector<HWND>>*>(param);
    if (::GetWindow(hwnd, GW_OWNER) == list->first && ::IsWindowVisible(hwnd) && !IsTopmostByDesign(hwnd))
        list->second.push_back(hwnd);
    return TRUE;
}

// Set once a message loop of the UI thread runs (the main loop or a modal one).
bool g_loopStarted = false;

// Owners with a raise posted and not yet carried out: one raise covers every request
// made meanwhile, since it runs after all of them.
std::vector<HWND>& PendingRaises() {
    static std::vector<HWND> owners;
    return owners;
}

void ForgetPendingRaise(HWND owner) {
    std::vector<HWND>& pending = PendingRaises();
    pending.erase(std::remove(pending.begin(), pending.end(), owner), pending.end());
}

// Asks `owner` to raise its owned popups once the messages queued now are handled: an
// activation is carried out on the X side after the window's own messages.
UINT RaisePopupsMessage() {
    // Registered message numbers are assigned at run time, so this one cannot be a case label;
    // HandleMessage compares it with an if. The static keeps the number after the first call.
    static const UINT message = ::RegisterWindowMessageW(L"DuiLib.RaiseOwnedPopups");
    return message;
}

void RaiseOwnedPopupsLater(HWND owner) {
    if (!owner || !::IsWindow(owner)) return;
    std::vector<HWND>& pending = PendingRaises();
    if (std::find(pending.begin(), pending.end(), owner) != pending.end()) return;
    if (::PostMessageW(owner, RaisePopupsMessage(), 0, 0)) pending.push_back(owner);
}

// Wine does not keep an owned popup above its owner on the X screen once the owner was
// shown or raised; a topmost-then-not-topmost pair brings the popup back above it. On
// Windows the pair changes nothing visible (under Wine 8 the popup keeps WS_EX_TOPMOST
// afterwards). Popups that are topmost by design (menus, tooltips) are left alone.
void RaiseOwnedPopupsNow(HWND owner) {
    static bool busy = false;
    if (busy || !owner) return;
    busy = true;
    std::pair<HWND, std::vector<HWND>> owned(owner, {});
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectOwned, reinterpret_cast<LPARAM>(&owned));
    for (HWND popup : owned.second) velmora::win::RaisePopupAboveOwner(popup);
    busy = false;
}

}  // namespace

// Before any message loop runs (the start of the program: windows created, shown,
// moved and activated in one go) every raise would be undone by the next step; the
// loop's first pass raises once, before anything is painted (posted messages come
// before WM_PAINT). Once a loop runs, the popups are raised at once, so that they are
// on top even when the thread does not return to its loop soon.
void RaiseOwnedPopups(HWND owner) {
    if (g_loopStarted) {
        RaiseOwnedPopupsNow(owner);
    } else {
        RaiseOwnedPopupsLater(owner);
    }
}

void NoteMessageLoopStarted() { g_loopStarted = true; }

// ---------------------------------------------------------------- CWindowWnd

CWindowWnd::CWindowWnd()
    : m_hWnd(nullptr),
      m_OldWndProc(::DefWindowProcW),
      m_bSubclassed(false),
      m_modalResult(0),
      m_closeCodeSet(false) {}

// The back pointer is cleared only if it still names this object. The window itself is not
// destroyed here; from then on its messages go to DefWindowProcW. WindowImplBase's destructor does
// destroy its window.
CWindowWnd::~CWindowWnd() {
    // Messages must not reach a destroyed object.
    if (m_hWnd && ::IsWindow(m_hWnd) &&
        reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(m_hWnd, GWLP_USERDATA)) == this)
        ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
}

HWND CWindowWnd::GetHWND() const { return m_hWnd; }
CWindowWnd::operator HWND() const { return m_hWnd; }

const wchar_t* CWindowWnd::GetSuperClassName() const { return nullptr; }
UINT CWindowWnd::GetClassStyle() const { return 0; }

// Runs on every Create. Besides registering the class it sets this object's m_OldWndProc when
// there is a superclass, so it must not be skipped for a class that already exists.
bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    HINSTANCE instance = CPaintManagerUI::GetInstance();
    if (const wchar_t* super = GetSuperClassName()) {
        // A superclass: the new class handles messages first, then the old procedure.
        WNDCLASSEXW base = {};
        base.cbSize = sizeof(base);
        // System classes are looked up with a null instance first, then classes registered by the
        // program's own instance.
        if (!::GetClassInfoExW(nullptr, super, &base) && !::GetClassInfoExW(instance, super, &base)) {
            LogFailure(L"window class %ls to superclass not found", super);
            return false;
        }
        m_OldWndProc = base.lpfnWndProc;
        // Copying the whole description keeps the base class's extra window bytes, which its
        // procedure may rely on. The lines below replace only what must differ.
        wc = base;
        wc.cbSize = sizeof(wc);
    } else {
        wc.style = GetClassStyle();
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    }
    wc.lpfnWndProc = CWindowWnd::__WndProc;
    wc.hInstance = instance;
    wc.lpszClassName = GetWindowClassName();
    wc.lpszMenuName = nullptr;
    if (::RegisterClassExW(&wc)) return true;
    // An earlier window of the same class registered it already, which is the normal case from the
    // second Create on.
    if (::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
    LogFailure(L"RegisterClassEx %ls failed (%lu)", GetWindowClassName(), ::GetLastError());
    return false;
}

HWND CWindowWnd::Create(HWND hwndParent, const wchar_t* name, DWORD style, DWORD exStyle, int x, int y,
                        int cx, int cy, HMENU menu) {
    if (m_hWnd && ::IsWindow(m_hWnd)) return nullptr;  // one window per object
    if (!RegisterWindowClass()) return nullptr;
    // A skinned top-level window whose caller leaves the size to it is created at its
    // layout's size at once, rather than at a default size and resized while it is set
    // up (under Wine every resize of a top-level window costs milliseconds). Only at 96
    // DPI, where that size is used as it stands; otherwise OnCreate scales and fits it.
    if (cx == CW_USEDEFAULT && cy == CW_USEDEFAULT && !(style & WS_CHILD)) {
        if (auto* skinned = dynamic_cast<WindowImplBase*>(this)) {
            const CDuiString skin = skinned->GetSkinFile();
            if (!skin.IsEmpty() && CPaintManagerUI::GetDpiOfWindow(hwndParent) == 96) {
                const SIZE size = PreReadLayoutSize(skin.GetData());
                if (size.cx > 0 && size.cy > 0) {
                    cx = size.cx;
                    cy = size.cy;
                }
            }
        }
    }
    HWND hwnd = ::CreateWindowExW(exStyle, GetWindowClassName(), name ? name : L"", style, x, y, cx, cy,
                                  hwndParent, menu, CPaintManagerUI::GetInstance(), this);
    ForgetPreReadLayout();  // built from in OnCreate, or not needed: the window failed
    if (!hwnd) {
        LogFailure(L"CreateWindowEx %ls failed (%lu)", GetWindowClassName(), ::GetLastError());
        m_hWnd = nullptr;
    }
    return hwnd;
}

// Centres over the owner when that is visible and not minimised, otherwise over the work area of
// the monitor. The result is then kept inside the work area.
void CWindowWnd::CenterWindow() {
    if (!::IsWindow(m_hWnd)) return;
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    RECT work = mi.rcWork;
    RECT center = work;
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &center);
    int x = center.left + ((center.right - center.left) - w) / 2;
    int y = center.top + ((center.bottom - center.top) - h) / 2;
    // Right and bottom are corrected before left and top, so a window too large for the work area
    // keeps its top left corner visible. With a work area from 0 to 1000 and a width of 1200, x
    // becomes -200 and then 0.
    if (x + w > work.right) x = work.right - w;
    if (y + h > work.bottom) y = work.bottom - h;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!::IsWindow(m_hWnd)) return;
    ::ShowWindow(m_hWnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
    // Showing the window can put it above its own popups on the screen, so they are raised again.
    if (show) RaiseOwnedPopups(m_hWnd);
}

UINT CWindowWnd::ShowModal() {
    HWND hwnd = m_hWnd;
    if (!::IsWindow(hwnd)) return 0;
    ModalState st;
    st.owner = ::GetWindow(hwnd, GW_OWNER);
    if (m_closeCodeSet) {  // Close was called before the loop started
        st.resultSet = true;
        st.result = m_modalResult;
    }
    ModalWindows()[hwnd] = &st;
    NoteMessageLoopStarted();  // the loop below runs before the window's first paint
    ShowWindow(true, true);
    if (st.owner && ::IsWindowEnabled(st.owner)) {
        ::EnableWindow(st.owner, FALSE);
        st.ownerDisabled = true;
    }
    // From here on `this` may be deleted by its window's end (OnFinalMessage): only
    // locals are used.
    MSG msg = {};
    bool quit = false;
    while (!st.ended) {
        BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0) {
            quit = true;
            break;
        }
        if (r == -1) break;
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    ModalWindows().erase(hwnd);
    EnableOwner(&st);
    RaiseOwnedPopupsLater(st.owner);  // the owner comes back to the front without its popups
    if (quit) ::PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop must see it too
    return st.resultSet ? st.result : 0;
}

// Stores the result before posting WM_CLOSE, both in the object and in a running modal state. The
// copy in the object serves a Close made before ShowModal; the one in the state outlives the
// object. A later call overwrites the earlier result.
void CWindowWnd::Close(UINT ret) {
    if (!::IsWindow(m_hWnd)) return;
    m_modalResult = ret;
    m_closeCodeSet = true;
    if (ModalState* st = FindModal(m_hWnd)) {
        st->resultSet = true;
        st->result = ret;
    }
    // Posted: a close asked for inside a handler of this window never destroys the
    // window under the handler's own running code.
    if (!::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(ret), 0))
        LogFailure(L"Close: PostMessage failed (%lu)", ::GetLastError());
}

void CWindowWnd::SetIcon(UINT resourceId) {
    if (!::IsWindow(m_hWnd)) return;
    // LR_SHARED icons belong to the system, which is why no handle is kept or destroyed here. One
    // missing size is accepted; only the lack of both is logged.
    HINSTANCE module = CPaintManagerUI::GetResourceDll();
    HICON big = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON),
                                                LR_DEFAULTCOLOR | LR_SHARED));
    HICON small = static_cast<HICON>(
        ::LoadImageW(module, MAKEINTRESOURCEW(resourceId), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                     ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
    if (!big && !small) {
        LogFailure(L"icon %u not found in the program's resources", resourceId);
        return;
    }
    if (big) ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (small) ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, msg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(m_hWnd, msg, wParam, lParam);
}

// Sets the client size; -1 keeps the current width or height. A window of 816 x 639 with a client
// area of 800 x 600 has a frame of 16 x 39, so ResizeClient(400, -1) makes the window 416 x 639.
void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!::IsWindow(m_hWnd)) return;
    RECT rc;
    if (!::GetClientRect(m_hWnd, &rc)) return;
    if (cx != -1) rc.right = cx;
    if (cy != -1) rc.bottom = cy;
    RECT win, client;
    ::GetWindowRect(m_hWnd, &win);
    ::GetClientRect(m_hWnd, &client);
    // The frame is what the window has beyond its client area (none for skinned windows).
    int fw = (win.right - win.left) - (client.right - client.left);
    int fh = (win.bottom - win.top) - (client.bottom - client.top);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right + fw, rc.bottom + fh,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The end of the handler chain: the superclass procedure if there is one, otherwise
// DefWindowProcW. m_hWnd must still be set when this runs.
LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

// Called last in a window's life, when m_hWnd is already null. An override may delete the object.
void CWindowWnd::OnFinalMessage(HWND hwnd) {}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* self = nullptr;
    if (uMsg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
        self = static_cast<CWindowWnd*>(cs->lpCreateParams);
        if (self) {
            self->m_hWnd = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcW(hwnd, uMsg, wParam, lParam);
    try {
        if (uMsg == WM_CLOSE) {
            // The owner of a modal window is enabled before the window goes, so that the
            // system activates the owner and not some other program.
            if (ModalState* st = FindModal(hwnd)) {
                EnableOwner(st);
                LRESULT r = self->HandleMessage(uMsg, wParam, lParam);  // `self` may be gone now
                if (::IsWindow(hwnd) && FindModal(hwnd) == st && st->owner && ::IsWindowEnabled(st->owner) &&
                    !st->ended) {
                    ::EnableWindow(st->owner, FALSE);  // the close was refused: still modal
                    st->ownerDisabled = true;
                }
                return r;
            }
        } else if (uMsg == WM_DESTROY) {
            EnableOwner(FindModal(hwnd));
        } else if (uMsg == WM_NCDESTROY) {
            ForgetPendingRaise(hwnd);  // its posted raise is never taken: a later window may get the handle
            LRESULT r = self->HandleMessage(uMsg, wParam, lParam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->m_hWnd = nullptr;
            self->m_closeCodeSet = false;
            if (ModalState* st = FindModal(hwnd)) {
                EnableOwner(st);
                st->ended = true;
                ModalWindows().erase(hwnd);
            }
            self->OnFinalMessage(hwnd);  // may delete the object
            return r;
        }
        return self->HandleMessage(uMsg, wParam, lParam);
    } catch (const std::exception& e) {
        LogFailure(L"exception in the handler of message 0x%04X: %hs", uMsg, e.what());
    } catch (...) {
        LogFailure(L"exception in the handler of message 0x%04X", uMsg);
    }
    return ::IsWindow(hwnd) ? ::DefWindowProcW(hwnd, uMsg, wParam, lParam) : 0;
}

const DUI_MSGMAP* CNotifyPump::GetMessageMap() const { return nullptr; }

// ---------------------------------------------------------------- WindowImplBase

WindowImplBase::WindowImplBase() : m_skinLoaded(false) {}

// The window is detached before DestroyWindow, so WM_DESTROY and WM_NCDESTROY go to
// DefWindowProcW. Handled normally, they would call virtual methods of a half destroyed object,
// and OnFinalMessage could delete it again.
WindowImplBase::~WindowImplBase() {
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        HWND hwnd = m_hWnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        m_hWnd = nullptr;
        ::DestroyWindow(hwnd);
    }
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_WINDOWPOSCHANGED) {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (wp && (!(wp->flags & SWP_NOZORDER) || (wp->flags & SWP_SHOWWINDOW)) && ::IsWindowVisible(m_hWnd))
            RaiseOwnedPopups(m_hWnd);
    } else if (uMsg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        RaiseOwnedPopupsLater(m_hWnd);
    } else if (uMsg == RaisePopupsMessage()) {
        ForgetPendingRaise(m_hWnd);
        if (::IsWindowVisible(m_hWnd)) RaiseOwnedPopupsNow(m_hWnd);
        return 0;
    } else if (uMsg == WM_DPICHANGED) {
        // Moved to a monitor with another DPI: lay out and draw at the new one, in the
        // rectangle Windows suggests (HandleCustomMessage sees the message afterwards).
        m_pm.SetDpi(HIWORD(wParam));
        if (const auto* suggested = reinterpret_cast<const RECT*>(lParam))
            ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LRESULT lRes = 0;
    BOOL bHandled = TRUE;
    switch (uMsg) {
        case WM_CREATE:
            lRes = OnCreate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CLOSE:
            lRes = OnClose(uMsg, wParam, lParam, bHandled);
            break;
        case WM_DESTROY:
            lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCACTIVATE:
            lRes = OnNcActivate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCCALCSIZE:
            lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCPAINT:
            lRes = OnNcPaint(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCHITTEST:
            lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
            break;
        case WM_GETMINMAXINFO:
            lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEWHEEL:
            lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEHOVER:
            lRes = OnMouseHover(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SIZE:
            lRes = OnSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CHAR:
            lRes = OnChar(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SYSCOMMAND:
            lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KEYDOWN:
            lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KILLFOCUS:
            lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SETFOCUS:
            lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONUP:
            lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONDOWN:
            lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEMOVE:
            lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
            break;
        default:
            bHandled = FALSE;
            break;
    }
    if (bHandled) {
        if (uMsg == WM_DESTROY) {
            LRESULT ignored;
            m_pm.MessageHandler(uMsg, wParam, lParam, ignored);  // hosted controls still go down
        }
        return lRes;
    }
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// Undoes the AddNotifier of OnCreate. The object is not deleted here; a class that owns itself
// must do that in its override.
void WindowImplBase::OnFinalMessage(HWND hwnd) { m_pm.RemoveNotifier(this); }

void WindowImplBase::InitResource() {}
void WindowImplBase::InitWindow() {}
void WindowImplBase::OnClick(TNotifyUI& msg) {}

// Walks up the parents, so a label inside a button counts as part of the button. OnNcHitTest uses
// the answer to decide whether the mouse drags the window. A null control gives TRUE.
BOOL WindowImplBase::IsInStaticControl(CControlUI* control) {
    for (CControlUI* c = control; c; c = c->GetParent())
        if (ControlAccess::Data(c).mouse == MouseRole::Interactive) return FALSE;
    return TRUE;
}

UILIB_RESOURCETYPE WindowImplBase::GetSkinType() {
    return static_cast<UILIB_RESOURCETYPE>(CPaintManagerUI::GetResourceType());
}

CDuiString WindowImplBase::GetSkinFile() { return CDuiString(); }
const wchar_t* WindowImplBase::GetManagerName() { return nullptr; }
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) { return FALSE; }

// Passed on, so that by default WM_CLOSE reaches DefWindowProcW, which destroys the window. An
// override that leaves bHandled TRUE without destroying it refuses the close.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (::IsIconic(m_hWnd)) {
        bHandled = FALSE;
        return 0;
    }
    // The default handling would paint a system caption over the skin. When the window is
    // deactivated (wParam 0) the answer must be TRUE, as FALSE would block the change.
    return wParam == 0 ? TRUE : FALSE;  // no system frame to repaint
}

LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The whole window is client area; a maximised resizable window is kept to the work
    // area (the system places it a frame's width beyond the screen).
    RECT* rc = nullptr;
    // The layout of lParam depends on wParam: a parameter block whose first rectangle is the
    // proposed window, or a single rectangle. Leaving it unchanged and returning 0 makes all of it
    // client area.
    if (wParam)
        rc = &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
    else
        rc = reinterpret_cast<RECT*>(lParam);
    if (rc && ::IsZoomed(m_hWnd)) {
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        if (::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi)) {
            RECT clipped;
            // With a work area of (0, 0, 1920, 1040), a proposed (-8, -8, 1928, 1048) becomes the
            // work area itself. If the two do not overlap, the rectangle is kept as proposed.
            if (::IntersectRect(&clipped, rc, &mi.rcWork)) *rc = clipped;
        }
    }
    return 0;
}

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

// Tells the system which part of the window is under the mouse, which gives a frameless window its
// resizing and dragging. Size box edges are tested first, then the caption, and the rest is client
// area.
LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // The macros keep the sign, which matters on monitors left of or above the primary one, where
    // screen coordinates are negative.
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(m_hWnd, &pt);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
    if (!::IsZoomed(m_hWnd) && (style & WS_THICKFRAME)) {
        RECT sb = m_pm.GetSizeBox();
        bool top = sb.top > 0 && pt.y < client.top + sb.top;
        bool bottom = sb.bottom > 0 && pt.y >= client.bottom - sb.bottom;
        bool left = sb.left > 0 && pt.x < client.left + sb.left;
        bool right = sb.right > 0 && pt.x >= client.right - sb.right;
        // Corners come before edges, because a corner point satisfies both edge tests. With a size
        // box of 4 on each side, (2, 3) is top and left, and gives HTTOPLEFT.
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
    }
    RECT cap = m_pm.GetCaptionRect();
    // The caption's left, top and right are distances from the window's edges. A bottom of 0 or
    // more is measured from the top, a negative one from the bottom: in a client height of 600, 30
    // ends the caption at 30 and -10 ends it at 590.
    RECT area = {client.left + cap.left, client.top + cap.top, client.right - cap.right,
                 cap.bottom >= 0 ? client.top + cap.bottom : client.bottom + cap.bottom};
    if (RectContains(area, pt)) {
        CControlUI* c = m_pm.FindControl(pt);
        // Interactive controls in the caption stay client area, otherwise a click on them would
        // start dragging the window.
        if (!c || IsInStaticControl(c)) return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    if (::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi)) {
        // Maximised: exactly the work area (not over a taskbar).
        mmi->ptMaxPosition.x = mi.rcWork.left - mi.rcMonitor.left;
        // Relative to the monitor, not the screen: with a monitor top at 0 and a work area that
        // starts at 40 below a taskbar, y is 40.
        mmi->ptMaxPosition.y = mi.rcWork.top - mi.rcMonitor.top;
        mmi->ptMaxSize.x = mi.rcWork.right - mi.rcWork.left;
        mmi->ptMaxSize.y = mi.rcWork.bottom - mi.rcWork.top;
    }
    SIZE minInfo = m_pm.GetMinInfo();
    // A minimum of 0 means none was set, and the system's own value stays.
    if (minInfo.cx > 0) mmi->ptMinTrackSize.x = minInfo.cx;
    if (minInfo.cy > 0) mmi->ptMinTrackSize.y = minInfo.cy;
    // Passed on with the changes made, so that HandleCustomMessage can still adjust them.
    bHandled = FALSE;
    return 0;
}

// Defines handlers that only let their message go on to HandleCustomMessage, the paint manager and
// the base procedure. A derived class overrides the ones it needs.
#define DUI_UNHANDLED(fn)                                              \
    LRESULT WindowImplBase::fn(UINT, WPARAM, LPARAM, BOOL& bHandled) { \
        bHandled = FALSE;                                              \
        return 0;                                                      \
    }
DUI_UNHANDLED(OnMouseWheel)
DUI_UNHANDLED(OnMouseHover)
DUI_UNHANDLED(OnSize)
DUI_UNHANDLED(OnChar)
DUI_UNHANDLED(OnSysCommand)
DUI_UNHANDLED(OnKeyDown)
DUI_UNHANDLED(OnKillFocus)
DUI_UNHANDLED(OnSetFocus)
DUI_UNHANDLED(OnLButtonDown)
DUI_UNHANDLED(OnLButtonUp)
DUI_UNHANDLED(OnMouseMove)
#undef DUI_UNHANDLED

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    ::SetWindowLongW(m_hWnd, GWL_STYLE, GetStyle());
    m_pm.Init(m_hWnd, GetManagerName());
    m_pm.AddMessageFilter(this);
    InitResource();
    CDuiString skin = GetSkinFile();
    CControlUI* root = skin.IsEmpty() ? nullptr : CDialogBuilder::Create(skin.GetData(), &m_pm, this);
    m_skinLoaded = root != nullptr;
    if (!root) {
        if (!skin.IsEmpty())
            LogFailure(L"window %ls: skin \"%ls\" not built", GetWindowClassName(), skin.GetData());
        root = new CContainerUI();  // an empty tree: FindControl gives null, nothing crashes
    }
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    SIZE size = m_pm.GetInitSize();
    if (m_pm.GetDpi() != 96) {
        // Scaled up, a layout's size may no longer fit the monitor: at most its work area.
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        if (::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi)) {
            size.cx = std::min<LONG>(size.cx, mi.rcWork.right - mi.rcWork.left);
            size.cy = std::min<LONG>(size.cy, mi.rcWork.bottom - mi.rcWork.top);
        }
    }
    RECT now = {};
    ::GetWindowRect(m_hWnd, &now);
    if (size.cx > 0 && size.cy > 0 && (now.right - now.left != size.cx || now.bottom - now.top != size.cy))
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LONG WindowImplBase::GetStyle() {
    LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
    // WS_CAPTION includes the WS_BORDER bit, so that goes as well. WS_THICKFRAME stays if it was
    // set, and OnNcHitTest needs it to offer resizing.
    return style & ~WS_CAPTION;  // the skin draws the caption
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

// The message filter that OnCreate installs. Escape and Return go to ResponseDefaultKeyEvent, and
// a nonzero answer marks the key as handled. bHandled is never set to false, so the caller's value
// stands in all other cases.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
        LRESULT r = ResponseDefaultKeyEvent(wParam);
        if (r) bHandled = true;
        return r;
    }
    return 0;
}

CControlUI* WindowImplBase::CreateControl(const wchar_t*) { return nullptr; }
const wchar_t* WindowImplBase::QueryControlText(const wchar_t*, const wchar_t*) { return nullptr; }

}  // namespace DuiLib
