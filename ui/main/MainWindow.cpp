#include "MainWindow.h"

#include <shellapi.h>

#include <cstring>
#include <memory>
#include <new>

#include "BannerWnd.h"
#include "Diagnostics.h"
#include "HelpLinksShell.h"
#include "MainGlobals.h"
#include "Messages.h"
#include "Placement.h"
#include "ReplyRead.h"
#include "SignIn.h"

#include "EditorIdentity.h"
#include "UpdateFlow.h"
#include "WindowStyles.h"

using namespace DuiLib;

int g_lastSizeType = 0;

namespace {

constexpr UINT kWindowIconGroup = 109;  // the program's icon up to 64 pixels (app/VelmoraCAD.rc)

placement::Rect ToRect(const RECT& r) { return placement::Rect{r.left, r.top, r.right, r.bottom}; }

// The download window's close request: ask, and stop the download on a yes.
void AskToAbandonDownload(HWND downloadWnd, DownloadData* data, const std::wstring& question) {
    // MsgBox answers 1 for the confirm button; with another answer the download simply goes on.
    if (MessageWnd::MsgBox(downloadWnd, question, UniversialConst::MSG_PROMPT, BUTTON_TYPE_CONFIRM_CANCEL) ==
        1) {
        // The transfer is told to stop before the result 0 is posted to the download window. There
        // may be no data to flag.
        if (data) data->abort = 1;
        ::PostMessageW(downloadWnd, UM_DOWNLOAD_RESULT, 0, 0);
    }
}

}  // namespace

CMainWindow::CMainWindow()
    : m_pAxContainer(nullptr),
      m_bUpdateChecked(false),
      m_bFirstRun(false),
      m_userRefreshMs(TIMER_USER_REFRESH_MS),
      m_overlayAligned(false),
      m_userInfoBoxOpen(false) {}

CMainWindow::~CMainWindow() = default;

const wchar_t* CMainWindow::GetWindowClassName() const { return L"MainWnd"; }

CDuiString CMainWindow::GetSkinFile() { return CDuiString(L"MainUI.xml"); }

CDuiString CMainWindow::GetSkinFolder() { return CDuiString(L"Skin"); }

void CMainWindow::HandleClick(CControlUI*) {}

void CMainWindow::InitWindow() {
    SetIcon(kWindowIconGroup);

    CControlUI* found = m_pm.FindControl(L"PDFEditControlAx");
    m_pAxContainer = found ? static_cast<CActiveXUI*>(found->GetInterface(L"ActiveX")) : nullptr;
    if (!m_pAxContainer) {
        m_startupProblem = IsSkinLoaded()
                               ? L"皮肤布局 \"MainUI.xml\" 中缺少 CAD 控件容器 \"PDFEditControlAx\"。"
                               : L"皮肤中缺少主窗口布局 \"MainUI.xml\"，或它无法读取。";
        return;  // start-up ends the program; nothing else of the window is set up
    }
    m_pAxContainer->SetDelayCreate(false);
    if (!m_pAxContainer->CreateControl(L"CADEditorLib.SgCADEditor"))
        diag::CallFailed(L"CreateControl(CADEditorLib.SgCADEditor)", 0);  // commands are answered "error"
    AttachCadControl(m_pAxContainer);

    if (m_bFirstRun) {
        SendCadCommand(CMD_BLACK_BACKGROUND_FIT);
        SendCadCommand(CMD_WELCOME);
        SendCadCommand(CMD_FIRST_RUN_SETTINGS);
    }

    ::SetTimer(m_hWnd, TIMER_USER_REFRESH, m_userRefreshMs, nullptr);
    ::SetTimer(m_hWnd, TIMER_UPDATE_CHECK, TIMER_UPDATE_CHECK_MS, nullptr);

    HttpAction::GetInstance()->GetConfig(m_hWnd, UM_CONFIG);
    HttpAction::GetInstance()->GetNewSoftwareList(m_hWnd, UM_SOFTWARE_LIST);

    if (m_hWnd && !g_pBanner) {
        void* memory = ::operator new(sizeof(CBannerWnd), std::nothrow);
        if (memory) {
            std::memset(memory, 0, sizeof(CBannerWnd));
            CBannerWnd* banner = new (memory) CBannerWnd(m_hWnd);
            g_hBannerWnd = banner->GetHWND();
            g_pBanner = banner;
        }
    }
    ::SetPropW(m_hWnd, kEditorWindowProperty, reinterpret_cast<HANDLE>(1));
}

