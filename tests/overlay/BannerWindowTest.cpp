// The overlay window with real windows under Wine: an owner window that plays the
// main window's side of the placement exchange, the overlay created over it, and the
// overlay's clicks, messages and lifetime.

#include <gtest/gtest.h>

#include <windows.h>

#include <ole2.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <duilib/UIlib.h>
#include <sondrel/Sondrel.h>

#include "BannerWnd.h"
#include "HelpLinksShell.h"
#include "MainGlobals.h"
#include "MainTitle.h"
#include "Messages.h"
#include "TestSkin.h"

using namespace DuiLib;

// What the help links hand to the shell, recorded instead of opened: this program's
// RunShellRequest stands in for the shell's.
std::vector<config::ShellRequest> g_shellRequests;
void config::RunShellRequest(const ShellRequest& request) { g_shellRequests.push_back(request); }

namespace {

void Pump(DWORD ms = 50) {
    const DWORD end = ::GetTickCount() + ms;
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    } while (static_cast<LONG>(end - ::GetTickCount()) > 0);
}

RECT WindowRect(HWND hwnd) {
    RECT rc = {};
    ::GetWindowRect(hwnd, &rc);
    return rc;
}

std::wstring WindowTitle(HWND hwnd) {
    wchar_t text[256] = {};
    ::GetWindowTextW(hwnd, text, 256);
    return text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string Describe(const RECT& rc) {
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + ")-(" + std::to_string(rc.right) +
           "," + std::to_string(rc.bottom) + ")";
}

// Runs once from a thread timer, that is inside whatever message loop runs then.
std::function<void()> g_duringModal;
void CALLBACK RunDuringModal(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    std::function<void()> run;
    run.swap(g_duringModal);
    if (run) run();
}

// What the owner received from the overlay (and from itself).
struct Received {
    UINT msg;
    WPARAM wParam;
};

// The owner: the main window's side of placement, as the editor's main window does it.
class CHostWnd : public WindowImplBase {
  public:
    std::vector<Received> received;
    std::function<void()> onSignIn;  // runs inside UM_SIGN_IN (a modal box, say)
    UINT lastSizeType = SIZE_RESTORED;

    const wchar_t* GetWindowClassName() const override { return L"OverlayTestHost"; }
    CDuiString GetSkinFile() override { return L"host.xml"; }

    size_t Count(UINT msg, WPARAM wParam = static_cast<WPARAM>(-1)) const {
        return static_cast<size_t>(std::count_if(received.begin(), received.end(), [&](const Received& r) {
            return r.msg == msg && (wParam == static_cast<WPARAM>(-1) || r.wParam == wParam);
        }));
    }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        switch (uMsg) {
            case WM_SYSCOMMAND:
                received.push_back({uMsg, wParam & 0xFFF0});
                break;
            case UM_SIGN_IN:
                received.push_back({uMsg, wParam});
                if (onSignIn) onSignIn();
                return 0;
            case UM_DRAWING_CHANGED:  // as the main window: the title follows the drawing
                received.push_back({uMsg, wParam});
                RefreshMainWindowTitle(m_hWnd);
                return 0;
            case UM_EXIT_APP:
            case UM_CHECK_UPDATE:
            case UM_OPEN_QQ_CHAT:
            case UM_MOVE_TOGETHER:
            case UM_BANNER_MOVED:
                received.push_back({uMsg, wParam});
                break;
            default:
                break;
        }
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }

    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        bHandled = FALSE;
        HWND overlay = OverlayWindow();
        if (uMsg == WM_SIZE) {
            if (wParam != SIZE_MINIMIZED && overlay) {
                if (lastSizeType == SIZE_RESTORED || lastSizeType == SIZE_MAXIMIZED) {
                    ::SendMessageW(overlay, UM_MOVE_TOGETHER, wParam, lParam);
                } else if (lastSizeType == SIZE_MINIMIZED) {
                    ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
                    ::SendMessageW(overlay, UM_BANNER_RESTORE, 0, 0);
                }
            }
            lastSizeType = static_cast<UINT>(wParam);
        } else if (uMsg == UM_MOVE_TOGETHER && overlay) {
            RECT r = WindowRect(m_hWnd), b = WindowRect(overlay);
            ::SetWindowPos(m_hWnd, nullptr, b.left, b.top, b.right - b.left, r.bottom - r.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (uMsg == UM_BANNER_MOVED && overlay) {
            RECT b = WindowRect(overlay);
            ::SetWindowPos(m_hWnd, nullptr, b.left, b.top, -1, -1, SWP_NOSIZE | SWP_NOZORDER);
        }
        return 0;
    }
};

class BannerWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourceType(UILIB_FILE);
        CPaintManagerUI::SetResourcePath(WriteTestSkin().c_str());
    }

    void SetUp() override {
        User::GetInstance()->ClearUser();
        ASSERT_NE(
            host.Create(nullptr, L"OverlayTestHost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 100, 120, 900, 600),
            nullptr);
        Pump(20);
        ASSERT_EQ(g_pBanner, nullptr);
        banner = new CBannerWnd(host.GetHWND());
        g_pBanner = banner;
        g_hBannerWnd = banner->GetHWND();
        ASSERT_TRUE(::IsWindow(g_hBannerWnd));
        // The overlay takes its place at the owner's first size change after it exists.
        ::SetWindowPos(host.GetHWND(), nullptr, 100, 120, 900, 600 + 1, SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowPos(host.GetHWND(), nullptr, 100, 120, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
        host.received.clear();
    }

    void TearDown() override {
        if (::IsWindow(host.GetHWND())) ::DestroyWindow(host.GetHWND());
        Pump(20);
        // The overlay ended with its owner and cleared the global on its way out.
        EXPECT_EQ(g_pBanner, nullptr);
        g_pBanner = nullptr;
        g_hBannerWnd = nullptr;
        User::GetInstance()->ClearUser();
    }

    HWND Overlay() const { return banner->GetHWND(); }
    HWND Main() const { return host.GetHWND(); }

    void Click(const wchar_t* name) {
        CControlUI* control = banner->GetPaintManager().FindControl(name);
        ASSERT_NE(control, nullptr) << "no control named in the test skin";
        banner->GetPaintManager().SendNotify(control, DUI_MSGTYPE_CLICK);
    }

    void ExpectOverlayOverMain() {
        RECT m = WindowRect(Main()), o = WindowRect(Overlay());
        EXPECT_EQ(o.left, m.left) << Describe(o) << " over " << Describe(m);
        EXPECT_EQ(o.top, m.top) << Describe(o) << " over " << Describe(m);
        EXPECT_EQ(o.right, m.right) << Describe(o) << " over " << Describe(m);
        EXPECT_EQ(o.bottom - o.top, 36) << Describe(o);
    }

    CHostWnd host;
    CBannerWnd* banner = nullptr;
};

TEST_F(BannerWindow, CreatedAsAnOwnedVisiblePopup) {
    wchar_t cls[64] = {};
    ::GetClassNameW(Overlay(), cls, 64);
    EXPECT_STREQ(cls, L"BannerWnd");
    wchar_t title[64] = {};
    ::GetWindowTextW(Overlay(), title, 64);
    EXPECT_STREQ(title, L"VelmoraCAD编辑器");
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(Overlay(), GWL_STYLE)) & 0xFFFF0000u &
                  ~static_cast<DWORD>(WS_CLIPSIBLINGS),
              0x90000000u);
    EXPECT_TRUE(::GetWindowLongW(Overlay(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_EQ(::GetWindow(Overlay(), GW_OWNER), Main());
    EXPECT_EQ(banner->GetSkinFile(), L"cover.xml");
    ExpectOverlayOverMain();
}

TEST_F(BannerWindow, FollowsTheOwnersSize) {
    ::SetWindowPos(Main(), nullptr, 60, 40, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    ExpectOverlayOverMain();
    EXPECT_EQ(WindowRect(Overlay()).left, 60);
    EXPECT_EQ(WindowRect(Overlay()).right - WindowRect(Overlay()).left, 1000);
    // A move of the owner without a size change is not mirrored.
    const RECT before = WindowRect(Overlay());
    ::SetWindowPos(Main(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    const RECT after = WindowRect(Overlay());
    EXPECT_TRUE(::EqualRect(&before, &after)) << Describe(after);
}

TEST_F(BannerWindow, ResizingTheOverlayResizesTheOwnerButNotItsHeight) {
    const RECT mainBefore = WindowRect(Main());
    ::SetWindowPos(Overlay(), nullptr, 150, 90, 700, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    const RECT m = WindowRect(Main());
    EXPECT_EQ(m.left, 150) << Describe(m);
    EXPECT_EQ(m.top, 90) << Describe(m);
    EXPECT_EQ(m.right - m.left, 700) << Describe(m);
    EXPECT_EQ(m.bottom - m.top, mainBefore.bottom - mainBefore.top) << Describe(m);
    // The owner's size change snaps the overlay back to 36 pixels.
    ExpectOverlayOverMain();
    EXPECT_GE(host.Count(UM_MOVE_TOGETHER), 1u);
}

TEST_F(BannerWindow, DraggingTheOverlayMovesTheOwnerWithItsSize) {
    const RECT mainBefore = WindowRect(Main());
    ::SetWindowPos(Overlay(), nullptr, -8, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    const RECT m = WindowRect(Main());
    EXPECT_EQ(m.left, -8);
    EXPECT_EQ(m.top, 20);
    EXPECT_EQ(m.right - m.left, mainBefore.right - mainBefore.left);
    EXPECT_EQ(m.bottom - m.top, mainBefore.bottom - mainBefore.top);
    EXPECT_EQ(host.Count(UM_BANNER_MOVED), 1u);
}

TEST_F(BannerWindow, MinimisedSizeSendsNothing) {
    ::SendMessageW(Overlay(), WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(host.Count(UM_MOVE_TOGETHER), 0u);
    ::SendMessageW(Overlay(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(900, 36));
    EXPECT_EQ(host.Count(UM_MOVE_TOGETHER), 1u);
}

TEST_F(BannerWindow, MinimiseAndRestoreThroughTheButtons) {
    const RECT before = WindowRect(Overlay());
    Click(L"minbtn");
    Pump();
    EXPECT_EQ(host.Count(WM_SYSCOMMAND, SC_MINIMIZE), 1u);
    EXPECT_TRUE(::IsIconic(Main()));
    host.received.clear();
    ::ShowWindow(Main(), SW_RESTORE);
    Pump();
    EXPECT_FALSE(::IsIconic(Main()));
    // Back from minimised, the owner restores the overlay instead of realigning it.
    EXPECT_GE(host.Count(WM_SYSCOMMAND, SC_RESTORE), 1u);
    const RECT after = WindowRect(Overlay());
    EXPECT_TRUE(::EqualRect(&before, &after)) << Describe(after);
    ExpectOverlayOverMain();
}

TEST_F(BannerWindow, MaximiseAndRestoreSwitchTheirButtons) {
    CControlUI* maxBtn = banner->GetPaintManager().FindControl(L"max1btn");
    CControlUI* restoreBtn = banner->GetPaintManager().FindControl(L"restorebtn");
    ASSERT_TRUE(maxBtn && restoreBtn);
    ASSERT_TRUE(maxBtn->IsVisible());
    ASSERT_FALSE(restoreBtn->IsVisible());

    Click(L"max1btn");
    Pump();
    EXPECT_EQ(host.Count(WM_SYSCOMMAND, SC_MAXIMIZE), 1u);
    EXPECT_TRUE(::IsZoomed(Main()));
    EXPECT_FALSE(maxBtn->IsVisible());
    EXPECT_TRUE(restoreBtn->IsVisible());
    ExpectOverlayOverMain();  // followed through the owner's size change

    Click(L"restorebtn");
    Pump();
    EXPECT_EQ(host.Count(WM_SYSCOMMAND, SC_RESTORE), 1u);
    EXPECT_FALSE(::IsZoomed(Main()));
    EXPECT_TRUE(maxBtn->IsVisible());
    EXPECT_FALSE(restoreBtn->IsVisible());
    ExpectOverlayOverMain();

    // Maximising by other means does not switch them.
    ::ShowWindow(Main(), SW_MAXIMIZE);
    Pump();
    EXPECT_TRUE(maxBtn->IsVisible());
    EXPECT_FALSE(restoreBtn->IsVisible());
    ExpectOverlayOverMain();
}

TEST_F(BannerWindow, ClicksSendTheirMessagesToTheOwner) {
    Click(L"closebtn");
    EXPECT_EQ(host.Count(UM_EXIT_APP), 1u);
    Click(L"userinfobtn");  // signed out
    EXPECT_EQ(host.Count(UM_SIGN_IN, 0), 1u);

    // Signed in: the avatar opens the user menu and sends nothing.
    host.received.clear();
    User::GetInstance()->RecordUser(L"小明", L"union-1", L"");
    Click(L"userinfobtn");
    Pump();
    EXPECT_EQ(host.Count(UM_SIGN_IN), 0u);

    // Names outside the table do nothing.
    host.received.clear();
    Click(L"apptitlelbl");
    Click(L"dragarea");
    Pump();
    EXPECT_TRUE(host.received.empty());
    EXPECT_TRUE(::IsWindow(Main()));
    EXPECT_FALSE(::IsIconic(Main()));
}

// A file button sends its command and the one drawings-list query of the title, which
// names a drawing never saved by its shown name; without a control the title asks
// nothing (the command's own failure is the one report).
TEST_F(BannerWindow, FileButtonsSendTheirCommandAndOneListQuery) {
    ASSERT_EQ(g_pCadEditor, nullptr);
    const std::wstring before = WindowTitle(Main());
    testing::internal::CaptureStdout();
    Click(L"newbtn");
    Pump();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "_com_error:"), 1u) << out;
    EXPECT_EQ(WindowTitle(Main()), before);
    EXPECT_EQ(host.Count(UM_DRAWING_CHANGED), 1u);

    ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
    wchar_t dir[MAX_PATH], log[MAX_PATH];
    ::GetTempPathW(MAX_PATH, dir);
    ::GetTempFileNameW(dir, L"cad", 0, log);
    ::SetEnvironmentVariableW(L"CADCONTROL_LOG", log);
    CLSID clsid;
    IUnknown* control = nullptr;
    ASSERT_EQ(::CLSIDFromProgID(L"CADEditorLib.SgCADEditor", &clsid), S_OK)
        << "the control is not registered";
    ASSERT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&control)),
              S_OK);
    AttachCadControlObject(control);
    ASSERT_NE(g_pCadEditor, nullptr);
    struct Cases {
        const wchar_t* button;
        const char* command;
    } cases[] = {{L"newbtn", "<command text=\"New\"/>"}, {L"newbtn", "<command text=\"New\"/>"}};
    size_t lines = 0;
    for (const Cases& c : cases) {
        Click(c.button);
        Pump();
        std::vector<std::string> log_lines;
        std::ifstream in(log, std::ios::binary);
        for (std::string line; std::getline(in, line);) log_lines.push_back(line);
        ASSERT_EQ(log_lines.size(), lines + 4) << "the command and one list query";
        EXPECT_NE(log_lines[lines].find(c.command), std::string::npos) << log_lines[lines];
        EXPECT_NE(log_lines[lines + 2].find("<getdrawingslist/>"), std::string::npos) << log_lines[lines + 2];
        lines = log_lines.size();
    }
    EXPECT_EQ(WindowTitle(Main()).rfind(L"Drawing2", 0), 0u) << "the title names the new drawing";
    ReleaseCadControl();
    control->Release();
    ::SetEnvironmentVariableW(L"CADCONTROL_LOG", nullptr);
    ::DeleteFileW(log);
    ::CoUninitialize();
}

TEST_F(BannerWindow, OneActionAtATimeAndCloseAfterIt) {
    // The sign-in request runs a modal box in the owner; clicks during it arrive
    // through the box's own message loop.
    bool inside = false;
    size_t exitsInside = 0, minimisesInside = 0;
    bool deferred = false;
    host.onSignIn = [&] {
        inside = true;
        g_duringModal = [&] {
            Click(L"closebtn");
            Click(L"minbtn");
            Click(L"userinfobtn");
            deferred = banner->DeferOwnerClose();
            exitsInside = host.Count(UM_EXIT_APP);
            minimisesInside = host.Count(WM_SYSCOMMAND, SC_MINIMIZE);
            HWND box = ::FindWindowW(L"#32770", L"sign-in");
            if (box) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        };
        ::SetTimer(nullptr, 0, 100, RunDuringModal);
        ::MessageBoxW(Main(), L"signing in", L"sign-in", MB_OK);
        inside = false;
    };
    Click(L"userinfobtn");
    EXPECT_FALSE(inside);
    EXPECT_TRUE(deferred);
    EXPECT_EQ(host.Count(UM_SIGN_IN), 1u);  // the click inside started nothing
    EXPECT_EQ(exitsInside, 0u);
    EXPECT_EQ(minimisesInside, 0u);
    // The close asked for (twice) is carried out once, after the action returned.
    EXPECT_EQ(host.Count(UM_EXIT_APP), 1u);
    EXPECT_FALSE(banner->IsActionRunning());
    EXPECT_FALSE(banner->DeferOwnerClose());  // nothing runs now: the caller closes itself
    // And the next click works again.
    Click(L"minbtn");
    EXPECT_EQ(host.Count(WM_SYSCOMMAND, SC_MINIMIZE), 1u);
}

TEST_F(BannerWindow, CustomMessagesNeverClaimed) {
    const UINT messages[] = {UM_MOVE_TOGETHER, WM_MOVE,           WM_SIZE,       UM_BANNER_RESTORE,
                             WM_TIMER,         UM_USER_CHANGED,   UM_MENU_CLICK, UM_USER_INFO,
                             UM_SOFTWARE_LIST, UM_PACKAGE_PULLED, WM_USER + 999, WM_NULL};
    for (UINT msg : messages) {
        BOOL handled = TRUE;
        const LPARAM lParam = msg == UM_PACKAGE_PULLED ? PULL_TAG_HEAD_IMAGE : 0;
        const WPARAM wParam = msg == WM_TIMER ? TIMER_USER_REFRESH : 0;
        EXPECT_EQ(banner->HandleCustomMessage(msg, wParam, lParam, handled), 0) << msg;
        EXPECT_FALSE(handled) << msg;
    }
}

TEST_F(BannerWindow, AvatarShowsTheSignedInUserAndSignsOut) {
    CControlUI* avatar = banner->GetPaintManager().FindControl(L"userinfobtn");
    ASSERT_NE(avatar, nullptr);
    auto* button = static_cast<CButtonUI*>(avatar->GetInterface(L"Button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(avatar->GetText(), L"用户未登录");
    EXPECT_EQ(avatar->GetToolTip(), L"用户未登陆,点击头像开始登录");
    EXPECT_EQ(button->GetNormalImage(), L"file='img/head_normal.png' dest='0,0,25,25'");
    EXPECT_EQ(button->GetHotImage(), L"file='img/head_hover.png' dest='0,0,25,25'");
    EXPECT_EQ(button->GetPushedImage(), L"file='img/head_pushed.png' dest='0,0,25,25'");

    User::GetInstance()->RecordUser(L"小明", L"union-1", L"");
    ::SendMessageW(Overlay(), UM_USER_CHANGED, 0, 0);
    EXPECT_EQ(avatar->GetText(), L"小明");
    EXPECT_EQ(avatar->GetToolTip(), L"小明");
    EXPECT_EQ(button->GetNormalImage(),
              L"file='img/head_normal.png' dest='0,0,25,25'");  // until the image comes

    // The head image arrives: every state shows it; the path text is freed.
    char* path = new char[32];
    strcpy(path, "C:\\cache\\headimg.png");
    ::SendMessageW(Overlay(), UM_PACKAGE_PULLED, reinterpret_cast<WPARAM>(path), PULL_TAG_HEAD_IMAGE);
    EXPECT_EQ(button->GetNormalImage(), L"file='C:\\cache\\headimg.png' dest='0,0,25,25'");
    EXPECT_EQ(button->GetHotImage(), L"");
    EXPECT_EQ(button->GetPushedImage(), L"");
    // Another tag changes nothing (and is not ours to free).
    char other[] = "C:\\other.png";
    ::SendMessageW(Overlay(), UM_PACKAGE_PULLED, reinterpret_cast<WPARAM>(other), 3);
    EXPECT_EQ(button->GetNormalImage(), L"file='C:\\cache\\headimg.png' dest='0,0,25,25'");

    // Signed out: the default avatar; a head image that arrives late is ignored.
    User::GetInstance()->ClearUser();
    ::SendMessageW(Overlay(), UM_USER_CHANGED, 0, 0);
    EXPECT_EQ(avatar->GetText(), L"用户未登录");
    EXPECT_EQ(button->GetNormalImage(), L"file='img/head_normal.png' dest='0,0,25,25'");
    char* late = new char[32];
    strcpy(late, "C:\\cache\\headimg.png");
    ::SendMessageW(Overlay(), UM_PACKAGE_PULLED, reinterpret_cast<WPARAM>(late), PULL_TAG_HEAD_IMAGE);
    EXPECT_EQ(button->GetNormalImage(), L"file='img/head_normal.png' dest='0,0,25,25'");
    EXPECT_EQ(button->GetHotImage(), L"file='img/head_hover.png' dest='0,0,25,25'");
}

TEST_F(BannerWindow, ClosedOverlayClearsTheGlobal) {
    // The overlay ends on its own (not with its owner).
    ::DestroyWindow(Overlay());
    Pump(20);
    EXPECT_EQ(g_pBanner, nullptr);
    EXPECT_EQ(g_hBannerWnd, nullptr);
    // The owner's placement now skips the overlay.
    ::SetWindowPos(Main(), nullptr, 0, 0, 800, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    EXPECT_TRUE(::IsWindow(Main()));
}

// ---- Menus -----------------------------------------------------------------------

HWND OpenMenuWindow() {
    HWND menu = ::FindWindowW(L"DuiMenuWnd", nullptr);
    return menu && ::IsWindowVisible(menu) ? menu : nullptr;
}

// A real click on an item of the open menu, by its position in the menu window.
void ClickMenuItem(CMenuWnd* menu, const wchar_t* name) {
    ASSERT_NE(menu, nullptr);
    CControlUI* item = menu->GetManager()->FindControl(name);
    ASSERT_NE(item, nullptr) << "no menu item of that name";
    const RECT pos = item->GetPos();
    const LPARAM at = MAKELPARAM((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2);
    HWND hwnd = menu->GetHWND();
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
    Pump(150);
}

TEST_F(BannerWindow, MoreMenuOpensAtTheCursorDownOrUp) {
    const int h = ::GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int y;
        bool up;
    } cases[] = {{100, false}, {h - 257, false}, {h - 256, true}, {h - 120, true}};
    HWND previous = nullptr;
    for (const Case& c : cases) {
        ::SetCursorPos(300, c.y);
        Click(L"morebtn");
        Pump();
        HWND menu = OpenMenuWindow();
        ASSERT_NE(menu, nullptr) << "y " << c.y;
        ASSERT_NE(banner->GetMenu(), nullptr);
        // A new menu each time (compared by window: a new object may reuse the old address).
        EXPECT_NE(menu, previous);
        EXPECT_FALSE(previous && ::IsWindow(previous)) << "the previous menu is gone";
        previous = menu;
        const RECT r = WindowRect(menu);
        EXPECT_EQ(r.left, 300) << "y " << c.y;
        if (c.up) {
            EXPECT_EQ(r.bottom, c.y) << "y " << c.y;
        } else {
            EXPECT_EQ(r.top, c.y) << "y " << c.y;
        }
        for (const wchar_t* item : {L"updateme", L"qqme", L"siteme"}) {
            EXPECT_NE(banner->GetMenu()->GetManager()->FindControl(item), nullptr);
        }
    }
    EXPECT_EQ(host.Count(UM_SIGN_IN), 0u);
}

TEST_F(BannerWindow, MenuItemsReachTheOwner) {
    ::SetCursorPos(300, 100);
    Click(L"morebtn");
    Pump();
    ClickMenuItem(banner->GetMenu(), L"qqme");
    EXPECT_EQ(host.Count(UM_OPEN_QQ_CHAT, 0), 1u);
    EXPECT_EQ(OpenMenuWindow(), nullptr);  // the menu closed with the choice

    Click(L"morebtn");
    Pump();
    ClickMenuItem(banner->GetMenu(), L"updateme");
    EXPECT_EQ(host.Count(UM_CHECK_UPDATE, 0), 1u);

    // The official web site: the shell's default action (no verb), SW_SHOWDEFAULT.
    g_shellRequests.clear();
    Click(L"morebtn");
    Pump();
    ClickMenuItem(banner->GetMenu(), L"siteme");
    ASSERT_EQ(g_shellRequests.size(), 1u);
    EXPECT_EQ(g_shellRequests[0].file, L"https://" + Settings::OfficialSite());
    EXPECT_EQ(g_shellRequests[0].verb, nullptr);
    EXPECT_EQ(g_shellRequests[0].showCommand, SW_SHOWDEFAULT);

    // Records posted the way the toolkit posts them: static names first, a name that
    // matches nothing does nothing, a null record is ignored.
    host.received.clear();
    for (const wchar_t* name : {L"qqme", L"no-such-item", L"updateme", L""}) {
        auto* record = new MenuCmd();
        wcsncpy(record->szName, name, 255);
        ::PostMessageW(Overlay(), UM_MENU_CLICK, reinterpret_cast<WPARAM>(record), 0);
    }
    ::PostMessageW(Overlay(), UM_MENU_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(host.Count(UM_OPEN_QQ_CHAT), 1u);
    EXPECT_EQ(host.Count(UM_CHECK_UPDATE), 1u);
    EXPECT_EQ(host.received.size(), 2u);
}

TEST_F(BannerWindow, UserMenuShowsTheNicknameAndSignsOut) {
    User::GetInstance()->RecordUser(L"设计师小王", L"o6_demo_wang", L"");
    ::SendMessageW(Overlay(), UM_USER_CHANGED, 0, 0);
    ::SetCursorPos(300, 100);
    Click(L"userinfobtn");
    Pump();
    ASSERT_NE(OpenMenuWindow(), nullptr);
    CControlUI* nickname = banner->GetMenu()->GetManager()->FindControl(L"nicknamelbl");
    ASSERT_NE(nickname, nullptr);
    EXPECT_EQ(nickname->GetText(), L"设计师小王");
    EXPECT_EQ(host.Count(UM_SIGN_IN), 0u);

    ClickMenuItem(banner->GetMenu(), L"exitme");
    EXPECT_TRUE(User::GetInstance()->Unionid().empty());
    EXPECT_EQ(banner->GetPaintManager().FindControl(L"userinfobtn")->GetText(), L"用户未登录");
    // Signed out now: the avatar asks for the sign-in.
    Click(L"userinfobtn");
    EXPECT_EQ(host.Count(UM_SIGN_IN), 1u);
}

// With the local web service (tests/overlay/with_service.sh): the recommended
// applications follow the static items of the more menu, in list order.
TEST_F(BannerWindow, RecommendedEntriesFromTheService) {
    char url[512] = {};
    if (::GetEnvironmentVariableA("VELMORA_SERVICE_URL", url, sizeof url) == 0) {
        GTEST_SKIP() << "no local web service";
    }
    ::SetCursorPos(300, 100);
    CContainerUI* menu = nullptr;
    for (int attempt = 0; attempt < 50; ++attempt) {  // the reply comes in the background
        Pump(100);
        Click(L"morebtn");
        Pump(50);
        CControlUI* control = banner->GetMenu()->GetManager()->FindControl(L"menu");
        menu = control ? static_cast<CContainerUI*>(control->GetInterface(L"Container")) : nullptr;
        if (menu && menu->GetCount() > 3) break;
    }
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetCount(), 6);
    EXPECT_EQ(menu->GetItemAt(0)->GetName(), L"updateme");
    const wchar_t* regkeys[] = {L"VelmoraPDF", L"VelmoraViewer", L"VelmoraConvert"};
    const wchar_t* literals[] = {L"  维墨 PDF 阅读器", L"  维墨看图", L"  维墨格式转换"};
    for (int i = 0; i < 3; ++i) {
        CControlUI* entry = menu->GetItemAt(3 + i);
        EXPECT_EQ(entry->GetName(), regkeys[i]);
        EXPECT_STREQ(entry->GetClass(), L"MenuElement");
        EXPECT_EQ(entry->GetCustomAttribute(L"regkey"), regkeys[i]);
        EXPECT_TRUE(entry->GetCustomAttribute(L"url").ToStdString().rfind(L"http://", 0) == 0);
        auto* element = static_cast<CContainerUI*>(entry->GetInterface(L"Container"));
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(element->GetCount(), 1);
        CControlUI* label = element->GetItemAt(0);
        EXPECT_EQ(label->GetText(), literals[i]);
        EXPECT_FALSE(label->GetToolTip().IsEmpty());
        EXPECT_EQ(label->GetToolTip(), entry->GetToolTip());
    }
}

// Texts from the server that would add attributes if they were spliced into an
// attribute list stay plain texts.
TEST_F(BannerWindow, RecommendedEntryTextsCannotAddAttributes) {
    banner::RecommendedEntry entry;
    entry.regkey = "App\" visible=\"false";
    entry.literal = "看图\" visible=\"false\" text=\"injected";
    entry.url = "https://apps.example/x?a=1&b=\"2\"";
    entry.tooltip = "tip\" enabled=\"false";
    CMenuElementUI* element = CBannerWnd::BuildRecommendedEntry(entry);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetName(), L"App\" visible=\"false");
    EXPECT_EQ(element->GetCustomAttribute(L"regkey"), L"App\" visible=\"false");
    EXPECT_EQ(element->GetCustomAttribute(L"url"), L"https://apps.example/x?a=1&b=\"2\"");
    EXPECT_EQ(element->GetToolTip(), L"tip\" enabled=\"false");
    EXPECT_TRUE(element->IsVisible());
    ASSERT_EQ(element->GetCount(), 1);
    CControlUI* label = element->GetItemAt(0);
    EXPECT_EQ(label->GetText(), L"  看图\" visible=\"false\" text=\"injected");
    EXPECT_EQ(label->GetToolTip(), L"tip\" enabled=\"false");
    EXPECT_TRUE(label->IsVisible());
    EXPECT_TRUE(label->IsEnabled());
    delete element;
}

bool WaitFor(const std::function<bool()>& done, DWORD ms = 6000) {
    const DWORD end = ::GetTickCount() + ms;
    while (!done()) {
        if (static_cast<LONG>(end - ::GetTickCount()) <= 0) return false;
        Pump(50);
    }
    return true;
}

// With the local web service: the minute's refresh asks for the signed-in user, records
// the reply and downloads the head image; replies and images that arrive after signing
// out change nothing.
TEST_F(BannerWindow, SignedInUserRefreshedFromTheService) {
    char url[512] = {};
    if (::GetEnvironmentVariableA("VELMORA_SERVICE_URL", url, sizeof url) == 0) {
        GTEST_SKIP() << "no local web service";
    }
    CControlUI* avatar = banner->GetPaintManager().FindControl(L"userinfobtn");
    auto* button = static_cast<CButtonUI*>(avatar->GetInterface(L"Button"));
    ASSERT_NE(button, nullptr);
    User* user = User::GetInstance();

    user->RecordUser(L"旧名字", L"o6_demo_wang", L"");
    ::SendMessageW(Overlay(), UM_USER_CHANGED, 0, 0);
    EXPECT_EQ(avatar->GetText(), L"旧名字");

    ::SendMessageW(Overlay(), WM_TIMER, TIMER_USER_REFRESH, 0);
    EXPECT_TRUE(WaitFor([&] { return avatar->GetText() == L"设计师小王"; })) << "the reply did not come";
    EXPECT_EQ(user->Nickname(), L"设计师小王");
    EXPECT_EQ(avatar->GetToolTip(), L"设计师小王");
    EXPECT_TRUE(user->HeadImgurl().rfind(L"http://127.0.0.1", 0) == 0);
    // The head image, downloaded, shows in every state of the button.
    EXPECT_TRUE(WaitFor([&] {
        return button->GetNormalImage().ToStdString().find(L"headimg.png") != std::wstring::npos;
    })) << "the head image did not come";
    EXPECT_EQ(button->GetHotImage(), L"");
    EXPECT_EQ(button->GetPushedImage(), L"");

    // Signed out while a refresh is on its way: its reply records nobody, and the head
    // image that the refresh would download never replaces the default avatar.
    ::SendMessageW(Overlay(), WM_TIMER, TIMER_USER_REFRESH, 0);
    user->ClearUser();
    ::SendMessageW(Overlay(), UM_USER_CHANGED, 0, 0);
    Pump(1500);
    EXPECT_TRUE(user->Unionid().empty());
    EXPECT_EQ(avatar->GetText(), L"用户未登录");
    EXPECT_EQ(button->GetNormalImage(), L"file='img/head_normal.png' dest='0,0,25,25'");

    // A reply about another user than the one signed in is not recorded.
    user->RecordUser(L"别人", L"somebody-else", L"");
    ::SendMessageW(Overlay(), UM_USER_CHANGED, 0, 0);
    user->RecordUser(L"小王", L"o6_demo_wang", L"");
    ::SendMessageW(Overlay(), WM_TIMER, TIMER_USER_REFRESH, 0);  // asks about o6_demo_wang
    user->RecordUser(L"别人", L"somebody-else", L"");            // somebody else signs in meanwhile
    Pump(1500);
    EXPECT_EQ(user->Unionid(), L"somebody-else");
    EXPECT_EQ(user->Nickname(), L"别人");
}

// Run only under the debugger capture (overlay.debug_lines_byte_for_byte), which
// compares the lines between the markers byte for byte with overlay_debug_lines.expected;
// on its own it would check nothing.
TEST_F(BannerWindow, DISABLED_DebugLinesScenario) {
    ::OutputDebugStringW(L"<<<\n");
    // Dragged to x = -8: the halves of lParam are printed unsigned.
    ::SetWindowPos(Overlay(), nullptr, -8, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A minimised size: only the line.
    ::SendMessageW(Overlay(), WM_SIZE, SIZE_MINIMIZED, 0);
    // The owner resized: the overlay snaps to its width.
    ::SetWindowPos(Main(), nullptr, 0, 0, 1000, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Every notification writes its sender's name, clicks and others.
    Click(L"apptitlelbl");
    banner->GetPaintManager().SendNotify(banner->GetPaintManager().FindControl(L"minbtn"),
                                         DUI_MSGTYPE_MOUSEENTER);
    ::OutputDebugStringW(L">>>\n");
    Pump();
}

}  // namespace
