// Pop-up menus: placement by alignment, the chosen item as WM_MENUCLICK with its name,
// closing by Esc and by a click elsewhere, resizing after items were added.

#include <memory>

#include "GuiTest.h"

using namespace DuiLib;
using namespace tktest;

namespace {

constexpr int kMenuWidth = 150;  // test_menu.xml
constexpr int kMenuHeight = 64;  // two 30-px items and a 2-px inset at the top and bottom

// Each test owns one owner window and at most one menu. The menu belongs to the owner window, so
// the order of setup and teardown matters here.
struct MenuFixture : public ::testing::Test {
    void SetUp() override {
        // The owner covers only 50..60 on each axis, so the menus that most tests open at (400,
        // 300) or (600, 400) do not overlap it.
        ownerWnd = owner.Create(nullptr, L"menu owner", WS_POPUP | WS_VISIBLE, 0, 50, 50, 10, 10);
        // A fatal failure here makes the test framework skip the test body, but TearDown still
        // runs and must cope with a null handle.
        ASSERT_NE(ownerWnd, nullptr);
    }
    void TearDown() override {
        // The menu goes before its owner, because Windows destroys owned windows together with
        // their owner and the menu object would otherwise outlive its window.
        menu.reset();
        if (::IsWindow(ownerWnd)) ::DestroyWindow(ownerWnd);
    }
    // Returns the window rectangle in screen coordinates. The new menu object is built first, then
    // the assignment deletes the old one, and only then does Init create a window, so a previous
    // menu is gone before the next appears.
    RECT Open(POINT pt, DWORD alignment) {
        menu = std::make_unique<CMenuWnd>();
        menu->Init(nullptr, L"test_menu.xml", pt, &owner.GetPaintManager(), nullptr, alignment);
        RECT rc = {};
        // EXPECT is used because a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(menu->IsOpen());
        ::GetWindowRect(menu->GetHWND(), &rc);
        return rc;
    }
    // Declared before the menu so that it is destroyed after it; the menu is given a pointer to
    // this window's paint manager.
    TestWindow owner{L"test_window.xml"};
    HWND ownerWnd = nullptr;
    std::unique_ptr<CMenuWnd> menu;
};

}  // namespace

// The alignment names the corner of the menu that lies on the point. With Left and Bottom the
// window spans x 600..750 and y 336..400, since 400 - 64 = 336.
TEST_F(MenuFixture, OpensAtThePointWithEachAlignment) {
    const POINT pt = {600, 400};
    struct Case {
        DWORD alignment;
        RECT expected;
    };
    // The trailing numbers are the combined flag values. Later tests pass two of them directly: 6
    // opens down and to the right of the point, 18 up and to the right.
    const Case cases[] = {
        {eMenuAlignment_Left | eMenuAlignment_Top, {600, 400, 600 + kMenuWidth, 400 + kMenuHeight}},     // 6
        {eMenuAlignment_Left | eMenuAlignment_Bottom, {600, 400 - kMenuHeight, 600 + kMenuWidth, 400}},  // 18
        {eMenuAlignment_Right | eMenuAlignment_Top, {600 - kMenuWidth, 400, 600, 400 + kMenuHeight}},    // 12
        {eMenuAlignment_Right | eMenuAlignment_Bottom,
         {600 - kMenuWidth, 400 - kMenuHeight, 600, 400}},  // 24
    };
    for (const Case& c : cases) {
        RECT rc = Open(pt, c.alignment);
        EXPECT_EQ(rc.left, c.expected.left) << "alignment " << c.alignment;
        EXPECT_EQ(rc.top, c.expected.top) << "alignment " << c.alignment;
        EXPECT_EQ(rc.right, c.expected.right) << "alignment " << c.alignment;
        EXPECT_EQ(rc.bottom, c.expected.bottom) << "alignment " << c.alignment;
        EXPECT_TRUE(::IsWindowVisible(menu->GetHWND()));
        // Ownership keeps the menu above the main window.
        EXPECT_EQ(::GetWindow(menu->GetHWND(), GW_OWNER), ownerWnd);
        EXPECT_NE(menu->GetManager()->FindControl(L"firstme"), nullptr);
    }
}

