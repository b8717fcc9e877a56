// The drawing, annotation and inquiry commands of the command line: LINE, PLINE,
// RECTANG, POLYGON, CIRCLE, ARC, ELLIPSE, SPLINE, POINT, HATCH, REVCLOUD, TEXT, MTEXT,
// the dimensions, LEADER, INSERT, BLOCK, and DIST, AREA, MEASUREANGLE, MEASURERADIUS,
// LIST, ID. The geometry is Draw.h's, Dimension.h's and HatchTool.h's; each finished
// shape is one undoable step, on the drawing's current layer.
#include <algorithm>
#include <cmath>

#include "Commands.h"
#include "Dimension.h"
#include "Draw.h"
#include "EditGeometry.h"
#include "HatchTool.h"
#include "Measure.h"
#include "Session.h"

namespace cadctl::edit {

namespace {

// Turns the answers a user gives at the prompts into drawing changes or printed measurements.
// RegisterDrawCommands stores a factory for each command; Start asks the first question, and the
// answers come back through Point, Number, Word, Keyword, Picked, Selected or Enter, which keep
// what they need in fields and ask the next question until Finish. Shapes come from the tool
// functions as a Made, which Place turns into one undoable step; BLOCK builds its own step because
// it also removes entities. Preview works from the same fields but changes neither them nor the
// drawing. P and V convert between the command line's points and the tools' points.
Point2 P(Vec2 v) { return {v.x, v.y}; }
Vec2 V(Point2 p) { return {p.x, p.y}; }

std::string Num(double v) { return FormatMeasurement(v, 4); }

// Adds what a tool made as one step, on the current layer; false (and the reason on the
// command line) when the tool refused.
bool Place(CommandContext& c, Made m, const char* name) {
    if (!m.Ok()) {
        c.Message(m.error);
        return false;
    }
    Step s;
    s.name = name;
    // Copied into a string of its own, with "0" standing in when the header names no current
    // layer.
    const std::string layer =
        c.Doc().header.currentLayer.empty() ? std::string("0") : c.Doc().header.currentLayer;
    for (Entity& e : m.entities) {
        // Layer "0" is read as "the tool chose none". With current layer Walls, an entity on "0"
        // goes to Walls, while one that a tool put on another layer stays there. Only the
        // model-space entities are moved; entities inside new blocks keep their layer, and in CAD
        // drawings layer 0 inside a block takes on the layer of the insert.
        if (e.layer == "0") e.layer = layer;
        s.added.push_back(std::move(e));
    }
    for (Block& b : m.blocks) {
        // Marks the block as one this step brings in, as opposed to a block the drawing already
        // had.
        b.added = true;
        s.blocks.push_back(std::move(b));
    }
    return c.Apply(std::move(s));
}

// A refusal stays silent here, unlike in Place: the pointer often passes through degenerate
// positions, such as right on the first point, and a message for each would flood the command
// line. Entities are copied, and blocks are not shown.
void ShowMade(edit::Preview& p, const Made& m) {
    if (!m.Ok()) return;
    for (const Entity& e : m.entities) p.entities.push_back(e);
}

// ---- LINE: chained segments, Close, Undo.

class LineCommand final : public Command {
    void Start(CommandContext& c) override { c.AskPoint({"Specify first point:", "指定第一个点:"}); }
    void Ask(CommandContext& c) {
        // The first string of an option is also the key that Keyword receives, so changing it here
        // means changing the comparison there. The second is the Chinese label and the third the
        // short form.
        std::vector<Option> o = {{"Undo", "放弃", "U"}};
        // Closing needs two placed segments, that is three points; with two points the closing
        // line would only retrace the first one. It is inserted in front so that Close is listed
        // first.
        if (points_.size() >= 3) o.insert(o.begin(), {"Close", "闭合", "C"});
        c.AskPoint({"Specify next point:", "指定下一点:"}, o, V(points_.back()));
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (!points_.empty()) {
            // Each segment is placed at once as a step of its own. When it is refused, for example
            // because the point repeats the last one, the point is not kept and the next segment
            // still starts from the old end.
            if (!Place(c, Lines({points_.back(), P(p)}), "Line")) return Ask(c);
            ++placed_;
        }
        points_.push_back(P(p));
        Ask(c);
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Close" && points_.size() >= 3) {
            Place(c, Lines({points_.back(), points_.front()}), "Line");
            c.Finish();
        } else if (k == "Undo") {
            // placed_ limits Undo to the steps this command made, so it cannot reach into earlier
            // work. With points A, B, C and two segments placed, Undo removes B-C, leaves A, B and
            // one segment, and the next line starts from B. With only A left nothing is undone in
            // the drawing; A is dropped and the first point is asked again.
            if (placed_ > 0) {
                c.Host().Undo();
                --placed_;
            }
            if (!points_.empty()) points_.pop_back();
            if (points_.empty())
                Start(c);
            else
                Ask(c);
        }
    }
    void Enter(CommandContext& c) override { c.Finish(); }
    // The type is written edit::Preview because inside a command class the plain name Preview
    // means this method.
    void Preview(CommandContext&, Vec2, edit::Preview& p) override {
        if (points_.empty()) return;
        p.rubberBand = true;
        p.from = V(points_.back());
    }
    std::vector<Point2> points_;
    // Segments in the drawing that came from this command; one less than the number of points,
    // since the first point places nothing.
    int placed_ = 0;
};

// ---- PLINE: lines and arcs, widths, Close, Undo; one entity at the end.

class PlineCommand final : public Command {
    void Start(CommandContext& c) override { c.AskPoint({"Specify start point:", "指定起点:"}); }
    void Ask(CommandContext& c) {
        std::vector<Option> o;
        if (arc_)
            o = {{"Line", "直线", "L"}, {"Width", "宽度", "W"}, {"Undo", "放弃", "U"}};
        else
            o = {{"Arc", "圆弧", "A"}, {"Width", "宽度", "W"}, {"Undo", "放弃", "U"}};
        if (b_.Count() >= 3) o.insert(o.begin(), {"Close", "闭合", "C"});
        c.AskPoint(arc_ ? Text{"Specify endpoint of arc:", "指定圆弧的端点:"}
                        : Text{"Specify next point:", "指定下一个点:"},
                   o, V(b_.Last()));
    }
    void Point(CommandContext& c, Vec2 p) override {
        // Must come before the vertex handling, or the click that measures a width would be added
        // to the polyline. A point 3 units from the last vertex gives a starting width of 3.
        if (width_ == 1) {  // the width given by a point: its distance from the last point
            return Number(c, Dist(b_.Last(), P(p)));
        }
        if (!b_.Started()) {
            b_.Start(P(p));
        } else if (arc_) {
            b_.ArcTo(P(p));
        } else {
            b_.LineTo(P(p));
        }
        Ask(c);
    }
    void Number(CommandContext& c, double v) override {
        if (width_ == 1) {
            // Written as !(v >= 0) and not v < 0 so that a NaN is refused too. Zero is allowed and
            // means a line without width. After a refusal width_ is unchanged, so the same value
            // is still awaited.
            if (!(v >= 0))
                return c.Message(c.Chinese() ? "宽度不能为负。" : "The width must not be negative.");
            startWidth_ = v;
            width_ = 2;
            c.AskPoint({"Specify ending width:", "指定端点宽度:"}, {}, V(b_.Last()), true);
        } else if (width_ == 2) {
            if (!(v >= 0))
                return c.Message(c.Chinese() ? "宽度不能为负。" : "The width must not be negative.");
            // The builder takes both widths together, so the starting width waits in startWidth_
            // until the ending one is known. Segments already drawn keep theirs; the new pair
            // applies from the next one on.
            b_.SetWidth(startWidth_, v);
            width_ = 0;
            Ask(c);
        }
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Arc") {
            // The mode stays until Line is chosen, so several arcs can follow one another. Falling
            // out of the chain leads to Ask, which shows the prompt and options of the new mode.
            arc_ = true;
        } else if (k == "Line") {
            arc_ = false;
        } else if (k == "Width") {
            width_ = 1;
            c.AskPoint({"Specify starting width:", "指定起点宽度:"}, {}, V(b_.Last()), true);
            return;
        } else if (k == "Undo") {
            if (!b_.Undo()) return Start(c);
        } else if (k == "Close") {
            Place(c, b_.Build(true), "Polyline");
            return c.Finish();
        }
        Ask(c);
    }
    void Enter(CommandContext& c) override {
        // A start point alone is no polyline; Enter then ends the command without placing anything
        // or reporting an error.
        if (b_.Count() >= 2) Place(c, b_.Build(false), "Polyline");
        c.Finish();
    }
    void Preview(CommandContext&, Vec2 at, edit::Preview& p) override {
        // While a width is being asked the pointer measures that width, so no trial segment is
        // shown.
        if (!b_.Started() || width_) return;
        // The trial segment goes into a copy, as the builder would otherwise gain a vertex with
        // each move of the pointer.
        PolylineBuilder b = b_;
        if (arc_)
            b.ArcTo(P(at));
        else
            b.LineTo(P(at));
        ShowMade(p, b.Build(false));
    }
    PolylineBuilder b_;
    bool arc_ = false;
    // Which width is awaited: 0 none, 1 the starting width, 2 the ending width.
    int width_ = 0;
    double startWidth_ = 0;
};

