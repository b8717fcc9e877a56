#pragma once
// Curves turned into polylines: circular arcs, ellipses, polyline bulges and NURBS
// splines, each with as many points as a chord tolerance (in drawing units) asks for.
#include <vector>

#include "Geometry.h"

namespace cadctl::render {

// At most this many points come out of one curve, whatever the tolerance.
constexpr int kMaxCurvePoints = 4096;

// Segments for a sweep of `sweep` radians on radius `radius` so that no chord is
// farther than `tolerance` from the arc (at least 1, at most kMaxCurvePoints).
int ArcSegments(double radius, double sweep, double tolerance);

// Appends the arc from angle a0 to a1 (radians, counter-clockwise; a1 < a0 goes
// around through 2*pi), both ends included.
void AppendArc(std::vector<Vec2>& out, Vec2 center, double radius, double a0, double a1, double tolerance);
void AppendCircle(std::vector<Vec2>& out, Vec2 center, double radius, double tolerance);

// An ellipse by centre, major-axis end (relative to the centre) and ratio of minor to
// major; parameters t0..t1 as in DXF (a full ellipse is 0..2*pi).
void AppendEllipse(std::vector<Vec2>& out, Vec2 center, Vec2 major, double ratio, double t0, double t1,
                   double tolerance);

// The segment from p0 to p1 with a bulge (tan of a quarter of the included angle;
// positive is counter-clockwise): appends the points after p0, p1 included, at most
// `maxPoints` of them (a polyline's share of its own limit, so that one of many
// segments stays within it too).
void AppendBulge(std::vector<Vec2>& out, Vec2 p0, Vec2 p1, double bulge, double tolerance,
                 int maxPoints = kMaxCurvePoints);

struct Nurbs {
    int degree = 3;
    std::vector<Vec2> control;
    std::vector<double> knots;    // control.size() + degree + 1 values, or empty (uniform clamped)
    std::vector<double> weights;  // one per control point, or empty (all 1)
    std::vector<Vec2> fit;        // used when there are no control points
};

// The spline as points; a knot vector that does not fit the control points is replaced
// by a uniform clamped one, bad weights by 1. Fit points alone give a curve through them.
std::vector<Vec2> EvaluateNurbs(const Nurbs& spline, double tolerance);

}  // namespace cadctl::render