void CMainWindow::Notify(TNotifyUI& msg) {
    // The close button goes to the base class alone; other clicks pass through HandleClick first
    // and then reach the base class as well.
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() != L"closebtn")
        HandleClick(msg.pSender);
    WindowImplBase::Notify(msg);
}

LRESULT CMainWindow::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Comes before the question about unsaved drawings, so that the question is not put while an
    // action of the overlay is still running.
    if (OverlayWindow() && g_pBanner->DeferOwnerClose()) {
        bHandled = TRUE;  // the window stays until the overlay's action has returned
        return 0;
    }
    if (!ConfirmUnsavedDrawings()) {
        bHandled = TRUE;  // the user stays, or a drawing was not saved
        return 0;
    }
    StorePlacement();  // while the window still has its place (a window that never showed
                       // at start-up ends without a close and stores nothing)
    return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
}

LRESULT CMainWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // The hook and the stacking are stopped while the window's handle is still valid, before the
    // quit message ends the message loop.
    m_shortcuts.Stop();
    m_overlayStacking.Stop();
    ::RemovePropW(m_hWnd, kEditorWindowProperty);
    ::PostQuitMessage(0);
    bHandled = FALSE;
    return 0;
}

LRESULT CMainWindow::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;  // on to HandleCustomMessage and the default handling
    return 0;
}

LRESULT CMainWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = FALSE;
    static const UINT cadDrawingChanged = ::RegisterWindowMessageW(kCadDrawingChangedMessageName);
    if (uMsg == cadDrawingChanged && cadDrawingChanged != 0) {
        RefreshTitle();  // a tab of the control chose another drawing
        return 0;
    }
    switch (uMsg) {
        case UM_CHECK_UPDATE:
            m_bUpdateChecked = true;
            HttpAction::GetInstance()->GetNewestVersion(m_hWnd, UM_NEWEST_VERSION, UPDATE_PATTERN_USER);
            break;
        case UM_EXIT_APP:
            Close(1);
            break;
        case WM_SIZE:
            OnMainSize(wParam, lParam);
            break;
        case UM_MOVE_TOGETHER:
            OnOverlaySized();
            break;
        case UM_BANNER_MOVED:
            OnOverlayMoved();
            break;
        case UM_SIGN_IN:
            SignIn(static_cast<GetWXUserInfoMode>(wParam));
            break;
        case UM_OPEN_QQ_CHAT:
            OpenQqChat();
            break;
        case UM_NEWEST_VERSION:
        case UM_USER_INFO:
        case UM_CONFIG:
        case UM_SOFTWARE_LIST:
            OnReply(uMsg, wParam, lParam);
            break;
        case WM_TIMER:
            OnTimer(wParam);
            break;
        case UM_RAISE_OVERLAY:
            m_overlayStacking.RaiseNow(OverlayWindow());
            ::SetTimer(m_hWnd, TIMER_RAISE_OVERLAY_AGAIN, TIMER_RAISE_OVERLAY_AGAIN_MS, nullptr);
            break;
        case UM_SHORTCUT:
            OnShortcut(static_cast<shortcuts::Action>(wParam));
            break;
        case UM_OPEN_FILES:
            OpenQueuedDrawings();
            break;
        case UM_DRAWING_CHANGED:
            RefreshTitle();
            break;
        case WM_DROPFILES:
            // The drop is finished here; nothing else handles it.
            OnDropFiles(wParam);
            bHandled = TRUE;
            return 0;
        case WM_QUERYENDSESSION:
            // Windows asks whether the session may end: the same question as a close.
            bHandled = TRUE;
            return ConfirmUnsavedDrawings() ? TRUE : FALSE;
        case WM_ENDSESSION:
            if (wParam) {
                StorePlacement();  // the process ends without the window's destruction
            } else {
                m_closeConfirmed = false;  // the session goes on: ask again at the next close
            }
            break;
        case WM_COPYDATA:
            // The answer tells a second start whether its files were taken.
            bHandled = TRUE;
            return OnCopyData(reinterpret_cast<HWND>(wParam),
                              reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        default:
            break;
    }
    return 0;
}

