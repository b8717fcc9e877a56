// The geometry each drawing tool makes, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "edit/Dimension.h"
#include "edit/Draw.h"
#include "edit/EditGeometry.h"
#include "edit/HatchTool.h"
#include "render/Curves.h"

namespace cadctl::edit {
namespace {

// Tolerance for values that are exact on paper and differ just by floating-point rounding.
constexpr double kEps = 1e-9;

// The tools work in the plane, so the checks drop z.
Point2 Xy(const Point3& p) { return {p.x, p.y}; }

void ExpectNear(Point2 got, Point2 want, double eps = 1e-9) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
}

TEST(DrawTools, LinesChainAndClose) {
    // Closing adds a segment from the last point to the first: three points give three lines, the
    // third from (10, 5) to (0, 0).
    Made m = Lines({{0, 0}, {10, 0}, {10, 5}}, true);
    ASSERT_TRUE(m.Ok());
    ASSERT_EQ(m.entities.size(), 3u);
    ExpectNear(Xy(m.entities[2].As<LineGeom>()->start), {10, 5});
    ExpectNear(Xy(m.entities[2].As<LineGeom>()->end), {0, 0});
    // A single point makes no segment, and a coordinate that is not a number is refused before it
    // can reach the drawing.
    EXPECT_FALSE(Lines({{0, 0}}).Ok());
    EXPECT_FALSE(Lines({{0, 0}, {NAN, 1}}).Ok());
}

TEST(DrawTools, PolylineWithTypedOffsetsCloses) {
    PolylineBuilder b;
    b.Start({0, 0});
    b.LineTo({100, 0});
    b.LineTo({100, 50});
    b.LineTo({0, 50});
    // Build leaves the builder as it was, so the test can add points and build again below.
    Made m = b.Build(true);
    ASSERT_TRUE(m.Ok());
    const PolylineGeom* g = m.entities[0].As<PolylineGeom>();
    ASSERT_EQ(g->vertices.size(), 4u);
    EXPECT_TRUE(g->Closed());
    EXPECT_EQ(m.entities[0].typeName, "LWPOLYLINE");
    // A last point typed onto the first is the closing point, not a vertex.
    b.LineTo({0, 0});
    // The builder now holds five points, but the closed result still has four vertices, since the
    // fifth equals the first.
    EXPECT_EQ(b.Build(true).entities[0].As<PolylineGeom>()->vertices.size(), 4u);
    // Undo takes back segments down to the start point.
    EXPECT_TRUE(b.Undo());
    // Undo removed the extra (0, 0), which the builder had kept although Build left it out.
    EXPECT_EQ(b.Count(), 4u);
    // Undo returns false when nothing is left to take back, which ends the loop.
    while (b.Undo()) {}
    EXPECT_FALSE(b.Started());
}

TEST(DrawTools, PolylineArcsContinueTheDirectionAndCarryWidths) {
    PolylineBuilder b;
    b.Start({0, 0});
    // Start and end width for the segments drawn from here on, stored at the vertex where each
    // segment begins.
    b.SetWidth(1, 1);
    b.LineTo({10, 0});
    b.ArcTo({10, 10});  // tangent to +X: a half circle turning left
    ASSERT_EQ(b.Count(), 3u);
    Made m = b.Build(false);
    const PolylineGeom* g = m.entities[0].As<PolylineGeom>();
    // A bulge belongs to the vertex where its arc starts and is the tangent of a quarter of the
    // arc's angle: tan(45 degrees) = 1. Positive means counter-clockwise.
    EXPECT_NEAR(g->vertices[1].bulge, 1.0, kEps);  // tan(180/4)
    EXPECT_NEAR(g->vertices[0].startWidth, 1, kEps);
    // The last vertex of an open polyline starts no segment, so it has no bulge.
    EXPECT_EQ(g->vertices[2].bulge, 0);
    // The next tangent arc continues along -X: another half circle to (10, 20) turns right.
    b.ArcTo({10, 20});
    EXPECT_NEAR(b.Build(false).entities[0].As<PolylineGeom>()->vertices[2].bulge, -1.0, kEps);
    // An arc through a point.
    PolylineBuilder c;
    c.Start({0, 0});
    ASSERT_TRUE(c.ArcThrough({5, 5}, {10, 0}));  // clockwise half circle
    EXPECT_NEAR(c.Build(false).entities[0].As<PolylineGeom>()->vertices[0].bulge, -1.0, kEps);
    // The builder now stands at (10, 0), in line with both points. No circle passes through three
    // such points, so the call fails.
    EXPECT_FALSE(c.ArcThrough({15, 0}, {20, 0}));
}

TEST(DrawTools, RectanglesAndPolygons) {
    // The corners come in neither lower-left nor any other fixed order; any two opposite corners
    // will do.
    Made r = Rectangle({5, 5}, {0, 2});
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.entities[0].As<PolylineGeom>()->vertices.size(), 4u);
    // Both corners have x = 0, so the rectangle would have no width.
    EXPECT_FALSE(Rectangle({0, 0}, {0, 5}).Ok());

