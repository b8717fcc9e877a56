// Skinned windows: built from a layout of the encrypted skin, controls found by name,
// clicks, button states, hit tests, tooltips, the modal loop, owned popups.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "GuiTest.h"

using namespace DuiLib;
using namespace tktest;

namespace {

// Skin colours are 0xAARRGGBB while a COLORREF is 0x00BBGGRR, so the channels are taken out one by
// one and alpha is dropped: 0xFF2060C0 becomes RGB(0x20, 0x60, 0xC0).
COLORREF Rgb(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// A missing name is reported here with EXPECT, because an ASSERT returns without a value and does
// not compile in a function that returns one. Null still goes back to the caller.
CControlUI* Find(TestWindow& w, const wchar_t* name) {
    CControlUI* c = w.GetPaintManager().FindControl(name);
    EXPECT_NE(c, nullptr) << "no control " << name;
    return c;
}

// Records the insert-after windows of its z-order changes.
class PopupWindow : public TestWindow {
  public:
    PopupWindow() : TestWindow(L"test_window.xml") {}
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_WINDOWPOSCHANGING) {
            auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
            if (!(wp->flags & SWP_NOZORDER)) m_insertAfter.push_back(wp->hwndInsertAfter);
        }
        return TestWindow::HandleMessage(uMsg, wParam, lParam);
    }
    // How many topmost-then-not-topmost pairs were asked for since the last clear.
    int Raises() const {
        int n = 0;
        for (size_t i = 0; i + 1 < m_insertAfter.size(); ++i)
            n += m_insertAfter[i] == HWND_TOPMOST && m_insertAfter[i + 1] == HWND_NOTOPMOST;
        return n;
    }
    std::vector<HWND> m_insertAfter;
};

}  // namespace

// The first test of the program (and run on its own by ctest): no message loop has run
// yet. Before one runs, as at the program's start where windows are created, shown,
// moved and activated in one go, the owner's popups are raised once by the loop's first
// pass (Wine leaves an owned popup under its owner otherwise); once a loop has run, at
// once with every request.
TEST(Window, OwnedPopupIsRaisedOnceByTheFirstLoopThenAtOnce) {
    TestWindow owner(L"test_window.xml");
    ASSERT_NE(owner.Create(nullptr, L"owner", WS_POPUP, 0, 100, 100, 10, 10), nullptr);
    PopupWindow popup;
    ASSERT_NE(popup.Create(owner.GetHWND(), L"popup", WS_POPUP | WS_VISIBLE, 0, 100, 100, 10, 10), nullptr);
    popup.m_insertAfter.clear();
    owner.ShowWindow(true, true);  // shown and activated
    ::SetWindowPos(owner.GetHWND(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(popup.Raises(), 0) << "nothing raised before a loop runs";
    ::PostQuitMessage(0);  // taken after the messages posted before it
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 0);
    EXPECT_EQ(popup.Raises(), 1) << "one raise for the show, the activation and the move";

    popup.m_insertAfter.clear();
    ::SetWindowPos(owner.GetHWND(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(popup.Raises(), 1) << "raised at once once a loop has run";
    ::DestroyWindow(owner.GetHWND());
    EXPECT_FALSE(::IsWindow(popup.GetHWND())) << "owned popups end with their owner";
}

namespace {

// Counts the size changes asked of it from WM_CREATE on (the set-up inside Create).
class SizeWatchingWindow : public TestWindow {
  public:
    SizeWatchingWindow() : TestWindow(L"test_window.xml") {}
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) m_created = true;
        if (uMsg == WM_WINDOWPOSCHANGING && m_created &&
            !(reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_NOSIZE))
            ++m_resizes;
        return TestWindow::HandleMessage(uMsg, wParam, lParam);
    }
    bool m_created = false;
    int m_resizes = 0;
};

}  // namespace

// A skinned window whose caller leaves the size to it is created at its layout's size
// (400x200) and built from the layout read for that; given a size, it is resized to the
// layout's once, while it is set up.
TEST(Window, TakesItsLayoutSizeAtCreationUnlessGivenOne) {
    struct Case {
        const char* what;
        DWORD style;
        int cx, cy;
        int resizes;
    };
    const Case cases[] = {
        {"popup, size left to it", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, 0},
        {"overlapped, size left to it", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 0},
        {"popup, given 10x10", WS_POPUP, 10, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SizeWatchingWindow w;
        HWND hwnd = w.Create(nullptr, L"sized", c.style, 0, CW_USEDEFAULT, CW_USEDEFAULT, c.cx, c.cy);
        ASSERT_NE(hwnd, nullptr);
        RECT rc = {};
        ::GetWindowRect(hwnd, &rc);
        EXPECT_EQ(rc.right - rc.left, 400);
        EXPECT_EQ(rc.bottom - rc.top, 200);
        EXPECT_EQ(w.m_resizes, c.resizes);
        EXPECT_TRUE(w.m_foundInInit) << "the tree is built from the layout read before the window";
        ::DestroyWindow(hwnd);
    }
}

TEST(Window, IsBuiltFromTheEncryptedSkin) {
    // The failure counter belongs to the whole process, so tests compare it with a value taken
    // beforehand instead of with zero.
    unsigned failuresBefore = CPaintManagerUI::GetFailureCount();
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(w.GetHWND(), hwnd);
    EXPECT_TRUE(w.IsSkinLoaded());
    EXPECT_TRUE(w.m_initDone);
    EXPECT_TRUE(w.m_foundInInit) << "the tree must exist when InitWindow runs";
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 400);  // the layout's size
    EXPECT_EQ(rc.bottom - rc.top, 200);
    ::GetClientRect(hwnd, &rc);
    // GetClientRect has its origin at 0, 0, so right is the client width. It equals the window
    // width of 400, which leaves no room for a system frame.
    EXPECT_EQ(rc.right, 400) << "the whole window is client area";

    CControlUI* ok = Find(w, L"okbtn");
    ASSERT_NE(ok, nullptr);
    EXPECT_STREQ(ok->GetClass(), L"Button");
    // The button must answer to the Label interface as well as to its own, so code that asks for
    // either name can work with it.
    EXPECT_NE(ok->GetInterface(L"Button"), nullptr);
    EXPECT_NE(ok->GetInterface(L"Label"), nullptr);
    EXPECT_EQ(ok->GetText(), L"确定");
    RECT pos = ok->GetPos();
    EXPECT_EQ(pos.left, 60);
    EXPECT_EQ(pos.top, 40);
    EXPECT_EQ(pos.right, 140);
    EXPECT_EQ(pos.bottom, 80);
    CControlUI* img = Find(w, L"imgbtn");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetPos().bottom, 64);                            // fixed height inside a taller row
    EXPECT_EQ(w.GetPaintManager().FindControl(L"OKBTN"), nullptr);  // names are case-sensitive
    // A prefix of an existing name must not match, and neither may the empty name below, which
    // could otherwise return a control without a name.
    EXPECT_EQ(w.GetPaintManager().FindControl(L"okbt"), nullptr);
    EXPECT_EQ(w.GetPaintManager().FindControl(L""), nullptr);
    // This covers the load and the three lookups above that find nothing: a miss returns null and
    // does not count as a failure.
    EXPECT_EQ(CPaintManagerUI::GetFailureCount(), failuresBefore);
    ::DestroyWindow(hwnd);
    // DestroyWindow sends its messages before it returns, so the final hook has already run once
    // and the stored handle has been cleared.
    EXPECT_EQ(w.m_finalMessages, 1);
    EXPECT_EQ(w.GetHWND(), nullptr);
}

