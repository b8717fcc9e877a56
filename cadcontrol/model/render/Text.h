#pragma once
// Text measures where no font is at hand (culling boxes, MTEXT wrapping, justification
// of TEXT), in text heights: the drawn em is 1.35 heights (capitals are one height
// tall), full-width characters advance one em, others about half of one.
#include <string_view>

namespace cadctl::render {

bool IsFullWidth(char32_t c);

// The advance of a UTF-8 text in units of its height.
double TextAdvance(std::string_view utf8);

}  // namespace cadctl::render