    // An inscribed polygon has its corners at the radius. A circumscribed one touches the circle
    // with the middles of its edges, so its corners lie at radius / cos(pi / sides): 10 / cos(30
    // degrees) is about 11.55 for six sides, and 1 / cos(45 degrees) is the root of 2 for four.
    struct Case {
        int sides;
        bool inscribed;
        double radius, wantCornerDistance;
    } cases[] = {{6, true, 10, 10}, {6, false, 10, 10 / std::cos(kPi / 6)}, {4, false, 1, std::sqrt(2.0)}};
    for (const Case& c : cases) {
        Made m = Polygon({1, 2}, c.radius, c.sides, c.inscribed);
        ASSERT_TRUE(m.Ok());
        const auto& v = m.entities[0].As<PolylineGeom>()->vertices;
        ASSERT_EQ(v.size(), static_cast<size_t>(c.sides));
        for (const PolyVertex& p : v) EXPECT_NEAR(Dist(Xy(p.position), {1, 2}), c.wantCornerDistance, 1e-9);
    }
    // Circumscribed: the middle of the first edge lies at the given angle (90 degrees).
    const Made square = Polygon({0, 0}, 1, 4, false);
    const auto& sq = square.entities[0].As<PolylineGeom>()->vertices;
    // Vertices 0 and 3 are joined by the closing edge. Here they are the two upper corners, (1, 1)
    // and (-1, 1), whose middle is (0, 1).
    ExpectNear(Mid(Xy(sq[0].position), Xy(sq[3].position)), {0, 1});
    // Two sides enclose nothing, and a radius of zero would put the corners on one point.
    EXPECT_FALSE(Polygon({0, 0}, 1, 2, true).Ok());
    EXPECT_FALSE(Polygon({0, 0}, 0, 5, true).Ok());
    // By edge: a square to the left of the edge.
    const Made byEdge = PolygonByEdge({0, 0}, {2, 0}, 4);
    const auto& e = byEdge.entities[0].As<PolylineGeom>()->vertices;
    // Vertices 0 and 1 are the given edge, and the rest follow counter-clockwise: (2, 2), then (0,
    // 2).
    ExpectNear(Xy(e[2].position), {2, 2});
    ExpectNear(Xy(e[3].position), {0, 2});
}

