// The placement kept between runs: its text form read back only when well-formed, and
// the clamp to the monitors present at the next start.
#include <gtest/gtest.h>

#include "StoredPlacement.h"

using namespace placement;

namespace {
// Gives a plain yes or no, so a failed check shows no coordinates by itself; the clamp test prints
// them for that reason.
bool Same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

TEST(StoredPlacement, TextRoundTripAndRefusals) {
    const Stored s{Rect{-1200, 40, -100, 760}, true};
    // The order is left, top, right, bottom, then 1 for maximized. Negative coordinates are valid,
    // since a monitor may lie left of the primary.
    EXPECT_EQ(FormatStored(s), u"-1200 40 -100 760 1");
    const auto back = ParseStored(FormatStored(s));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(Same(back->normal, s.normal));
    EXPECT_TRUE(back->maximized);
    EXPECT_FALSE(ParseStored(u"90 40 1190 760 0")->maximized);

    // Apart from the empty text, each entry is a small departure from a valid line, so the parser
    // must accept single spaces only, exactly five fields and a flag of 0 or 1.
    for (const char16_t* bad :
         {u"", u"90 40 1190 760", u"90 40 1190 760 2", u"90 40 1190 760 0 ", u" 90 40 1190 760 0",
          u"90  40 1190 760 0", u"90 40 1190 760 0 1", u"a 40 1190 760 0",
          u"90 40 150 760 0",         // narrower than the minimum
          u"90 760 1190 40 0",        // upside down
          u"90 40 9999999999 760 0",  // out of range
          u"-200000 40 1190 760 0", u"90 - 1190 760 0"}) {
        EXPECT_FALSE(ParseStored(bad).has_value())
            << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
    }
}

// A window keeps its size and is only moved, unless it is larger than the monitor. The far one is
// 1100 x 720, so on the 1280 x 800 primary it lands at 1280 - 1100 = 180 and 800 - 720 = 80. The
// last one has 1000 of its 1200 columns on the left monitor, so its right edge moves from 200 back
// to 0 and its left edge to -1200.
TEST(StoredPlacement, ClampToMonitorsPresent) {
    const Rect primary{0, 0, 1280, 800};
    const Rect left{-1920, 0, 0, 1080};  // a second monitor left of the primary
    struct Case {
        const char* what;
        Rect window;
        std::vector<Rect> areas;
        Rect want;
    } cases[] = {
        {"inside: unchanged", {90, 40, 1190, 760}, {primary}, {90, 40, 1190, 760}},
        {"on the left monitor: unchanged", {-1500, 100, -400, 820}, {primary, left}, {-1500, 100, -400, 820}},
        {"the left monitor unplugged: onto the primary",
         {-1500, 100, -400, 820},
         {primary},
         {0, 80, 1100, 800}},
        {"far away: onto the nearest", {5000, 3000, 6100, 3720}, {primary, left}, {180, 80, 1280, 800}},
        {"over the right edge: moved in", {600, 40, 1700, 760}, {primary}, {180, 40, 1280, 760}},
        {"above the top: moved down", {90, -300, 1190, 420}, {primary}, {90, 0, 1190, 720}},
        {"larger than the monitor: shrunk", {-50, -50, 2000, 1500}, {primary}, {0, 0, 1280, 800}},
        {"mostly on the left one: stays there",
         {-1000, 100, 200, 800},
         {primary, left},
         {-1200, 100, 0, 800}},
    };
    for (const Case& c : cases) {
        const Rect got = ClampToMonitors(c.window, c.areas);
        EXPECT_TRUE(Same(got, c.want))
            << c.what << ": " << got.left << " " << got.top << " " << got.right << " " << got.bottom;
    }
}