TEST(Window, MissingOrBrokenSkinGivesAnEmptyWindow) {
    // Both skins get the same expectations: a layout that cannot be loaded costs the control tree
    // but not the window, so creation succeeds and InitWindow still runs.
    for (const wchar_t* skin : {L"no_such_layout.xml", L"test_broken.xml"}) {
        // Taken anew in each pass, so the second skin has to add a failure of its own and cannot
        // pass on the count left by the first.
        unsigned failuresBefore = CPaintManagerUI::GetFailureCount();
        TestWindow w(skin);
        HWND hwnd = CreateTestWindow(w);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_FALSE(w.IsSkinLoaded());
        EXPECT_TRUE(w.m_initDone);
        EXPECT_EQ(w.GetPaintManager().FindControl(L"okbtn"), nullptr);
        EXPECT_GT(CPaintManagerUI::GetFailureCount(), failuresBefore);
        PumpFor(30);  // paints without a tree
        ::DestroyWindow(hwnd);
    }
}

TEST(Window, WrongPasswordOrDamagedArchiveLoadsNothing) {
    HINSTANCE module = CPaintManagerUI::GetResourceDll();
    HRSRC res = ::FindResourceW(module, L"IDR_ZIPRES", L"ZIPRES");
    ASSERT_NE(res, nullptr);
    // The pointer leads into the loaded module and needs no release, so the same bytes can be
    // handed over again at the end of the test.
    void* bytes = ::LockResource(::LoadResource(module, res));
    DWORD size = ::SizeofResource(module, res);
    std::string layout;
    // Zip encryption covers the data of the entries, not the central directory, so a wrong
    // password goes unnoticed here and shows only when an entry is read. The setting is static and
    // stays in force for the window created below, until the next SetResourceZip.
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(bytes, size, L"not-the-password"));  // the directory is fine
    unsigned failures = CPaintManagerUI::GetFailureCount();
    EXPECT_FALSE(CPaintManagerUI::LoadSkinFile(L"test_window.xml", layout));
    EXPECT_TRUE(layout.empty());
    {
        TestWindow w(L"test_window.xml");
        ASSERT_NE(CreateTestWindow(w), nullptr);
        EXPECT_FALSE(w.IsSkinLoaded());
        ::DestroyWindow(w.GetHWND());
    }
    EXPECT_GT(CPaintManagerUI::GetFailureCount(), failures);
    // A damaged copy (no end-of-directory record) is refused when it is handed over.
    std::vector<char> cut(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size - 10);
    // Without an archive comment the end record takes 22 bytes, so dropping the last 10 leaves 12
    // of them, too few for a complete record.
    EXPECT_FALSE(CPaintManagerUI::SetResourceZip(cut.data(), static_cast<unsigned>(cut.size()),
                                                 TOOLKIT_FIXTURE_PASSWORD));
    // A refused archive also replaces the one accepted earlier: nothing is set afterwards, and the
    // load below fails instead of falling back to the old bytes.
    EXPECT_FALSE(CPaintManagerUI::IsResourceZipSet());
    EXPECT_FALSE(CPaintManagerUI::LoadSkinFile(L"test_window.xml", layout));
    // Back to the right password: everything reads again.
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(bytes, size, TOOLKIT_FIXTURE_PASSWORD));
    EXPECT_TRUE(CPaintManagerUI::LoadSkinFile(L"test_window.xml", layout));
    EXPECT_NE(layout.find("<Window"), std::string::npos);
}

