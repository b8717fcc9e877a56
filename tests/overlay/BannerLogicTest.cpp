// The overlay's window-free decisions: debugger lines, snap, click and menu tables,
// menu alignment, recommended entries, avatar texts, typed JSON reads, action guard.

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <cstdint>
#include <sstream>

#include "BannerLogic.h"

using namespace banner;

namespace {

// Returns the value by copy, so the stream and the builder can die here. A text that does not
// parse is recorded as a failure with the parser's message, but the test goes on with whatever v
// then holds. The default builder also accepts a bare scalar as the whole document, which the
// "code" and null replies below need.
Json::Value Parse(const char* text) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &v, &errors)) << text << ": " << errors;
    return v;
}

// Each half is cut to 16 bits before the two are joined. MakeLParam(-8, 20) gives 0xFFF8 and
// 0x0014, so 0x0014FFF8; without the inner cast the sign bits of -8 would overwrite the high half.
std::uint32_t MakeLParam(int low, int high) {
    return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16) |
           static_cast<std::uint16_t>(low);
}

}  // namespace

// x is the low half and y the high half, each widened without its sign, so -8 comes out as 65536 -
// 8 = 65528. wParam is printed as a full unsigned 32-bit number. Strings are compared whole, line
// feed included.
TEST(BannerDebugLines, MoveHalvesAreUnsigned) {
    struct Case {
        std::uint32_t wParam, lParam;
        const wchar_t* line;
    } cases[] = {
        {0, MakeLParam(100, 50), L"MAIN WM_MOVE wParam:0.xPos:100.yPos:50\n"},
        {0, MakeLParam(-8, 20), L"MAIN WM_MOVE wParam:0.xPos:65528.yPos:20\n"},
        {0, MakeLParam(-8, -8), L"MAIN WM_MOVE wParam:0.xPos:65528.yPos:65528\n"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, L"MAIN WM_MOVE wParam:4294967295.xPos:65535.yPos:65535\n"},
        {7, 0, L"MAIN WM_MOVE wParam:7.xPos:0.yPos:0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(MoveDebugLine(c.wParam, c.lParam), c.line);
}

// The text names the high half first: MakeLParam(1100, 36) prints height 36, then width 1100.
// Swapping the halves would still give a plausible line, so the cases use different values for the
// two.
TEST(BannerDebugLines, SizeShowsHeightThenWidth) {
    EXPECT_EQ(SizeDebugLine(0, MakeLParam(1100, 36)), L"Banner WM_SIZE wParam:0.height:36.width:1100\n");
    EXPECT_EQ(SizeDebugLine(1, 0), L"Banner WM_SIZE wParam:1.height:0.width:0\n");
    EXPECT_EQ(SizeDebugLine(2, MakeLParam(-1, -2)), L"Banner WM_SIZE wParam:2.height:65534.width:65535\n");
}

// Height and width arrive here as two separate arguments, height first, not packed into an lParam.
// Nothing cuts them to 16 bits, so -5 stays -5, while wParam is still unsigned.
TEST(BannerDebugLines, TogetherNumbersAreSigned) {
    EXPECT_EQ(TogetherDebugLine(0, 36, 1100), L"Banner TOGETHER wParam:0.height:36.width:1100\n");
    EXPECT_EQ(TogetherDebugLine(2, 720, 1296), L"Banner TOGETHER wParam:2.height:720.width:1296\n");
    EXPECT_EQ(TogetherDebugLine(0xFFFFFFFFu, -5, -1),
              L"Banner TOGETHER wParam:4294967295.height:-5.width:-1\n");
}

// The arguments are the owner's edges, not its size: the width is right minus left, 1200 - 100 =
// 1100, and 1288 - (-8) = 1296 for the maximised one. The bottom edge has no influence on the
// result.
TEST(BannerSnap, TakesOwnersCornerAndWidthAnd36High) {
    Placement p = SnapToOwner(100, 80, 1200, 800);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 80);
    EXPECT_EQ(p.cx, 1100);
    EXPECT_EQ(p.cy, 36);
    p = SnapToOwner(-8, -8, 1288, 808);  // a maximised owner
    EXPECT_EQ(p.x, -8);
    EXPECT_EQ(p.y, -8);
    EXPECT_EQ(p.cx, 1296);
    EXPECT_EQ(p.cy, 36);
}

TEST(BannerClicks, EveryRowAndOnlyExactNames) {
    struct Case {
        const wchar_t* name;
        ClickAction action;
    } cases[] = {
        {L"userinfobtn", ClickAction::UserInfo},
        {L"morebtn", ClickAction::More},
        {L"minbtn", ClickAction::Minimize},
        {L"max1btn", ClickAction::Maximize},
        {L"restorebtn", ClickAction::Restore},
        {L"closebtn", ClickAction::Close},
        {L"newbtn", ClickAction::New},
        {L"openbtn", ClickAction::Open},
        {L"savebtn", ClickAction::Save},
        {L"savepdfbtn", ClickAction::SavePdf},
        {L"printbtn", ClickAction::Print},
        {L"undobtn", ClickAction::Undo},
        {L"redobtn", ClickAction::Redo},
        // Not in the table: case, blanks, prefixes, other controls.
        {L"Closebtn", ClickAction::None},
        {L"CLOSEBTN", ClickAction::None},
        {L"closebtn ", ClickAction::None},
        {L" closebtn", ClickAction::None},
        {L"savepdf", ClickAction::None},
        {L"savepdfbtn2", ClickAction::None},
        {L"maxbtn", ClickAction::None},
        {L"apptitlelbl", ClickAction::None},
        {L"exitme", ClickAction::None},
        {L"", ClickAction::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LookupClick(c.name), c.action) << c.name;
    }
    // A null name has to be caught before any string comparison, since comparing through it would
    // be undefined.
    EXPECT_EQ(LookupClick(nullptr), ClickAction::None);
}

TEST(BannerMenus, StaticItemsExactly) {
    EXPECT_EQ(LookupMenuItem(L"exitme"), MenuItemAction::SignOut);
    EXPECT_EQ(LookupMenuItem(L"updateme"), MenuItemAction::CheckUpdate);
    EXPECT_EQ(LookupMenuItem(L"qqme"), MenuItemAction::QqChat);
    EXPECT_EQ(LookupMenuItem(L"siteme"), MenuItemAction::OfficialSite);
    for (const wchar_t* other : {L"Exitme", L"qq", L"siteme ", L"", L"menu", L"nicknamelbl"}) {
        EXPECT_EQ(LookupMenuItem(other), MenuItemAction::None);
    }
    EXPECT_EQ(LookupMenuItem(nullptr), MenuItemAction::None);
}

// With a height of 800 the limit is 544: 543 still gives 6, 544 gives 18. The comparison must stay
// signed, or -20 would turn into a huge number and open the menu upwards.
TEST(BannerMenus, OpensUpwardsFrom256PixelsAboveTheBottom) {
    const long h = 800;
    EXPECT_EQ(MenuAlignmentFor(h - 257, h), 6u);  // one pixel higher: downwards
    EXPECT_EQ(MenuAlignmentFor(h - 256, h), 18u);
    EXPECT_EQ(MenuAlignmentFor(h - 1, h), 18u);
    EXPECT_EQ(MenuAlignmentFor(0, h), 6u);
    EXPECT_EQ(MenuAlignmentFor(-20, h), 6u);  // a screen above the primary one
    EXPECT_EQ(MenuAlignmentFor(h + 100, h), 18u);
}

// The type is tested as well as the value. JsonCpp converts false and null to 0, so converting
// first would let those replies through. 0.0 passes because it is a whole number, and the list
// itself plays no part. An array or a string as root must be turned away before "code" is looked
// up in it.
TEST(BannerMenus, EntriesOnlyForIntegerCodeZero) {
    struct Case {
        const char* reply;
        bool shown;
    } cases[] = {
        {R"({"code":0,"list":[]})", true},
        {R"({"code":0})", true},
        {R"({"code":0.0})", true},
        {R"({"code":1,"list":[{"regkey":"a"}]})", false},
        {R"({"code":-1})", false},
        {R"({"code":"0"})", false},
        {R"({"code":false})", false},
        {R"({"code":null})", false},
        {R"({"list":[]})", false},
        {R"([0])", false},
        {R"("code")", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SoftwareListShown(Parse(c.reply)), c.shown) << c.reply;
    EXPECT_FALSE(SoftwareListShown(Json::Value()));  // before any reply
}

TEST(BannerMenus, RecommendedEntriesInListOrder) {
    const Json::Value reply = Parse(R"({"code":0,"list":[
        {"regkey":"AppA","literal":"应用甲","url":"https://a.example/","tooltip":"甲的说明"},
        {"regkey":"AppB","literal":"B","url":"http://b.example/x?y=1&z=2"},
        {"regkey":"AppC","literal":"C\" bkcolor=\"#FFFF0000","url":"","tooltip":"t"}]})");
    const std::vector<RecommendedEntry> entries = RecommendedEntries(reply);
    // The third entry counts although its url is empty: an empty or missing text does not drop an
    // entry.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].regkey, "AppA");
    EXPECT_EQ(entries[0].literal, "应用甲");
    EXPECT_EQ(entries[0].url, "https://a.example/");
    EXPECT_EQ(entries[0].tooltip, "甲的说明");
    EXPECT_EQ(entries[1].regkey, "AppB");
    EXPECT_EQ(entries[1].tooltip, "");  // missing key
    // Server text is kept as it is; it never goes into an attribute list.
    EXPECT_EQ(entries[2].literal, "C\" bkcolor=\"#FFFF0000");
    // The two leading blanks belong to the label's text, and the window test expects them in front
    // of each literal.
    EXPECT_EQ(RecommendedLabelText(L"C"), L"  C");
    EXPECT_EQ(std::wstring(kRecommendedLabelAttributes),
              L"textcolor=\"#FF0072c1\" cursor=\"hand\" align=\"center\"");
}

