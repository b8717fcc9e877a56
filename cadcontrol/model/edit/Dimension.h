#pragma once
// Dimensions as the dimension tools make them: the DIMENSION entity with its
// definition points and measurement, and its geometry block ("*Dn": extension lines,
// dimension line or arc, arrowheads, the text), so that every program shows it as
// the control does. The block's entities are on layer 0 and BYBLOCK, so they take
// the dimension's layer and colour.
#include <string>

#include "Draw.h"

namespace cadctl::edit {

// The sizes a dimension is drawn with, in drawing units (before `scale`).
struct DimStyle {
    std::string name = "STANDARD";
    double arrowSize = 2.5;
    double textHeight = 2.5;
    double extOffset = 0.625;    // gap between the measured point and the extension line
    double extExtension = 1.25;  // how far the extension line runs past the dimension line
    double textGap = 0.625;      // between the dimension line and the text
    int decimals = 2;            // trailing zeros are left off
    double scale = 1;            // $DIMSCALE
};

// The measurement as the text shows it: `decimals` places, trailing zeros and a
// trailing point left off ("100", "12.5", "0.33").
std::string FormatMeasurement(double value, int decimals);

// A linear dimension of the distance between `p1` and `p2` along the direction
// `rotationDeg` (0 horizontal, 90 vertical), its line through `linePoint`.
Made LinearDimension(const Drawing& d, Point2 p1, Point2 p2, Point2 linePoint, double rotationDeg,
                     const DimStyle& style = DimStyle());
// As above with horizontal or vertical chosen as CAD programs do: vertical when the
// line point lies beside the two points rather than above or below them.
Made LinearDimensionAuto(const Drawing& d, Point2 p1, Point2 p2, Point2 linePoint,
                         const DimStyle& style = DimStyle());
// The true distance, its line parallel to p1-p2 through `linePoint`.
Made AlignedDimension(const Drawing& d, Point2 p1, Point2 p2, Point2 linePoint,
                      const DimStyle& style = DimStyle());
// Radius and diameter of a circle or arc, towards `at` (a point on or near it).
Made RadiusDimension(const Drawing& d, Point2 center, double radius, Point2 at,
                     const DimStyle& style = DimStyle());
Made DiameterDimension(const Drawing& d, Point2 center, double radius, Point2 at,
                       const DimStyle& style = DimStyle());
// The angle at `vertex` between the rays to `p1` and `p2` on the side of `arcPoint`
// (whose distance from the vertex is the arc's radius).
Made AngularDimension(const Drawing& d, Point2 vertex, Point2 p1, Point2 p2, Point2 arcPoint,
                      const DimStyle& style = DimStyle());
// The angle between two lines (their intersection the vertex), on the side of
// `arcPoint`.
Made AngularDimensionLines(const Drawing& d, const LineGeom& a, const LineGeom& b, Point2 arcPoint,
                           const DimStyle& style = DimStyle());

// A name for a new anonymous dimension block: "*D" and the first number no block of
// the drawing has.
std::string NextDimensionBlockName(const Drawing& d);

}  // namespace cadctl::edit