TEST_F(MenuFixture, StaysOnTheWorkArea) {
    MONITORINFO mi = {};
    // GetMonitorInfo fails unless the structure's size is filled in beforehand.
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
    const RECT work = mi.rcWork;
    // Right and down from the bottom-right corner: it opens up and to the left instead.
    RECT rc = Open(POINT{work.right - 5, work.bottom - 5}, 6);
    EXPECT_LE(rc.right, work.right);
    EXPECT_LE(rc.bottom, work.bottom);
    // The point lies 5 px from the edge and the menu needs 64, so it flips over the point. Being
    // merely pushed back inside would put its bottom at work.bottom instead.
    EXPECT_EQ(rc.bottom, work.bottom - 5);
    // Right and up from the top edge: it opens downwards.
    rc = Open(POINT{work.left + 10, work.top + 5}, 18);
    // Opening upwards would put the top at work.top + 5 - 64, which is 59 px above the work area,
    // so the point becomes the top edge.
    EXPECT_EQ(rc.top, work.top + 5);
    EXPECT_GE(rc.left, work.left);
}

TEST_F(MenuFixture, ChosenItemIsPostedToTheMainWindowAndClosesTheMenu) {
    Open(POINT{400, 300}, 6);
    // The handle is kept because the window is expected to be gone when it is checked again.
    HWND menuWnd = menu->GetHWND();
    CControlUI* second = menu->GetManager()->FindControl(L"secondme");
    ASSERT_NE(second, nullptr);
    Click(menuWnd, Center(second->GetPos()));
    // No messages have been pumped since the click, so a posted WM_MENUCLICK is still in the
    // queue; a sent one would have been recorded already.
    EXPECT_TRUE(owner.m_menuClicks.empty()) << "posted, not sent";
    ASSERT_TRUE(PumpUntil([&] { return !owner.m_menuClicks.empty(); }));
    EXPECT_EQ(owner.m_menuClicks, std::vector<std::wstring>{L"secondme"});
    EXPECT_FALSE(::IsWindow(menuWnd));
    EXPECT_FALSE(menu->IsOpen());
    // The object stays with its creator; deleting it after the close is fine.
    menu.reset();
}

TEST_F(MenuFixture, CheckMapGivesTheChosenItemsState) {
    std::map<CDuiString, bool> checks;
    checks[CDuiString(L"firstme")] = true;
    menu = std::make_unique<CMenuWnd>();
    // Init is called directly because Open passes null for the check map. The map's keys are item
    // names.
    menu->Init(nullptr, L"test_menu.xml", POINT{400, 300}, &owner.GetPaintManager(), &checks, 6);
    bool checked = false;
    // The hook reads the record while the message is being handled and copies out only the flag.
    // Since checked starts as false, true can come only from a record that arrived.
    owner.m_onMessage = [&](UINT msg, WPARAM wParam, LPARAM) {
        if (msg == WM_MENUCLICK && wParam) checked = reinterpret_cast<MenuCmd*>(wParam)->bChecked != FALSE;
    };
    Click(menu->GetHWND(), Center(menu->GetManager()->FindControl(L"firstme")->GetPos()));
    ASSERT_TRUE(PumpUntil([&] { return !owner.m_menuClicks.empty(); }));
    EXPECT_TRUE(checked);
}

// With two items the highlight goes first, second, first, second, so Return must report secondme.
// The keys are sent straight to the window procedure and do not depend on keyboard focus.
TEST_F(MenuFixture, KeyboardMovesTheHighlightAndReturnChooses) {
    Open(POINT{400, 300}, 6);
    HWND menuWnd = menu->GetHWND();
    ::SendMessageW(menuWnd, WM_KEYDOWN, VK_DOWN, 0);  // first item
    ::SendMessageW(menuWnd, WM_KEYDOWN, VK_DOWN, 0);  // second
    ::SendMessageW(menuWnd, WM_KEYDOWN, VK_DOWN, 0);  // wraps to the first
    ::SendMessageW(menuWnd, WM_KEYDOWN, VK_UP, 0);    // back to the second
    ::SendMessageW(menuWnd, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(PumpUntil([&] { return !owner.m_menuClicks.empty(); }));
    EXPECT_EQ(owner.m_menuClicks, std::vector<std::wstring>{L"secondme"});
    EXPECT_FALSE(::IsWindow(menuWnd));
}

TEST_F(MenuFixture, EscapeClosesWithoutAChoice) {
    Open(POINT{400, 300}, 6);
    HWND menuWnd = menu->GetHWND();
    ::SendMessageW(menuWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(menuWnd); }));
    // Pumping goes on after the window has gone, so that a click message posted during the close
    // would still arrive and be noticed.
    PumpFor(20);
    EXPECT_TRUE(owner.m_menuClicks.empty());
}