TEST(DrawTools, CirclesEveryWay) {
    // The circles are made while the table is built, so a failed one shows up in the loop, with
    // its error text, under the name in how.
    struct Case {
        const char* how;
        Made made;
        Point2 center;
        double radius;
    } cases[] = {
        {"centre radius", CircleCenterRadius({1, 1}, 3), {1, 1}, 3},
        {"centre diameter", CircleCenterDiameter({1, 1}, 3), {1, 1}, 1.5},
        {"2 points", Circle2P({0, 0}, {4, 0}), {2, 0}, 2},
        {"3 points", Circle3P({1, 0}, {0, 1}, {-1, 0}), {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(c.made.Ok()) << c.made.error;
        const CircleGeom* g = c.made.entities[0].As<CircleGeom>();
        ExpectNear(Xy(g->center), c.center);
        EXPECT_NEAR(g->radius, c.radius, kEps);
    }
    // No circle passes through three points on a line; a negative radius and two equal points are
    // refused as well.
    EXPECT_FALSE(Circle3P({0, 0}, {1, 1}, {2, 2}).Ok());
    EXPECT_FALSE(CircleCenterRadius({0, 0}, -1).Ok());
    EXPECT_FALSE(Circle2P({1, 1}, {1, 1}).Ok());
}

TEST(DrawTools, TangentTangentRadius) {
    // Two lines at right angles (the axes) and radius 2: the centre in the quadrant
    // of the picks.
    TangentTarget x, y;
    x.a = {0, 0};
    x.b = {10, 0};
    y.a = {0, 0};
    y.b = {0, 10};
    // Four circles of radius 2 touch both axes, with centres at (2, 2), (-2, 2), (2, -2) and (-2,
    // -2), and the picks decide between them. The pick (-3, 0) lies off the segment from 0 to 10,
    // so the line counts as endless.
    struct Case {
        Point2 pickX, pickY, center;
    } cases[] = {{{3, 0}, {0, 3}, {2, 2}}, {{-3, 0}, {0, 3}, {-2, 2}}, {{3, 0}, {0, -3}, {2, -2}}};
    for (const Case& c : cases) {
        x.pick = c.pickX;
        y.pick = c.pickY;
        Made m = CircleTTR(x, y, 2);
        ASSERT_TRUE(m.Ok());
        ExpectNear(Xy(m.entities[0].As<CircleGeom>()->center), c.center, 1e-9);
    }
    // A line and a circle: the circle of radius 1 around (4, 4) and the X axis,
    // radius 2, picked on the circle's left: outside tangent, centre at distance 3
    // from (4, 4) and 2 above the axis, to the left of the circle.
    TangentTarget circle;
    circle.isCircle = true;
    circle.center = {4, 4};
    circle.radius = 1;
    circle.pick = {3, 4};
    x.pick = {3, 0};
    Made m = CircleTTR(x, circle, 2);
    ASSERT_TRUE(m.Ok());
    const Point2 c = Xy(m.entities[0].As<CircleGeom>()->center);
    EXPECT_NEAR(c.y, 2, 1e-9);
    EXPECT_NEAR(Dist(c, {4, 4}), 3, 1e-9);
    // The centre is 2 below (4, 4) and 3 away from it, so it is sqrt(9 - 4) to one side. The
    // circle at 4 + sqrt(5) touches both as well; the pick on the left rules it out.
    EXPECT_NEAR(c.x, 4 - std::sqrt(5.0), 1e-9);
    // Parallel lines farther apart than the diameter: none.
    TangentTarget top;
    top.a = {0, 10};
    top.b = {10, 10};
    // The lines are 10 apart, and a circle of radius 2 spans 4.
    EXPECT_FALSE(CircleTTR(x, top, 2).Ok());
    // From entities.
    TangentTarget t;
    // A line can be a tangent target and a text cannot, which the return value reports.
    EXPECT_TRUE(TangentTargetOf(Entity::MakeLine({0, 0, 0}, {1, 0, 0}), {0.5, 0}, t));
    EXPECT_FALSE(TangentTargetOf(Entity::MakeText({0, 0, 0}, 1, "a"), {0, 0}, t));
}

TEST(DrawTools, ArcsRunCounterClockwise) {
    struct Case {
        const char* how;
        Made made;
        // Angles in degrees, run counter-clockwise from start to end. An arc picked clockwise is
        // therefore stored with its ends swapped, as in the second case, and 180 to 0 is the lower
        // half.
        double start, end;
    } cases[] = {
        {"3 points ccw", Arc3P({1, 0}, {0, 1}, {-1, 0}), 0, 180},
        {"3 points cw", Arc3P({-1, 0}, {0, 1}, {1, 0}), 0, 180},
        {"3 points below", Arc3P({1, 0}, {0, -1}, {-1, 0}), 180, 0},
        {"start centre end", ArcStartCenterEnd({0, 1}, {0, 0}, {5, 0}), 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(c.made.Ok());
        const ArcGeom* a = c.made.entities[0].As<ArcGeom>();
        // In the last case the start point alone sets the radius. The end point (5, 0) is 5 from
        // the centre and gives just the direction, 0 degrees.
        EXPECT_NEAR(a->radius, 1, kEps);
        EXPECT_NEAR(a->startAngle, c.start, 1e-9);
        EXPECT_NEAR(a->endAngle, c.end, 1e-9);
    }
    EXPECT_FALSE(Arc3P({0, 0}, {1, 0}, {2, 0}).Ok());
}

TEST(DrawTools, EllipsesKeepTheMajorAxis) {
    Made a = EllipseCenter({0, 0}, {10, 0}, 5);
    ASSERT_TRUE(a.Ok());
    // The ratio is minor over major, 5 / 10, and so never exceeds 1 for a valid ellipse.
    EXPECT_NEAR(a.entities[0].As<EllipseGeom>()->ratio, 0.5, kEps);
    // The given axis is the shorter one: the major axis turns a right angle.
    Made b = EllipseCenter({0, 0}, {5, 0}, 10);
    const EllipseGeom* g = b.entities[0].As<EllipseGeom>();
    // The second half-length, 10, is longer than the given 5, so it becomes the major axis at
    // right angles, and the ratio is again 5 / 10.
    ExpectNear(Xy(g->majorAxis), {0, 10});
    EXPECT_NEAR(g->ratio, 0.5, kEps);
    // Takes the two ends of an axis, so the centre is their middle.
    ExpectNear(Xy(EllipseAxis({-4, 0}, {4, 0}, 2).entities[0].As<EllipseGeom>()->center), {0, 0});
    EXPECT_FALSE(EllipseCenter({0, 0}, {0, 0}, 1).Ok());
}

TEST(DrawTools, SplinePassesThroughItsFitPoints) {
    const std::vector<Point2> fit = {{0, 0}, {10, 5}, {20, -3}, {30, 8}, {40, 0}};
    Made m = SplineFit(fit);
    ASSERT_TRUE(m.Ok());
    const SplineGeom* s = m.entities[0].As<SplineGeom>();
    EXPECT_EQ(s->degree, 3);
    // Interpolation solves for one control point per fit point. The knot count is then control
    // points + degree + 1, here 5 + 4 = 9.
    EXPECT_EQ(s->controlPoints.size(), fit.size());
    EXPECT_EQ(s->knots.size(), fit.size() + 4);
    // Drawn from its control points alone, the curve meets every fit point.
    render::Nurbs n;
    n.degree = s->degree;
    for (const Point3& p : s->controlPoints) n.control.push_back({p.x, p.y});
    n.knots = s->knots;
    const auto pts = render::EvaluateNurbs(n, 1e-4);
    for (Point2 f : fit) {
        double best = 1e9;
        // The curve comes back as sampled points, and a fit point may fall between two of them.
        // The nearest sample is therefore allowed to be up to 0.05 away.
        for (const auto& p : pts) best = std::min(best, std::hypot(p.x - f.x, p.y - f.y));
        EXPECT_LT(best, 0.05) << f.x;
    }
    // Two points: a straight spline of degree 1.
    EXPECT_EQ(SplineFit({{0, 0}, {1, 1}}).entities[0].As<SplineGeom>()->degree, 1);
    // Two equal points leave no length for a curve.
    EXPECT_FALSE(SplineFit({{1, 1}, {1, 1}}).Ok());
}

TEST(DrawTools, TextsAndLeaders) {
    Made t = SingleLineText({1, 2}, 2.5, 370, "abc");
    ASSERT_TRUE(t.Ok());
    // Rotations are brought into one turn: 370 - 360 = 10.
    EXPECT_NEAR(t.entities[0].As<TextGeom>()->rotation, 10, kEps);
    // A text needs a height above zero and at least one character.
    EXPECT_FALSE(SingleLineText({0, 0}, 0, 0, "a").Ok());
    EXPECT_FALSE(SingleLineText({0, 0}, 1, 0, "").Ok());

    Made m = MText({0, 0}, 2.5, 0, "第一行\nsecond {x} a\\b");
    ASSERT_TRUE(m.Ok());
    // The line break becomes \P. Braces and backslashes are formatting codes in MTEXT, so they are
    // escaped to show up as typed.
    EXPECT_EQ(m.entities[0].As<MTextGeom>()->text, "第一行\\Psecond \\{x\\} a\\\\b");

    Made l = Leader({{0, 0}, {10, 10}, {20, 10}}, "Note", 2.5);
    ASSERT_TRUE(l.Ok());
    // The leader line and its note are two entities, with the line first.
    ASSERT_EQ(l.entities.size(), 2u);
    EXPECT_EQ(l.entities[0].As<LeaderGeom>()->vertices.size(), 3u);
    // Attachment 4 is middle left: the last segment runs to the right, so the note starts at its
    // end.
    EXPECT_EQ(l.entities[1].As<MTextGeom>()->attachment, 4);
    EXPECT_FALSE(Leader({{0, 0}}, "", 1).Ok());
}

TEST(DrawTools, RevisionCloudBulgesOutwards) {
    Made m = RevisionCloudRect({0, 0}, {40, 20}, 10);
    ASSERT_TRUE(m.Ok());
    const PolylineGeom* g = m.entities[0].As<PolylineGeom>();
    // Each side is divided by the arc length of 10: 40 / 10 = 4 and 20 / 10 = 2.
    EXPECT_EQ(g->vertices.size(), 12u);  // 4 + 2 + 4 + 2 arcs
    EXPECT_TRUE(g->Closed());
    // The outline runs counter-clockwise; arcs bulging to the right of it (positive
    // bulges) bulge outwards.
    for (const PolyVertex& v : g->vertices) EXPECT_GT(v.bulge, 0);
    // Drawn, the cloud reaches outside the rectangle.
    const auto pts = FlattenPolyline(g->vertices, true, 0.01);
    // The bottom side lies at y = 0, so any point clearly below it must come from an outward
    // bulge.
    double minY = 1e9;
    for (Point2 p : pts) minY = std::min(minY, p.y);
    EXPECT_LT(minY, -1);
    // The three points lie on one line and enclose no area, so there is no outside to bulge
    // towards.
    EXPECT_FALSE(RevisionCloud({{0, 0}, {1, 1}, {2, 2}}, 1).Ok());
}

TEST(DrawTools, BlocksInsertAndMake) {
    Drawing d;
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {10, 0, 0}));
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {0, 10, 0}));
    d.entities.push_back(Entity::MakeText({0, 0, 0}, 1, "t"));
    // Takes entities by index: the two lines go into the block and the text at index 2 is left
    // out. The order given, 1 before 0, does not matter here.
    Made m = MakeBlock(d, {1, 0}, "Corner", {5, 5});
    ASSERT_TRUE(m.Ok()) << m.error;
    ASSERT_EQ(m.blocks.size(), 1u);
    EXPECT_EQ(m.blocks[0].entities.size(), 2u);
    ExpectNear(Xy(m.blocks[0].base), {5, 5});
    // The insert sits at the block's base point, so the geometry appears exactly where it was
    // before.
    ExpectNear(Xy(m.entities[0].As<InsertGeom>()->insert), {5, 5});

    // MakeBlock takes the drawing but does not add the block to it. The test does that and
    // rebuilds the name lookup, so that the calls below can find "Corner".
    d.blocks.push_back(m.blocks[0]);
    d.IndexTables();
    EXPECT_FALSE(MakeBlock(d, {2}, "corner", {0, 0}).Ok());  // names ignore case
    // Nothing selected, then an index past the three entities; both must fail and not make an
    // empty block.
    EXPECT_FALSE(MakeBlock(d, {}, "Other", {0, 0}).Ok());
    EXPECT_FALSE(MakeBlock(d, {7}, "Other", {0, 0}).Ok());
    // CheckBlockName returns an error text, and an empty one means the name is fine. Refused here
    // are an empty name, a leading * as used for anonymous blocks, reserved characters and a
    // leading space.
    for (const char* bad : {"", "*U1", "a<b", "a|b", " a"}) EXPECT_FALSE(CheckBlockName(bad).empty()) << bad;
    EXPECT_TRUE(CheckBlockName("门 D-1").empty());

    Made ins = InsertBlock(d, "CORNER", {1, 1}, 2, 45);
    ASSERT_TRUE(ins.Ok());
    // The insert takes the spelling stored in the drawing, not the one that was typed.
    EXPECT_EQ(ins.entities[0].As<InsertGeom>()->block, "Corner");
    EXPECT_NEAR(ins.entities[0].As<InsertGeom>()->scale.y, 2, kEps);
    EXPECT_FALSE(InsertBlock(d, "missing", {0, 0}).Ok());
    // A scale of zero would shrink the block to a point.
    EXPECT_FALSE(InsertBlock(d, "Corner", {0, 0}, 0).Ok());
}

