#pragma once
// Measuring and inquiry: distance (with its angle and dx/dy), area and perimeter (of
// points or of a closed entity, added and subtracted), angle, radius, the list of an
// entity's properties, and a point's coordinates, each as numbers and as the line the
// command line shows.
#include <string>
#include <vector>

#include "../Drawing.h"

namespace cadctl::edit {

struct DistanceResult {
    double distance = 0;
    double angleDeg = 0;  // in the XY plane, counter-clockwise from +X, 0..360
    double dx = 0, dy = 0;
};
DistanceResult MeasureDistance(Point2 a, Point2 b);
// "Distance = 100, Angle in XY plane = 0, Delta X = 100, Delta Y = 0"
std::string DistanceText(const DistanceResult& r, int decimals = 4);

struct AreaResult {
    double area = 0;  // always >= 0
    double perimeter = 0;
};
// The polygon through the points (closed back to the first); false for fewer than
// three points.
bool AreaOfPoints(const std::vector<Point2>& points, AreaResult& out, std::string& error);
// A closed polyline (arcs exact), circle, ellipse, closed spline, or hatch (its
// boundary paths, islands subtracted).
bool AreaOfEntity(const Entity& e, AreaResult& out, std::string& error);
std::string AreaText(const AreaResult& r, int decimals = 4);

// The running total of the Area command's Add and Subtract modes.
class AreaTotal {
  public:
    void Add(const AreaResult& r) { total_ += r.area; }
    void Subtract(const AreaResult& r) { total_ -= r.area; }
    double Total() const { return total_; }

  private:
    double total_ = 0;
};

// The angle at `vertex` from `a` to `b`, 0..180 degrees.
double MeasureAngle(Point2 vertex, Point2 a, Point2 b);
// The angle between two lines, 0..90 degrees (0 for parallel lines); false when a
// line has no length.
bool AngleBetweenLines(const LineGeom& a, const LineGeom& b, double& degrees);

// The radius of a circle, an arc, or the arc segment of a polyline nearest `pick`;
// false for other kinds (or a straight segment).
bool RadiusOf(const Entity& e, Point2 pick, double& radius);

// What the List command prints for an entity: its type, layer, colour, linetype,
// handle and geometry, one item a line.
std::string ListEntity(const Drawing& d, const Entity& e, int decimals = 4);

// "X = 1.5  Y = 2  Z = 0"
std::string IdText(const Point3& p, int decimals = 4);

}  // namespace cadctl::edit