// One element that is not an object discards the whole list: the valid "a" before the 3 is not
// returned either.
TEST(BannerMenus, BadListsGiveNoEntriesAndNeverThrow) {
    for (const char* reply : {
             R"({"code":0,"list":{"regkey":"a"}})",
             R"({"code":0,"list":"a"})",
             R"({"code":0,"list":[{"regkey":"a"}, 3]})",
             R"({"code":0,"list":[[]]})",
             R"([{"regkey":"a"}])",
             R"(null)",
         }) {
        EXPECT_TRUE(RecommendedEntries(Parse(reply)).empty()) << reply;
    }
    // Values of the wrong type read as "" (an integer as its digits).
    const std::vector<RecommendedEntry> entries = RecommendedEntries(
        Parse(R"({"list":[{"regkey":1234,"literal":["x"],"url":{"a":1},"tooltip":true}]})"));
    // This reply has no "code" and still yields its entry, so reading entries does not check the
    // code; that decision belongs to SoftwareListShown. The boolean tooltip becomes "", not "true"
    // as JsonCpp's own conversion would give.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].regkey, "1234");
    EXPECT_EQ(entries[0].literal, "");
    EXPECT_EQ(entries[0].url, "");
    EXPECT_EQ(entries[0].tooltip, "");
}

TEST(BannerAvatar, TextsAndImageDescriptions) {
    EXPECT_EQ(std::wstring(kSignedOutText), L"用户未登录");
    EXPECT_EQ(std::wstring(kSignedOutToolTip), L"用户未登陆,点击头像开始登录");
    EXPECT_EQ(std::wstring(kHeadNormalImage), L"file='img/head_normal.png' dest='0,0,25,25'");
    // The normalimage value repeats kHeadNormalImage, so a change to one must be made in the
    // other. Single quotes inside keep the double quotes free to delimit the attribute.
    EXPECT_EQ(std::wstring(kSignedOutImageAttributes),
              L"normalimage=\"file='img/head_normal.png' dest='0,0,25,25'\" "
              L"hotimage=\"file='img/head_hover.png' dest='0,0,25,25'\" "
              L"pushedimage=\"file='img/head_pushed.png' dest='0,0,25,25'\"");
    // Both values are deliberately present but empty: they clear the hover and pushed images,
    // which would otherwise still show the default avatar over a user's head image.
    EXPECT_EQ(std::wstring(kHeadImageStateAttributes), L"hotimage=\"\" pushedimage=\"\"");
}

// The guard holds two facts, whether an action runs and whether a close waits for it. End clears
// both and returns whether the caller must now carry out the close. A caller whose TryBegin
// returned false must not call End, as that would end the outer action early.
TEST(BannerActionGuard, OneActionAtATimeAndCloseAfterIt) {
    ActionGuard guard;
    EXPECT_FALSE(guard.Running());
    ASSERT_TRUE(guard.TryBegin());
    EXPECT_TRUE(guard.Running());
    EXPECT_FALSE(guard.TryBegin());  // a click inside the running action's modal loop
    guard.DeferClose();
    guard.DeferClose();        // asked twice: carried out once
    EXPECT_TRUE(guard.End());  // the close runs now
    EXPECT_FALSE(guard.Running());
    EXPECT_FALSE(guard.ClosePending());

    // A second round shows that the close from the first one was used up and does not fire again.
    ASSERT_TRUE(guard.TryBegin());
    EXPECT_FALSE(guard.End());  // nothing asked for
    EXPECT_FALSE(guard.End());  // an unbalanced End changes nothing
    EXPECT_TRUE(guard.TryBegin());
}
