#pragma once
// Text measures. Where no font is at hand (native builds, tests, the frame's small
// texts) advances are estimated, in text heights: the drawn em is 1.35 heights
// (capitals are one height tall), full-width characters advance one em, others about
// half of one. The view, printing and the PDF hand the scene a `TextMeasure` that
// asks the faces that draw the texts, so that MTEXT lines break, justified texts sit
// and underlines end where the drawn text does.
#include <string>
#include <string_view>

namespace cadctl::render {

bool IsFullWidth(char32_t c);

// The estimated advance of a UTF-8 text in units of its height.
double TextAdvance(std::string_view utf8);

class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // The advance of `utf8` drawn in `font` (a face name; empty: the default face) at
    // width factor 1, in units of the text height (the height of capitals).
    virtual double Advance(std::string_view utf8, const std::string& font, bool bold, bool italic) = 0;
};

// `measure`'s advance, or the estimate without one (or when it gives no number).
double MeasuredAdvance(TextMeasure* measure, std::string_view utf8, const std::string& font,
                       bool bold = false, bool italic = false);

}  // namespace cadctl::render
