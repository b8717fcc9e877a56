/*
 * Checks how a pointer position is turned into an entity, a selection or an exact point, and what
 * dragging a grip does to an entity. The picking and snapping tests fill a Drawing, build a
 * PickIndex over it and pass both to each query; the index answers with positions in d.entities,
 * so an entity changed later needs Update before the next query. FindSnap searches through the
 * same index, while TrackPoint and the grip calls need none. The cases are geometry worked out by
 * hand, so a new one must place its cursor clearly inside or outside the aperture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "edit/Grips.h"
#include "edit/Pick.h"
#include "edit/Snap.h"

using namespace cadctl;
using namespace cadctl::edit;

namespace {

Entity Circle(double x, double y, double r) {
    Entity e;
    e.kind = EntityKind::kCircle;
    e.geometry = CircleGeom{{x, y, 0}, r};
    return e;
}

// Angles are in degrees, counter-clockwise from the x axis: centre (0, 20), radius 5, from 0 to 90
// runs from (5, 20) to (0, 25).
Entity Arc(double x, double y, double r, double a0, double a1) {
    Entity e;
    e.kind = EntityKind::kArc;
    ArcGeom g;
    g.center = {x, y, 0};
    g.radius = r;
    g.startAngle = a0;
    g.endAngle = a1;
    e.geometry = g;
    return e;
}

// Takes in two opposite corners one after the other, which relies on a default Box holding no
// point yet.
Box B(double x0, double y0, double x1, double y1) {
    Box b;
    b.Add(Vec2{x0, y0});
    b.Add(Vec2{x1, y1});
    return b;
}

// Entities 0 and 2 are the same line, so distance cannot decide between them and the later one in
// the list, drawn on top, must win. SIZE_MAX means that nothing was hit.
TEST(EditPick, NearestTopmostWithinTheAperture) {
    Drawing d;
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {10, 0, 0}));
    d.entities.push_back(Circle(5, 5, 2));
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {10, 0, 0}));  // on top of the first
    d.entities.push_back(Entity::MakeText({20, 0, 0}, 2, "ABC"));
    d.entities.push_back(Arc(0, 20, 5, 0, 90));
    PickIndex idx;
    idx.Build(d);
    struct Case {
        Vec2 p;
        size_t expected;
    };
    // The aperture is 0.1 and the near misses are 0.05 off. (5, 7.05) is 2.05 from the circle's
    // centre, so 0.05 from its curve. (-3.5, 23.5) is 4.95 from the arc's centre, just as close to
    // the full circle, but at 135 degrees, outside the arc's 0 to 90.
    const Case cases[] = {
        {{5, 0.05}, 2},            // the topmost of two equal lines
        {{5, 7.05}, 1},            // on the circle
        {{5, 5}, SIZE_MAX},        // inside the circle: nothing (a circle is its curve)
        {{21, 1}, 3},              // inside a text's box
        {{0, 25.05}, 4},           // the arc's end at 90 degrees
        {{-3.5, 23.5}, SIZE_MAX},  // on the arc's circle but not on the arc
        {{5, 0.5}, SIZE_MAX},      // beyond the aperture
    };
    for (const Case& c : cases) EXPECT_EQ(idx.Pick(d, c.p, 0.1), c.expected) << c.p.x << "," << c.p.y;
    // A filter passes over what it refuses.
    EXPECT_EQ(idx.Pick(d, {5, 0.05}, 0.1, [](size_t i) { return i != 2; }), 0u);
}

// With crossing false an entity must lie wholly in the box; with true it is enough that its curve
// passes through.
TEST(EditPick, WindowAndCrossing) {
    Drawing d;
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {10, 0, 0}));
    d.entities.push_back(Circle(20, 0, 2));
    d.entities.push_back(Arc(0, 0, 5, 0, 90));  // its box is (0,0)-(5,5), not the circle's
    PickIndex idx;
    idx.Build(d);
    struct Case {
        Box w;
        bool crossing;
        std::vector<size_t> expected;
    };
    // The first box takes the arc because the arc itself reaches only from (0, 0) to (5, 5) around
    // its corner, while its full circle would go to -5. In the fourth the farthest corner is about
    // 1.58 from the circle's centre, less than the radius 2, so the box lies wholly within. In the
    // last the farthest corner is 2.83 from the arc's centre, short of its radius 5.
    const Case cases[] =
        {
            {B(-1, -1, 11, 6), false, {0, 2}},
            {B(-1, -1, 5, 1), false, {}},
            {B(-1, -1, 5, 1), true, {0, 2}},
            {B(18.5, -0.5, 19.5, 0.5), true, {}},  // inside the circle, crossing nothing
            {B(17, -1, 19, 1), true, {1}},
            {B(1, 1, 2, 2), true, {}},  // inside the arc's box, off its curve
        };
    for (const Case& c : cases)
        EXPECT_EQ(idx.Window(d, c.w, c.crossing), c.expected)
            << c.w.minX << "," << c.w.minY << " " << c.crossing;
}

TEST(EditPick, UpdatedInPlaceAfterAMove) {
    Drawing d;
    for (int i = 0; i < 1000; ++i) d.entities.push_back(Entity::MakeLine({i * 1.0, 0, 0}, {i + 0.5, 0, 0}));
    PickIndex idx;
    idx.Build(d);
    EXPECT_EQ(idx.Pick(d, {10.25, 0}, 0.01), 10u);
    d.entities[10] = Entity::MakeLine({500.25, 50, 0}, {500.75, 50, 0});
    ASSERT_TRUE(idx.Update(d, {10}));
    EXPECT_EQ(idx.Pick(d, {10.25, 0}, 0.01), SIZE_MAX);
    EXPECT_EQ(idx.Pick(d, {500.5, 50}, 0.01), 10u);
}

TEST(EditSnap, KindsAndPriorities) {
    Drawing d;
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {10, 0, 0}));
    d.entities.push_back(Entity::MakeLine({5, -5, 0}, {5, 5, 0}));
    d.entities.push_back(Circle(20, 0, 2));
    d.entities.push_back(Entity::MakeLine({0, 10, 0}, {4, 10, 0}));
    d.entities.push_back(Entity::MakeLine({6, 12, 0}, {6, 20, 0}));
    PickIndex idx;
    idx.Build(d);
    struct Case {
        const char* name;
        Vec2 cursor;
        std::uint32_t modes;
        // The point a line is being drawn from. The perpendicular and tangent cases give one, as
        // their points depend on it.
        std::optional<Vec2> base;
        SnapKind kind;
        double x, y;
    };
    // The default mask makes kinds compete. (5, 0) is also the midpoint of both lines, so
    // intersection has to outrank midpoint. (21.42, 1.42) is on the circle but about 2 from its
    // centre, so the centre is found through the curve, beyond the aperture of 0.5; at (20.1, 2.1)
    // the curve is near too, yet the quadrant wins. The extended intersection needs both lines
    // lengthened by 2. The tangent's base works out as (22, 2), whose tangents touch at (20, 2)
    // and (22, 0), and the cursor chooses the first.
    const Case cases[] = {
        {"endpoint", {9.7, 0.2}, kDefaultSnaps, {}, SnapKind::kEndpoint, 10, 0},
        {"midpoint", {2.1, 10.1}, kDefaultSnaps, {}, SnapKind::kMidpoint, 2, 10},
        {"intersection", {5.2, 0.3}, kDefaultSnaps, {}, SnapKind::kIntersection, 5, 0},
        {"centre, near it", {20.1, 0.1}, SnapBit(SnapKind::kCenter), {}, SnapKind::kCenter, 20, 0},
        {"centre, over the circle", {21.42, 1.42}, kDefaultSnaps, {}, SnapKind::kCenter, 20, 0},
        {"quadrant", {20.1, 2.1}, kDefaultSnaps, {}, SnapKind::kQuadrant, 20, 2},
        {"extended intersection", {6.1, 10.2}, kDefaultSnaps, {}, SnapKind::kExtIntersection, 6, 10},
        {"perpendicular from a base",
         {3.1, 0.3},
         SnapBit(SnapKind::kPerpendicular),
         Vec2{3, 7},
         SnapKind::kPerpendicular,
         3,
         0},
        {"tangent from a base",
         {20.1, 2.3},
         SnapBit(SnapKind::kTangent),
         Vec2{20 + 2 / std::sin(M_PI / 2), 2},
         SnapKind::kTangent,
         20,
         2},
        {"nearest", {7.3, 0.4}, SnapBit(SnapKind::kNearest), {}, SnapKind::kNearest, 7.3, 0},
        {"nothing near", {30, 30}, kDefaultSnaps, {}, SnapKind::kNone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SnapHit h = FindSnap(d, idx, c.cursor, 0.5, c.modes, c.base);
        EXPECT_EQ(h.kind, c.kind);
        // A miss has no point to compare.
        if (c.kind == SnapKind::kNone) continue;
        EXPECT_NEAR(h.point.x, c.x, 1e-9);
        EXPECT_NEAR(h.point.y, c.y, 1e-9);
    }
    // Shortened words are known, "end" in small letters and "Perp" with a capital, but a lone "E"
    // is refused.
    EXPECT_EQ(SnapFromWord("end"), SnapKind::kEndpoint);
    EXPECT_EQ(SnapFromWord("Perp"), SnapKind::kPerpendicular);
    EXPECT_EQ(SnapFromWord("E"), SnapKind::kNone);
}

TEST(EditSnap, OrthoAndPolarTracking) {
    struct Case {
        Vec2 cursor;
        bool ortho;
        double polar;
        double x, y;
    };
    // Ortho keeps the longer of the two offsets from the base. Polar projects the cursor onto the
    // nearest multiple of the step: (10, 0.3) becomes (10, 0), where turning it at full length
    // would give 10.0045, outside the tolerance. (10, 4) lies at 21.8 degrees, too far from both 0
    // and 90 to be pulled.
    const Case cases[] = {
        {{10, 3}, true, 0, 10, 0},
        {{2, -9}, true, 0, 0, -9},
        {{10, 0.3}, false, 15, 10, 0},  // near 0 degrees
        {{7.07, 7.2}, false, 45, 7.1347, 7.1347},
        {{10, 4}, false, 90, 10, 4},  // far from every multiple: the pointer as it is
    };
    for (const Case& c : cases) {
        const Vec2 p = TrackPoint({0, 0}, c.cursor, c.ortho, c.polar);
        EXPECT_NEAR(p.x, c.x, 1e-3);
        EXPECT_NEAR(p.y, c.y, 1e-3);
    }
}

// MoveGrip leaves its input alone and writes the result to out, which is read only after it
// returned true. The index is the position in GripPoints, so these numbers fix the order of the
// grips; one past the end is refused.
TEST(EditGrips, PointsAndWhatMovingThemDoes) {
    Entity out;
    const Entity line = Entity::MakeLine({0, 0, 0}, {10, 0, 0});
    ASSERT_EQ(GripPoints(line).size(), 3u);
    // The middle goes from (5, 0) to (5, 3), so both ends shift by (0, 3).
    ASSERT_TRUE(MoveGrip(line, 2, {5, 3}, out));  // the middle moves the line
    EXPECT_EQ(out.As<LineGeom>()->start.y, 3);
    EXPECT_EQ(out.As<LineGeom>()->end.y, 3);
    const Entity circle = Circle(0, 0, 1);
    ASSERT_TRUE(MoveGrip(circle, 1, {3, 0}, out));  // a quadrant: the radius
    EXPECT_DOUBLE_EQ(out.As<CircleGeom>()->radius, 3);
    const Entity arc = Arc(0, 0, 1, 0, 90);
    ASSERT_TRUE(MoveGrip(arc, 2, {-1, 0}, out));  // the end
    EXPECT_DOUBLE_EQ(out.As<ArcGeom>()->endAngle, 180);
    EXPECT_FALSE(MoveGrip(arc, 9, {0, 0}, out));
    // A hatch's boundary vertex: the line edges that meet there follow.
    Entity hatch;
    hatch.kind = EntityKind::kHatch;
    HatchGeom h;
    HatchPath path;
    const Point2 sq[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // The remainder closes the loop: the fourth edge runs from (0, 4) back to (0, 0). Each corner
    // is thus stored twice, yet counts as one grip, which gives 4 and not 8.
    for (int i = 0; i < 4; ++i) {
        HatchEdge e;
        e.p0 = sq[i];
        e.p1 = sq[(i + 1) % 4];
        path.edges.push_back(e);
    }
    h.paths.push_back(path);
    hatch.geometry = h;
    ASSERT_EQ(GripPoints(hatch).size(), 4u);
    ASSERT_TRUE(MoveGrip(hatch, 2, {5, 6}, out));
    // Corner 2, at (4, 4), ends edge 1 and starts edge 2; both must arrive at (5, 6) or the
    // boundary would come apart.
    const auto& edges = out.As<HatchGeom>()->paths[0].edges;
    EXPECT_EQ(edges[2].p0.x, 5);
    EXPECT_EQ(edges[1].p1.y, 6);
}

}  // namespace
