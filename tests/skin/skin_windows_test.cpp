// The skin in real windows: every layout of the embedded archive builds with the
// toolkit, and the controls the program and the service library look up are there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SkinHost.h"
#include "SkinNames.h"  // kSkinNames: the text of skin/names.txt

using DuiLib::CControlUI;
using skin_test::LayoutWindow;

namespace {

// One "layout" line of the names list: a layout file and the controls that must be found in its
// window.
struct LayoutNames {
    std::wstring layout;
    std::vector<std::wstring> controls;
};

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }  // names are ASCII

// Splits each line into words: "layout A.xml okbtn exitbtn # note" gives the layout A.xml with the
// controls okbtn and exitbtn. A layout without controls is kept, so its window is still built.
std::vector<LayoutNames> RequiredLayouts() {
    std::vector<LayoutNames> result;
    std::istringstream lines(kSkinNames);
    std::string line;
    while (std::getline(lines, line)) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string kind, layout, control;
        // Skips blank and comment-only lines, lines of another kind, and a "layout" word with no
        // file after it.
        if (!(words >> kind) || kind != "layout" || !(words >> layout)) continue;
        LayoutNames entry{Widen(layout), {}};
        while (words >> control) entry.controls.push_back(Widen(control));
        result.push_back(entry);
    }
    return result;
}

class SkinWindows : public ::testing::Test {
  protected:
    // Runs once before the suite's first test, because the archive is set through static toolkit
    // calls and serves every window opened afterwards.
    static void SetUpTestSuite() { ASSERT_TRUE(skin_test::UseEmbeddedSkin()); }
};

// Creates the window of one layout, hidden; destroys it with the fixture's scope.
struct OpenLayout {
    explicit OpenLayout(const std::wstring& layout) : window(layout) {
        hwnd = window.Create(nullptr, L"skin", WS_POPUP, 0, 0, 0, 0, 0);
    }
    // The destructor's body runs before the members are destroyed, so the window is gone while its
    // C++ object still exists to receive the last messages.
    ~OpenLayout() {
        if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
    CControlUI* Find(const wchar_t* name) { return window.GetPaintManager().FindControl(name); }
    LayoutWindow window;
    // This initialiser runs before the constructor's body, so it does not overwrite the handle
    // stored there.
    HWND hwnd = nullptr;
};

TEST_F(SkinWindows, EveryLayoutBuildsWithTheControlsLookedUpByName) {
    auto layouts = RequiredLayouts();
    // An empty or badly parsed list would let the loop below pass without checking anything; the
    // lower bound prevents that.
    ASSERT_GE(layouts.size(), 8u);
    for (const auto& entry : layouts) {
        SCOPED_TRACE(std::string(entry.layout.begin(), entry.layout.end()));
        OpenLayout open(entry.layout);
        // A layout that does not build ends the test, since its controls cannot be looked up. A
        // missing control is only recorded, so one run names all those missing from a layout.
        ASSERT_NE(open.hwnd, nullptr);
        ASSERT_TRUE(open.window.IsSkinLoaded());
        for (const auto& control : entry.controls) {
            CControlUI* found = open.Find(control.c_str());
            EXPECT_NE(found, nullptr) << std::string(control.begin(), control.end());
            if (found) {
                // The comparison is case-sensitive, so the name in the layout must also match the
                // list in its letter case.
                EXPECT_STREQ(found->GetName(), control.c_str());
            }
        }
    }
}

TEST_F(SkinWindows, OverlayBarIs36PixelsHighAndShowsMaximiseFirst) {
    OpenLayout open(L"cover.xml");
    ASSERT_TRUE(open.window.IsSkinLoaded());
    DuiLib::CPaintManagerUI& pm = open.window.GetPaintManager();
    EXPECT_EQ(pm.GetInitSize().cy, 36);
    RECT caption = pm.GetCaptionRect();
    EXPECT_EQ(caption.top, 0);
    // The caption reaches from 0 to 36, the full height of the bar.
    EXPECT_EQ(caption.bottom, 36);
    EXPECT_TRUE(open.Find(L"max1btn")->IsVisible());
    EXPECT_FALSE(open.Find(L"restorebtn")->IsVisible());
    // GetInterface returns an untyped pointer, so the cast must name the class that belongs to the
    // "Button" interface.
    auto* avatar = static_cast<DuiLib::CButtonUI*>(open.Find(L"userinfobtn")->GetInterface(L"Button"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_STREQ(avatar->GetNormalImage(), L"file='img/head_normal.png' dest='0,0,25,25'");
    EXPECT_STREQ(avatar->GetText(), L"用户未登录");
    // Pairs of control name and expected tooltip; the name is also printed when a comparison
    // fails.
    const wchar_t* tools[][2] = {{L"newbtn", L"新建"},        {L"openbtn", L"打开"},  {L"savebtn", L"保存"},
                                 {L"savepdfbtn", L"导出PDF"}, {L"printbtn", L"打印"}, {L"undobtn", L"撤销"},
                                 {L"redobtn", L"重做"}};
    for (auto& tool : tools) EXPECT_STREQ(open.Find(tool[0])->GetToolTip(), tool[1]) << tool[0];
}

TEST_F(SkinWindows, MainWindowSizesAndTheControlContainer) {
    OpenLayout open(L"MainUI.xml");
    ASSERT_TRUE(open.window.IsSkinLoaded());
    DuiLib::CPaintManagerUI& pm = open.window.GetPaintManager();
    EXPECT_EQ(pm.GetInitSize().cx, 1100);
    EXPECT_EQ(pm.GetInitSize().cy, 720);
    EXPECT_EQ(pm.GetMinInfo().cx, 800);
    EXPECT_EQ(pm.GetMinInfo().cy, 500);
    EXPECT_EQ(pm.GetSizeBox().left, 4);
    CControlUI* ax = open.Find(L"PDFEditControlAx");
    ASSERT_NE(ax, nullptr);
    // The name alone is not enough: the control must also be of the kind that can host a COM
    // control.
    EXPECT_NE(ax->GetInterface(L"ActiveX"), nullptr);
}

TEST_F(SkinWindows, MenusHoldTheirItems) {
    OpenLayout more(L"More.xml");
    ASSERT_TRUE(more.window.IsSkinLoaded());
    CControlUI* menu = more.Find(L"menu");
    ASSERT_NE(menu, nullptr);
    auto* container = static_cast<DuiLib::CContainerUI*>(menu->GetInterface(L"Menu"));
    ASSERT_NE(container, nullptr);
    // Counts the direct children, so an extra item fails here even when the three names below are
    // found.
    EXPECT_EQ(container->GetCount(), 3);
    for (const wchar_t* item : {L"updateme", L"qqme", L"siteme"})
        EXPECT_NE(more.Find(item)->GetInterface(L"MenuElement"), nullptr);

    OpenLayout user(L"Menu.xml");
    ASSERT_TRUE(user.window.IsSkinLoaded());
    EXPECT_NE(user.Find(L"nicknamelbl")->GetInterface(L"Label"), nullptr);
    EXPECT_NE(user.Find(L"exitme")->GetInterface(L"MenuElement"), nullptr);
}

}  // namespace
