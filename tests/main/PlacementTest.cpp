#include <gtest/gtest.h>

#include "Placement.h"
#include "ReplyText.h"

using namespace placement;

TEST(Placement, MainTakesOverlayLeftTopWidthAndKeepsItsHeight) {
    Pos p = MainFollowsOverlaySize(Rect{100, 50, 900, 650}, Rect{120, 40, 1020, 76});
    EXPECT_EQ(p.x, 120);
    EXPECT_EQ(p.y, 40);
    EXPECT_EQ(p.cx, 900);
    EXPECT_EQ(p.cy, 600);
}

TEST(Placement, OverlayMoveCarriesOnlyTheCorner) {
    Pos p = MainFollowsOverlayMove(Rect{-30, 7, 500, 43});
    EXPECT_EQ(p.x, -30);
    EXPECT_EQ(p.y, 7);
    EXPECT_EQ(p.cx, -1);
    EXPECT_EQ(p.cy, -1);
}

TEST(Placement, SizeTypeTable) {
    struct Case {
        int type, last;
        bool overlay;
        bool move, self, restore;
    } cases[] = {
        // normal resizes and maximising realign the overlay
        {kSizeRestored, kSizeRestored, true, true, false, false},
        {kSizeMaximized, kSizeRestored, true, true, false, false},
        {kSizeRestored, kSizeMaximized, true, true, false, false},
        // minimising tells the overlay nothing
        {kSizeMinimized, kSizeRestored, true, false, false, false},
        {kSizeMinimized, kSizeMaximized, true, false, false, false},
        {kSizeMinimized, kSizeMinimized, true, false, false, false},
        // back from minimised: restore the overlay; restore the main window only when it
        // comes back normal (coming back maximised must stay maximised)
        {kSizeRestored, kSizeMinimized, true, false, true, true},
        {kSizeMaximized, kSizeMinimized, true, false, false, true},
        // other previous types (SIZE_MAXSHOW, SIZE_MAXHIDE): nothing
        {kSizeRestored, 3, true, false, false, false},
        {kSizeRestored, 4, true, false, false, false},
        // without an overlay nothing is ever sent
        {kSizeRestored, kSizeRestored, false, false, false, false},
        {kSizeRestored, kSizeMinimized, false, false, false, false},
    };
    for (const Case& c : cases) {
        SizeReaction r = ReactToMainSize(c.type, c.last, c.overlay);
        EXPECT_EQ(r.moveOverlay, c.move) << c.type << "/" << c.last << "/" << c.overlay;
        EXPECT_EQ(r.restoreSelf, c.self) << c.type << "/" << c.last << "/" << c.overlay;
        EXPECT_EQ(r.restoreOverlay, c.restore) << c.type << "/" << c.last << "/" << c.overlay;
    }
}

TEST(ReplyText, TypedReadsNeverThrow) {
    Json::Value reply(Json::objectValue);
    reply["s"] = "12345";
    reply["i"] = 987654321;
    reply["big"] = Json::Value::UInt64(4000000000ULL);
    reply["neg"] = -5;
    reply["d"] = 1.5;
    reply["b"] = true;
    reply["o"] = Json::Value(Json::objectValue);
    reply["n"] = Json::Value();
    EXPECT_EQ(ReplyText(reply, "s"), "12345");
    EXPECT_EQ(ReplyText(reply, "i"), "987654321");
    EXPECT_EQ(ReplyText(reply, "big"), "4000000000");
    EXPECT_EQ(ReplyText(reply, "neg"), "-5");
    for (const char* key : {"d", "b", "o", "n", "missing"}) EXPECT_EQ(ReplyText(reply, key), "") << key;
    // Replies that are no object give the default, they do not throw.
    for (const Json::Value& v :
         {Json::Value(), Json::Value(3), Json::Value("x"), Json::Value(Json::arrayValue)})
        EXPECT_EQ(ReplyText(v, "helpqq"), "");
}

TEST(HelpLinks, QqChatLinkEncodesTheNumber) {
    EXPECT_EQ(QqChatLink("wpa.qq.example", "800123"),
              "http://wpa.qq.example/msgrd?v=3&uin=800123&site=qq&menu=yes");
    EXPECT_EQ(QqChatLink("h", ""), "http://h/msgrd?v=3&uin=&site=qq&menu=yes");
    // A number from the service cannot add parameters or change the host.
    EXPECT_EQ(QqChatLink("h", "1&site=evil#x/y"),
              "http://h/msgrd?v=3&uin=1%26site%3Devil%23x%2Fy&site=qq&menu=yes");
    EXPECT_EQ(PercentEncode("a b\xE4"), "a%20b%E4");
}

TEST(HelpLinks, OfficialSiteGetsHttps) {
    EXPECT_EQ(OfficialSiteLink("www.velmora.example"), "https://www.velmora.example");
    EXPECT_EQ(OfficialSiteLink("https://a.example/x"), "https://a.example/x");
    EXPECT_EQ(OfficialSiteLink("http://a.example"), "http://a.example");
}
