#include <gtest/gtest.h>

#include "Placement.h"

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