TEST_F(MenuFixture, ActivatingAnotherWindowClosesIt) {
    Open(POINT{400, 300}, 6);
    HWND menuWnd = menu->GetHWND();
    // The menu must be active to begin with; otherwise activating the owner would not deactivate
    // it and the test would prove nothing.
    ASSERT_EQ(::GetActiveWindow(), menuWnd);
    ::SetActiveWindow(ownerWnd);  // what a click on the owner does
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(menuWnd); }));
    EXPECT_TRUE(owner.m_menuClicks.empty());
}

TEST_F(MenuFixture, ARealClickElsewhereClosesIt) {
    owner.ShowWindow(true, true);
    ::SetWindowPos(ownerWnd, nullptr, 50, 50, 400, 200, SWP_NOZORDER);
    // The owner now spans (50, 50) to (450, 250) and the menu (300, 100) to (450, 164). The cursor
    // position (80, 200) is therefore inside the owner and outside the menu.
    Open(POINT{300, 100}, 6);  // over the owner's right half
    HWND menuWnd = menu->GetHWND();
    ::SetCursorPos(80, 200);  // on the owner, away from the menu
    PumpFor(30);
    // Neither record carries a move flag, so the press and the release both happen where the
    // cursor already is.
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, in, sizeof(INPUT));
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(menuWnd); }));
    EXPECT_TRUE(owner.m_menuClicks.empty());
}

TEST_F(MenuFixture, ResizeMenuFitsAppendedItems) {
    Open(POINT{400, 300}, 18);
    CControlUI* box = menu->GetManager()->FindControl(L"menu");
    ASSERT_NE(box, nullptr);
    // The cast is valid only because the interface asked for by name is the one cast to; a control
    // that is no container is caught by the null check below.
    auto* container = static_cast<CContainerUI*>(box->GetInterface(L"Container"));
    ASSERT_NE(container, nullptr);
    for (const wchar_t* key : {L"app.one", L"app.two", L"app.three"}) {
        auto* label = new CLabelUI();
        label->ApplyAttributeList(
            L"text=\"  应用\" textcolor=\"#FF0072c1\" cursor=\"hand\" tooltip=\"t\" align=\"center\"");
        auto* item = new CMenuElementUI();
        item->AddCustomAttribute(L"regkey", key);
        item->Add(label);
        // The key also becomes the control's name, which FindControl looks up and WM_MENUCLICK
        // reports. For app.one the list reads name="app.one"; the value needs its quotes.
        item->ApplyAttributeList((std::wstring(L"name=\"") + key + L"\"").c_str());
        item->SetToolTip(L"t");
        container->Add(item);
    }
    menu->ResizeMenu();
    RECT rc;
    ::GetWindowRect(menu->GetHWND(), &rc);
    // Two old items and three new ones give 64 + 90 = 154 px. With the bottom held at 300, the top
    // moves up to 146.
    EXPECT_EQ(rc.bottom - rc.top, kMenuHeight + 3 * 30);  // default item height 30
    EXPECT_EQ(rc.bottom, 300);                            // still opens upwards from the point
    // An appended item is chosen like the others.
    PumpFor(20);
    Click(menu->GetHWND(), Center(menu->GetManager()->FindControl(L"app.two")->GetPos()));
    ASSERT_TRUE(PumpUntil([&] { return !owner.m_menuClicks.empty(); }));
    EXPECT_EQ(owner.m_menuClicks.front(), L"app.two");
}

TEST_F(MenuFixture, DeletingAnOpenMenuDestroysItsWindow) {
    Open(POINT{400, 300}, 6);
    HWND menuWnd = menu->GetHWND();
    menu.reset();
    // Nothing is pumped in between, so deleting the object has to destroy the window before it
    // returns.
    EXPECT_FALSE(::IsWindow(menuWnd));
}

// Needs no window or fixture: DeletePtr is static and is called once with null and once with a
// fresh record.
TEST(MenuRecord, DeletePtrFreesAndIgnoresNull) {
    CPaintManagerUI::DeletePtr(nullptr);
    CPaintManagerUI::DeletePtr(new MenuCmd());
}
