// The service library's windows under Wine: message boxes, the download window and the
// sign-in window, driven the way a user would (clicks posted to the window, the close
// box) with the local web service behind them.
#include <gtest/gtest.h>

#include <sondrel/Sondrel.h>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "ServiceFixture.h"

using namespace DuiLib;

namespace {

// Runs `step` every `ms` on the UI thread while a modal window runs.
class Driver {
  public:
    // The timer belongs to the thread and not to a window, so whichever message loop runs here, a
    // modal one included, calls Tick. Current() is set first so that the first tick finds its
    // driver. There is one slot, so only one Driver may exist at a time.
    explicit Driver(std::function<void()> step, UINT ms = 50) : m_step(std::move(step)) {
        Current() = this;
        m_timer = SetTimer(nullptr, 0, ms, &Driver::Tick);
    }
    // KillTimer does not remove a WM_TIMER that is already queued. Clearing Current() makes such a
    // late tick do nothing instead of reaching a destroyed driver.
    ~Driver() {
        KillTimer(nullptr, m_timer);
        Current() = nullptr;
    }

  private:
    // A timer callback gets no user pointer, so the running driver is kept in this static slot.
    static Driver*& Current() {
        static Driver* d = nullptr;
        return d;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (Driver* d = Current()) {
            if (d->m_busy) return;  // a step may pump messages itself
            // Ticks that come while a step is pumping are dropped, not saved up, so a step never
            // runs inside itself.
            d->m_busy = true;
            d->m_step();
            d->m_busy = false;
        }
    }
    std::function<void()> m_step;
    UINT_PTR m_timer = 0;
    bool m_busy = false;
};

HWND FindTopLevel(const wchar_t* cls) {
    HWND h = FindWindowW(cls, nullptr);
    // A window that exists but is still hidden counts as not there, so a step waits for a later
    // tick.
    return (h && IsWindowVisible(h)) ? h : nullptr;
}

// A click as the mouse gives it, at client coordinates.
void Click(HWND h, int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    // The three messages are only posted: Click returns at once, and the window's own loop handles
    // them later in this order.
    PostMessageW(h, WM_MOUSEMOVE, 0, at);
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(h, WM_LBUTTONUP, 0, at);
}

// The centre of a named control of a library window, in client coordinates.
POINT CentreOf(CPaintManagerUI& pm, const wchar_t* name) {
    // A missing control leaves -1, -1, a point outside the client area, so the click hits nothing
    // and the test fails on its outcome.
    POINT pt = {-1, -1};
    if (CControlUI* c = pm.FindControl(name)) {
        const RECT r = c->GetPos();
        pt.x = (r.left + r.right) / 2;
        pt.y = (r.top + r.bottom) / 2;
    }
    return pt;
}

std::wstring TextOf(CPaintManagerUI& pm, const wchar_t* name) {
    CControlUI* c = pm.FindControl(name);
    // The marker keeps a missing control apart from one whose text is empty.
    return c ? c->GetText().ToStdString() : std::wstring(L"<missing>");
}

std::string ReadAll(const std::string& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ServiceWindows : public ::testing::Test {
  protected:
    // The skin folder is set for the whole suite, before the first library window is created.
    static void SetUpTestSuite() {
        CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourceType(UILIB_FILE);
        CPaintManagerUI::SetResourcePath(testsvc::Wide(SKIN_STAGE_DIR).c_str());
    }
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no window opens
        // without a service behind it.
        ASSERT_FALSE(testsvc::ServiceRoot().empty()) << "the local web service is not running";
        base = testsvc::UseOwnScope();
        // The user is one object for the whole process; a sign-in from an earlier test would
        // otherwise still be there when a later one expects an empty id.
        User::GetInstance()->ClearUser();
    }
    // The service keeps the faults, so they would outlast the test that set them.
    void TearDown() override { testsvc::ClearFaults(); }
    std::string base;
};

// The box's buttons, found by the library's own control names: (window, name).
int RunBox(bool update, BUTTON_TYPE type, const wchar_t* press, std::set<std::wstring>* visible = nullptr) {
    bool pressed = false;
    Driver driver([&] {
        HWND h = FindTopLevel(L"SondrelMessageBox");
        if (!h || pressed) return;
        testsvc::Pump(150);  // let it lay out and paint
        RECT rc;
        GetClientRect(h, &rc);
        // Button positions from the layouts (bottom row, right-aligned, 96x32, gap 10, inset 16).
        const int w = rc.right, bottom = rc.bottom;
        // The row is 56 high and the button starts 8 below its top; half of its height of 32 adds
        // 16, which puts the centre 32 above the bottom edge.
        const int y = bottom - 56 + 8 + 16;
        // Half the button's width of 96 plus the inset of 16 puts this centre 64 from the right
        // edge. The other button lies 96 + 10 further left, so a client width of 400 gives 336 and
        // 230.
        const int cancelX = w - 16 - 48;
        // A single button takes the rightmost place, where cancel stands when there are two.
        const int okX = (type == BUTTON_TYPE_ONE) ? cancelX : cancelX - 96 - 10;
        if (visible) {
            wchar_t title[256] = {0};
            GetWindowTextW(h, title, 256);
            // The recorded title also proves that the box showed, since the set stays empty if the
            // step never got this far.
            visible->insert(title);
        }
        pressed = true;
        if (!wcscmp(press, L"okbtn")) {
            Click(h, okX, y);
        } else if (!wcscmp(press, L"cancelbtn")) {
            Click(h, cancelX, y);
        } else if (!wcscmp(press, L"closebtn")) {
            Click(h, w - 23, 18);
        } else if (!wcscmp(press, L"enter")) {
            PostMessageW(h, WM_KEYDOWN, VK_RETURN, 0);
        } else {
            // Any other name, "escape" among them, ends here.
            PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
        }
    });
    return update ? MessageWnd::UpdateInfoBox(nullptr, L"新版本来了。本次更新：\n1. PDF 导出速度提升一倍",
                                              L"新版提示", type)
                  : MessageWnd::MsgBox(nullptr, L"已完成更新包的下载,是否开始安装",
                                       UniversialConst::MSG_PROMPT, type);
}

TEST_F(ServiceWindows, BoxesReturnOneOnlyWhenConfirmed) {
    struct Case {
        bool update;
        BUTTON_TYPE type;
        const wchar_t* press;
        int expected;
    };
    // Only the confirm button, clicked or reached by Enter, gives 1; cancel, the close box and Esc
    // all give 0.
    const Case cases[] = {
        {false, BUTTON_TYPE_CONFIRM_CANCEL, L"okbtn", 1},
        {false, BUTTON_TYPE_CONFIRM_CANCEL, L"cancelbtn", 0},
        {false, BUTTON_TYPE_CONFIRM_CANCEL, L"closebtn", 0},
        {false, BUTTON_TYPE_ONE, L"okbtn", 1},
        {false, BUTTON_TYPE_ONE, L"closebtn", 0},
        {true, BUTTON_TYPE_CONFIRM_CANCEL, L"okbtn", 1},
        {true, BUTTON_TYPE_CONFIRM_CANCEL, L"cancelbtn", 0},
        {true, BUTTON_TYPE_CONFIRM_CANCEL, L"enter", 1},
        {false, BUTTON_TYPE_CONFIRM_CANCEL, L"escape", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsvc::Narrow(c.press) + (c.update ? " update box" : " message box") +
                     (c.type == BUTTON_TYPE_ONE ? " one button" : " two buttons"));
        std::set<std::wstring> titles;
        EXPECT_EQ(RunBox(c.update, c.type, c.press, &titles), c.expected);
        ASSERT_EQ(titles.size(), 1u) << "the box never showed";
        EXPECT_EQ(*titles.begin(), c.update ? L"新版提示" : L"提示");
    }
}

// The clipboard's text; "<none>" when it holds none.
std::wstring ClipboardText() {
    // Three results stay apart: no text on the clipboard, a clipboard that could not be opened,
    // and real text, which may be empty.
    std::wstring out = L"<none>";
    if (!OpenClipboard(nullptr)) return L"<not opened>";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            // The memory block can be larger than the text, so the length comes from the first
            // zero. The block's size bounds the search and exposes text that has no terminator.
            const size_t room = GlobalSize(h) / sizeof(wchar_t);
            size_t n = 0;
            while (n < room && p[n]) ++n;
            out.assign(p, n);
            if (n == room) out += L"<no terminating zero>";
            GlobalUnlock(h);
        }
    }
    // Until it is closed, no other window can open the clipboard, so this runs whether or not text
    // was found.
    CloseClipboard();
    return out;
}

void EmptyTheClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// Key presses through the system's input queue, as the keyboard gives them.
void PressKeys(const std::vector<WORD>& keys) {
    // All keys go down in order and come up in reverse, so modifiers are held around the last key:
    // {Ctrl, C} becomes Ctrl down, C down, C up, Ctrl up.
    std::vector<INPUT> in;
    for (WORD k : keys) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        in.push_back(i);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = *--it;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    // The system delivers these to whatever has the keyboard focus, which is why callers bring
    // their window to the front first.
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

TEST_F(ServiceWindows, CopyPutsTheBoxTextOnTheClipboardInTheSystemLayout) {
    const std::wstring rule = L"---------------------------\r\n";
    // A long text of several lines, with each kind of line end the callers use.
    const std::wstring longText =
        L"服务器返回的数据无法解析。\n请检查网络连接、代理设置和防火墙，然后再试一次；"
        L"如果问题仍然存在，请把这段文字复制给技术支持人员，以便尽快找到原因。\r\n"
        L"第三行：版本 2.6.0.0（HTTP 500）\r第四行 “引号” ‘单引号’ — 结束";
    // The same text with the bare \n and the bare \r turned into \r\n, while the \r\n already
    // there stays single.
    const std::wstring longTextCrLf =
        L"服务器返回的数据无法解析。\r\n请检查网络连接、代理设置和防火墙，然后再试一次；"
        L"如果问题仍然存在，请把这段文字复制给技术支持人员，以便尽快找到原因。\r\n"
        L"第三行：版本 2.6.0.0（HTTP 500）\r\n第四行 “引号” ‘单引号’ — 结束";
    struct Case {
        const char* what;
        bool update;
        BUTTON_TYPE type;
        std::wstring text, caption;
        std::vector<WORD> keys;  // empty: WM_COPY
        std::wstring expected;   // empty: nothing is copied
    };
    // The copied layout is rule, caption, rule, text, rule, the button captions with three spaces
    // after each, rule. The last two cases show that C counts only with Ctrl held and Alt not
    // held.
    const Case cases[] = {
        {"Ctrl+C, one button",
         false,
         BUTTON_TYPE_ONE,
         longText,
         L"提示",
         {VK_CONTROL, 'C'},
         rule + L"提示\r\n" + rule + longTextCrLf + L"\r\n" + rule + L"确定   \r\n" + rule},
        {"Ctrl+Insert, two buttons",
         false,
         BUTTON_TYPE_CONFIRM_CANCEL,
         L"已完成更新包的下载,是否开始安装",
         L"提示",
         {VK_CONTROL, VK_INSERT},
         rule + L"提示\r\n" + rule + L"已完成更新包的下载,是否开始安装\r\n" + rule + L"确定   取消   \r\n" +
             rule},
        {"WM_COPY, update box",
         true,
         BUTTON_TYPE_CONFIRM_CANCEL,
         L"新版本来了。本次更新：\n1. PDF 导出速度提升一倍",
         L"新版提示",
         {},
         rule + L"新版提示\r\n" + rule + L"新版本来了。本次更新：\r\n1. PDF 导出速度提升一倍\r\n" + rule +
             L"立即更新   以后再说   \r\n" + rule},
        {"C alone copies nothing", false, BUTTON_TYPE_ONE, L"网络连接超时，请稍后重试", L"提示", {'C'}, L""},
        {"Ctrl+Alt+C copies nothing",
         false,
         BUTTON_TYPE_ONE,
         L"网络连接超时，请稍后重试",
         L"提示",
         {VK_CONTROL, VK_MENU, 'C'},
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyTheClipboard();
        // Step 0 sends the keys, the next three ticks take step from 1 to 4, the tick after that
        // reads the clipboard and posts Esc, and 5 marks the case as done.
        int step = 0;
        std::wstring copied;
        bool stillOpen = false;
        Driver driver([&] {
            HWND h = FindTopLevel(L"SondrelMessageBox");
            if (!h) return;
            if (step == 0) {
                testsvc::Pump(150);  // let it lay out and paint
                SetForegroundWindow(h);
                if (!c.keys.empty()) {
                    PressKeys(c.keys);
                } else {
                    PostMessageW(h, WM_COPY, 0, 0);
                }
                step = 1;
            } else if (step < 4) {
                ++step;  // a few ticks for the keys to arrive
            } else if (step == 4) {
                copied = ClipboardText();
                // Has to be read before Esc is posted, because the box goes away after that in any
                // case.
                stillOpen = IsWindowVisible(h) != FALSE;
                PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
                step = 5;
            }
        });
        const int result = c.update ? MessageWnd::UpdateInfoBox(nullptr, c.text, c.caption, c.type)
                                    : MessageWnd::MsgBox(nullptr, c.text, c.caption, c.type);
        // Esc ended the box, so 0 is expected here; a copy key that also confirmed would give 1.
        EXPECT_EQ(result, 0);
        ASSERT_EQ(step, 5) << "the box never showed";
        EXPECT_TRUE(stillOpen) << "copying closed the box";
        EXPECT_EQ(copied, c.expected.empty() ? std::wstring(L"<none>") : c.expected);
    }
    EmptyTheClipboard();
}

// A download window as the editor makes it; `drive` runs every 50 ms while it is open.
UINT RunDownload(const std::string& url, const std::string& name, Windows::DownloadCompleteFn complete,
                 Windows::DownloadCloseFn closeRequest, std::function<void(Windows::DownloadWnd&)> drive) {
    // The window frees itself when it closes, so it has to come from new, and w must not be used
    // once ShowModal has returned.
    auto* w = new Windows::DownloadWnd(url, name, Windows::WINDOW_MODAL);
    w->SetDownloadInfo(L"新版维墨CAD下载", std::move(complete), std::move(closeRequest));
    HWND h = w->Create(nullptr, L"更新软件", 0x96C80000, 0x80, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, nullptr);
    EXPECT_NE(h, nullptr);
    w->CenterWindow();
    Driver driver([&] {
        // A tick can still come after the window has deleted itself; testing the handle first
        // keeps w from being used then. Callers may pass no drive at all.
        if (IsWindow(h) && drive) drive(*w);
    });
    return w->ShowModal();  // the window deletes itself
}

TEST_F(ServiceWindows, DownloadShowsProgressAndHandsOverTheFileOnce) {
    // Slowed down, the transfer spans several ticks, so the step below can catch more than one
    // status text and bar width.
    testsvc::SetFault("/files/", "slow", 0, 0, "\"rate\":200000");
    const std::string url = base + "files/VelmoraCAD-setup.exe";
    std::set<std::wstring> statuses;
    std::set<int> widths;
    int completions = 0;
    std::string path;
    const UINT code = RunDownload(
        url, "VelmoraCAD-setup.exe",
        [&](HWND wnd, char* p) {
            ++completions;
            // The completion has to arrive on the window's own thread, where it may use the window
            // and open boxes.
            EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(wnd, nullptr));
            // The text is copied before the buffer is freed, since the callback owns p and the
            // checks need the path after the window is gone.
            path = p;
            delete[] p;
            PostMessageW(wnd, UM_DOWNLOAD_RESULT, 2, 0);
        },
        [&](HWND, DownloadData*) { ADD_FAILURE() << "no close was asked for"; },
        [&](Windows::DownloadWnd& w) {
            // Sets keep only distinct values, so their sizes tell how often the display changed,
            // not how often it was sampled.
            statuses.insert(TextOf(w.GetPaintManager(), L"statuslbl"));
            if (CControlUI* fg = w.GetPaintManager().FindControl(L"progressfg"))
                widths.insert(fg->GetFixedWidth());
            EXPECT_EQ(TextOf(w.GetPaintManager(), L"headinglbl"), L"新版维墨CAD下载");
        });
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(completions, 1);
    EXPECT_NE(path.find("\\VelmoraCAD\\Downloads\\"), std::string::npos) << path;
    // The name has 20 characters and the backslash makes 21, so this proves that the file has
    // exactly the requested name directly in its folder.
    EXPECT_EQ(path.substr(path.size() - 21), "\\VelmoraCAD-setup.exe");
    const std::string got = ReadAll(path);
    EXPECT_GT(got.size(), 1000u);
    // Windows executables begin with these two letters, so the body is the program and not an
    // error page.
    EXPECT_EQ(got.substr(0, 2), "MZ");
    int progressTexts = 0;
    // Each comparison adds 1 for a status that begins with the progress words; statuses of other
    // stages add 0.
    for (const std::wstring& s : statuses) progressTexts += s.find(L"正在下载") == 0;
    EXPECT_GE(progressTexts, 2) << "progress was not shown as it went";
    EXPECT_GE(widths.size(), 3u) << "the bar did not grow";
}

TEST_F(ServiceWindows, DownloadReturnsTheCodeOfTheResultMessage) {
    const std::string url = base + "files/VelmoraCAD-setup.exe";
    // The window gives no meaning to the number: the wParam of the result message comes back from
    // ShowModal unchanged. No close or drive callback is passed, so both must be optional.
    for (UINT expected : {1u, 2u, 3u}) {
        SCOPED_TRACE(expected);
        const UINT code = RunDownload(
            url, "VelmoraCAD-setup.exe",
            [&](HWND wnd, char* p) {
                delete[] p;
                PostMessageW(wnd, UM_DOWNLOAD_RESULT, expected, 0);
            },
            nullptr, nullptr);
        EXPECT_EQ(code, expected);
    }
}

TEST_F(ServiceWindows, TheInstallQuestionIsAskedOverTheDownloadWindow) {
    // The editor's completion: a box owned by the download window, then the result.
    const std::string url = base + "files/VelmoraCAD-setup.exe";
    // The box opens inside the completion callback and runs its own loop on the same thread. The
    // driver keeps ticking through that loop, which is how the step can find the box and click it.
    for (const wchar_t* press : {L"okbtn", L"cancelbtn"}) {
        SCOPED_TRACE(testsvc::Narrow(press));
        HWND boxOwner = nullptr;
        bool clicked = false;
        const UINT code = RunDownload(
            url, "VelmoraCAD-setup.exe",
            [&](HWND wnd, char* p) {
                delete[] p;
                const int answer =
                    MessageWnd::MsgBox(wnd, L"已完成更新包的下载,是否开始安装", UniversialConst::MSG_PROMPT,
                                       BUTTON_TYPE_CONFIRM_CANCEL);
                // Confirming gives 2 and declining gives 1, so the final code shows which button
                // was really hit.
                PostMessageW(wnd, UM_DOWNLOAD_RESULT, answer == 1 ? 2 : 1, 0);
            },
            nullptr,
            [&](Windows::DownloadWnd&) {
                HWND box = FindTopLevel(L"SondrelMessageBox");
                if (!box || clicked) return;
                // Read while the box is still open; after the click the window is gone and has no
                // owner to ask for.
                boxOwner = GetWindow(box, GW_OWNER);
                testsvc::Pump(150);
                RECT rc;
                GetClientRect(box, &rc);
                const int y = rc.bottom - 56 + 8 + 16;
                const int cancelX = rc.right - 16 - 48;
                // 106 is the button's width of 96 plus the gap of 10, the distance from cancel to
                // confirm.
                Click(box, wcscmp(press, L"okbtn") == 0 ? cancelX - 106 : cancelX, y);
                clicked = true;
            });
        EXPECT_TRUE(clicked) << "the question never showed";
        EXPECT_NE(boxOwner, nullptr);
        EXPECT_EQ(code, wcscmp(press, L"okbtn") == 0 ? 2u : 1u);
    }
}

TEST_F(ServiceWindows, ClosingWhileDownloadingAsksAndTheAbortFlagStopsIt) {
    // Slow enough that the transfer is still running when both close requests arrive; a finished
    // one would call the completion and fail the test.
    testsvc::SetFault("/files/", "slow", 0, 0, "\"rate\":2000");
    const std::string url = base + "files/VelmoraCAD-setup.exe";
    int asked = 0;
    bool closeSent = false;
    // First the question is declined: the download goes on. Then it is accepted.
    const UINT code = RunDownload(
        url, "VelmoraCAD-setup.exe",
        [&](HWND, char* p) {
            delete[] p;
            ADD_FAILURE() << "an aborted download completed";
        },
        [&](HWND wnd, DownloadData* data) {
            ++asked;
            // On the first question the callback does nothing, which leaves the window open and
            // the download running. On the second it sets the flag and posts the result that ends
            // the window.
            if (asked == 2) {
                data->abort = 1;
                PostMessageW(wnd, UM_DOWNLOAD_RESULT, 0, 0);
            }
        },
        [&](Windows::DownloadWnd& w) {
            const std::wstring status = TextOf(w.GetPaintManager(), L"statuslbl");
            // Closing asks only while a transfer runs, so the step waits for a status that begins
            // with the progress words.
            if (status.find(L"正在下载") != 0) return;
            if (!closeSent) {
                const POINT c = CentreOf(w.GetPaintManager(), L"closebtn");
                Click(w.GetHWND(), c.x, c.y);  // the close box
                closeSent = true;
            } else if (asked == 1) {
                // The click raised the first question; WM_CLOSE takes the other way in and must
                // raise the second. Once asked is 2, neither branch applies any more.
                PostMessageW(w.GetHWND(), WM_CLOSE, 0, 0);  // Alt+F4 and the like
            }
        });
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(asked, 2);
}

TEST_F(ServiceWindows, TheAbortFlagAloneEndsTheTransfer) {
    testsvc::SetFault("/files/", "slow", 0, 0, "\"rate\":2000");
    const std::string url = base + "files/VelmoraCAD-setup.exe";
    // Filled by the close callback and used on later ticks, so the record has to stay valid after
    // that callback returns.
    DownloadData* data = nullptr;
    bool closing = false;
    ULONGLONG abortedAt = 0, cancelledAt = 0;
    const UINT code = RunDownload(
        url, "VelmoraCAD-setup.exe",
        [&](HWND, char* p) {
            delete[] p;
            ADD_FAILURE() << "completed";
        },
        [&](HWND, DownloadData* d) { data = d; },  // the editor keeps the record and sets the flag later
        [&](Windows::DownloadWnd& w) {
            const std::wstring status = TextOf(w.GetPaintManager(), L"statuslbl");
            // The phases follow each other over several ticks: ask to close until the callback
            // hands over the record, set the flag, wait for the cancelled status, then close. No
            // result message is posted, so the flag alone has to stop the transfer.
            if (!data && status.find(L"正在下载") == 0) {
                PostMessageW(w.GetHWND(), WM_CLOSE, 0, 0);
            } else if (data && !abortedAt) {
                data->abort = 1;
                abortedAt = GetTickCount64();
            } else if (abortedAt && !closing && status == L"下载已取消") {
                cancelledAt = GetTickCount64();
                closing = true;
                PostMessageW(w.GetHWND(), WM_CLOSE, 0, 0);  // now it simply closes
            }
        });
    EXPECT_EQ(code, 0u);
    // A cancelledAt of 0 would make the unsigned subtraction below wrap round to a huge number, so
    // the test stops here first.
    ASSERT_NE(cancelledAt, 0u) << "the window never showed the cancelled transfer";
    // The time includes up to one tick of about 50 ms before the step notices the new status.
    EXPECT_LT(cancelledAt - abortedAt, 1500u) << "the transfer went on after the flag was set";
}

TEST_F(ServiceWindows, AFailedDownloadIsShownAndEndsWithZero) {
    struct Case {
        std::string url, name;
        const char* fault;
        const wchar_t* status;
    };
    // The first two cases fail on the network. The others are refused beforehand: a name with a
    // path in it, a reserved device name, and an address that is not a web address. A null status
    // accepts any failure text, since the wording for a broken connection is not fixed here.
    const Case cases[] = {
        {base + "files/VelmoraCAD-setup.exe", "VelmoraCAD-setup.exe", "404",
         L"下载失败：服务器错误（HTTP 404）"},
        {base + "files/VelmoraCAD-setup.exe", "VelmoraCAD-setup.exe", "reset", nullptr},
        {base + "files/VelmoraCAD-setup.exe", "..\\VelmoraCAD-setup.exe", "", L"下载失败：安装包文件名无效"},
        {base + "files/VelmoraCAD-setup.exe", "NUL", "", L"下载失败：安装包文件名无效"},
        {"file:///C:/windows/notepad.exe", "notepad.exe", "", L"下载失败：下载地址无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.fault);
        testsvc::ClearFaults();
        // The count of requests checked at the end must belong to this case alone.
        testsvc::Control(L"DELETE", "_control/requests");
        if (!strcmp(c.fault, "404")) testsvc::SetFault("/files/", "status", 404);
        if (!strcmp(c.fault, "reset")) testsvc::SetFault("/files/", "reset");
        std::wstring shown;
        bool closed = false;
        const UINT code = RunDownload(
            c.url, c.name,
            [&](HWND, char* p) {
                delete[] p;
                ADD_FAILURE() << "completed";
            },
            [&](HWND, DownloadData*) { ADD_FAILURE() << "asked while nothing runs"; },
            [&](Windows::DownloadWnd& w) {
                const std::wstring status = TextOf(w.GetPaintManager(), L"statuslbl");
                // The text is kept before the click, as the window and its label are gone once the
                // loop ends. With no transfer running, the close button must end the window
                // without calling the close callback.
                if (!closed && status.find(L"下载失败") == 0) {
                    shown = status;
                    closed = true;
                    const POINT pt = CentreOf(w.GetPaintManager(), L"closebtn");
                    Click(w.GetHWND(), pt.x, pt.y);
                }
            });
        EXPECT_EQ(code, 0u);
        if (c.status) {
            EXPECT_EQ(shown, c.status);
        } else {
            EXPECT_FALSE(shown.empty());
        }
        // An empty fault marks the cases refused on this side, for which the service must have
        // recorded nothing.
        if (c.fault[0] == 0) {
            EXPECT_EQ(testsvc::Requests().size(), 0u) << "a refused download reached the network";
        }
    }
}

// The sign-in window, as the editor shows it; `drive` runs every 50 ms.
UINT RunLogin(std::function<void(WxLogin&)> drive) {
    auto* w = new WxLogin(WXUSERINFO_MODE_DEFAULT);
    HWND h = w->Create(nullptr, L"微信登陆", 0x96C80000, 0x80, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, nullptr);
    EXPECT_NE(h, nullptr);
    w->CenterWindow();
    Driver driver([&] {
        // As in RunDownload, the handle is tested first because the window deletes itself.
        if (IsWindow(h)) drive(*w);
    });
    return w->ShowModal();
}

// The session the window polls, from the service's records.
std::string PolledSession() {
    // The request that creates a session has no slash after "session", so it does not match the
    // prefix. A poll for /api/v1/login/session/ab12 gives "ab12"; until the first poll the result
    // is empty.
    for (const Json::Value& q : testsvc::Requests()) {
        const std::string p = q["path"].asString();
        const std::string prefix = "/api/v1/login/session/";
        if (p.compare(0, prefix.size(), prefix) == 0) return p.substr(prefix.size());
    }
    return std::string();
}

TEST_F(ServiceWindows, SignInReturnsOneOnceTheServiceConfirms) {
    // The first session request fails; the window asks again by itself.
    testsvc::SetFault("/api/v1/login/session", "status", 503, 0, "\"count\":1");
    bool confirmed = false;
    std::wstring code;
    std::wstring image;
    const UINT result = RunLogin([&](WxLogin& w) {
        if (confirmed) return;
        const std::string sid = PolledSession();
        if (sid.empty()) return;
        // The label is read before confirming, because the window closes by itself soon after.
        code = TextOf(w.GetPaintManager(), L"codelbl");
        // This stands in for the user's confirmation and goes straight to the service; Control
        // adds the scope to the path.
        testsvc::Control(L"POST", "api/v1/login/session/" + sid + "/confirm", "{}");
        confirmed = true;
    });
    EXPECT_EQ(result, 1u);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(code.compare(0, 4, L"登录码 "), 0) << testsvc::Narrow(code);
    // Three characters and a space come first, which leaves seven for the code itself.
    EXPECT_EQ(code.size(), 11u);
    EXPECT_EQ(User::GetInstance()->Unionid(), L"o6_demo_wang");
    EXPECT_EQ(User::GetInstance()->Nickname(), L"设计师小王");
    int posts = 0;
    for (const Json::Value& q : testsvc::Requests())
        posts += q["method"].asString() == "POST" && q["path"].asString() == "/api/v1/login/session";
    // One request met the 503 and one succeeded; a third would mean that the window went on asking
    // after it had a session.
    EXPECT_EQ(posts, 2);
}

TEST_F(ServiceWindows, SignInClosedWithoutConfirmingReturnsZero) {
    int polls = 0;
    const UINT result = RunLogin([&](WxLogin& w) {
        int seen = 0;
        for (const Json::Value& q : testsvc::Requests()) seen += q["method"].asString() == "GET";
        // Two GET requests show that polling is under way before the window is closed. The count
        // saved in polls also keeps the click from being sent again on later ticks.
        if (seen >= 2 && polls == 0) {
            polls = seen;
            const POINT pt = CentreOf(w.GetPaintManager(), L"closebtn");
            Click(w.GetHWND(), pt.x, pt.y);
        }
    });
    EXPECT_EQ(result, 0u);
    EXPECT_GE(polls, 2);
    EXPECT_TRUE(User::GetInstance()->Unionid().empty());
    // The window is gone and polls no more.
    const size_t before = testsvc::Requests().size();
    // A poll timer or request that outlived the window would add records during these 2.5 seconds.
    testsvc::Pump(2500);
    EXPECT_EQ(testsvc::Requests().size(), before);
}

// The keyboard of every library window, through the system's input queue. `chords` are
// pressed one per tick once the window shows; it must then close by itself.
struct KeyRun {
    bool shown = false;
    bool closedByKeys = false;
};
void PressChords(const wchar_t* cls, const std::vector<std::vector<WORD>>& chords, size_t& next, int& wait,
                 KeyRun& run) {
    HWND h = FindTopLevel(cls);
    if (!h) return;
    // The first tick that sees the window only brings it to the front. Keys start on the next one,
    // when it can have the focus.
    if (!run.shown) {
        run.shown = true;
        testsvc::Pump(150);  // let it lay out and paint
        SetForegroundWindow(h);
        return;
    }
    if (next < chords.size()) {
        // One chord per tick lets the window act on a key, for example move the focus, before the
        // next arrives.
        PressKeys(chords[next++]);
        return;
    }
    // After 40 idle ticks, about two seconds, the run gives up so that the test cannot hang. The
    // caller sees wait above 40 and reports that the keys failed.
    if (++wait > 40) PostMessageW(h, WM_CLOSE, 0, 0);  // the keys did not close it: end the run
}

TEST_F(ServiceWindows, BoxKeysTabEnterSpaceAndEscAsInADialog) {
    const std::vector<WORD> tab = {VK_TAB}, backTab = {VK_SHIFT, VK_TAB}, enter = {VK_RETURN},
                            space = {VK_SPACE}, esc = {VK_ESCAPE};
    struct Case {
        const char* what;
        bool update;
        BUTTON_TYPE type;
        std::vector<std::vector<WORD>> chords;
        int result;
    };
    // The focus starts on confirm: one Tab reaches cancel, a second wraps back to confirm, and
    // Shift+Tab wraps the other way to cancel. With a single button, Tab has nowhere else to go,
    // so Enter still confirms.
    const Case cases[] = {
        {"Enter: the default button", false, BUTTON_TYPE_CONFIRM_CANCEL, {enter}, 1},
        {"Space: the default button", true, BUTTON_TYPE_CONFIRM_CANCEL, {space}, 1},
        {"Tab, Enter: cancel", false, BUTTON_TYPE_CONFIRM_CANCEL, {tab, enter}, 0},
        {"Tab, Space: cancel", true, BUTTON_TYPE_CONFIRM_CANCEL, {tab, space}, 0},
        {"Tab, Tab, Enter: round to confirm", true, BUTTON_TYPE_CONFIRM_CANCEL, {tab, tab, enter}, 1},
        {"Shift+Tab, Enter: cancel", false, BUTTON_TYPE_CONFIRM_CANCEL, {backTab, enter}, 0},
        {"Esc", true, BUTTON_TYPE_CONFIRM_CANCEL, {esc}, 0},
        {"Tab, Esc", false, BUTTON_TYPE_CONFIRM_CANCEL, {tab, esc}, 0},
        {"one button: Tab, Enter", false, BUTTON_TYPE_ONE, {tab, enter}, 1},
        {"one button: Esc", false, BUTTON_TYPE_ONE, {esc}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t next = 0;
        int wait = 0;
        KeyRun run;
        Driver driver([&] { PressChords(L"SondrelMessageBox", c.chords, next, wait, run); });
        const int result =
            c.update ? MessageWnd::UpdateInfoBox(nullptr, L"新版本来了。", L"新版提示", c.type)
                     : MessageWnd::MsgBox(nullptr, L"是否开始安装", UniversialConst::MSG_PROMPT, c.type);
        // If the box never showed, neither the wait nor the result would say anything about the
        // keys.
        ASSERT_TRUE(run.shown);
        EXPECT_LE(wait, 40) << "the keys did not close the box";
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(ServiceWindows, DownloadAndSignInWindowsTakeEscAndEnter) {
    // While the transfer runs, Esc asks the editor as the close button does; the editor
    // stops it; once it has stopped, Enter closes the window.
    testsvc::SetFault("/files/", "slow", 0, 0, "\"rate\":20000");
    int asked = 0;
    bool escPressed = false, enterPressed = false;
    const UINT code = RunDownload(
        base + "files/VelmoraCAD-setup.exe", "VelmoraCAD-setup.exe",
        [&](HWND, char* p) {
            delete[] p;
            ADD_FAILURE() << "completed";
        },
        [&](HWND, DownloadData* data) {
            ++asked;
            // Only the flag is set and no result is posted, so the window stays open through the
            // cancelling and is still there to take Enter.
            data->abort = 1;
        },
        [&](Windows::DownloadWnd& w) {
            const std::wstring status = TextOf(w.GetPaintManager(), L"statuslbl");
            if (!escPressed && status.find(L"正在下载") == 0) {
                SetForegroundWindow(w.GetHWND());
                PressKeys({VK_ESCAPE});
                // Each flag lets its key be pressed once. Otherwise a second Esc could arrive
                // after the transfer had stopped and close the window in place of Enter.
                escPressed = true;
            } else if (escPressed && !enterPressed && status == L"下载已取消") {
                SetForegroundWindow(w.GetHWND());
                PressKeys({VK_RETURN});
                enterPressed = true;
            }
        });
    EXPECT_EQ(code, 0u);
    // A count of 1 also shows that Enter on the stopped window closed it without asking again.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(enterPressed);

    // Enter while the transfer runs closes nothing (no button is the default).
    testsvc::SetFault("/files/", "slow", 0, 0, "\"rate\":20000");
    // -1 means Enter is not pressed yet, then ticks are counted from 0. At 10, about half a second
    // later, the download must still be running and a close is posted. The count goes on rising in
    // that same condition, which lets the last branch take over from 11 and close the window once
    // the transfer has stopped.
    int ticksAfterEnter = -1;
    const UINT running = RunDownload(
        base + "files/VelmoraCAD-setup.exe", "VelmoraCAD-setup.exe", [&](HWND, char* p) { delete[] p; },
        [&](HWND, DownloadData* data) { data->abort = 1; },
        [&](Windows::DownloadWnd& w) {
            const std::wstring status = TextOf(w.GetPaintManager(), L"statuslbl");
            if (ticksAfterEnter < 0 && status.find(L"正在下载") == 0) {
                SetForegroundWindow(w.GetHWND());
                PressKeys({VK_RETURN});
                ticksAfterEnter = 0;
            } else if (ticksAfterEnter >= 0 && ++ticksAfterEnter == 10) {
                EXPECT_EQ(TextOf(w.GetPaintManager(), L"statuslbl").find(L"正在下载"), 0u);
                PostMessageW(w.GetHWND(), WM_CLOSE, 0, 0);  // asks; the abort ends the transfer
            } else if (ticksAfterEnter > 10 && TextOf(w.GetPaintManager(), L"statuslbl") == L"下载已取消") {
                PostMessageW(w.GetHWND(), WM_CLOSE, 0, 0);
            }
        });
    EXPECT_EQ(running, 0u);
    // Reaching 10 proves that the window outlived Enter by ten ticks instead of closing on it.
    EXPECT_GE(ticksAfterEnter, 10);

    // Esc closes the sign-in window as its close button does.
    bool pressed = false;
    const UINT signIn = RunLogin([&](WxLogin& w) {
        // Esc waits until the code label has text, so it is pressed on a window that is already in
        // use.
        if (pressed || TextOf(w.GetPaintManager(), L"codelbl").empty()) return;
        SetForegroundWindow(w.GetHWND());
        PressKeys({VK_ESCAPE});
        pressed = true;
    });
    EXPECT_EQ(signIn, 0u);
    EXPECT_TRUE(pressed);
    // Leaving with Esc must not sign anyone in.
    EXPECT_TRUE(User::GetInstance()->Unionid().empty());
}

}  // namespace