TEST(Window, ClickIsNotifiedOnReleaseOverTheButton) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    POINT ok = Center(Find(w, L"okbtn")->GetPos());
    Click(hwnd, ok);
    // Comparing the whole vector checks the name and also that one click gave exactly one
    // notification.
    ASSERT_EQ(w.m_clicks, std::vector<std::wstring>{L"okbtn"});

    // Pressed on the button, released elsewhere: no click.
    MouseDown(hwnd, ok);
    // The button ends at y 80, so y 150 misses it although x is unchanged. The press and the
    // release must both hit the button for a click.
    MouseUp(hwnd, POINT{ok.x, 150});
    // A disabled button, a label and empty space do not click.
    Click(hwnd, Center(Find(w, L"disabledbtn")->GetPos()));
    Click(hwnd, Center(Find(w, L"cjklbl")->GetPos()));
    Click(hwnd, POINT{200, 150});
    // The size is still 1 after four tries: the release off the button, the disabled button, the
    // label and the empty space.
    EXPECT_EQ(w.m_clicks.size(), 1u);

    // A hidden button gets no clicks; shown again it does.
    CControlUI* button = Find(w, L"okbtn");
    button->SetVisible(false);
    Click(hwnd, ok);
    EXPECT_EQ(w.m_clicks.size(), 1u);
    // The point was measured before the button was hidden, so the next click counts only if the
    // button comes back at the same place.
    button->SetVisible(true);
    Click(hwnd, ok);
    EXPECT_EQ(w.m_clicks.size(), 2u);
    ::DestroyWindow(hwnd);
}

TEST(Window, ButtonShowsNormalHotAndPushedStates) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    // The image setters belong to the button class, so the pointer is asked for by interface name.
    // Null would mean that the control found is not a button.
    CButtonUI* img = static_cast<CButtonUI*>(Find(w, L"imgbtn")->GetInterface(L"Button"));
    ASSERT_NE(img, nullptr);
    POINT at = Center(img->GetPos());
    // The three colours differ from one another, so a single pixel in the middle of the button
    // tells which state image was drawn.
    const COLORREF normal = RGB(0x20, 0x40, 0xC0), hover = RGB(0x20, 0xC0, 0x40),
                   pushed = RGB(0xC0, 0x20, 0x40);
    // This must be read before any mouse message, since the first move over the button makes it
    // hot.
    EXPECT_EQ(PixelAt(hwnd, at), normal);
    MouseMove(hwnd, at);
    EXPECT_EQ(PixelAt(hwnd, at), hover);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    // Press and release are sent separately in this test, so that the pixel can be read while the
    // button is still held down.
    EXPECT_EQ(PixelAt(hwnd, at), pushed);
    // Dragged off while pressed: neither hot nor pushed.
    MouseMove(hwnd, POINT{300, 150});
    EXPECT_EQ(PixelAt(hwnd, at), normal);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(300, 150));
    // The mouse leaving the window ends the hot state.
    MouseMove(hwnd, at);
    ::SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    // WM_MOUSELEAVE is sent by hand here. Windows itself delivers it only to a window that asked
    // for it through TrackMouseEvent.
    EXPECT_EQ(PixelAt(hwnd, at), normal);

    // Colour buttons: background per state.
    CControlUI* ok = Find(w, L"okbtn");
    // This gives (63, 43), three pixels inside the corner at (60, 40) and away from the middle,
    // where the sample could hit a text pixel instead of the background.
    POINT okAt = {ok->GetPos().left + 3, ok->GetPos().top + 3};
    EXPECT_EQ(PixelAt(hwnd, okAt), Rgb(0xFF2060C0));
    MouseMove(hwnd, okAt);
    EXPECT_EQ(PixelAt(hwnd, okAt), Rgb(0xFF30A050));
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(okAt.x, okAt.y));
    EXPECT_EQ(PixelAt(hwnd, okAt), Rgb(0xFFA03030));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(okAt.x, okAt.y));

    // An image from a file outside the skin, and empty hot/pushed images: the normal
    // image shows in every state.
    img->SetNormalImage((std::wstring(L"file='") + TOOLKIT_OUTSIDE_PNG + L"' dest='0,0,40,24'").c_str());
    img->ApplyAttributeList(L"hotimage=\"\" pushedimage=\"\"");
    // The empty value has replaced the layout's own hot image, whose colour was seen above.
    // Without that, the hover check below would still find the skin's image.
    EXPECT_EQ(img->GetHotImage(), L"");
    const COLORREF outside = RGB(0xF0, 0xD0, 0x10);
    EXPECT_EQ(PixelAt(hwnd, at), outside);
    MouseMove(hwnd, at);
    EXPECT_EQ(PixelAt(hwnd, at), outside);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(PixelAt(hwnd, at), outside);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));

    // A half-transparent image blends with what is below it.
    COLORREF blend = PixelAt(hwnd, POINT{20, 100});
    // The bounds allow for rounding in the blend. For instance, half-transparent pure red over
    // white gives about (255, 128, 128), which fits, while opaque red has green 0 and bare white
    // has green 255, and neither fits.
    EXPECT_GT(GetRValue(blend), 0xF0);
    EXPECT_LT(GetGValue(blend), 0xA0);
    EXPECT_GT(GetGValue(blend), 0x60);
    ::DestroyWindow(hwnd);
}

