// DPI: a window lays out, writes and draws at the DPI of its monitor (layout lengths are
// pixels at 96 DPI), picks the skin's rendering of an image nearest that DPI, opens its
// menus at it, and follows WM_DPICHANGED. The screen's DPI is 96 in the ordinary run and
// 144 in the run of toolkit_gui_at_144_dpi (the prefix's LogPixels); each has its
// expected pixels here.

#include <windows.h>

#include <algorithm>
#include <memory>

#include "GuiTest.h"

using namespace DuiLib;
using namespace tktest;

namespace {

// test_window.xml and test_menu.xml at one DPI.
struct AtDpi {
    UINT dpi;
    SIZE window;         // size="400,200"
    RECT imgbtn, okbtn;  // the second row: padding 10, childpadding 10, widths 40 and 80
    RECT caption, sizeBox;
    SIZE minInfo;
    LONG fontHeight;       // the default font, size 13
    COLORREF normalImage;  // img/btn_normal.png, or its rendering for 150 %
    SIZE menu;             // 150 wide, two 30-px items inside a 2-px inset
};

const AtDpi kAt96 = {
    96,         {400, 200}, {10, 40, 50, 64},      {60, 40, 140, 80}, {0, 0, 0, 30}, {4, 4, 4, 4},
    {300, 150}, -13,        RGB(0x20, 0x40, 0xC0), {150, 64}};
const AtDpi kAt144 = {
    144,        {600, 300}, {15, 60, 75, 96},      {90, 60, 210, 120}, {0, 0, 0, 45}, {6, 6, 6, 6},
    {450, 225}, -20,        RGB(0x30, 0x50, 0xD0), {225, 96}};

const AtDpi* ExpectedAt(UINT dpi) {
    for (const AtDpi* e : {&kAt96, &kAt144})
        if (e->dpi == dpi) return e;
    return nullptr;
}

void ExpectRect(const RECT& got, const RECT& want, const char* what) {
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.right, want.right) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
}

// Everything the window shows that depends on its DPI.
void ExpectWindowAt(TestWindow& w, const AtDpi& e) {
    SCOPED_TRACE(testing::Message() << "at " << e.dpi << " DPI");
    HWND hwnd = w.GetHWND();
    CPaintManagerUI& pm = w.GetPaintManager();
    EXPECT_EQ(pm.GetDpi(), e.dpi);
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, e.window.cx);
    EXPECT_EQ(rc.bottom, e.window.cy);
    CControlUI* img = pm.FindControl(L"imgbtn");
    CControlUI* ok = pm.FindControl(L"okbtn");
    ASSERT_TRUE(img && ok);
    ::UpdateWindow(hwnd);
    ExpectRect(img->GetPos(), e.imgbtn, "imgbtn");
    ExpectRect(ok->GetPos(), e.okbtn, "okbtn");
    EXPECT_EQ(img->GetFixedWidth(), 40) << "fixed sizes stay layout pixels";
    ExpectRect(pm.GetCaptionRect(), e.caption, "caption");
    ExpectRect(pm.GetSizeBox(), e.sizeBox, "sizebox");
    EXPECT_EQ(pm.GetMinInfo().cx, e.minInfo.cx);
    EXPECT_EQ(pm.GetMinInfo().cy, e.minInfo.cy);
    MINMAXINFO mmi = {};
    ::SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, e.minInfo.cx);
    LOGFONTW lf = {};
    ASSERT_NE(::GetObjectW(pm.GetDefaultFont(), sizeof(lf), &lf), 0);
    EXPECT_EQ(lf.lfHeight, e.fontHeight);
    // The image fills the scaled button to its last pixel; a state image the skin has no
    // rendering of for this DPI (the hover one) is the 100 % image stretched.
    const RECT& ib = e.imgbtn;
    EXPECT_EQ(PixelAt(hwnd, POINT{ib.left + 2, ib.top + 2}), e.normalImage);
    EXPECT_EQ(PixelAt(hwnd, POINT{ib.right - 1, ib.bottom - 1}), e.normalImage);
    EXPECT_EQ(PixelAt(hwnd, POINT{ib.right, ib.bottom - 1}), RGB(0xF0, 0xF0, 0xF0));  // the row
    MouseMove(hwnd, POINT{ib.left + 4, ib.top + 4});
    EXPECT_EQ(PixelAt(hwnd, POINT{ib.right - 1, ib.bottom - 1}), RGB(0x20, 0xC0, 0x40));
    MouseMove(hwnd, POINT{e.window.cx - 2, e.window.cy - 2});
}

}  // namespace

TEST(Dpi, WindowsAndMenusFollowTheScreensDpi) {
    const UINT screen = CPaintManagerUI::GetDpiOfWindow(::GetDesktopWindow());
    // The run at another DPI says which it set up: it must be the one in effect.
    wchar_t wanted[16] = {};
    if (::GetEnvironmentVariableW(L"TOOLKIT_TEST_SCREEN_DPI", wanted, 16) > 0)
        ASSERT_EQ(screen, static_cast<UINT>(_wtoi(wanted)));
    const AtDpi* e = ExpectedAt(screen);
    ASSERT_NE(e, nullptr) << "no expectations for " << screen << " DPI";
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ExpectWindowAt(w, *e);

    CMenuWnd menu;
    menu.Init(nullptr, L"test_menu.xml", POINT{300, 300}, &w.GetPaintManager(), nullptr,
              eMenuAlignment_Left | eMenuAlignment_Top);
    ASSERT_TRUE(menu.IsOpen());
    RECT rc;
    ::GetWindowRect(menu.GetHWND(), &rc);
    EXPECT_EQ(rc.right - rc.left, e->menu.cx);
    EXPECT_EQ(rc.bottom - rc.top, e->menu.cy);
    menu.ResizeMenu();
    ::GetWindowRect(menu.GetHWND(), &rc);
    EXPECT_EQ(rc.bottom - rc.top, e->menu.cy);
    ::DestroyWindow(menu.GetHWND());
    ::DestroyWindow(hwnd);
}

TEST(Dpi, AMoveToAnotherDpiTakesTheSuggestedRectangleAndLaysOutAgain) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    const UINT start = w.GetPaintManager().GetDpi();
    for (const AtDpi* e : {&kAt144, &kAt96, ExpectedAt(start)}) {
        ASSERT_NE(e, nullptr);
        RECT suggested = {120, 80, 120 + e->window.cx, 80 + e->window.cy};
        ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(e->dpi, e->dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        ExpectRect(rc, suggested, "window");
        ExpectWindowAt(w, *e);
    }
    ::DestroyWindow(hwnd);
}

TEST(Dpi, ALayoutLargerThanItsMonitorOnceScaledIsKeptToTheWorkArea) {
    TestWindow w(L"test_big.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi));
    if (w.GetPaintManager().GetDpi() == 96) {
        EXPECT_EQ(rc.right - rc.left, 1000);  // as the layout says, whatever the screen
        EXPECT_EQ(rc.bottom - rc.top, 700);
    } else {
        EXPECT_EQ(rc.right - rc.left,
                  std::min<LONG>(w.GetPaintManager().Scale(1000), mi.rcWork.right - mi.rcWork.left));
        EXPECT_EQ(rc.bottom - rc.top,
                  std::min<LONG>(w.GetPaintManager().Scale(700), mi.rcWork.bottom - mi.rcWork.top));
        EXPECT_LE(rc.bottom - rc.top, mi.rcWork.bottom - mi.rcWork.top);
    }
    ::DestroyWindow(hwnd);
}
