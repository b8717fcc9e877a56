#pragma once
// The hatch tool: the boundary of the closed area around a picked point, found from
// the entities around it (lines, arcs, circles, ellipses, polylines and splines,
// crossing or meeting each other), with the closed entities inside it as islands;
// or the boundaries the user selected. Solid fills and the predefined patterns, with
// scale and angle, written out as pattern lines so that every program draws them.
#include <string>
#include <vector>

#include "Draw.h"

namespace cadctl::edit {

struct HatchSpec {
    std::string pattern = "SOLID";  // SOLID or one of HatchPatternNames()
    double scale = 1;
    double angleDeg = 0;
};

// The predefined patterns, SOLID first.
const std::vector<std::string>& HatchPatternNames();

// The pattern lines of `name` (ignoring ASCII case) scaled and turned, as a DXF file
// keeps them; false for an unknown name or a scale that is no scale.
bool HatchPatternLines(const std::string& name, double scale, double angleDeg,
                       std::vector<HatchPatternLine>& out);

// A hatch of the smallest closed area around `pick` that the visible model-space
// entities enclose. Refused when the point lies in no closed area.
Made HatchPick(const Drawing& d, Point2 pick, const HatchSpec& spec);

// A hatch of the closed entities at `indexes`: the largest one outside, the others
// as islands. Refused for an entity that is not closed.
Made HatchBoundaries(const Drawing& d, const std::vector<size_t>& indexes, const HatchSpec& spec);

// R12 has no HATCH: for a drawing that is saved as R12 (read from an R12 file), the
// hatches `m` holds become what R12 programs drew for them, a reference to an
// anonymous block ("*Xn") of the pattern's lines or of filled pieces (SOLID) of the
// area, with the hatch's layer and colour. Other drawings get `m` as it is.
Made HatchForDrawing(const Drawing& d, Made m);

}  // namespace cadctl::edit
