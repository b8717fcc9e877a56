#include "BannerWnd.h"

#include <sondrel/Sondrel.h>
#include <velmora/win/RaisePopup.h>

#include "CadChannel.h"
#include "Diagnostics.h"
#include "MainGlobals.h"
#include "Messages.h"

using namespace DuiLib;

namespace {

void WriteDebugLine(const std::wstring& line) { diag::ToDebugger(line); }

std::uint32_t U32(WPARAM w) { return static_cast<std::uint32_t>(w); }
std::uint32_t U32(LPARAM l) { return static_cast<std::uint32_t>(l); }

}  // namespace

CBannerWnd::CBannerWnd(HWND owner)
    : m_pUserInfoBtn(nullptr), m_pMenu(nullptr), m_softwareList(Json::nullValue) {
    Create(owner, L"VelmoraCAD编辑器", WS_POPUP | WS_VISIBLE, WS_EX_ACCEPTFILES, CW_USEDEFAULT, CW_USEDEFAULT,
           CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
}

const wchar_t* CBannerWnd::GetWindowClassName() const { return L"BannerWnd"; }

void CBannerWnd::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    // Nobody may reach the overlay through the global once its window is gone.
    if (g_pBanner == this) {
        g_pBanner = nullptr;
        g_hBannerWnd = nullptr;
    }
    delete this;
}

CBannerWnd::~CBannerWnd() {
    // The last menu object is ours (the toolkit leaves it to its creator); deleting it
    // also closes its window if it is still open.
    delete m_pMenu;
    m_pMenu = nullptr;
}

void CBannerWnd::InitWindow() {
    if (CControlUI* title = m_pm.FindControl(L"apptitlelbl")) {
        title->SetText(VersionInfo::GetInstance()->ProductName().c_str());
    }
    m_pUserInfoBtn = m_pm.FindControl(L"userinfobtn");
    ::SetTimer(m_hWnd, TIMER_USER_REFRESH, TIMER_USER_REFRESH_MS, nullptr);
    RefreshUserDisplay(false);
    HttpAction::GetInstance()->GetNewSoftwareList(m_hWnd, UM_SOFTWARE_LIST);
}

CDuiString CBannerWnd::GetSkinFile() { return L"cover.xml"; }

HWND CBannerWnd::Owner() const { return ::GetParent(m_hWnd); }

void CBannerWnd::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_CLICK) HandleClick(msg.pSender);
    // The name read before the click ran: the click may have changed or removed the
    // sender.
    diag::ToDebugger(name.GetData());
    WindowImplBase::Notify(msg);
}

LRESULT CBannerWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Never claims a message: the toolkit's and the system's handling always follows.
    bHandled = FALSE;
    switch (uMsg) {
        case UM_MOVE_TOGETHER:
            Snap(wParam);
            break;
        case WM_MOVE:
            ::SendMessageW(Owner(), UM_BANNER_MOVED, wParam, lParam);
            WriteDebugLine(banner::MoveDebugLine(U32(wParam), U32(lParam)));
            break;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) ::SendMessageW(Owner(), UM_MOVE_TOGETHER, wParam, lParam);
            WriteDebugLine(banner::SizeDebugLine(U32(wParam), U32(lParam)));
            break;
        case WM_DROPFILES:
            // Files dropped on the toolbar are the main window's (it finishes the drop).
            ::SendMessageW(Owner(), WM_DROPFILES, wParam, lParam);
            bHandled = TRUE;
            return 0;
        case WM_DPICHANGED:
            // The toolkit has laid the bar out at the new DPI and moved it to the
            // suggested rectangle; it belongs over its owner at its new height.
            Snap(0);
            break;
        case WM_NCLBUTTONDBLCLK:
            // A double-click on the drag area maximises or restores, as on a title bar,
            // through the caption buttons' own actions.
            if (wParam == HTCAPTION) {
                PerformAction(::IsZoomed(Owner()) ? banner::ClickAction::Restore
                                                  : banner::ClickAction::Maximize);
                bHandled = TRUE;
                return 0;
            }
            break;
        case UM_BANNER_RESTORE:
            ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            break;
        case WM_TIMER:
            if (wParam == TIMER_USER_REFRESH) {
                const std::wstring unionid = User::GetInstance()->Unionid();
                if (!unionid.empty()) {
                    HttpAction::GetInstance()->GetWxUserInfo(m_hWnd, UM_USER_INFO, Utf8::Utf16ToAnsi(unionid),
                                                             WXUSERINFO_MODE_DEFAULT);
                }
            }
            break;
        case UM_USER_CHANGED:
            RefreshUserDisplay(false);
            break;
        case UM_MENU_CLICK:
            if (wParam != 0) OnMenuClick(wParam);
            break;
        case UM_USER_INFO:
            OnUserInfo(wParam);
            break;
        case UM_SOFTWARE_LIST:
            OnSoftwareList(wParam);
            break;
        case UM_PACKAGE_PULLED:
            if (lParam == PULL_TAG_HEAD_IMAGE) OnHeadImagePulled(wParam);
            break;
        default:
            break;
    }
    return 0;
}