TEST(Window, SkinImagesAtTheirOwnSizeAreDrawnWithoutGdiplus) {
    // Each test runs in a process of its own: nothing has drawn before.
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    CControlUI* spacer = Find(w, L"spacer");  // its image is stretched (8x8 into 40x40)
    // Hidden before the first pixel is read, because drawing this stretched image loads GDI+ and
    // the module check below would then fail.
    spacer->SetVisible(false);
    CControlUI* img = Find(w, L"imgbtn");
    const POINT at = {img->GetPos().left + 5, img->GetPos().top + 5};
    EXPECT_EQ(PixelAt(hwnd, at), RGB(0x20, 0x40, 0xC0));
    MouseMove(hwnd, at);
    EXPECT_EQ(PixelAt(hwnd, at), RGB(0x20, 0xC0, 0x40));
    // GetModuleHandle only looks a module up and never loads it, so the check cannot cause what it
    // tests for. It has to come before the spacer is shown again.
    EXPECT_EQ(::GetModuleHandleW(L"gdiplus.dll"), nullptr) << "the first paint needs no GDI+";
    // A stretched image loads it, and blends as before.
    spacer->SetVisible(true);
    // Reading the pixel comes before the module check, because it is the drawing of the spacer,
    // not SetVisible, that needs GDI+.
    COLORREF blend = PixelAt(hwnd, POINT{20, 100});
    EXPECT_NE(::GetModuleHandleW(L"gdiplus.dll"), nullptr);
    EXPECT_GT(GetRValue(blend), 0xF0);
    EXPECT_LT(GetGValue(blend), 0xA0);
    EXPECT_GT(GetGValue(blend), 0x60);
    ::DestroyWindow(hwnd);
}

TEST(Window, PicturesOutsideTheSkinWithQuotesInTheirPathAndTheirBounds) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    auto* img = static_cast<CButtonUI*>(Find(w, L"imgbtn")->GetInterface(L"Button"));
    ASSERT_NE(img, nullptr);
    const POINT at = {img->GetPos().left + 5, img->GetPos().top + 5};
    // Kept as the reference for the reset at the start of each pass in the loop below.
    const COLORREF skinImage = PixelAt(hwnd, at);

    // A user folder with a quote in its name: the helper's description, and the bare path.
    EXPECT_EQ(std::wstring(ImageFileDescription(L"C:\\Users\\O'Brien\\head.png", L"0,0,25,25")),
              L"file='C:\\Users\\O''Brien\\head.png' dest='0,0,25,25'");
    const std::wstring quoted = std::wstring(TOOLKIT_FIXTURE_GUI) + L"/O'Brien/outside.png";
    // Both forms must lead to the same file: the helper's description, where the quote in the path
    // is doubled inside the quoted value, and the plain path with its single quote.
    for (const std::wstring& description :
         {std::wstring(ImageFileDescription(quoted.c_str(), L"0,0,40,24")), quoted}) {
        // The helper's form wraps the path in more text and is therefore longer, so the length
        // alone tells which of the two was in use when a check fails.
        SCOPED_TRACE(testing::Message() << description.size());
        // Going back to the skin's image first means the second pass cannot succeed on the picture
        // that the first one left on the button.
        img->SetNormalImage(L"img/btn_normal.png");
        EXPECT_EQ(PixelAt(hwnd, at), skinImage);
        img->SetNormalImage(description.c_str());
        EXPECT_EQ(PixelAt(hwnd, at), RGB(0x10, 0xD0, 0xF0));
    }

    // A picture from outside the skin wider than their bound (2048) is refused, however
    // small it is in bytes; with the skin's bound it draws.
    const ImageLimits outside = CPaintManagerUI::GetImageLimits(true);
    EXPECT_EQ(outside.maxSide, 2048u);
    const std::wstring wide = std::wstring(TOOLKIT_FIXTURE_GUI) + L"/wide_outside.png";
    unsigned failures = CPaintManagerUI::GetFailureCount();
    img->SetNormalImage(ImageFileDescription(wide.c_str(), L"0,0,40,24"));
    const COLORREF wideColour = RGB(0x80, 0x10, 0x90);
    EXPECT_NE(PixelAt(hwnd, at), wideColour);
    EXPECT_GT(CPaintManagerUI::GetFailureCount(), failures);
    // The argument true selects the limits for pictures outside the skin, and false those for the
    // skin itself. The limits are static, so the saved value is put back before the test ends.
    CPaintManagerUI::SetImageLimits(true, CPaintManagerUI::GetImageLimits(false));
    // The image is not set again, so this also shows that an earlier refusal is not remembered:
    // once the limit is raised, the next drawing tries the file again.
    EXPECT_EQ(PixelAt(hwnd, at), wideColour);
    CPaintManagerUI::SetImageLimits(true, outside);
    ::DestroyWindow(hwnd);
}

