/*
 * Feeds typed command-line text to the parser and checks what it is taken for: nothing, a point, a
 * number, a word or an error. Relative input is tested with and without a last point, and polar
 * input under several angle conventions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "edit/Input.h"

using cadctl::edit::AngleConvention;
using cadctl::edit::ParseTypedInput;
using cadctl::edit::TypedInput;
using cadctl::edit::Vec2;

namespace {

TEST(EditInput, TypedPointsNumbersAndWords) {
    struct Case {
        const char* text;
        TypedInput::Kind kind;
        // Fields not given stay zero or empty; which of them is compared depends on the expected
        // kind.
        double x = 0, y = 0;  // point, or number in x
        const char* word = "";
    };
    const Vec2 last{100, 50};
    // With the last point at (100,50), "@10<90" goes 10 upwards to (100,60) and a lone "@" repeats
    // the point itself. Without "@" a polar input counts from the origin. A third coordinate is
    // accepted and dropped. 1e999 overflows a double and nan is not a usable coordinate, so both
    // are errors.
    const Case cases[] = {
        {"", TypedInput::kEmpty},
        {"   ", TypedInput::kEmpty},
        {"10,20", TypedInput::kPoint, 10, 20},
        {" -1.5 , 2e1 ", TypedInput::kPoint, -1.5, 20},
        {"1,2,3", TypedInput::kPoint, 1, 2},
        {"@10,0", TypedInput::kPoint, 110, 50},
        {"@-10,-50", TypedInput::kPoint, 90, 0},
        {"@", TypedInput::kPoint, 100, 50},
        {"@10<90", TypedInput::kPoint, 100, 60},
        {"@10<180", TypedInput::kPoint, 90, 50},
        {"10<0", TypedInput::kPoint, 10, 0},
        {"25", TypedInput::kNumber, 25},
        {"-0.5", TypedInput::kNumber, -0.5},
        {".5", TypedInput::kNumber, 0.5},
        {"move", TypedInput::kWord, 0, 0, "move"},
        {"  C  ", TypedInput::kWord, 0, 0, "C"},
        {"1,", TypedInput::kInvalid},
        {"a,b", TypedInput::kInvalid},
        {"@abc", TypedInput::kInvalid},
        {"10<", TypedInput::kInvalid},
        {"12abc", TypedInput::kInvalid},
        {"1e999", TypedInput::kInvalid},
        {"nan,1", TypedInput::kInvalid},
        {"1.2.3", TypedInput::kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TypedInput in = ParseTypedInput(c.text, last, AngleConvention{});
        // The error text is printed on a mismatch, which tells why the parser refused the input.
        EXPECT_EQ(in.kind, c.kind) << in.error;
        if (c.kind == TypedInput::kPoint) {
            EXPECT_NEAR(in.point.x, c.x, 1e-9);
            EXPECT_NEAR(in.point.y, c.y, 1e-9);
        } else if (c.kind == TypedInput::kNumber) {
            EXPECT_EQ(in.number, c.x);
        } else if (c.kind == TypedInput::kWord) {
            EXPECT_EQ(in.word, c.word);
        } else if (c.kind == TypedInput::kInvalid) {
            EXPECT_FALSE(in.error.empty());
        }
    }
}

TEST(EditInput, RelativeNeedsALastPoint) {
    // Without a last point "@" has nothing to count from and must be an error, not silently
    // relative to the origin.
    const TypedInput in = ParseTypedInput("@10,0", std::nullopt, AngleConvention{});
    EXPECT_EQ(in.kind, TypedInput::kInvalid);
    EXPECT_EQ(ParseTypedInput("10,0", std::nullopt, AngleConvention{}).kind, TypedInput::kPoint);
}

TEST(EditInput, AnglesFollowAngbaseAndAngdir) {
    struct Case {
        double base;
        bool clockwise;
        double typed;
        double worldDeg;
    };
    // The world angle is the base plus the typed angle, or minus it when clockwise: base 90
    // clockwise with 45 typed gives 45, and base 0 clockwise with 90 gives -90.
    const Case cases[] = {
        {0, false, 30, 30}, {90, false, 0, 90}, {90, false, 90, 180}, {0, true, 90, -90}, {90, true, 45, 45},
    };
    for (const Case& c : cases) {
        AngleConvention a{c.base, c.clockwise};
        EXPECT_NEAR(a.ToWorld(c.typed), c.worldDeg * M_PI / 180, 1e-12);
        // FromWorld gives back an angle from 0 up to 360, whatever sign the world angle has.
        EXPECT_NEAR(a.FromWorld(a.ToWorld(c.typed)), std::fmod(c.typed + 360, 360), 1e-9);
        // to_string writes six decimals, such as "30.000000", which hold these whole angles
        // exactly.
        const TypedInput in = ParseTypedInput("@2<" + std::to_string(c.typed), Vec2{0, 0}, a);
        ASSERT_EQ(in.kind, TypedInput::kPoint);
        EXPECT_NEAR(in.point.x, 2 * std::cos(c.worldDeg * M_PI / 180), 1e-9);
        EXPECT_NEAR(in.point.y, 2 * std::sin(c.worldDeg * M_PI / 180), 1e-9);
    }
}

}  // namespace