// ---- Shapes by two or three points.

class RectangCommand final : public Command {
    void Start(CommandContext& c) override { c.AskPoint({"Specify first corner point:", "指定第一个角点:"}); }
    void Point(CommandContext& c, Vec2 p) override {
        if (!first_) {
            first_ = P(p);
            c.AskPoint({"Specify other corner point:", "指定另一个角点:"}, {}, p);
            return;
        }
        // When the rectangle is refused, for example with both corners on one line, the first
        // corner is kept and the next point is tried as the other corner.
        if (Place(c, Rectangle(*first_, P(p)), "Rectangle")) c.Finish();
    }
    void Preview(CommandContext&, Vec2 at, edit::Preview& p) override {
        if (first_) ShowMade(p, Rectangle(*first_, P(at)));
    }
    // Optional, and not a plain point, so that a corner at the origin differs from no corner yet.
    std::optional<Point2> first_;
};

// Runs through step_: 0 number of sides, 1 centre (or the Edge option), 2 inscribed or
// circumscribed, 3 radius. Edge leaves this chain: edge_ is tested first in Point, and the two
// edge points then complete the polygon without a radius.
class PolygonCommand final : public Command {
    void Start(CommandContext& c) override {
        c.AskPoint({"Enter number of sides <4>:", "输入侧面数 <4>:"}, {}, {}, true);
    }
    void Number(CommandContext& c, double v) override {
        if (step_ == 0) {
            // The comparison with floor refuses fractions such as 4.5 and also NaN, which is
            // unequal to itself. This has to happen before the cast, since converting a NaN or a
            // value outside int's range is undefined.
            if (v < 3 || v > 1024 || v != std::floor(v))
                return c.Message(c.Chinese() ? "边数为 3 到 1024。" : "A polygon has 3 to 1024 sides.");
            sides_ = static_cast<int>(v);
            step_ = 1;
            c.AskPoint({"Specify center of polygon:", "指定正多边形的中心点:"}, {{"Edge", "边", "E"}});
        } else if (step_ == 3) {
            PlaceRadius(c, v);
        }
    }
    void Enter(CommandContext& c) override {
        // The default goes through Number so that it takes the same path to step 1 as a typed 4.
        // Enter at later steps has no effect.
        if (step_ == 0) Number(c, 4);
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Edge") {
            edge_ = true;
            c.AskPoint({"Specify first endpoint of edge:", "指定边的第一个端点:"});
        } else if (k == "Inscribed" || k == "Circumscribed") {
            inscribed_ = k == "Inscribed";
            step_ = 3;
            c.AskPoint({"Specify radius of circle:", "指定圆的半径:"}, {}, V(center_), true);
        }
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (edge_) {
            if (!edgeStart_) {
                edgeStart_ = P(p);
                c.AskPoint({"Specify second endpoint of edge:", "指定边的第二个端点:"}, {}, p);
                return;
            }
            if (Place(c, PolygonByEdge(*edgeStart_, P(p), sides_), "Polygon")) c.Finish();
            return;
        }
        if (step_ == 1) {
            center_ = P(p);
            step_ = 2;
            c.AskPoint({"Enter an option [Inscribed in circle/Circumscribed about circle]:",
                        "输入选项 [内接于圆/外切于圆]:"},
                       {{"Inscribed", "内接于圆", "I"}, {"Circumscribed", "外切于圆", "C"}});
            return;
        }
        if (step_ == 3) {
            // A clicked point gives both size and orientation: with the centre at (0, 0), a click
            // on (3, 4) means radius 5 and angle about 53.13 degrees, so the first corner, or for
            // a circumscribed polygon the first edge middle, lies in the direction of the click. A
            // typed radius carries no direction and uses angle_ as it stands, at first 90, which
            // is straight up.
            const double r = Dist(center_, P(p));
            angle_ = std::atan2(p.y - center_.y, p.x - center_.x) / kDeg;
            PlaceRadius(c, r);
        }
    }
    void Preview(CommandContext&, Vec2 at, edit::Preview& p) override {
        if (step_ == 3)
            ShowMade(p, Polygon(center_, Dist(center_, P(at)), sides_, inscribed_,
                                std::atan2(at.y - center_.y, at.x - center_.x) / kDeg));
    }
    void PlaceRadius(CommandContext& c, double r) {
        if (Place(c, Polygon(center_, r, sides_, inscribed_, angle_), "Polygon")) c.Finish();
    }
    int step_ = 0, sides_ = 4;
    bool edge_ = false, inscribed_ = true;
    double angle_ = 90;
    Point2 center_;
    std::optional<Point2> edgeStart_;
};

