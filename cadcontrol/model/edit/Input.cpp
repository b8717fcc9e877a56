/*
 * Turns a line typed at the prompt into a point, a number, a word or an error, and converts angles
 * between the drawing's convention and radians. ParseTypedInput trims the text, resolves a leading
 * @ against the last point, then tries a comma, a < and a bare number in that order; what remains
 * is a word. Every number goes through ParseTypedNumber, so coordinates, distances and angles
 * share one syntax.
 */
#include "Input.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace cadctl::edit {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Looks at the first character only; it decides whether text that failed to parse is reported as a
// bad number or passed on as a word.
bool LooksNumeric(std::string_view s) {
    if (s.empty()) return false;
    const char c = s.front();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

}  // namespace

// With base 90 and clockwise angles, a typed 30 becomes 90 - 30 = 60 degrees, or pi/3; FromWorld
// turns pi/3 back into 30.
double AngleConvention::ToWorld(double typedDegrees) const {
    const double deg = baseDegrees + (clockwise ? -typedDegrees : typedDegrees);
    return deg * render::kPi / 180.0;
}

double AngleConvention::FromWorld(double radians) const {
    double deg = radians * 180.0 / render::kPi - baseDegrees;
    if (clockwise) deg = -deg;
    deg = std::fmod(deg, 360.0);
    if (deg < 0) deg += 360.0;
    // A tiny negative angle becomes almost 360 by the addition above; it is shown as 0, which
    // keeps the result below 360.
    if (deg >= 360.0 - 1e-9) deg = 0;
    return deg;
}

// The syntax is checked by hand because strtod alone would also take "inf", "nan" and hexadecimal.
// `value` is written only on success.
bool ParseTypedNumber(std::string_view text, double& value) {
    std::string_view s = Trim(text);
    if (s.empty() || s.size() > 64) return false;
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+"
    // fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
        if (exp == 0) return false;
    }
    if (i != s.size()) return false;
    const std::string copy(s);
    char* end = nullptr;
    // The copy gives strtod the terminating null a string_view lacks. Overflow such as 1e999
    // yields infinity and is refused.
    const double v = std::strtod(copy.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

TypedInput ParseTypedInput(std::string_view text, const std::optional<Vec2>& last,
                           const AngleConvention& angles) {
    TypedInput in;
    std::string_view s = Trim(text);
    if (s.empty()) return in;
    auto invalid = [&](std::string why) {
        in.kind = TypedInput::kInvalid;
        in.error = std::move(why);
        return in;
    };
    bool relative = false;
    if (s.front() == '@') {
        if (!last) return invalid("there is no last point for relative input");
        relative = true;
        s = Trim(s.substr(1));
        if (s.empty()) {
            in.kind = TypedInput::kPoint;
            in.point = *last;
            in.relative = true;
            return in;
        }
    }
    const size_t comma = s.find(',');
    const size_t lt = s.find('<');
    // The comma is tested before <, so "10,20<5" is refused as a bad point instead of being read
    // as polar.
    if (comma != std::string_view::npos) {
        // x,y or x,y,z (z is read and left: the control edits in the plan).
        std::string_view xs = s.substr(0, comma), rest = s.substr(comma + 1);
        std::string_view ys = rest, zs;
        const size_t comma2 = rest.find(',');
        if (comma2 != std::string_view::npos) {
            ys = rest.substr(0, comma2);
            zs = rest.substr(comma2 + 1);
        }
        double x, y, z;
        if (!ParseTypedNumber(xs, x) || !ParseTypedNumber(ys, y) ||
            (comma2 != std::string_view::npos && !ParseTypedNumber(zs, z)))
            return invalid("a point is two numbers separated by a comma, such as 10,20");
        in.kind = TypedInput::kPoint;
        in.relative = relative;
        in.point = relative ? Vec2{last->x + x, last->y + y} : Vec2{x, y};
        return in;
    }
    if (lt != std::string_view::npos) {
        double d, a;
        if (!ParseTypedNumber(s.substr(0, lt), d) || !ParseTypedNumber(s.substr(lt + 1), a))
            return invalid("a polar point is a distance and an angle, such as @10<45");
        // From a last point of 5,5 and the default convention, @10<45 gives about 12.07,12.07.
        // Without @ the distance counts from the origin.
        const double r = angles.ToWorld(a);
        const Vec2 from = relative ? *last : Vec2{0, 0};
        in.kind = TypedInput::kPoint;
        in.relative = relative;
        in.point = {from.x + d * std::cos(r), from.y + d * std::sin(r)};
        return in;
    }
    if (relative) return invalid("after @ comes dx,dy or distance<angle");
    double v;
    if (ParseTypedNumber(s, v)) {
        in.kind = TypedInput::kNumber;
        in.number = v;
        return in;
    }
    // "12abc" is an error, but text starting with a point, such as ".x", goes on as a word.
    if (LooksNumeric(s) && s.front() != '.') return invalid("not a number: " + std::string(s));
    in.kind = TypedInput::kWord;
    in.word = std::string(s);
    return in;
}

}  // namespace cadctl::edit