TEST(Window, AttributesTextAndCustomAttributes) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    CControlUI* label = Find(w, L"cjklbl");
    // The list mixes known attributes with an unknown one, which must not disturb the others. The
    // two leading spaces belong to the text value and have to survive parsing.
    label->ApplyAttributeList(
        L"text=\"  新文本\" textcolor=\"#FF0072c1\" tooltip=\"提示\" align=\"center\" bogus=\"1\"");
    EXPECT_EQ(label->GetText(), L"  新文本");
    EXPECT_EQ(label->GetToolTip(), L"提示");
    label->ApplyAttributeList(L"name=\"renamed\" text=\"broken");  // applies up to the fault
    EXPECT_EQ(label->GetName(), L"renamed");
    EXPECT_EQ(label->GetText(), L"  新文本");
    // The control was loaded as cjklbl, so the lookup must follow a name that was changed later
    // and not only the names known when the layout was built.
    EXPECT_EQ(w.GetPaintManager().FindControl(L"renamed"), label);
    label->AddCustomAttribute(L"regkey", L"app.one");
    label->AddCustomAttribute(L"url", L"http://127.0.0.1/x");
    EXPECT_EQ(label->GetCustomAttribute(L"regkey"), L"app.one");
    EXPECT_EQ(label->GetCustomAttribute(L"url"), L"http://127.0.0.1/x");
    // A missing key reads as an empty string, so the value alone does not tell it from a key that
    // was set to an empty string.
    EXPECT_EQ(label->GetCustomAttribute(L"missing"), L"");
    ::DestroyWindow(hwnd);
}

TEST(Window, CjkTextIsDrawn) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    CControlUI* label = Find(w, L"cjklbl");
    RECT pos = label->GetPos();
    // Counts the pixels whose red value is below 0x80 in the first 40 columns of the label. One
    // channel is enough to tell dark text from a light background.
    auto darkPixels = [&] {
        int dark = 0;
        for (int x = pos.left; x < pos.left + 40; ++x)
            for (int y = pos.top; y < pos.bottom; ++y)
                if (GetRValue(PixelAt(hwnd, POINT{x, y})) < 0x80) ++dark;
        return dark;
    };
    label->SetText(L"中文");
    int withText = darkPixels();
    label->SetText(L"");
    int without = darkPixels();
    // The same area without text must have no dark pixel at all. Only then can the pixels counted
    // before be put down to the glyphs and not to the background.
    EXPECT_EQ(without, 0);
    EXPECT_GT(withText, 30) << "the CJK glyphs must be drawn (a font with Chinese glyphs)";
    ::DestroyWindow(hwnd);
}

TEST(Window, HitTestGivesCaptionSizeBordersAndClient) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w, nullptr, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    ASSERT_NE(hwnd, nullptr);
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    auto hit = [&](int x, int y) {
        // WM_NCHITTEST carries screen coordinates, so the window's origin is added to each point.
        // The calls below can then use positions relative to the 400 by 200 window.
        return ::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y));
    };
    EXPECT_EQ(hit(50, 15), HTCAPTION);   // over the title label
    EXPECT_EQ(hit(300, 15), HTCAPTION);  // empty part of the bar
    EXPECT_EQ(hit(380, 15), HTCLIENT);   // the close button
    EXPECT_EQ(hit(200, 100), HTCLIENT);  // below the caption
    EXPECT_EQ(hit(1, 100), HTLEFT);
    EXPECT_EQ(hit(398, 100), HTRIGHT);
    EXPECT_EQ(hit(200, 198), HTBOTTOM);
    // Two borders meet at this point and at the next one, and the corner code must win over the
    // code of either side.
    EXPECT_EQ(hit(1, 1), HTTOPLEFT);
    EXPECT_EQ(hit(398, 198), HTBOTTOMRIGHT);
    // The layout's mininfo limits resizing.
    MINMAXINFO mmi = {};
    ::SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The structure was zeroed before the message was sent, so these values come from the window's
    // answer and not from leftovers.
    EXPECT_EQ(mmi.ptMinTrackSize.x, 300);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 150);
    ::DestroyWindow(hwnd);
}

