// The toolkit's window tests share one process set-up: COM and OLE, and the test skin
// (an encrypted zip embedded as ZIPRES/IDR_ZIPRES) handed to the toolkit the way the
// program does it.

#include "GuiTest.h"

#include <velmora/win/Owned.h>

using namespace DuiLib;

namespace tktest {

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        // Empties the queue before asking done(), so the condition sees the effect of every
        // message already waiting.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessage has taken WM_QUIT off the queue; it is posted again so that an outer
            // loop ends too.
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return done();
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done()) return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 0x20, or 32 ms.
        DWORD elapsed = ::GetTickCount() - start;
        // Returning here keeps timeoutMs - elapsed above zero in the wait below. That wait lasts
        // at most 20 ms, so a condition that changes without a message is still noticed.
        if (elapsed >= timeoutMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(timeoutMs - elapsed, 20), QS_ALLINPUT);
    }
}

// The condition never holds, so this runs for the full time unless WM_QUIT arrives.
void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

static LPARAM Pack(POINT pt) { return MAKELPARAM(pt.x, pt.y); }

// SendMessage returns after the window has handled the message, so a test can check the result at
// once; the real cursor does not move.
void MouseMove(HWND hwnd, POINT pt) { ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, Pack(pt)); }
void MouseDown(HWND hwnd, POINT pt) {
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, Pack(pt));
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Pack(pt));
}
// The move still carries MK_LBUTTON because the button is down until the next message.
void MouseUp(HWND hwnd, POINT pt) {
    ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, Pack(pt));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, Pack(pt));
}
void Click(HWND hwnd, POINT pt) {
    MouseDown(hwnd, pt);
    MouseUp(hwnd, pt);
}
// Halves round toward zero: {10, 40, 50, 64} gives (30, 52).
POINT Center(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

// Has the window paint itself through WM_PRINTCLIENT, so other windows covering it do not change
// the result.
COLORREF PixelAt(HWND hwnd, POINT pt) {
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    velmora::win::WindowDc screen(hwnd);
    velmora::win::UniqueMemDc mem(::CreateCompatibleDC(screen.get()));
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give
    // another one.
    velmora::win::UniqueBitmap bmp(::CreateCompatibleBitmap(screen.get(), rc.right, rc.bottom));
    // Declared last and so destroyed first: the selection ends before the bitmap and the memory DC
    // are deleted.
    velmora::win::SelectScope selected(mem.get(), bmp.get());
    ::SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem.get()), PRF_CLIENT);
    return ::GetPixel(mem.get(), pt.x, pt.y);
}

void TestWindow::InitWindow() {
    m_initDone = true;
    m_foundInInit = m_pm.GetRoot() != nullptr && m_pm.FindControl(L"okbtn") != nullptr;
}

void TestWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        // Recorded before the callback runs, so the callback already finds its own click in the
        // list.
        m_clicks.push_back(msg.pSender->GetName().ToStdString());
        if (m_onClick) m_onClick(msg);
    }
    WindowImplBase::Notify(msg);
}

LRESULT TestWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Leaves the message unhandled, so watching it here does not stop its normal processing.
    bHandled = FALSE;
    if (m_onMessage) m_onMessage(uMsg, wParam, lParam);
    if (uMsg == WM_MENUCLICK && wParam) {
        // Takes over the command carried in wParam; its name is copied into the list before cmd
        // goes out of scope.
        MenuCmdPtr cmd = AdoptMenuCmd(wParam);
        m_menuClicks.push_back(cmd->szName);
    }
    return 0;
}

void TestWindow::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    ++m_finalMessages;
}

// The 10 by 10 size is only a start: the window takes the size its layout gives.
HWND CreateTestWindow(TestWindow& w, HWND owner, DWORD style) {
    return w.Create(owner, L"Toolkit test", style, 0, 100, 100, 10, 10);
}

}  // namespace tktest

namespace {

class SkinEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Accepts S_FALSE too, which means COM was already initialised on this thread.
        ASSERT_GE(::CoInitialize(nullptr), 0);
        ::OleInitialize(nullptr);
        // The instance comes first, since the instance path and the resource module are asked for
        // below.
        CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourceType(UILIB_ZIPRESOURCE);
        CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"layout\\").GetData());
        HINSTANCE module = CPaintManagerUI::GetResourceDll();
        HRSRC res = ::FindResourceW(module, L"IDR_ZIPRES", L"ZIPRES");
        ASSERT_NE(res, nullptr) << "test skin resource missing";
        HGLOBAL loaded = ::LoadResource(module, res);
        DWORD size = ::SizeofResource(module, res);
        ASSERT_NE(loaded, nullptr);
        ASSERT_GT(size, 0u);
        ASSERT_TRUE(CPaintManagerUI::SetResourceZip(::LockResource(loaded), size, TOOLKIT_FIXTURE_PASSWORD));
    }
    void TearDown() override {
        // The toolkit's resources go before OLE and COM are shut down, the reverse of the set-up
        // order.
        CResourceManager::GetInstance()->Release();
        ::OleUninitialize();
        ::CoUninitialize();
    }
};

// Initialising this variable registers the environment before main runs the tests; googletest then
// owns the object and deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new SkinEnvironment());

}  // namespace
