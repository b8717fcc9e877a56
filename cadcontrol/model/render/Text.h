#pragma once
// Text measures where no font is at hand (culling boxes, MTEXT wrapping, justification
// of TEXT): full-width characters advance one text height, others 0.6.
#include <string_view>

namespace cadctl::render {

bool IsFullWidth(char32_t c);

// The advance of a UTF-8 text in units of its height.
double TextAdvance(std::string_view utf8);

}  // namespace cadctl::render