// ---- Dimensions

const Block& OnlyBlock(const Made& m) { return m.blocks.at(0); }

TEST(Dimensions, MeasureAndCarryTheirBlock) {
    Drawing d;
    struct Case {
        const char* how;
        Made made;
        // The DXF dimension kind: 0 linear, 1 aligned, 3 diameter, 4 radius, 5 angular by three
        // points.
        int type;
        // Angles are measured in radians, although their text is in degrees: pi / 2 is shown as
        // 90. The arc point chooses the side, so (-5, -5) gives the remaining 270.
        double measurement;
        const char* text;
    } cases[] = {
        {"horizontal", LinearDimension(d, {0, 0}, {100, 50}, {50, -10}, 0), 0, 100, "100"},
        {"vertical", LinearDimension(d, {0, 0}, {100, 50}, {120, 25}, 90), 0, 50, "50"},
        {"auto beside", LinearDimensionAuto(d, {0, 0}, {100, 50}, {120, 25}), 0, 50, "50"},
        {"auto below", LinearDimensionAuto(d, {0, 0}, {100, 50}, {50, -10}), 0, 100, "100"},
        {"aligned", AlignedDimension(d, {0, 0}, {30, 40}, {0, 10}), 1, 50, "50"},
        {"radius", RadiusDimension(d, {0, 0}, 12.5, {10, 0}), 4, 12.5, "R12.5"},
        {"diameter", DiameterDimension(d, {0, 0}, 12.5, {0, 10}), 3, 25,
         "\xC3\x98"
         "25"},
        {"angular", AngularDimension(d, {0, 0}, {10, 0}, {0, 10}, {5, 5}), 5, kPi / 2, "90\xC2\xB0"},
        {"angular other side", AngularDimension(d, {0, 0}, {10, 0}, {0, 10}, {-5, -5}), 5, 3 * kPi / 2,
         "270\xC2\xB0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(c.made.Ok()) << c.made.error;
        const DimensionGeom* g = c.made.entities[0].As<DimensionGeom>();
        // The low three bits hold the kind; higher bits are separate flags and must be masked off.
        EXPECT_EQ(g->type & 7, c.type);
        EXPECT_NEAR(g->measurement, c.measurement, 1e-9);
        // Each case gets the same name because none of the results is added to the drawing, so *D1
        // stays free.
        EXPECT_EQ(g->block, "*D1");
        const Block& b = OnlyBlock(c.made);
        EXPECT_EQ(b.name, "*D1");
        // Bit 1 marks an anonymous block, one that programs create and users do not name.
        EXPECT_EQ(b.flags & 1, 1);
        bool text = false;
        int arrows = 0;
        for (const Entity& e : b.entities) {
            EXPECT_EQ(e.color, 0);  // BYBLOCK
            if (const auto* t = e.As<TextGeom>()) {
                EXPECT_EQ(t->text, c.text);
                text = true;
            }
            // Arrowheads are filled solids. The count below asks for at least one, as not every
            // kind needs two.
            if (e.kind == EntityKind::kSolid) ++arrows;
        }
        EXPECT_TRUE(text);
        EXPECT_GE(arrows, 1);
    }
    // The horizontal one: its line at y = -10 from x 0 to 100, the definition point at
    // the second extension line.
    const DimensionGeom* h = cases[0].made.entities[0].As<DimensionGeom>();
    ExpectNear(Xy(h->definitionPoint), {100, -10});
    bool line = false;
    for (const Entity& e : OnlyBlock(cases[0].made).entities)
        if (const auto* l = e.As<LineGeom>(); l && l->start.y == -10 && l->end.y == -10) {
            // The line may be drawn in either direction, so its length is compared without sign.
            line = std::fabs(std::fabs(l->end.x - l->start.x) - 100) < 1e-9;
        }
    EXPECT_TRUE(line);

    EXPECT_FALSE(LinearDimension(d, {0, 0}, {0, 50}, {10, 10}, 0).Ok());  // nothing along X
    // Both points lie in the same direction from the vertex, so there is no angle to measure.
    EXPECT_FALSE(AngularDimension(d, {0, 0}, {10, 0}, {20, 0}, {5, 5}).Ok());
    // Names go on past the blocks the drawing has.
    Block b1;
    b1.name = "*D1";
    d.blocks.push_back(b1);
    d.IndexTables();
    EXPECT_EQ(NextDimensionBlockName(d), "*D2");
    // Two lines meeting at the origin.
    Made lines =
        AngularDimensionLines(d, LineGeom{{1, 0, 0}, {10, 0, 0}}, LineGeom{{0, 2, 0}, {0, 9, 0}}, {3, 3});
    // The lines begin at x = 1 and y = 2 and do not touch; the vertex is found by extending them
    // to the origin.
    ASSERT_TRUE(lines.Ok()) << lines.error;
    EXPECT_NEAR(lines.entities[0].As<DimensionGeom>()->measurement, kPi / 2, 1e-9);
}

TEST(Dimensions, MeasurementTexts) {
    // Trailing zeros are dropped, so 100 at two decimals stays "100". A value that rounds to zero
    // must lose its sign: -0.001 gives "0", not "-0".
    struct Case {
        double v;
        int decimals;
        const char* want;
    } cases[] = {{100, 2, "100"}, {12.5, 2, "12.5"}, {1.0 / 3, 2, "0.33"}, {2.675, 0, "3"}, {-0.001, 2, "0"}};
    for (const Case& c : cases) EXPECT_EQ(FormatMeasurement(c.v, c.decimals), c.want) << c.v;
}

// ---- Hatches

Drawing Rectangles() {
    // A 100 x 50 rectangle of four lines, a circle island inside it and a closed
    // square polyline elsewhere.
    Drawing d;
    // The hatch tests refer to these entities by index: 0 to 3 are the lines, 4 the circle and 5
    // the polyline.
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {100, 0, 0}));
    d.entities.push_back(Entity::MakeLine({100, 0, 0}, {100, 50, 0}));
    d.entities.push_back(Entity::MakeLine({100, 50, 0}, {0, 50, 0}));
    d.entities.push_back(Entity::MakeLine({0, 50, 0}, {0, 0, 0}));
    Entity c;
    // Built by hand, so the kind, the type name and the geometry have to be set to match one
    // another.
    c.kind = EntityKind::kCircle;
    c.typeName = "CIRCLE";
    c.geometry = CircleGeom{{70, 25, 0}, 10};
    d.entities.push_back(c);
    PolylineBuilder b;
    b.Start({200, 0});
    b.LineTo({240, 0});
    b.LineTo({240, 40});
    b.LineTo({200, 40});
    d.entities.push_back(b.Build(true).entities[0]);
    return d;
}