void CBannerWnd::Snap(WPARAM wParam) {
    RECT before = {};
    ::GetWindowRect(m_hWnd, &before);
    RECT owner = {};
    ::GetWindowRect(Owner(), &owner);
    // 36 pixels at 96 DPI, scaled with the window's DPI above.
    const banner::Placement p = banner::SnapToOwner(owner.left, owner.top, owner.right, owner.bottom,
                                                    m_pm.Scale(banner::kBannerHeight));
    ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, p.cx, p.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    WriteDebugLine(
        banner::TogetherDebugLine(U32(wParam), before.bottom - before.top, owner.right - owner.left));
}

void CBannerWnd::RunAction(const std::function<void()>& action) {
    if (!m_actions.TryBegin()) return;
    action();
    RaiseAboveOwner();
    if (m_actions.End()) {
        // A close asked for while the action ran: now that it has returned, nothing of
        // it is left on the stack below the main window's close.
        ::SendMessageW(Owner(), UM_EXIT_APP, 0, 0);
    }
}

void CBannerWnd::RaiseAboveOwner() {
    // An action may have run a modal window (the save dialog, the control's dialogs, a
    // box of the main window); when it closed, the owner was activated again. Wine then
    // stacks the owner's window over this owned popup on the screen although the
    // window order says otherwise; a topmost-then-not-topmost pair puts the overlay
    // back on top. On Windows the pair changes nothing visible.
    if (!::IsWindowVisible(m_hWnd)) return;
    velmora::win::RaisePopupAboveOwner(m_hWnd);
}

bool CBannerWnd::RunExclusive(const std::function<void()>& action) {
    if (m_actions.Running()) return false;
    RunAction(action);
    return true;
}

void CBannerWnd::ShowMaximizedButtons(bool maximized) {
    SetCaptionButtonVisible(L"max1btn", !maximized);
    SetCaptionButtonVisible(L"restorebtn", maximized);
}

bool CBannerWnd::DeferOwnerClose() {
    if (!m_actions.Running()) return false;
    m_actions.DeferClose();
    return true;
}

void CBannerWnd::SetCaptionButtonVisible(const wchar_t* name, bool visible) {
    if (CControlUI* button = m_pm.FindControl(name)) button->SetVisible(visible);
}

void CBannerWnd::HandleClick(CControlUI* sender) {
    if (sender == nullptr) return;
    const std::wstring name = sender->GetName().ToStdString();
    PerformAction(banner::LookupClick(name.c_str()));
}

void CBannerWnd::PerformAction(banner::ClickAction action) {
    if (action == banner::ClickAction::None) return;
    if (m_actions.Running()) {
        // One action at a time; a close waits for the running one.
        if (action == banner::ClickAction::Close) m_actions.DeferClose();
        return;
    }
    const HWND owner = Owner();
    RunAction([&] {
        switch (action) {
            case banner::ClickAction::UserInfo:
                if (User::GetInstance()->Unionid().empty()) {
                    ::SendMessageW(owner, UM_SIGN_IN, 0, 0);
                } else {
                    ShowMenu(MenuKind::User);
                }
                break;
            case banner::ClickAction::More:
                ShowMenu(MenuKind::More);
                break;
            case banner::ClickAction::Minimize:
                ::SendMessageW(owner, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                break;
            case banner::ClickAction::Maximize:
                ::SendMessageW(owner, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
                SetCaptionButtonVisible(L"max1btn", false);
                SetCaptionButtonVisible(L"restorebtn", true);
                break;
            case banner::ClickAction::Restore:
                ::SendMessageW(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
                SetCaptionButtonVisible(L"max1btn", true);
                SetCaptionButtonVisible(L"restorebtn", false);
                break;
            case banner::ClickAction::Close:
                ::SendMessageW(owner, UM_EXIT_APP, 0, 0);
                break;
            case banner::ClickAction::New:
                SendCadCommand(CMD_NEW);
                ::SendMessageW(owner, UM_DRAWING_CHANGED, 0, 0);
                break;
            case banner::ClickAction::Open:
                SendCadCommand(CMD_OPEN);
                ::SendMessageW(owner, UM_DRAWING_CHANGED, 0, 0);
                break;
            case banner::ClickAction::Save:
                SendCadCommand(CMD_SAVE);
                ::SendMessageW(owner, UM_DRAWING_CHANGED, 0, 0);
                break;
            case banner::ClickAction::SaveAs:
                SendCadCommand(CMD_SAVE_AS);
                ::SendMessageW(owner, UM_DRAWING_CHANGED, 0, 0);
                break;
            case banner::ClickAction::SavePdf:
                ExportCurrentDrawing();
                break;
            case banner::ClickAction::Print:
                SendCadCommand(CMD_PRINT);
                break;
            case banner::ClickAction::Undo:
                SendCadCommand(CMD_UNDO);
                break;
            case banner::ClickAction::Redo:
                SendCadCommand(CMD_REDO);
                break;
            case banner::ClickAction::None:
                break;
        }
    });
}