void CMainWindow::OnMainSize(WPARAM wParam, LPARAM lParam) {
    HWND overlay = OverlayWindow();
    // The reaction depends on the new size type, the previous one and whether there is an overlay
    // to act on.
    placement::SizeReaction r =
        placement::ReactToMainSize(static_cast<int>(wParam), g_lastSizeType, overlay != nullptr);
    if (r.moveOverlay) {
        ::SendMessageW(overlay, UM_MOVE_TOGETHER, wParam, lParam);
        m_overlayAligned = true;
    }
    if (r.restoreSelf) ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    // Restoring the main window runs other message handlers before it returns, so the overlay is
    // looked up again and not taken from the start of the method.
    if (r.restoreOverlay && (overlay = OverlayWindow()) != nullptr)
        ::SendMessageW(overlay, UM_BANNER_RESTORE, wParam, 0);
    // Written last, so that the decision above, and a WM_SIZE nested in the calls above, still
    // compare with the earlier type.
    g_lastSizeType = static_cast<int>(wParam);
}

void CMainWindow::AlignOverlayOnce() {
    HWND overlay = OverlayWindow();
    // A minimised window has no usable place to align to. The flag then stays false, which leaves
    // the alignment to OnMainSize.
    if (overlay && !m_overlayAligned && !::IsIconic(m_hWnd)) {
        ::SendMessageW(overlay, UM_MOVE_TOGETHER, 0, 0);
        m_overlayAligned = true;
    }
}

void CMainWindow::WatchInput() {
    m_overlayStacking.Watch(m_hWnd);
    m_shortcuts.Watch(m_hWnd, OverlayWindow());
}

void CMainWindow::OnOverlaySized() {
    HWND overlay = OverlayWindow();
    if (!overlay) return;
    RECT main = {}, banner = {};
    ::GetWindowRect(m_hWnd, &main);
    ::GetWindowRect(overlay, &banner);
    // The new place is worked out from both rectangles. If the main window's size changes, the
    // resulting WM_SIZE comes back through OnMainSize.
    placement::Pos p = placement::MainFollowsOverlaySize(ToRect(main), ToRect(banner));
    ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, p.cx, p.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainWindow::OnOverlayMoved() {
    HWND overlay = OverlayWindow();
    if (!overlay) return;
    RECT banner = {};
    ::GetWindowRect(overlay, &banner);
    // Only x and y take effect, since SWP_NOSIZE makes SetWindowPos ignore cx and cy.
    placement::Pos p = placement::MainFollowsOverlayMove(ToRect(banner));
    ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, p.cx, p.cy, SWP_NOSIZE | SWP_NOZORDER);
}