// Area of one boundary path. A path that is not a polyline is taken to be a single full circle,
// which holds for the drawings used here. Bulges are ignored, so polylines must have straight
// sides.
double PathArea(const HatchPath& p) {
    if (p.isPolyline) {
        std::vector<Point2> ring;
        for (const PolyVertex& v : p.polyline) ring.push_back(Xy(v.position));
        // The sign depends on which way the ring runs, and that does not matter here.
        return std::fabs(SignedArea(ring));
    }
    return kPi * p.edges.at(0).radius * p.edges.at(0).radius;
}

TEST(Hatches, PickInsideFindsTheBoundaryAndItsIslands) {
    Drawing d = Rectangles();
    struct Case {
        const char* where;
        Point2 pick;
        size_t paths;
        // Area of the first path, which must be the outer boundary: 100 * 50 = 5000 for the lines
        // and 40 * 40 = 1600 for the polyline. Inside the circle the nearest boundary wins, so the
        // rectangle around it does not count.
        double outerArea;
    } cases[] = {
        {"in the rectangle of lines", {10, 10}, 2, 5000},
        {"in the circle", {70, 25}, 1, kPi * 100},
        {"in the polyline", {220, 20}, 1, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Made m = HatchPick(d, c.pick, HatchSpec());
        ASSERT_TRUE(m.Ok()) << m.error;
        const HatchGeom* h = m.entities[0].As<HatchGeom>();
        ASSERT_EQ(h->paths.size(), c.paths);
        // The tolerance grows with the area, since 5000 and 314 carry rounding errors of different
        // size.
        EXPECT_NEAR(PathArea(h->paths[0]), c.outerArea, 1e-6 * c.outerArea);
        // Bit 1 marks the path as external.
        EXPECT_TRUE(h->paths[0].flags & 1);
        EXPECT_TRUE(h->solid);
    }
    // The island of the rectangle is the exact circle.
    Made m = HatchPick(d, {10, 10}, HatchSpec());
    // Kept as a circular edge and not flattened into a polyline, which would lose accuracy.
    EXPECT_FALSE(m.entities[0].As<HatchGeom>()->paths[1].isPolyline);
    // Outside everything, or in an open area.
    EXPECT_FALSE(HatchPick(d, {150, 25}, HatchSpec()).Ok());
    // The point is fine this time; the unknown pattern name is what makes it fail.
    EXPECT_FALSE(HatchPick(d, {10, 10}, HatchSpec{"NOSUCH", 1, 0}).Ok());
}

TEST(Hatches, CrossingLinesBoundTheFaceAroundThePoint) {
    // A '#' of four long lines: the middle square is closed, with spurs sticking out.
    Drawing d;
    d.entities.push_back(Entity::MakeLine({-10, 0, 0}, {40, 0, 0}));
    d.entities.push_back(Entity::MakeLine({-10, 30, 0}, {40, 30, 0}));
    d.entities.push_back(Entity::MakeLine({0, -10, 0}, {0, 40, 0}));
    d.entities.push_back(Entity::MakeLine({30, -10, 0}, {30, 40, 0}));
    Made m = HatchPick(d, {15, 15}, HatchSpec{"ANSI31", 2, 0});
    ASSERT_TRUE(m.Ok()) << m.error;
    const HatchGeom* h = m.entities[0].As<HatchGeom>();
    ASSERT_EQ(h->paths.size(), 1u);
    // The lines are cut where they cross and the loose ends dropped, leaving the four corners of a
    // square 30 on a side, with an area of 900.
    EXPECT_EQ(h->paths[0].polyline.size(), 4u);
    EXPECT_NEAR(PathArea(h->paths[0]), 900, 1e-6);
    ASSERT_EQ(h->patternLines.size(), 1u);
    EXPECT_NEAR(h->patternLines[0].angle, 45, kEps);
    // The pattern's line spacing of 3.175 times the scale 2.
    EXPECT_NEAR(Len(h->patternLines[0].offset), 6.35, 1e-9);
    EXPECT_FALSE(h->solid);
    // This point lies between two spurs, where no closed outline surrounds it.
    EXPECT_FALSE(HatchPick(d, {35, 35}, HatchSpec()).Ok());
}

TEST(Hatches, SelectedBoundariesAndPatternTransforms) {
    Drawing d = Rectangles();
    // The circle (area about 314) is named before the polyline (1600), yet the polyline must
    // become the first path: size decides, not the order of selection.
    Made m = HatchBoundaries(d, {4, 5}, HatchSpec());
    ASSERT_TRUE(m.Ok());
    const HatchGeom* h = m.entities[0].As<HatchGeom>();
    ASSERT_EQ(h->paths.size(), 2u);
    EXPECT_TRUE(h->paths[0].isPolyline);                      // the larger one outside
    EXPECT_FALSE(HatchBoundaries(d, {0}, HatchSpec()).Ok());  // a line is not closed

    std::vector<HatchPatternLine> lines;
    // The name matches in lower case too. The pattern has lines at 0 and 90 degrees, and the angle
    // of 30 turns them to 30 and 120.
    ASSERT_TRUE(HatchPatternLines("net", 2, 30, lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[1].angle, 120, kEps);
    // The offset runs across the line, 2 x 3.175 long.
    EXPECT_NEAR(Dot(lines[1].offset, Point2{std::cos(120 * kDeg), std::sin(120 * kDeg)}), 0, 1e-9);
    EXPECT_NEAR(Len(lines[1].offset), 6.35, 1e-9);
    // A scale of zero would put the pattern lines on top of one another.
    EXPECT_FALSE(HatchPatternLines("ANSI31", 0, 0, lines));
    EXPECT_EQ(HatchPatternNames().front(), "SOLID");
}

}  // namespace
}  // namespace cadctl::edit
