#pragma once
// What the drawing tools make: the entities (and, for dimensions and new blocks, the
// blocks) of each tool from the points and values the user gave, in world
// coordinates on the XY plane. Nothing here changes a drawing; the command that runs
// a tool adds what it made as one undoable change.
//
// Every function checks its input (degenerate points, a radius that is no radius,
// values that are not finite) and says in `Made::error` why it made nothing.
#include <string>
#include <vector>

#include "../Drawing.h"

namespace cadctl::edit {

// The result of a tool: entities for model space and blocks they need, or why not.
struct Made {
    std::vector<Entity> entities;
    std::vector<Block> blocks;  // new blocks (dimension geometry, a block made from a selection)
    std::string error;          // empty: made

    bool Ok() const { return error.empty(); }
    static Made Fail(std::string why) {
        Made m;
        m.error = std::move(why);
        return m;
    }
    static Made One(Entity e) {
        Made m;
        m.entities.push_back(std::move(e));
        return m;
    }
};

// Lines: one entity per segment of a chain of points (`closed`: back to the first).
Made Lines(const std::vector<Point2>& points, bool closed = false);

// A polyline as the tool builds it, segment by segment: straight segments, arcs that
// continue the previous direction (or pass through a second point), widths, Close
// and Undo of the last segment.
class PolylineBuilder {
  public:
    void Start(Point2 p);
    bool Started() const { return !vertices_.empty(); }
    size_t Count() const { return vertices_.size(); }
    Point2 Last() const;
    // The width of the next segments, from start to end.
    void SetWidth(double startWidth, double endWidth);
    void LineTo(Point2 p);
    // An arc tangent to the previous segment (along +X for the first) ending at `p`.
    void ArcTo(Point2 p);
    // An arc through `mid` ending at `p`; false when the three points are in line.
    bool ArcThrough(Point2 mid, Point2 p);
    // Takes back the last segment (or the start point); false when nothing is left.
    bool Undo();
    // The polyline (LWPOLYLINE); `close` joins the last point to the first.
    Made Build(bool close) const;

  private:
    // Direction at the end of the polyline (unit vector), +X when it has no segment.
    Point2 EndDirection() const;
    std::vector<PolyVertex> vertices_;
    double startWidth_ = 0, endWidth_ = 0;
};

// A closed four-sided polyline with the two corners given.
Made Rectangle(Point2 corner1, Point2 corner2);
// A regular polygon around `center`: `inscribed` puts the corners on the circle of
// `radius`, otherwise its edges touch it; the first corner (or edge middle) lies at
// `angleDeg`. 3 to 1024 sides.
Made Polygon(Point2 center, double radius, int sides, bool inscribed, double angleDeg = 90);
// A regular polygon on the edge from `a` to `b` (the polygon to the left of a->b).
Made PolygonByEdge(Point2 a, Point2 b, int sides);

Made CircleCenterRadius(Point2 center, double radius);
Made CircleCenterDiameter(Point2 center, double diameter);
Made Circle2P(Point2 a, Point2 b);
Made Circle3P(Point2 a, Point2 b, Point2 c);

// A curve a tangent circle may touch: a line (infinite) or a circle.
struct TangentTarget {
    bool isCircle = false;
    Point2 a, b;    // the line through a and b
    Point2 center;  // the circle
    double radius = 0;
    Point2 pick;  // where the user picked it: the tangent point nearest is chosen
};
// The tangent target of an entity (LINE, CIRCLE, ARC, a polyline's straight segment
// nearest `pick`); false for other kinds.
bool TangentTargetOf(const Entity& e, Point2 pick, TangentTarget& out);
// The circle of `radius` tangent to both, the one whose tangent points lie nearest
// the picks.
Made CircleTTR(const TangentTarget& t1, const TangentTarget& t2, double radius);

// An arc through three points, from the first to the last.
Made Arc3P(Point2 start, Point2 mid, Point2 end);
// An arc counter-clockwise from `start` around `center` to the ray towards `end`.
Made ArcStartCenterEnd(Point2 start, Point2 center, Point2 end);

// An ellipse by its centre, the end of one axis and the half length of the other.
Made EllipseCenter(Point2 center, Point2 axisEnd, double otherHalfAxis);
// An ellipse by the two ends of one axis and the half length of the other.
Made EllipseAxis(Point2 axisStart, Point2 axisEnd, double otherHalfAxis);

// A cubic spline through the fit points (chord-length parameters, clamped ends),
// with its control points and knots so that every program draws the same curve.
// 2 to 2048 points; `closed` repeats the first point at the end.
Made SplineFit(const std::vector<Point2>& fitPoints, bool closed = false);

Made PointAt(Point2 p);

// A single-line text; `style` must be in the drawing's STYLE table (or STANDARD).
Made SingleLineText(Point2 at, double height, double rotationDeg, const std::string& text,
                    const std::string& style = "STANDARD");
// A paragraph text: lines separated by '\n' become `\P`; `width` 0 does not wrap;
// `attachment` 1..9 (top left .. bottom right).
Made MText(Point2 at, double height, double width, const std::string& text, int attachment = 1,
           double rotationDeg = 0, const std::string& style = "STANDARD");

// A leader along the points (the arrow at the first) and, when `text` is not empty,
// an MTEXT at its end.
Made Leader(const std::vector<Point2>& points, const std::string& text, double textHeight);

// A revision cloud: a closed polyline of arcs bulging outwards along the outline
// (a polygon), each arc about `arcLength` long.
Made RevisionCloud(const std::vector<Point2>& outline, double arcLength);
Made RevisionCloudRect(Point2 corner1, Point2 corner2, double arcLength);

// A reference to one of the drawing's blocks.
Made InsertBlock(const Drawing& d, const std::string& block, Point2 at, double scale = 1,
                 double rotationDeg = 0);

// A block name the user may give: not empty, at most 255 characters, none of
// <>/\":;?*|,=` and not starting with '*'. Empty result: acceptable; else why not.
std::string CheckBlockName(const std::string& name);

// Block `name` of the model-space entities at `indexes` with the base point `base`
// (`blocks`: the block, holding copies of them; `entities`: the INSERT at `base` that
// takes their place). The command removes the entities at `indexes` and adds the
// rest as one change. Refused for a name in use, an empty selection or an index out
// of range.
Made MakeBlock(const Drawing& d, const std::vector<size_t>& indexes, const std::string& name, Point2 base);

}  // namespace cadctl::edit