TEST(Window, TooltipShowsTheHoveredControlsText) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    MouseMove(hwnd, Center(Find(w, L"closebtn")->GetPos()));
    HWND tip = w.GetPaintManager().GetTooltipWindow();
    ASSERT_NE(tip, nullptr);
    wchar_t cls[64] = {};
    ::GetClassNameW(tip, cls, 64);
    EXPECT_STREQ(cls, TOOLTIPS_CLASSW);
    // The tool exists only while the pointer is over a control with a tooltip: the move above
    // added it, and the move further down takes it away again.
    ASSERT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[80] = {};
    TOOLINFOW ti = {};
    ti.cbSize = sizeof(ti);
    ti.hwnd = hwnd;
    // The tooltip control identifies a tool by its window and id together, so both must match what
    // the paint manager registered. With another id the text would stay empty.
    ti.uId = 1;
    ti.lpszText = text;
    ::SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(text, L"关闭");
    // Over a control without a tooltip there is no tool.
    MouseMove(hwnd, POINT{200, 150});
    // The handle from before is still used here: the tooltip window stays, and only its tool is
    // gone.
    EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    ::DestroyWindow(hwnd);
}

TEST(Window, ShowModalReturnsTheCloseCodeAndReenablesTheOwner) {
    TestWindow owner(L"test_window.xml");
    HWND ownerWnd = CreateTestWindow(owner);
    ASSERT_NE(ownerWnd, nullptr);
    auto dialog = std::make_unique<TestWindow>(L"test_window.xml");
    ASSERT_NE(dialog->Create(ownerWnd, L"modal", WS_POPUP, 0, 120, 120, 10, 10), nullptr);
    // Kept apart from the object, because GetHWND gives null once the window is destroyed and the
    // checks after the loop still need the handle.
    HWND dialogWnd = dialog->GetHWND();
    // This flag and the two others start with the opposite of what is expected, so a handler that
    // never runs makes the test fail.
    bool ownerEnabledInside = true;
    bool windowAliveAfterClose = false;
    dialog->m_onClick = [&](TNotifyUI& msg) {
        ownerEnabledInside = ::IsWindowEnabled(ownerWnd) != FALSE;
        dialog->Close(42);
        // Close only posts: the window and this handler's object are still there.
        windowAliveAfterClose = ::IsWindow(dialogWnd) != FALSE;
    };
    bool ownerEnabledAtDestroy = false;
    dialog->m_onMessage = [&](UINT msg, WPARAM, LPARAM) {
        // ShowModal blocks, so the click is started by a message posted beforehand. It waits in
        // the queue until the modal loop dispatches it, which puts the click inside the loop.
        if (msg == WM_APP + 1)
            Click(dialogWnd, Center(dialog->GetPaintManager().FindControl(L"okbtn")->GetPos()));
        // The order matters to the user: if the owner were still disabled when the dialog goes,
        // Windows could not activate it and would bring another window to the front.
        if (msg == WM_DESTROY) ownerEnabledAtDestroy = ::IsWindowEnabled(ownerWnd) != FALSE;
    };
    ::PostMessageW(dialogWnd, WM_APP + 1, 0, 0);
    UINT code = dialog->ShowModal();
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(ownerEnabledInside) << "the owner is disabled while the modal loop runs";
    EXPECT_TRUE(windowAliveAfterClose);
    EXPECT_TRUE(ownerEnabledAtDestroy) << "the owner is enabled before the modal window goes";
    EXPECT_FALSE(::IsWindow(dialogWnd));
    EXPECT_TRUE(::IsWindowEnabled(ownerWnd));
    EXPECT_EQ(dialog->m_finalMessages, 1);

    // A window destroyed without Close ends the loop with 0.
    TestWindow second(L"test_window.xml");
    ASSERT_NE(second.Create(ownerWnd, L"modal 2", WS_POPUP, 0), nullptr);
    HWND secondWnd = second.GetHWND();
    second.m_onMessage = [&](UINT msg, WPARAM, LPARAM) {
        if (msg == WM_APP + 2) ::DestroyWindow(secondWnd);
    };
    ::PostMessageW(secondWnd, WM_APP + 2, 0, 0);
    EXPECT_EQ(second.ShowModal(), 0u);
    // Close never ran for this window, so the owner must also be enabled again when the loop ends
    // only because the window is gone.
    EXPECT_TRUE(::IsWindowEnabled(ownerWnd));
    ::DestroyWindow(ownerWnd);
}

