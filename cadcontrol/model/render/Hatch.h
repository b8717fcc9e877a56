#pragma once
// Hatch fills: boundary loops filled even-odd (islands are holes), and pattern lines
// from the file's pattern definition clipped to the loops.
#include <vector>

#include "Dashes.h"
#include "Geometry.h"

namespace cadctl::render {

using Loop = std::vector<Vec2>;  // closed implicitly

// One line family of a pattern (groups 53, 43/44, 45/46, 79/49), already scaled and
// rotated by the hatch's pattern scale and angle.
struct PatternLine {
    double angle = 0;  // radians
    Vec2 base;         // a point on one line of the family
    Vec2 offset;       // from one line of the family to the next
    std::vector<double> dashes;
};

// A segment of a pattern line inside the boundary.
struct Segment {
    Vec2 a, b;
};

// Clips every line of every family to the loops (even-odd) and applies the dashes.
// Stops after `maxSegments` segments, or before any work when the lines times the
// edges are over the limit, and reports it with `truncated` (a family needing more
// than 20000 lines is skipped and reported too): a pattern far too fine for its area
// takes no minutes, and the caller draws something else for it.
std::vector<Segment> PatternSegments(const std::vector<Loop>& loops, const std::vector<PatternLine>& lines,
                                     size_t maxSegments, bool* truncated = nullptr);

}  // namespace cadctl::render