void CMainWindow::OnShortcut(shortcuts::Action action) {
    using shortcuts::Action;
    // Handled ahead of the overlay check, so that the shortcut for closing works without an
    // overlay too.
    if (action == Action::Close) {
        // The system menu's close: WM_CLOSE and the main window's ordinary close path.
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    // The buttons' path, with its guard: one action at a time.
    if (!OverlayWindow()) return;
    // An action without a case below reaches PerformAction as None.
    banner::ClickAction click = banner::ClickAction::None;
    switch (action) {
        case Action::New:
            click = banner::ClickAction::New;
            break;
        case Action::Open:
            click = banner::ClickAction::Open;
            break;
        case Action::Save:
            click = banner::ClickAction::Save;
            break;
        case Action::SaveAs:
            click = banner::ClickAction::SaveAs;
            break;
        case Action::Print:
            click = banner::ClickAction::Print;
            break;
        case Action::Undo:
            click = banner::ClickAction::Undo;
            break;
        case Action::Redo:
            click = banner::ClickAction::Redo;
            break;
        case Action::ExportPdf:
            click = banner::ClickAction::SavePdf;
            break;
        default:
            break;
    }
    g_pBanner->PerformAction(click);
}

// A Windows timer repeats until it is killed. The user refresh is meant to repeat; the other three
// are killed when they fire and so run once for each time they are set.
void CMainWindow::OnTimer(UINT_PTR id) {
    if (id == TIMER_USER_REFRESH) {
        if (signin::SignedIn()) RequestUserInfo(WXUSERINFO_MODE_DEFAULT);
    } else if (id == TIMER_OPEN_FILES_RETRY) {
        ::KillTimer(m_hWnd, TIMER_OPEN_FILES_RETRY);
        // The timer is killed before this call, so a retry timer set during it would stay alive.
        OpenQueuedDrawings();
    } else if (id == TIMER_RAISE_OVERLAY_AGAIN) {
        ::KillTimer(m_hWnd, TIMER_RAISE_OVERLAY_AGAIN);
        m_overlayStacking.RaiseNow(OverlayWindow());
    } else if (id == TIMER_UPDATE_CHECK) {
        // Skipped when the user has already asked for a check; the timer ends in both cases.
        if (!m_bUpdateChecked)
            HttpAction::GetInstance()->GetNewestVersion(m_hWnd, UM_NEWEST_VERSION, UPDATE_PATTERN_AUTO);
        m_bUpdateChecked = true;
        ::KillTimer(m_hWnd, TIMER_UPDATE_CHECK);
    }
}

void CMainWindow::RequestUserInfo(GetWXUserInfoMode mode) {
    signin::RequestUserInfo(m_hWnd, UM_USER_INFO, mode);
}

void CMainWindow::OnReply(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    Json::Value value;
    std::wstring error;
    // Parsed ahead of the switch for all four replies. Version and user replies pass a failure on
    // to their handlers, while a failed configuration reply is dropped and leaves m_helpQQ as it
    // was.
    bool ok = HttpAction::ParseResponse(value, wParam, uMsg, m_hWnd, error);
    switch (uMsg) {
        case UM_NEWEST_VERSION:
            OnNewestVersion(ok, value, error, lParam);
            break;
        case UM_USER_INFO:
            OnUserInfo(ok, value);
            break;
        case UM_CONFIG:
            if (ok) OnConfig(value);
            break;
        default:  // UM_SOFTWARE_LIST: read and dropped; the overlay keeps its own list
            break;
    }
}

void CMainWindow::OnConfig(const Json::Value& value) { m_helpQQ = ReplyText(value, "helpqq"); }

void CMainWindow::OpenQqChat() { config::OpenQqHelpChat(m_helpQQ); }

void CMainWindow::SignIn(GetWXUserInfoMode mode) {
    // Only the modal result 1 leads to a request for the user's data, whose reply arrives as
    // UM_USER_INFO. With another result nothing changes here.
    if (ShowServiceWindow(ServiceWindowKind::SignIn, std::string(), std::string(), mode) == 1)
        RequestUserInfo(mode);
}

void CMainWindow::OnUserInfo(bool ok, const Json::Value& value) {
    if (ok) {
        // The overlay is told only when the recorded reply calls for it, not at every periodic
        // refresh.
        if (signin::RecordUserInfoReply(value)) {
            if (HWND overlay = OverlayWindow()) ::SendMessageW(overlay, UM_USER_CHANGED, 0, 0);
        }
        return;
    }
    if (m_userInfoBoxOpen) return;  // the box of an earlier failure is still open
    std::wstring text = signin::FailureText(value);
    // The box runs its own message loop, in which the refresh timer can bring the next failed
    // reply. Without this flag the boxes would pile up while the user is away.
    m_userInfoBoxOpen = true;
    {
        ScopedOverlayDisable disable;
        MessageWnd::MsgBox(m_hWnd, text, UniversialConst::MSG_PROMPT, BUTTON_TYPE_ONE);
    }
    m_userInfoBoxOpen = false;
}

void CMainWindow::OnNewestVersion(bool ok, const Json::Value& value, const std::wstring& error,
                                  LPARAM lParam) {
    static update::UpdateFlow flow;  // one main window per process
    update::UpdateHost host;
    host.mainWnd = m_hWnd;
    host.showDownload = [this](const std::string& url, const std::string& exeName, uint64_t expectedSize,
                               Windows::DownloadCompleteFn complete) {
        return ShowServiceWindow(ServiceWindowKind::Download, url, exeName, WXUSERINFO_MODE_DEFAULT,
                                 std::move(complete), expectedSize);
    };
    host.closeMain = [this](UINT code) { Close(code); };
    host.confirmUnsaved = [this](HWND owner) { return ConfirmUnsavedDrawings(owner); };
    host.endAfterSaveOrDiscard = [this] {
        ConfirmUnsavedDrawings(nullptr, unsaved::Choices::SaveOrDiscard);
        StorePlacement();
        ::ExitProcess(0);  // at once, the windows as they are
    };
    host.aroundBox = [](const std::function<void()>& box) {
        ScopedOverlayDisable disable;
        box();
    };
    flow.OnNewestVersionReply(host, ok, value, error, lParam);
}

UINT CMainWindow::ShowServiceWindow(ServiceWindowKind kind, const std::string& url,
                                    const std::string& fileName, GetWXUserInfoMode mode) {
    // The empty callback makes a download end with code 1, and the size stays at its default 0,
    // meaning unknown.
    return ShowServiceWindow(kind, url, fileName, mode, Windows::DownloadCompleteFn());
}

UINT CMainWindow::ShowServiceWindow(ServiceWindowKind kind, const std::string& url,
                                    const std::string& fileName, GetWXUserInfoMode mode,
                                    Windows::DownloadCompleteFn complete, uint64_t expectedSize) {
    CWindowWnd* window = nullptr;
    const wchar_t* caption = nullptr;
    if (kind == ServiceWindowKind::Download) {
        std::wstring heading = L"新版" + VersionInfo::GetInstance()->ProductName() + L"下载";
        const std::wstring question = L"是否退出最新版安装包的下载?";
        // The question is captured by copy, so the callback does not depend on this local
        // variable.
        Windows::DownloadCloseFn closeRequest = [question](HWND wnd, DownloadData* data) {
            AskToAbandonDownload(wnd, data, question);
        };
        if (!complete) {
            // Without the update flow there is no verified installer to start: free the
            // path and end as "declined to install".
            complete = [](HWND wnd, char* path) {
                // The callback owns the path, an array from new[], and has to release it even
                // though the file is not used.
                const std::unique_ptr<char[]> unused(path);
                ::PostMessageW(wnd, UM_DOWNLOAD_RESULT, 1, 0);
            };
        }
        auto* download = new Windows::DownloadWnd(url, fileName, Windows::WINDOW_MODAL);
        download->SetDownloadInfo(heading, complete, closeRequest);
        // Zero means the size is not known, and the download window is then given none to expect.
        if (expectedSize > 0) download->SetExpectedSize(expectedSize);
        window = download;
        caption = L"更新软件";
    } else {
        // Sign-in uses only the mode; the address, file name, callback and size are ignored.
        window = new WxLogin(mode);
        caption = L"微信登陆";
    }
    return ShowServiceWindowCommon(window, caption);
}

UINT CMainWindow::ShowServiceWindowCommon(CWindowWnd* window, const wchar_t* caption) {
    window->Create(m_hWnd, caption, kServiceWindowStyle, kServiceWindowExStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                   CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    window->CenterWindow();
    // ShowModal disables the owner, the main window, which also makes the keyboard hook let keys
    // pass. The overlay needs its own guard, which gives back its earlier state after the modal
    // loop has ended.
    ScopedOverlayDisable disable;
    return window->ShowModal();
}
