#include "Text.h"

#include <cmath>

#include "Utf.h"

namespace cadctl::render {

namespace {
// Glyphs are drawn with an em of 1.35 text heights (capitals one height tall): a
// full-width glyph advances one em, the others about half of one.
constexpr double kFullWidthAdvance = 1.35;
constexpr double kAdvance = 0.7;
}  // namespace

bool IsFullWidth(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

double TextAdvance(std::string_view utf8) {
    double w = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        if (!NextUtf8(utf8, i, cp)) {
            ++i;
            cp = '?';
        }
        w += IsFullWidth(cp) ? kFullWidthAdvance : kAdvance;
    }
    return w;
}

}  // namespace cadctl::render

namespace cadctl::render {

double MeasuredAdvance(TextMeasure* measure, std::string_view utf8, const std::string& font, bool bold,
                       bool italic) {
    if (measure && !utf8.empty()) {
        const double w = measure->Advance(utf8, font, bold, italic);
        if (w >= 0 && std::isfinite(w)) return w;
    }
    return TextAdvance(utf8);
}

}  // namespace cadctl::render