TEST(Window, UnclaimedMessagesReachHandleCustomMessageAndDefaultsDoNothing) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = CreateTestWindow(w, nullptr, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    ASSERT_NE(hwnd, nullptr);
    std::vector<UINT> seen;
    w.m_onMessage = [&](UINT msg, WPARAM, LPARAM) { seen.push_back(msg); };
    ::SetTimer(hwnd, 7, 10, nullptr);
    // The timer message arrives through the queue, so messages have to be pumped before the
    // handler can record it. The predicate looks at the list as it grows.
    ASSERT_TRUE(PumpUntil([&] { return std::find(seen.begin(), seen.end(), WM_TIMER) != seen.end(); }));
    ::KillTimer(hwnd, 7);
    ::SetWindowPos(hwnd, nullptr, 30, 40, 420, 220, SWP_NOZORDER);
    // No pumping is needed here, because SetWindowPos sends the size and move messages before it
    // returns.
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_SIZE), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_MOVE), seen.end());
    // The layout followed the size (the paint manager still saw WM_SIZE).
    EXPECT_EQ(w.GetPaintManager().FindControl(L"closebtn")->GetPos().right, 420);

    // No built-in behaviour for control names: "closebtn" closes nothing.
    Click(hwnd, Center(w.GetPaintManager().FindControl(L"closebtn")->GetPos()));
    // Close only posts its request, so an unwanted close would take effect later. Pumping gives it
    // time to arrive before the window is checked.
    PumpFor(30);
    EXPECT_EQ(w.m_clicks, std::vector<std::wstring>{L"closebtn"});
    EXPECT_TRUE(::IsWindow(hwnd));
    // Esc closes nothing by default either.
    ::SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    PumpFor(30);
    EXPECT_TRUE(::IsWindow(hwnd));

    // Maximised, the window fills the work area exactly.
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    // A maximised window with WS_THICKFRAME normally reaches past the screen edges by the width of
    // its frame, so exact equality shows that the window sets its own maximised rectangle.
    EXPECT_EQ(rc.left, mi.rcWork.left);
    EXPECT_EQ(rc.top, mi.rcWork.top);
    EXPECT_EQ(rc.right, mi.rcWork.right);
    EXPECT_EQ(rc.bottom, mi.rcWork.bottom);
    RECT client;
    ::GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, mi.rcWork.right - mi.rcWork.left);
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ::GetWindowRect(hwnd, &rc);
    // Restoring gives back the 420 set by SetWindowPos above, not the 400 from the layout.
    EXPECT_EQ(rc.right - rc.left, 420);
    ::DestroyWindow(hwnd);
}

TEST(Window, MessageLoopReturnsAtTheQuitMessage) {
    ::PostQuitMessage(5);
    // The quit request is already pending when the loop starts, so the loop returns at once with
    // the code given to PostQuitMessage and needs no window.
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 5);
}

TEST(Window, CenterWindowAndIcon) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
    TestWindow w(L"test_window.xml");
    ASSERT_NE(CreateTestWindow(w), nullptr);
    w.CenterWindow();  // no owner: the work area
    RECT rc;
    ::GetWindowRect(w.GetHWND(), &rc);
    // With a work area from 0 to 1920, the left edge is (1920 - 400) / 2 = 760. Adding the work
    // area's own origin keeps this right when a taskbar sits at the left or the top.
    EXPECT_EQ(rc.left, mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - 400) / 2);
    EXPECT_EQ(rc.top, mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - 200) / 2);

    TestWindow owned(L"test_menu.xml");  // 150 wide
    ASSERT_NE(owned.Create(w.GetHWND(), L"owned", WS_POPUP, 0, 0, 0, 150, 60), nullptr);
    owned.CenterWindow();  // on its owner
    RECT orc;
    ::GetWindowRect(owned.GetHWND(), &orc);
    // Comparing midpoints leaves the size of the owned window out of it. If the owner spans 760 to
    // 1160, its middle is 960, and a window 150 wide goes from 885 to 1035.
    EXPECT_EQ((orc.left + orc.right) / 2, (rc.left + rc.right) / 2);
    EXPECT_EQ((orc.top + orc.bottom) / 2, (rc.top + rc.bottom) / 2);

    w.SetIcon(108);
    EXPECT_NE(::SendMessageW(w.GetHWND(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageW(w.GetHWND(), WM_GETICON, ICON_SMALL, 0), 0);
    unsigned failures = CPaintManagerUI::GetFailureCount();
    owned.SetIcon(4321);  // not in the resources: logged, nothing set
    EXPECT_EQ(::SendMessageW(owned.GetHWND(), WM_GETICON, ICON_BIG, 0), 0);
    // One call with a bad id counts as exactly one failure, although a successful call sets both a
    // big and a small icon.
    EXPECT_EQ(CPaintManagerUI::GetFailureCount(), failures + 1);
    ::DestroyWindow(w.GetHWND());
}

namespace {

// The event carries no movement, so it happens wherever the cursor is. Callers have to place the
// cursor with SetCursorPos first.
void SendButton(DWORD flags) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    ::SendInput(1, &in, sizeof(in));
}

// The point is passed by value, so ClientToScreen changes the copy and the caller's client
// coordinates stay as they were.
POINT ToScreen(HWND hwnd, POINT pt) {
    ::ClientToScreen(hwnd, &pt);
    return pt;
}

}  // namespace

