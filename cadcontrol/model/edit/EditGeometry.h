#pragma once
// Plane geometry the drawing tools and the inquiry commands share: vector helpers on
// Point2, angles, intersections and spline interpolation.
#include <cmath>
#include <vector>

#include "../Entities.h"

namespace cadctl::edit {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
// Lengths at or below this count as zero (points that coincide).
constexpr double kTiny = 1e-9;

inline Point2 P2(const Point3& p) { return {p.x, p.y}; }
inline Point3 P3(Point2 p) { return {p.x, p.y, 0}; }
inline bool Finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline Point2 Add(Point2 a, Point2 b) { return {a.x + b.x, a.y + b.y}; }
inline Point2 Sub(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }
inline Point2 Scale(Point2 a, double s) { return {a.x * s, a.y * s}; }
inline double Dot(Point2 a, Point2 b) { return a.x * b.x + a.y * b.y; }
inline double Cross(Point2 a, Point2 b) { return a.x * b.y - a.y * b.x; }
inline double Len(Point2 a) { return std::hypot(a.x, a.y); }
inline double Dist(Point2 a, Point2 b) { return Len(Sub(a, b)); }
inline Point2 Mid(Point2 a, Point2 b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
inline Point2 Lerp(Point2 a, Point2 b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
inline Point2 Rotate(Point2 v, double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
inline Point2 Normalized(Point2 v) {
    const double l = Len(v);
    return l > 0 ? Scale(v, 1 / l) : Point2{1, 0};
}
// Direction from a to b in radians, -pi..pi.
inline double Angle(Point2 a, Point2 b) { return std::atan2(b.y - a.y, b.x - a.x); }
// Degrees in [0, 360).
double NormalizeDeg(double deg);
// Radians in [0, 2*pi).
double NormalizeRad(double rad);

// The signed angle (radians) swept from s to e around c passing m: positive
// counter-clockwise.
double SweepThrough(Point2 s, Point2 m, Point2 e, Point2 c);

Point2 ProjectToLine(Point2 p, Point2 a, Point2 dir);
double DistToSegment(Point2 p, Point2 a, Point2 b);

// Intersections of lines (point + direction) and circles.
bool LineLine(Point2 a, Point2 da, Point2 b, Point2 db, Point2& out);
void LineCircle(Point2 a, Point2 dir, Point2 c, double r, std::vector<Point2>& out);
void CircleCircle(Point2 c1, double r1, Point2 c2, double r2, std::vector<Point2>& out);

// Global interpolation through `points` (at least 2, distinct neighbours): a clamped
// B-spline of degree min(3, n-1) with chord-length parameters and averaged knots.
bool InterpolateCubic(const std::vector<Point2>& points, int& degree, std::vector<double>& knots,
                      std::vector<Point2>& control);

// The signed area of a closed polygon (positive counter-clockwise).
double SignedArea(const std::vector<Point2>& ring);
// Even-odd point in polygon.
bool Inside(const std::vector<Point2>& ring, Point2 p);

// The points of a polyline with bulges flattened (the last point repeated only when
// it is not closed); `tolerance` the largest chord error.
std::vector<Point2> FlattenPolyline(const std::vector<PolyVertex>& v, bool closed, double tolerance);

}  // namespace cadctl::edit