// Four ways to a circle share one class. mode_ is set by the option chosen at the first prompt and
// decides how many entries of points_ are needed; the tangent mode collects t1_ and t2_ through
// Picked and takes its radius through Number.
class CircleCommand final : public Command {
    enum Mode { kCenter, k2P, k3P, kTTR };
    void Start(CommandContext& c) override {
        c.AskPoint({"Specify center point for circle:", "指定圆的圆心:"},
                   {{"3P", "三点", "3P"}, {"2P", "两点", "2P"}, {"Ttr", "切点、切点、半径", "T"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "3P") {
            mode_ = k3P;
            c.AskPoint({"Specify first point on circle:", "指定圆上的第一个点:"});
        } else if (k == "2P") {
            mode_ = k2P;
            c.AskPoint({"Specify first end point of circle's diameter:", "指定圆直径的第一个端点:"});
        } else if (k == "Ttr") {
            mode_ = kTTR;
            c.AskEntity(
                {"Specify point on object for first tangent of circle:", "指定对象与圆的第一个切点:"});
        } else if (k == "Diameter") {
            diameter_ = true;
            c.AskPoint({"Specify diameter of circle:", "指定圆的直径:"}, {}, V(points_[0]), true);
        }
    }
    void Point(CommandContext& c, Vec2 p) override {
        points_.push_back(P(p));
        switch (mode_) {
            case kCenter:
                if (points_.size() == 1)
                    return c.AskPoint({"Specify radius of circle:", "指定圆的半径:"},
                                      {{"Diameter", "直径", "D"}}, p, true);
                // With Diameter chosen, a clicked point still lies on the circle: the distance is
                // doubled to make a diameter. From centre (0, 0) a click on (3, 4) gives distance
                // 5 and diameter 10, so radius 5. A typed number is the diameter itself, so 10
                // gives that same circle and is not doubled.
                return Finish(c, diameter_
                                     ? CircleCenterDiameter(points_[0], 2 * Dist(points_[0], points_[1]))
                                     : CircleCenterRadius(points_[0], Dist(points_[0], points_[1])));
            case k2P:
                if (points_.size() == 1)
                    return c.AskPoint(
                        {"Specify second end point of circle's diameter:", "指定圆直径的第二个端点:"}, {}, p);
                return Finish(c, Circle2P(points_[0], points_[1]));
            case k3P:
                if (points_.size() < 3)
                    return c.AskPoint(points_.size() == 1
                                          ? Text{"Specify second point on circle:", "指定圆上的第二个点:"}
                                          : Text{"Specify third point on circle:", "指定圆上的第三个点:"});
                return Finish(c, Circle3P(points_[0], points_[1], points_[2]));
            case kTTR:
                break;
        }
    }
    void Number(CommandContext& c, double v) override {
        // Tested before points_, because this mode asks for picks and has no centre among its
        // points.
        if (mode_ == kTTR) return Finish(c, CircleTTR(t1_, t2_, v));
        if (points_.empty()) return;
        Finish(c, diameter_ ? CircleCenterDiameter(points_[0], v) : CircleCenterRadius(points_[0], v));
    }
    void Picked(CommandContext& c, EntityId id, Vec2 at) override {
        const size_t i = c.IndexOf(id);
        TangentTarget t;
        // The index is tested first, as the entity may no longer be in the drawing and SIZE_MAX
        // would read far outside the list. On a refusal picked_ is unchanged, so the same tangent
        // is still awaited.
        if (i == SIZE_MAX || !TangentTargetOf(c.Doc().entities[i], P(at), t)) {
            c.Message(c.Chinese() ? "请选择直线、圆或圆弧。" : "Pick a line, circle or arc.");
            return;
        }
        if (!picked_) {
            // The target is stored with the pick position, since a given radius can touch two
            // curves in several places and CircleTTR chooses by the picks.
            t1_ = t;
            picked_ = true;
            c.AskEntity(
                {"Specify point on object for second tangent of circle:", "指定对象与圆的第二个切点:"});
        } else {
            t2_ = t;
            // No base point is passed: the centre follows from the radius and is not known yet.
            c.AskPoint({"Specify radius of circle:", "指定圆的半径:"}, {}, {}, true);
        }
    }
    void Preview(CommandContext&, Vec2 at, edit::Preview& p) override {
        if (mode_ == kCenter && points_.size() == 1)
            ShowMade(p, diameter_ ? CircleCenterDiameter(points_[0], 2 * Dist(points_[0], P(at)))
                                  : CircleCenterRadius(points_[0], Dist(points_[0], P(at))));
        else if (mode_ == k2P && points_.size() == 1)
            ShowMade(p, Circle2P(points_[0], P(at)));
        else if (mode_ == k3P && points_.size() == 2)
            ShowMade(p, Circle3P(points_[0], points_[1], P(at)));
    }
    void Finish(CommandContext& c, Made m) {
        if (Place(c, std::move(m), "Circle"))
            c.Finish();
        else if (!points_.empty())
            points_.pop_back();
    }
    Mode mode_ = kCenter;
    bool diameter_ = false, picked_ = false;
    std::vector<Point2> points_;
    TangentTarget t1_, t2_;
};

class ArcCommand final : public Command {
    void Start(CommandContext& c) override {
        c.AskPoint({"Specify start point of arc:", "指定圆弧的起点:"}, {{"Center", "圆心", "C"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Center") {
            centerFirst_ = true;
            c.AskPoint({"Specify center point of arc:", "指定圆弧的圆心:"});
        }
    }
    void Point(CommandContext& c, Vec2 p) override {
        pts_.push_back(P(p));
        if (centerFirst_) {  // centre, start, end
            if (pts_.size() == 1)
                return c.AskPoint({"Specify start point of arc:", "指定圆弧的起点:"}, {}, p);
            if (pts_.size() == 2)
                return c.AskPoint({"Specify end point of arc:", "指定圆弧的端点:"}, {}, V(pts_[0]));
            // When Center is chosen before any point is given, pts_ holds centre, start, end,
            // while ArcStartCenterEnd wants the start first; hence index 1 before index 0. The end
            // point gives only a direction, as the radius is the distance from centre to start.
            return Done(c, ArcStartCenterEnd(pts_[1], pts_[0], pts_[2]));
        }
        if (pts_.size() == 1)
            return c.AskPoint({"Specify second point of arc:", "指定圆弧的第二个点:"},
                              {{"Center", "圆心", "C"}}, p);
        if (pts_.size() == 2) return c.AskPoint({"Specify end point of arc:", "指定圆弧的端点:"}, {}, p);
        Done(c, Arc3P(pts_[0], pts_[1], pts_[2]));
    }
    void Preview(CommandContext&, Vec2 at, edit::Preview& p) override {
        if (!centerFirst_ && pts_.size() == 2) ShowMade(p, Arc3P(pts_[0], pts_[1], P(at)));
        if (centerFirst_ && pts_.size() == 2) ShowMade(p, ArcStartCenterEnd(pts_[1], pts_[0], P(at)));
    }
    // Reached only with three points. A refusal, such as three points in line for Arc3P, drops the
    // last one, so the count is two again and the next click is taken as a new end point.
    void Done(CommandContext& c, Made m) {
        if (Place(c, std::move(m), "Arc"))
            c.Finish();
        else
            pts_.pop_back();
    }
    bool centerFirst_ = false;
    std::vector<Point2> pts_;
};

class EllipseCommand final : public Command {
    void Start(CommandContext& c) override {
        c.AskPoint({"Specify axis endpoint of ellipse:", "指定椭圆的轴端点:"}, {{"Center", "中心点", "C"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Center") {
            center_ = true;
            c.AskPoint({"Specify center of ellipse:", "指定椭圆的中心点:"});
        }
    }
    void Point(CommandContext& c, Vec2 p) override {
        pts_.push_back(P(p));
        if (pts_.size() == 1)
            return c.AskPoint(center_ ? Text{"Specify endpoint of axis:", "指定轴的端点:"}
                                      : Text{"Specify other endpoint of axis:", "指定轴的另一个端点:"},
                              {}, p);
        if (pts_.size() == 2) {
            return c.AskPoint({"Specify distance to other axis:", "指定另一条半轴长度:"}, {}, V(Center()),
                              true);
        }
        // The third point counts only by its distance from the centre, not by its direction. For
        // axis ends (0, 0) and (10, 0) the centre is (5, 0), and a click on (5, 3) gives the other
        // half axis 3, just as typing 3 does.
        Number(c, Dist(Center(), pts_[2]));
    }
    void Number(CommandContext& c, double v) override {
        if (pts_.size() < 2) return;
        if (Place(c, Make(v), "Ellipse"))
            c.Finish();
        else if (pts_.size() > 2)
            pts_.pop_back();
    }
    void Preview(CommandContext&, Vec2 at, edit::Preview& p) override {
        if (pts_.size() == 2) ShowMade(p, Make(Dist(Center(), P(at))));
    }
    // Needs one point with the Center option and two without it; callers ask for it only once two
    // are there.
    Point2 Center() const { return center_ ? pts_[0] : Mid(pts_[0], pts_[1]); }
    Made Make(double other) const {
        return center_ ? EllipseCenter(pts_[0], pts_[1], other) : EllipseAxis(pts_[0], pts_[1], other);
    }
    bool center_ = false;
    std::vector<Point2> pts_;
};

class SplineCommand final : public Command {
    void Start(CommandContext& c) override { c.AskPoint({"Specify first point:", "指定第一个点:"}); }
    void Point(CommandContext& c, Vec2 p) override {
        pts_.push_back(P(p));
        std::vector<Option> o;
        // Offered from three points on, since closing two points would only lead back along the
        // same way.
        if (pts_.size() >= 3) o.push_back({"Close", "闭合", "C"});
        c.AskPoint({"Enter next point:", "输入下一个点:"}, o, p);
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Close") Done(c, true);
    }
    void Enter(CommandContext& c) override { Done(c, false); }
    void Done(CommandContext& c, bool closed) {
        // The command ends whether or not the spline could be made; after a refusal the message is
        // all that remains and the points are gone.
        if (pts_.size() >= 2) Place(c, SplineFit(pts_, closed), "Spline");
        c.Finish();
    }
    void Preview(CommandContext&, Vec2 at, edit::Preview& p) override {
        if (pts_.empty()) return;
        std::vector<Point2> q = pts_;
        q.push_back(P(at));
        // The pointer's position counts as one more fit point. The whole curve is computed again
        // because a new point can change the shape of the earlier spans too.
        ShowMade(p, SplineFit(q));
    }
    std::vector<Point2> pts_;
};

class PointCommand final : public Command {
    void Start(CommandContext& c) override { c.AskPoint({"Specify a point:", "指定点:"}); }
    void Point(CommandContext& c, Vec2 p) override {
        Place(c, PointAt(P(p)), "Point");
        c.AskPoint({"Specify a point:", "指定点:"});  // points go on until Enter or Esc
    }
    void Enter(CommandContext& c) override { c.Finish(); }
};

// ---- HATCH: a point inside a closed area, or selected boundaries; pattern, scale, angle.

class HatchCommand final : public Command {
    void Start(CommandContext& c) override { Ask(c); }
    void Ask(CommandContext& c) {
        c.AskPoint({"Pick internal point:", "拾取内部点:"}, {{"Select", "选择对象", "S"},
                                                             {"Pattern", "图案", "P"},
                                                             {"Scale", "比例", "SC"},
                                                             {"Angle", "角度", "A"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Pattern") {
            ask_ = kPattern;
            std::string names;
            for (const std::string& n : HatchPatternNames()) names += (names.empty() ? "" : ", ") + n;
            c.Message(names);
            c.AskWord({"Enter a pattern name:", "输入图案名:"});
        } else if (k == "Scale") {
            ask_ = kScale;
            c.AskPoint({"Specify scale:", "指定比例:"}, {}, {}, true);
        } else if (k == "Angle") {
            ask_ = kAngle;
            c.AskPoint({"Specify angle:", "指定角度:"}, {}, {}, true);
        } else if (k == "Select") {
            // Emptied first so that objects selected earlier do not become boundaries unnoticed.
            c.SetSelection({});
            c.AskSelection({"Select objects:", "选择对象:"});
        }
    }
    void Word(CommandContext& c, const std::string& w) override {
        std::vector<HatchPatternLine> lines;
        // HatchPatternLines is called only to learn whether the name is known; its lines are
        // thrown away, and so scale 1 and angle 0 will do. Solid fill is let through by name, in
        // these two spellings. An unknown name leaves the earlier pattern in force.
        if (w.empty() || (!HatchPatternLines(w, 1, 0, lines) && w != "SOLID" && w != "solid"))
            c.Message(c.Chinese() ? "未知的图案：" + w : "Unknown pattern: " + w);
        else
            spec_.pattern = w;
        ask_ = kNone;
        Ask(c);
    }
    void Number(CommandContext& c, double v) override {
        if (ask_ == kScale) {
            // Refuses zero, negatives and NaN. Returning here leaves ask_ set, so the next number
            // is still taken as the scale.
            if (!(v > 0))
                return c.Message(c.Chinese() ? "比例必须大于 0。" : "The scale must be greater than 0.");
            spec_.scale = v;
        } else if (ask_ == kAngle) {
            spec_.angleDeg = v;
        }
        ask_ = kNone;
        Ask(c);
    }
    void Point(CommandContext& c, Vec2 p) override {
        Made m = HatchForDrawing(c.Doc(), HatchPick(c.Doc(), P(p), spec_));
        if (Place(c, std::move(m), "Hatch")) c.Finish();
    }
    void Selected(CommandContext& c) override {
        std::vector<size_t> at;
        // Selections hold ids while the hatch tools take indexes, so ids are translated here and
        // those no longer in the drawing are left out.
        for (EntityId id : c.Selection()) {
            const size_t i = c.IndexOf(id);
            if (i != SIZE_MAX) at.push_back(i);
        }
        // Cleared only after the loop has read it. With no usable object left, or when no hatch
        // can be made, the main prompt returns with spec_ unchanged.
        c.SetSelection({});
        if (at.empty()) return Ask(c);
        if (Place(c, HatchForDrawing(c.Doc(), HatchBoundaries(c.Doc(), at, spec_)), "Hatch"))
            c.Finish();
        else
            Ask(c);
    }
    void Enter(CommandContext& c) override { c.Finish(); }
    enum Asking { kNone, kPattern, kScale, kAngle };
    Asking ask_ = kNone;
    HatchSpec spec_{"ANSI31", 1, 0};
};

class RevcloudCommand final : public Command {
    void Start(CommandContext& c) override {
        c.AskPoint({"Specify first corner point:", "指定第一个角点:"}, {{"Arc length", "弧长", "A"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Arc length") c.AskPoint({"Specify arc length:", "指定弧长:"}, {}, {}, true);
    }
    void Number(CommandContext& c, double v) override {
        if (!(v > 0))
            return c.Message(c.Chinese() ? "弧长必须大于 0。" : "The arc length must be greater than 0.");
        arc_ = v;
        // Goes back to the corner prompt, where the length now stored in arc_ replaces the one
        // derived from the box.
        Start(c);
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (!first_) {
            first_ = P(p);
            return c.AskPoint({"Specify opposite corner:", "指定对角点:"}, {}, p);
        }
        if (Place(c, RevisionCloudRect(*first_, P(p), ArcLength(*first_, P(p))), "Revision cloud"))
            c.Finish();
    }
    void Preview(CommandContext&, Vec2 at, edit::Preview& p) override {
        if (first_) ShowMade(p, RevisionCloudRect(*first_, P(at), ArcLength(*first_, P(at))));
    }
    // Shared by Point and Preview so that the cloud placed is the one shown. A box of 40 by 16
    // without a typed length gives 40 / 8 = 5.
    double ArcLength(Point2 a, Point2 b) const {
        if (arc_ > 0) return arc_;
        return std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)) / 8;  // eight arcs along the longer side
    }
    std::optional<Point2> first_;
    // 0 means no length typed, so it is derived from the box; Number lets only values above 0 in.
    double arc_ = 0;
};

// ---- Texts: TEXT (point, height, rotation, text) and MTEXT (two corners, then the
// lines typed one after another, an empty line ends).

double DefaultHeight(const Drawing& d) { return d.header.textSize > 0 ? d.header.textSize : 2.5; }

// step_ says what is awaited: 0 start point, 1 height, 2 rotation, 3 lines of text. Height and
// rotation can be typed or shown by a point, and Point turns the latter into a number so that both
// take the same path through Number.
class TextCommand final : public Command {
    void Start(CommandContext& c) override {
        c.AskPoint({"Specify start point of text:", "指定文字的起点:"});
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (step_ == 0) {
            at_ = P(p);
            step_ = 1;
            // Set before the prompt because Enter at the height step passes height_ on as the
            // answer.
            height_ = DefaultHeight(c.Doc());
            c.Message((c.Chinese() ? "默认高度 " : "Default height ") + Num(height_));
            return c.AskPoint({"Specify height:", "指定高度:"}, {}, p, true);
        }
        if (step_ == 1) return Number(c, Dist(at_, P(p)));
        // Rotation is the direction from the text's start to the click: one straight above it
        // gives 90 degrees.
        if (step_ == 2) return Number(c, std::atan2(p.y - at_.y, p.x - at_.x) / kDeg);
    }
    void Number(CommandContext& c, double v) override {
        if (step_ == 1) {
            if (!(v > 0))
                return c.Message(c.Chinese() ? "高度必须大于 0。" : "The height must be greater than 0.");
            height_ = v;
            step_ = 2;
            c.AskPoint({"Specify rotation angle of text <0>:", "指定文字的旋转角度 <0>:"}, {}, V(at_), true);
        } else if (step_ == 2) {
            rotation_ = v;
            step_ = 3;
            c.AskWord({"Enter text:", "输入文字:"});
        }
    }
    void Enter(CommandContext& c) override {
        if (step_ == 1) return Number(c, height_);
        if (step_ == 2) return Number(c, 0);
        c.Finish();
    }
    void Word(CommandContext& c, const std::string& w) override {
        if (w.empty()) return c.Finish();
        Place(c, SingleLineText(at_, height_, rotation_, w), "Text");
        // The next line goes below, as CAD programs continue a text.
        at_ = {at_.x + std::sin(rotation_ * kDeg) * height_ * 1.5,
               at_.y - std::cos(rotation_ * kDeg) * height_ * 1.5};
        c.AskWord({"Enter text:", "输入文字:"});
    }
    int step_ = 0;
    Point2 at_;
    double height_ = 2.5, rotation_ = 0;
};

class MTextCommand final : public Command {
    void Start(CommandContext& c) override {
        c.AskPoint({"Specify first corner:", "指定第一角点:"}, {{"Height", "高度", "H"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Height") {
            askHeight_ = true;
            c.AskPoint({"Specify height:", "指定高度:"}, {}, {}, true);
        }
    }
    void Number(CommandContext& c, double v) override {
        if (!(v > 0))
            return c.Message(c.Chinese() ? "高度必须大于 0。" : "The height must be greater than 0.");
        height_ = v;
        askHeight_ = false;
        // Height is offered at the first corner prompt, so that prompt is shown again as long as
        // no corner has been given.
        if (!first_) Start(c);
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (!first_) {
            first_ = P(p);
            // A height given by the option is positive and stays; 0 means none was given, and the
            // drawing's default is used.
            if (height_ <= 0) height_ = DefaultHeight(c.Doc());
            return c.AskPoint({"Specify opposite corner:", "指定对角点:"}, {}, p);
        }
        // The box's left edge and top, its width the wrapping width.
        at_ = {std::min(first_->x, p.x), std::max(first_->y, p.y)};
        width_ = std::fabs(p.x - first_->x);
        c.AskWord({"Enter text (an empty line ends):", "输入文字（空行结束）:"});
    }
    void Word(CommandContext& c, const std::string& w) override {
        if (w.empty()) return Done(c);
        // Lines are joined by '\n' in between, with none at the end; MText turns each into a
        // paragraph break. The whole text is one entity and so one undo step, unlike TEXT.
        lines_ += (lines_.empty() ? "" : "\n") + w;
        c.AskWord({"Enter text (an empty line ends):", "输入文字（空行结束）:"});
    }
    void Enter(CommandContext& c) override {
        // Enter is ignored before the first corner and while the height is asked. Otherwise it
        // ends the text; with no lines typed Done places nothing.
        if (first_ && !askHeight_) Done(c);
    }
    void Done(CommandContext& c) {
        if (!lines_.empty()) Place(c, MText(at_, height_, width_, lines_, 1), "Paragraph text");
        c.Finish();
    }
    void Preview(CommandContext&, Vec2, edit::Preview& p) override {
        // The box is shown only until the first line of text has been entered.
        if (first_ && lines_.empty()) {
            p.window = true;
            p.from = V(*first_);
        }
    }
    std::optional<Point2> first_;
    Point2 at_;
    double height_ = 0, width_ = 0;
    bool askHeight_ = false;
    std::string lines_;
};

// ---- Dimensions

DimStyle StyleOf(const Drawing& d) {
    DimStyle s;
    s.scale = d.header.dimscale > 0 ? d.header.dimscale : 1;
    return s;
}

// Serves two commands, which differ only in aligned_: it selects the tool function and the name of
// the undo step.
class LinearDimCommand final : public Command {
  public:
    explicit LinearDimCommand(bool aligned) : aligned_(aligned) {}

  private:
    void Start(CommandContext& c) override {
        c.AskPoint({"Specify first extension line origin:", "指定第一个尺寸界线原点:"});
    }
    void Point(CommandContext& c, Vec2 p) override {
        pts_.push_back(P(p));
        if (pts_.size() == 1)
            return c.AskPoint({"Specify second extension line origin:", "指定第二条尺寸界线原点:"}, {}, p);
        if (pts_.size() == 2) return c.AskPoint({"Specify dimension line location:", "指定尺寸线位置:"});
        Made m = Make(c.Doc(), pts_[2]);
        // A refused location is dropped so that two points remain, and the next click is again
        // taken as the location. The two origins need not be given anew.
        if (Place(c, std::move(m), aligned_ ? "Aligned dimension" : "Linear dimension")) {
            c.Finish();
        } else {
            pts_.pop_back();
        }
    }
    void Preview(CommandContext& c, Vec2 at, edit::Preview& p) override {
        if (pts_.size() == 1) {
            p.rubberBand = true;
            p.from = V(pts_[0]);
        } else if (pts_.size() == 2) {
            Made m = Make(c.Doc(), P(at));
            // What is visible of a dimension lies in its block, so the preview shows that block's
            // entities and not the dimension entity, whose new block is not in the drawing yet.
            if (m.Ok() && !m.blocks.empty())
                for (const Entity& e : m.blocks[0].entities) p.entities.push_back(e);
        }
    }
    Made Make(const Drawing& d, Point2 at) const {
        return aligned_ ? AlignedDimension(d, pts_[0], pts_[1], at, StyleOf(d))
                        : LinearDimensionAuto(d, pts_[0], pts_[1], at, StyleOf(d));
    }
    bool aligned_;
    std::vector<Point2> pts_;
};

class RadialDimCommand final : public Command {
  public:
    explicit RadialDimCommand(bool diameter) : diameter_(diameter) {}

  private:
    void Start(CommandContext& c) override { c.AskEntity({"Select arc or circle:", "选择圆弧或圆:"}); }
    void Picked(CommandContext& c, EntityId id, Vec2) override {
        const size_t i = c.IndexOf(id);
        // Null when the entity is gone; both tests below check for it, so a vanished entity ends
        // in the same message as one of the wrong kind.
        const Entity* e = i == SIZE_MAX ? nullptr : &c.Doc().entities[i];
        if (const auto* ci = e ? e->As<CircleGeom>() : nullptr) {
            center_ = P2(ci->center);
            r_ = ci->radius;
        } else if (const auto* a = e ? e->As<ArcGeom>() : nullptr) {
            center_ = P2(a->center);
            r_ = a->radius;
        } else {
            return c.Message(c.Chinese() ? "请选择圆弧或圆。" : "Select an arc or a circle.");
        }
        c.AskPoint({"Specify dimension line location:", "指定尺寸线位置:"});
    }
    void Point(CommandContext& c, Vec2 p) override {
        // The radius is 0 until a circle or arc was picked, so a point that comes earlier is
        // ignored. Centre and radius are kept as values, so no pointer into the drawing has to
        // stay valid between the pick and this point.
        if (r_ <= 0) return;
        Made m = diameter_ ? DiameterDimension(c.Doc(), center_, r_, P(p), StyleOf(c.Doc()))
                           : RadiusDimension(c.Doc(), center_, r_, P(p), StyleOf(c.Doc()));
        if (Place(c, std::move(m), diameter_ ? "Diameter dimension" : "Radius dimension")) c.Finish();
    }
    bool diameter_;
    Point2 center_;
    double r_ = 0;
};

class AngularDimCommand final : public Command {
    void Start(CommandContext& c) override { c.AskEntity({"Select first line:", "选择第一条直线:"}); }
    void Picked(CommandContext& c, EntityId id, Vec2) override {
        const size_t i = c.IndexOf(id);
        const LineGeom* l = i == SIZE_MAX ? nullptr : c.Doc().entities[i].As<LineGeom>();
        // A wrong pick adds nothing to lines_, so the prompt for the first or second line still
        // holds.
        if (!l) return c.Message(c.Chinese() ? "请选择直线。" : "Select a line.");
        if (lines_.empty()) {
            lines_.push_back(*l);
            return c.AskEntity({"Select second line:", "选择第二条直线:"});
        }
        lines_.push_back(*l);
        c.AskPoint({"Specify dimension arc line location:", "指定标注弧线位置:"});
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (lines_.size() < 2) return;
        if (Place(c, AngularDimensionLines(c.Doc(), lines_[0], lines_[1], P(p), StyleOf(c.Doc())),
                  "Angular dimension"))
            c.Finish();
    }
    // Copies of the lines, since pointers into the drawing's entity list could become invalid
    // between the prompts.
    std::vector<LineGeom> lines_;
};

class LeaderCommand final : public Command {
    void Start(CommandContext& c) override { c.AskPoint({"Specify leader start point:", "指定引线起点:"}); }
    void Point(CommandContext& c, Vec2 p) override {
        pts_.push_back(P(p));
        c.AskPoint({"Specify next point:", "指定下一点:"}, {}, p);
    }
    void Enter(CommandContext& c) override {
        // An arrow needs a direction, so fewer than two points end the command without a leader.
        if (pts_.size() < 2) return c.Finish();
        c.AskWord({"Enter annotation text:", "输入注释文字:"});
    }
    void Word(CommandContext& c, const std::string& w) override {
        // An empty text is passed on as well, and then makes a leader without an MTEXT.
        Place(c, Leader(pts_, w, DefaultHeight(c.Doc())), "Leader");
        c.Finish();
    }
    void Preview(CommandContext&, Vec2, edit::Preview& p) override {
        if (pts_.empty()) return;
        p.rubberBand = true;
        p.from = V(pts_.back());
    }
    std::vector<Point2> pts_;
};

// ---- Blocks

class InsertCommand final : public Command {
    void Start(CommandContext& c) override {
        std::string names;
        // Names starting with '*' belong to blocks that programs generate, such as dimension
        // geometry, and are left out of the list. If no other block exists there is nothing to ask
        // for, and the command ends.
        for (const Block& b : c.Doc().blocks)
            if (!b.name.empty() && b.name[0] != '*') names += (names.empty() ? "" : ", ") + b.name;
        if (names.empty()) {
            c.Message(c.Chinese() ? "图纸中没有块。" : "The drawing has no blocks.");
            return c.Finish();
        }
        c.Message(names);
        c.AskWord({"Enter block name:", "输入块名:"});
    }
    void Word(CommandContext& c, const std::string& w) override {
        if (!c.Doc().FindBlock(w)) {
            c.Message(c.Chinese() ? "没有这个块：" + w : "No block named " + w);
            return c.AskWord({"Enter block name:", "输入块名:"});
        }
        name_ = w;
        c.AskPoint({"Specify insertion point:", "指定插入点:"},
                   {{"Scale", "比例", "S"}, {"Rotate", "旋转", "R"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        // The option's own key is remembered and tells Number which value has come. Number clears
        // it and asks for the insertion point again, so scale and rotation can be set in either
        // order, or changed, before placing.
        ask_ = k;
        c.AskPoint(k == "Scale" ? Text{"Specify scale factor:", "指定比例因子:"}
                                : Text{"Specify rotation angle:", "指定旋转角度:"},
                   {}, {}, true);
    }
    void Number(CommandContext& c, double v) override {
        if (ask_ == "Scale") scale_ = v;
        if (ask_ == "Rotate") rotation_ = v;
        ask_.clear();
        c.AskPoint({"Specify insertion point:", "指定插入点:"},
                   {{"Scale", "比例", "S"}, {"Rotate", "旋转", "R"}});
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (Place(c, InsertBlock(c.Doc(), name_, P(p), scale_, rotation_), "Insert")) c.Finish();
    }
    void Preview(CommandContext& c, Vec2 at, edit::Preview& p) override {
        // name_ is filled only after the block was found, so nothing is shown while the name is
        // still being asked.
        if (!name_.empty()) ShowMade(p, InsertBlock(c.Doc(), name_, P(at), scale_, rotation_));
    }
    std::string name_, ask_;
    double scale_ = 1, rotation_ = 0;
};

class BlockCommand final : public Command {
    void Start(CommandContext& c) override { c.AskWord({"Enter block name:", "输入块名:"}); }
    void Word(CommandContext& c, const std::string& w) override {
        // The form of the name is checked before the lookup, and `why` keeps the first reason.
        // Both are checked now so that the user learns of a bad name before choosing a base point
        // and objects.
        std::string why = CheckBlockName(w);
        if (why.empty() && c.Doc().FindBlock(w))
            why = c.Chinese() ? "已有同名的块。" : "A block of that name exists.";
        if (!why.empty()) {
            c.Message(why);
            return c.AskWord({"Enter block name:", "输入块名:"});
        }
        name_ = w;
        c.AskPoint({"Specify base point:", "指定基点:"});
    }
    void Point(CommandContext& c, Vec2 p) override {
        base_ = P(p);
        // Objects selected before the command started are used at once; otherwise they are asked
        // for, and Selected is called with the answer.
        if (c.TakePreselection())
            Selected(c);
        else
            c.AskSelection({"Select objects:", "选择对象:"});
    }
    void Selected(CommandContext& c) override {
        std::vector<size_t> at;
        for (EntityId id : c.Selection()) {
            const size_t i = c.IndexOf(id);
            if (i != SIZE_MAX) at.push_back(i);
        }
        // A selection comes in the order of picking. Sorting puts the indexes in drawing order,
        // both for the copies in the block and for the list of removed entities.
        std::sort(at.begin(), at.end());
        Made m = MakeBlock(c.Doc(), at, name_, base_);
        if (!m.Ok()) {
            c.Message(m.error);
            return c.Finish();
        }
        // Place only adds, so the step is put together here: the originals go and the block and
        // its INSERT come in one step, and a single undo brings the objects back. The indexes in
        // s.removed are positions in the current list, so the drawing must not change between
        // finding them and Apply.
        Step s;
        s.name = "Make block";
        s.removed = at;
        for (Entity& e : m.entities) s.added.push_back(std::move(e));
        for (Block& b : m.blocks) {
            b.added = true;
            s.blocks.push_back(std::move(b));
        }
        c.Apply(std::move(s));
        // The selected objects were replaced by the INSERT, so the selection would name entities
        // that are gone.
        c.SetSelection({});
        c.Finish();
    }
    std::string name_;
    Point2 base_;
};

// ---- Inquiry: results on the command line.

class DistCommand final : public Command {
    void Start(CommandContext& c) override { c.AskPoint({"Specify first point:", "指定第一点:"}); }
    void Point(CommandContext& c, Vec2 p) override {
        if (!first_) {
            first_ = P(p);
            return c.AskPoint({"Specify second point:", "指定第二点:"}, {}, p);
        }
        const DistanceResult r = MeasureDistance(*first_, P(p));
        c.Message(c.Chinese() ? "距离 = " + Num(r.distance) + "，XY 平面中的倾角 = " + Num(r.angleDeg) +
                                    "，X 增量 = " + Num(r.dx) + "，Y 增量 = " + Num(r.dy)
                              : DistanceText(r));
        c.Finish();
    }
    void Preview(CommandContext&, Vec2, edit::Preview& p) override {
        if (!first_) return;
        p.rubberBand = true;
        p.from = V(*first_);
    }
    std::optional<Point2> first_;
};

// Measures one area and ends, or with Add area or Subtract area keeps a running total over
// several. Areas come from corner points closed by Enter or from a picked object, and both end in
// Report. The options are offered only while no corner is given, so the sign can change between
// areas but not within one.
class AreaCommand final : public Command {
    void Start(CommandContext& c) override { Ask(c); }
    void Ask(CommandContext& c) {
        if (pts_.empty())
            c.AskPoint(
                {"Specify first corner point:", "指定第一个角点:"},
                {{"Object", "对象", "O"}, {"Add area", "增加面积", "A"}, {"Subtract area", "减少面积", "S"}});
        else
            c.AskPoint({"Specify next point or press Enter for total:", "指定下一个点或按 Enter 键计算:"}, {},
                       V(pts_.back()));
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Object") {
            c.AskEntity({"Select objects:", "选择对象:"});
        } else {
            mode_ = k == "Add area" ? 1 : -1;
            Ask(c);
        }
    }
    void Point(CommandContext& c, Vec2 p) override {
        pts_.push_back(P(p));
        Ask(c);
    }
    void Picked(CommandContext& c, EntityId id, Vec2) override {
        const size_t i = c.IndexOf(id);
        AreaResult r;
        std::string why;
        if (i == SIZE_MAX || !AreaOfEntity(c.Doc().entities[i], r, why)) {
            // `why` is still empty when the entity was gone, because AreaOfEntity was then not
            // called; "?" keeps the message from being blank.
            c.Message(why.empty() ? std::string("?") : why);
            return Ask(c);
        }
        Report(c, r);
    }
    void Enter(CommandContext& c) override {
        // Fewer than three points enclose nothing. This is also how a running total ends: after an
        // area is reported the points are empty, so one more Enter finishes.
        if (pts_.size() < 3) return c.Finish();
        AreaResult r;
        std::string why;
        if (AreaOfPoints(pts_, r, why)) Report(c, r);
        pts_.clear();
    }
    void Report(CommandContext& c, const AreaResult& r) {
        c.Message(c.Chinese() ? "面积 = " + Num(r.area) + "，周长 = " + Num(r.perimeter) : AreaText(r));
        // Without Add or Subtract a single result is all that was asked for, and total_ is not
        // used.
        if (mode_ == 0) return c.Finish();
        if (mode_ > 0)
            total_.Add(r);
        else
            total_.Subtract(r);
        c.Message((c.Chinese() ? "总面积 = " : "Total area = ") + Num(total_.Total()));
        pts_.clear();
        Ask(c);
    }
    void Preview(CommandContext&, Vec2 at, edit::Preview& p) override {
        if (pts_.empty()) return;
        std::vector<Point2> q = pts_;
        q.push_back(P(at));
        // Closed only from three points on, the pointer included; two points closed would draw the
        // same line back again.
        ShowMade(p, Lines(q, q.size() > 2));
    }
    std::vector<Point2> pts_;
    int mode_ = 0;  // 0 one area; 1 adding; -1 subtracting
    AreaTotal total_;
};

class AngleCommand final : public Command {
    void Start(CommandContext& c) override { c.AskPoint({"Specify vertex:", "指定角的顶点:"}); }
    void Point(CommandContext& c, Vec2 p) override {
        pts_.push_back(P(p));
        // Both endpoints are asked with the vertex as base, since both arms of the angle start
        // there.
        if (pts_.size() < 3)
            return c.AskPoint(pts_.size() == 1 ? Text{"Specify first endpoint:", "指定第一个端点:"}
                                               : Text{"Specify second endpoint:", "指定第二个端点:"},
                              {}, V(pts_[0]));
        const double a = MeasureAngle(pts_[0], pts_[1], pts_[2]);
        // The degree sign is written as its two UTF-8 bytes.
        c.Message((c.Chinese() ? "角度 = " : "Angle = ") + Num(a) + "\xC2\xB0");
        c.Finish();
    }
    std::vector<Point2> pts_;
};

class RadiusCommand final : public Command {
    void Start(CommandContext& c) override { c.AskEntity({"Select arc or circle:", "选择圆弧或圆:"}); }
    void Picked(CommandContext& c, EntityId id, Vec2 at) override {
        const size_t i = c.IndexOf(id);
        double r = 0;
        if (i == SIZE_MAX || !RadiusOf(c.Doc().entities[i], P(at), r))
            return c.Message(c.Chinese() ? "请选择圆弧或圆。" : "Select an arc or a circle.");
        c.Message((c.Chinese() ? "半径 = " : "Radius = ") + Num(r) +
                  (c.Chinese() ? "，直径 = " : ", Diameter = ") + Num(2 * r));
        c.Finish();
    }
};

class ListCommand final : public Command {
    void Start(CommandContext& c) override {
        // With objects already selected the list is printed at once and the command ends without a
        // prompt.
        if (c.TakePreselection()) return Selected(c);
        c.AskSelection({"Select objects:", "选择对象:"});
    }
    void Selected(CommandContext& c) override {
        size_t n = 0;
        for (EntityId id : c.Selection()) {
            const size_t i = c.IndexOf(id);
            if (i == SIZE_MAX) continue;
            // Counted after the check for vanished entities, so those do not use up the limit. The
            // 21st object prints the note and stops.
            if (++n > 20) {
                c.Message(c.Chinese() ? "（只列出前 20 个对象）" : "(only the first 20 objects are listed)");
                break;
            }
            const std::string text = ListEntity(c.Doc(), c.Doc().entities[i]);
            size_t pos = 0;
            // Sends each line as a message of its own. For "a\nb" the first pass sends "a" and
            // moves behind the break, the second finds no further break, sends "b" and stops. A
            // break at the very end adds no empty message, because pos then equals the size.
            while (pos < text.size()) {
                const size_t nl = text.find('\n', pos);
                c.Message(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
                if (nl == std::string::npos) break;
                pos = nl + 1;
            }
        }
        c.Finish();
    }
};

class IdCommand final : public Command {
    void Start(CommandContext& c) override { c.AskPoint({"Specify point:", "指定点:"}); }
    void Point(CommandContext& c, Vec2 p) override {
        // Command-line points have only x and y, so z is given as 0, the plane the tools draw on.
        c.Message(IdText({p.x, p.y, 0}));
        c.Finish();
    }
};

// Returns a factory that builds a fresh command at each call, so that points and options of an
// earlier run cannot carry over. The arguments are captured by value because the factory is called
// long after this function has returned.
template <typename T, typename... A>
std::function<std::unique_ptr<Command>()> Make(A... a) {
    return [=] { return std::make_unique<T>(a...); };
}

}  // namespace

// An entry holds the full name, the short names, the Chinese title and the factory. A new command
// class becomes reachable only once it is added here, and a short name should not repeat one that
// is already used in this list.
void RegisterDrawCommands(Registry& r) {
    r.Add({"LINE", {"L"}, "直线", Make<LineCommand>()});
    r.Add({"PLINE", {"PL"}, "多段线", Make<PlineCommand>()});
    r.Add({"RECTANG", {"REC", "RECTANGLE"}, "矩形", Make<RectangCommand>()});
    r.Add({"POLYGON", {"POL"}, "正多边形", Make<PolygonCommand>()});
    r.Add({"CIRCLE", {"C"}, "圆", Make<CircleCommand>()});
    r.Add({"ARC", {"A"}, "圆弧", Make<ArcCommand>()});
    r.Add({"ELLIPSE", {"EL"}, "椭圆", Make<EllipseCommand>()});
    r.Add({"SPLINE", {"SPL"}, "样条曲线", Make<SplineCommand>()});
    r.Add({"POINT", {"PO"}, "点", Make<PointCommand>()});
    r.Add({"HATCH", {"H", "BHATCH"}, "图案填充", Make<HatchCommand>()});
    r.Add({"REVCLOUD", {}, "修订云线", Make<RevcloudCommand>()});
    r.Add({"TEXT", {"DT", "DTEXT"}, "单行文字", Make<TextCommand>()});
    r.Add({"MTEXT", {"T", "MT"}, "多行文字", Make<MTextCommand>()});
    // The flag handed to the constructor is what separates this entry from DIMALIGNED; DIMRADIUS
    // and DIMDIAMETER share their class in the same way.
    r.Add({"DIMLINEAR", {"DLI"}, "线性标注", Make<LinearDimCommand>(false)});
    r.Add({"DIMALIGNED", {"DAL"}, "对齐标注", Make<LinearDimCommand>(true)});
    r.Add({"DIMRADIUS", {"DRA"}, "半径标注", Make<RadialDimCommand>(false)});
    r.Add({"DIMDIAMETER", {"DDI"}, "直径标注", Make<RadialDimCommand>(true)});
    r.Add({"DIMANGULAR", {"DAN"}, "角度标注", Make<AngularDimCommand>()});
    r.Add({"LEADER", {"LE", "LEAD"}, "引线", Make<LeaderCommand>()});
    r.Add({"INSERT", {"I"}, "插入块", Make<InsertCommand>()});
    r.Add({"BLOCK", {"B"}, "创建块", Make<BlockCommand>()});
    r.Add({"DIST", {"DI"}, "距离", Make<DistCommand>()});
    r.Add({"AREA", {"AA"}, "面积", Make<AreaCommand>()});
    r.Add({"MEASUREANGLE", {}, "角度", Make<AngleCommand>()});
    r.Add({"MEASURERADIUS", {}, "半径", Make<RadiusCommand>()});
    r.Add({"LIST", {"LI", "LS"}, "列表", Make<ListCommand>()});
    r.Add({"ID", {}, "点坐标", Make<IdCommand>()});
}

}  // namespace cadctl::edit
