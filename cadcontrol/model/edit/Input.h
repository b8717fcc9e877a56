#pragma once
// What a user types at the command line's prompt, read as CAD programs read it:
//   x,y        an absolute point            @dx,dy     relative to the last point
//   @d<a       d away at angle a            @          the last point itself
//   d          a number: a distance along the rubber band (direct distance entry), or
//              the value a prompt asks for (an angle, a factor)
//   word       a command name or one of the prompt's options
// Angles are in degrees and follow the drawing's $ANGBASE and $ANGDIR; decimal points
// only ("1.5", not "1,5": the comma separates coordinates).
#include <optional>
#include <string>
#include <string_view>

#include "render/Geometry.h"

namespace cadctl::edit {

using render::Vec2;

struct AngleConvention {
    double baseDegrees = 0;  // $ANGBASE: the direction of angle 0
    bool clockwise = false;  // $ANGDIR 1

    // An angle typed in the drawing's convention as radians counter-clockwise from +x.
    double ToWorld(double typedDegrees) const;
    // The other way: a world direction (radians) as the drawing writes it, in [0, 360).
    double FromWorld(double radians) const;
};

struct TypedInput {
    enum Kind {
        kEmpty,    // nothing typed: Enter or Space alone
        kPoint,    // `point` (absolute, or relative already resolved)
        kNumber,   // `number`
        kWord,     // `word` (trimmed, as typed)
        kInvalid,  // looked like a point or number but is not one; `error` says why
    };
    Kind kind = kEmpty;
    Vec2 point;
    double number = 0;
    bool relative = false;  // the point was typed relative to the last point
    std::string word;
    std::string error;
};

// Reads `text`. `last` is the last point given (relative input needs one: without
// it `@...` is invalid).
TypedInput ParseTypedInput(std::string_view text, const std::optional<Vec2>& last,
                           const AngleConvention& angles);

// A number as the command line takes it: optional sign, digits, one decimal point,
// an exponent; nothing else (no blanks inside, no "inf", no "nan"). False otherwise.
bool ParseTypedNumber(std::string_view text, double& value);

}  // namespace cadctl::edit