// The same through the system's input path: the real cursor, real button presses.
TEST(Window, RealMouseInputClicksSetsTheCursorAndShowsTooltips) {
    TestWindow w(L"test_window.xml");
    // The 10 by 10 size is only a start. The real cursor below goes to points far outside it,
    // which belong to this window because the layout's own size has taken over.
    HWND hwnd = w.Create(nullptr, L"real input", WS_POPUP, 0, 200, 200, 10, 10);
    ASSERT_NE(hwnd, nullptr);
    w.ShowWindow(true, true);
    ::SetForegroundWindow(hwnd);
    PumpFor(50);
    POINT ok = ToScreen(hwnd, Center(w.GetPaintManager().FindControl(L"okbtn")->GetPos()));
    ::SetCursorPos(ok.x, ok.y);
    // The cursor shape is set while the window handles the mouse messages, so they must be pumped
    // before GetCursor is asked.
    PumpFor(50);
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND)) << "buttons show the hand";
    SendButton(MOUSEEVENTF_LEFTDOWN);
    SendButton(MOUSEEVENTF_LEFTUP);
    // SendInput returns before the window has seen the button events, so the test waits for the
    // notification instead of checking at once.
    ASSERT_TRUE(PumpUntil([&] { return !w.m_clicks.empty(); }));
    EXPECT_EQ(w.m_clicks.front(), L"okbtn");
    // Hovering the close button brings up its tooltip after the usual delay.
    POINT close = ToScreen(hwnd, Center(w.GetPaintManager().FindControl(L"closebtn")->GetPos()));
    ::SetCursorPos(close.x, close.y);
    // Handling the first move lets the tool be registered, and the move by one pixel that follows
    // then takes place over a tool that already exists.
    PumpFor(30);
    ::SetCursorPos(close.x + 1, close.y);
    EXPECT_TRUE(PumpUntil(
        [&] {
            HWND tip = w.GetPaintManager().GetTooltipWindow();
            return tip && ::IsWindowVisible(tip);
        },
        5000))
        << "tooltip not shown";
    ::SetCursorPos(5, 5);
    ::DestroyWindow(hwnd);
}

namespace {

// A modal window that deletes itself when its window ends (the common pattern).
class SelfDeletingWindow : public TestWindow {
  public:
    // The flag lives outside the object, because no member can be read after the deletion. It has
    // to outlive the window object.
    explicit SelfDeletingWindow(bool* deleted) : TestWindow(L"test_window.xml"), m_deleted(deleted) {}
    ~SelfDeletingWindow() override { *m_deleted = true; }
    void OnFinalMessage(HWND hwnd) override {
        // The base class runs first, since nothing in the object may be touched after the delete
        // below. Instances must therefore come from new.
        TestWindow::OnFinalMessage(hwnd);
        delete this;
    }
    bool* m_deleted;
};

}  // namespace

TEST(Window, ShowModalOfASelfDeletingWindow) {
    bool deleted = false;
    // A plain pointer without a matching delete: the object frees itself in OnFinalMessage, and a
    // smart pointer would free it a second time.
    auto* w = new SelfDeletingWindow(&deleted);
    ASSERT_NE(w->Create(nullptr, L"self-deleting", WS_POPUP, 0), nullptr);
    HWND hwnd = w->GetHWND();
    w->m_onMessage = [w](UINT msg, WPARAM, LPARAM) {
        if (msg == WM_APP + 3) w->Close(7);
    };
    ::PostMessageW(hwnd, WM_APP + 3, 0, 0);
    EXPECT_EQ(w->ShowModal(), 7u);  // `w` is gone now; the result came from the loop itself
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(::IsWindow(hwnd));
}

// Not a test: shows a skinned window with a hot button, a tooltip and an open menu for
// a screenshot (run with --gtest_also_run_disabled_tests; TOOLKIT_SHOW_MS sets how long).
TEST(Window, DISABLED_ShowForScreenshot) {
    TestWindow w(L"test_window.xml");
    HWND hwnd = w.Create(nullptr, L"Toolkit", WS_POPUP | WS_THICKFRAME, 0, 60, 60, 10, 10);
    ASSERT_NE(hwnd, nullptr);
    w.ShowWindow(true, true);
    PumpFor(100);
    POINT ok = Center(w.GetPaintManager().FindControl(L"okbtn")->GetPos());
    MouseMove(hwnd, ok);
    CMenuWnd menu;
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    menu.Init(nullptr, L"test_menu.xml", POINT{wr.left + 250, wr.top + 90}, &w.GetPaintManager(), nullptr, 6);
    CControlUI* first = menu.GetManager()->FindControl(L"firstme");
    MouseMove(menu.GetHWND(), Center(first->GetPos()));
    wchar_t ms[16] = {};
    // GetEnvironmentVariable returns 0 when the variable is not set, and the default of 3000
    // applies. Text that is not a number becomes 0 through _wtoi.
    DWORD show = ::GetEnvironmentVariableW(L"TOOLKIT_SHOW_MS", ms, 16) ? static_cast<DWORD>(_wtoi(ms)) : 3000;
    PumpFor(show);
}
