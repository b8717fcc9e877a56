/*
 * Builds small entities by hand, passes them through the transform, trim, extend, offset, explode
 * and stretch calls, and compares the results with coordinates worked out on paper. Trim and
 * extend take their cutting edges as a flat list of pieces, so boundary entities are first broken
 * up with PiecesOf. Most edits return a bool and write their result to an out argument, while
 * transform and stretch change the entity in place. Refusals are tested beside the successes, and
 * some of them also check the reason text or that the entity is unchanged. Angles stored in
 * entities are degrees; those given to RotateAbout are radians.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "edit/Curve.h"
#include "edit/Modify.h"
#include "edit/Transform.h"

using namespace cadctl;
using namespace cadctl::edit;

namespace {

// Absolute tolerance in drawing units, fit for the small coordinates used here; larger values
// would need a looser one.
constexpr double kTol = 1e-9;

Entity MakeCircle(double x, double y, double r) {
    Entity e;
    e.kind = EntityKind::kCircle;
    e.typeName = "CIRCLE";
    e.geometry = CircleGeom{{x, y, 0}, r};
    return e;
}

// a0 and a1 are degrees, and the arc runs counter-clockwise from a0 to a1, so swapping them gives
// the complementary arc.
Entity MakeArc(double x, double y, double r, double a0, double a1) {
    Entity e;
    e.kind = EntityKind::kArc;
    e.typeName = "ARC";
    ArcGeom g;
    g.center = {x, y, 0};
    g.radius = r;
    g.startAngle = a0;
    g.endAngle = a1;
    e.geometry = g;
    return e;
}

// Each triple is x, y and bulge. The bulge belongs to the edge leaving that vertex and is the
// tangent of a quarter of the arc's angle: 1 is a half circle counter-clockwise, -1 one clockwise,
// 0 a straight edge. In an open polyline the last bulge therefore has no edge to shape.
Entity MakePoly(std::vector<std::array<double, 3>> v, bool closed = false) {
    Entity e;
    e.kind = EntityKind::kLwPolyline;
    e.typeName = "LWPOLYLINE";
    PolylineGeom g;
    g.flags = closed ? kPolyClosed : 0;
    for (auto& q : v) {
        PolyVertex pv;
        pv.position = {q[0], q[1], 0};
        pv.bulge = q[2];
        g.vertices.push_back(pv);
    }
    e.geometry = g;
    return e;
}

// Flattens the boundary entities into one list; a polyline adds a piece for each of its edges, so
// the list can be longer than the input.
std::vector<Piece> Edges(std::initializer_list<Entity> es) {
    std::vector<Piece> out;
    for (const Entity& e : es)
        for (const Piece& p : PiecesOf(e)) out.push_back(p);
    return out;
}

// Compares x and y only; a wrong z would pass unnoticed.
void ExpectPoint(const Point3& p, double x, double y, double tol = kTol) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

TEST(EditTransform, SimilaritiesOfEachKind) {
    const double r90 = M_PI / 2;
    {  // line moved, rotated, scaled, mirrored
        struct Case {
            const char* name;
            Affine m;
            double x0, y0, x1, y1;
        };
        // The rotation shows how the numbers arise: (0,0) lies at (-1,0) from the centre (1,0), a
        // quarter turn makes that (0,-1), and adding the centre back gives (1,-1). Mirroring
        // across the diagonal swaps x and y, so (2,0) becomes (0,2).
        const Case cases[] = {
            {"move", MoveBy({10, 0}), 10, 0, 12, 0},
            {"rotate 90 about 1,0", RotateAbout({1, 0}, r90), 1, -1, 1, 1},
            {"scale 3 about 0,0", ScaleAbout({0, 0}, 3), 0, 0, 6, 0},
            {"mirror across y axis", MirrorAcross({0, 0}, {0, 1}), 0, 0, -2, 0},
            {"mirror across the diagonal", MirrorAcross({0, 0}, {1, 1}), 0, 0, 0, 2},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A fresh line for each case, because TransformEntity changes its argument and the
            // cases would otherwise pile up.
            Entity e = Entity::MakeLine({0, 0, 0}, {2, 0, 0});
            ASSERT_TRUE(TransformEntity(e, c.m));
            EXPECT_TRUE(e.edited);
            ExpectPoint(e.As<LineGeom>()->start, c.x0, c.y0);
            ExpectPoint(e.As<LineGeom>()->end, c.x1, c.y1);
        }
    }
    {  // an arc stays counter-clockwise: mirrored its ends swap
        struct Case {
            const char* name;
            Affine m;
            double cx, cy, r, a0, a1;
        };
        // Mirroring across the x axis turns angle a into -a, so 0 and 90 become 0 and -90; swapped
        // to stay counter-clockwise they are 270 and 360. Across the y axis a becomes 180 - a,
        // giving 180 and 90, swapped to 90 and 180.
        const Case cases[] = {
            {"rotate 90", RotateAbout({0, 0}, r90), 0, 1, 1, 90, 180},
            {"scale 2", ScaleAbout({0, 0}, 2), 2, 0, 2, 0, 90},
            {"mirror across x axis", MirrorAcross({0, 0}, {1, 0}), 1, 0, 1, 270, 0},
            {"mirror across y axis", MirrorAcross({0, 0}, {0, 1}), -1, 0, 1, 90, 180},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Entity e = MakeArc(1, 0, 1, 0, 90);
            ASSERT_TRUE(TransformEntity(e, c.m));
            const auto* a = e.As<ArcGeom>();
            ExpectPoint(a->center, c.cx, c.cy);
            EXPECT_NEAR(a->radius, c.r, kTol);
            // The start is compared without folding, so it has to come back as 270 and not as -90.
            EXPECT_NEAR(a->startAngle, c.a0, 1e-9);
            // The end may come back as 360 or as 0, which are the same direction; fmod accepts
            // both.
            EXPECT_NEAR(std::fmod(a->endAngle, 360), c.a1, 1e-9);
        }
    }
    {  // a bulged polyline mirrored: bulges change sign, widths scale
        Entity e = MakePoly({{0, 0, 1}, {2, 0, 0}});
        e.As<PolylineGeom>()->constantWidth = 0.5;
        // The mirror reverses the sense of turning, hence the bulge of -1, while scaling leaves a
        // bulge alone because it describes an angle. The width is a length and doubles. These two
        // maps commute, so the numbers do not depend on the order in which Then applies them.
        ASSERT_TRUE(TransformEntity(e, MirrorAcross({0, 0}, {1, 0}).Then(ScaleAbout({0, 0}, 2))));
        const auto* pl = e.As<PolylineGeom>();
        EXPECT_DOUBLE_EQ(pl->vertices[0].bulge, -1);
        EXPECT_DOUBLE_EQ(pl->constantWidth, 1);
        ExpectPoint(pl->vertices[1].position, 4, 0);
    }
    {  // block reference: rotation adds, mirror makes the y scale negative
        Entity e;
        e.kind = EntityKind::kInsert;
        InsertGeom g;
        g.block = "B";
        g.insert = {1, 1, 0};
        g.rotation = 30;
        e.geometry = g;
        // Work on copies, so that the rotation and the mirror both start from the untouched
        // reference.
        Entity r = e;
        ASSERT_TRUE(TransformEntity(r, RotateAbout({0, 0}, r90)));
        EXPECT_NEAR(r.As<InsertGeom>()->rotation, 120, 1e-9);
        ExpectPoint(r.As<InsertGeom>()->insert, -1, 1);
        Entity m = e;
        ASSERT_TRUE(TransformEntity(m, MirrorAcross({0, 0}, {0, 1})));
        // The block's x direction at 30 degrees mirrors to 150. Its y direction at 120 mirrors to
        // 60, which is 90 degrees behind the new x and not ahead of it, so a rotation alone cannot
        // describe the result and the y scale turns negative.
        EXPECT_NEAR(m.As<InsertGeom>()->rotation, 150, 1e-9);
        EXPECT_EQ(m.As<InsertGeom>()->scale.y, -1);
        ExpectPoint(m.As<InsertGeom>()->insert, -1, 1);
    }
    {  // a left-aligned text mirrored across a vertical line stays readable, right-aligned
        // The text starts at x = 1 and runs to the right. Its mirror image runs leftwards from x =
        // -1, so readable text fills the same space only if it ends there: alignment 2 is right,
        // and the align point holds the position.
        Entity t = Entity::MakeText({1, 0, 0}, 2, "AB");
        ASSERT_TRUE(TransformEntity(t, MirrorAcross({0, 0}, {0, 1})));
        const auto* g = t.As<TextGeom>();
        EXPECT_NEAR(std::fmod(g->rotation, 360), 0, 1e-9);
        EXPECT_EQ(g->hAlign, 2);
        EXPECT_EQ(g->generation, 0);
        ExpectPoint(g->align, -1, 0);
        Entity back = Entity::MakeText({1, 0, 0}, 2, "AB");
        ASSERT_TRUE(TransformEntity(back, MirrorAcross({0, 0}, {0, 1}), true));
        EXPECT_EQ(back.As<TextGeom>()->generation, 2);  // $MIRRTEXT 1: backwards
    }
    {  // what cannot be changed is left as it is
        Entity tilted = MakeCircle(0, 0, 1);
        tilted.extrusion = {0, 0, -1};
        EXPECT_FALSE(TransformEntity(tilted, MoveBy({1, 0})));
        // A refusal must leave the centre where it was, not merely return false.
        EXPECT_EQ(tilted.As<CircleGeom>()->center.x, 0);
        Entity c = MakeCircle(0, 0, 1);
        // Doubling x alone would make the circle an ellipse, which a single radius cannot hold.
        EXPECT_FALSE(TransformEntity(c, Affine::Scaling(2, 1)));  // not a similarity
        Entity dim;
        dim.kind = EntityKind::kDimension;
        dim.geometry = DimensionGeom{};
        EXPECT_FALSE(Transformable(dim));
    }
}

// The pick names the part to throw away. The nearest crossings on either side of it bound that
// part, and what is left comes back as one or two entities.
TEST(EditTrim, TableOfCases) {
    struct Case {
        const char* name;
        Entity target;
        std::vector<Piece> edges;
        Vec2 pick;
        bool ok;
        std::vector<std::array<double, 4>> lines;  // expected lines (x0,y0,x1,y1)
    };
    // Crosses the line y = 0 at x = 3 and x = 7. A pick at 9 drops what lies beyond 7, and a pick
    // at 5 drops the middle and leaves two lines.
    const Entity circle = MakeCircle(5, 0, 2);
    const Case cases[] = {
        {"line end beyond a circle",
         Entity::MakeLine({0, 0, 0}, {10, 0, 0}),
         Edges({circle}),
         {9, 0},
         true,
         {{0, 0, 7, 0}}},
        {"line middle inside a circle",
         Entity::MakeLine({0, 0, 0}, {10, 0, 0}),
         Edges({circle}),
         {5, 0},
         true,
         {{0, 0, 3, 0}, {7, 0, 10, 0}}},
        {"line at an arc-line crossing",
         Entity::MakeLine({0, 1, 0}, {10, 1, 0}),
         Edges({MakeArc(5, 0, 2, 0, 180)}),
         {1, 1},
         true,
         {{5 - std::sqrt(3.0), 1, 10, 1}}},
        {"line crossing nothing",
         Entity::MakeLine({0, 5, 0}, {10, 5, 0}),
         Edges({circle}),
         {1, 5},
         false,
         {}},
        {"line cut by a line",
         Entity::MakeLine({0, 0, 0}, {10, 0, 0}),
         Edges({Entity::MakeLine({4, -1, 0}, {4, 1, 0})}),
         {1, 0},
         true,
         {{4, 0, 10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entity> out;
        std::string why;
        ASSERT_EQ(TrimEntity(c.target, c.edges, c.pick, out, why), c.ok) << why;
        // A refused trim must say why, since the reason is what the caller has to show; the output
        // list is not looked at.
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        // Checked before the loop, which indexes the expected lines by the position in the output.
        ASSERT_EQ(out.size(), c.lines.size());
        for (size_t i = 0; i < out.size(); ++i) {
            const auto* l = out[i].As<LineGeom>();
            ASSERT_TRUE(l);
            ExpectPoint(l->start, c.lines[i][0], c.lines[i][1]);
            ExpectPoint(l->end, c.lines[i][2], c.lines[i][3]);
        }
    }
}

TEST(EditTrim, CirclesArcsAndPolylines) {
    std::string why;
    // Shared by the trims below, each of which expects exactly one entity in it, so TrimEntity
    // must replace the contents and not append to them.
    std::vector<Entity> out;
    // A circle cut by a line through its centre: the picked half goes.
    ASSERT_TRUE(
        TrimEntity(MakeCircle(0, 0, 1), Edges({Entity::MakeLine({-2, 0, 0}, {2, 0, 0})}), {0, 1}, out, why));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].As<ArcGeom>());
    // The kind has to change along with the geometry: a circle with a piece cut out is no longer a
    // circle.
    EXPECT_EQ(out[0].kind, EntityKind::kArc);
    EXPECT_NEAR(out[0].As<ArcGeom>()->startAngle, 180, 1e-9);
    // Folded because the end of the lower half may be given as 0 or as 360.
    EXPECT_NEAR(std::fmod(out[0].As<ArcGeom>()->endAngle + 360, 360), 0, 1e-9);
    // An arc (0..180) cut by the y axis, its left part picked: 0..90 stays.
    ASSERT_TRUE(TrimEntity(MakeArc(0, 0, 1, 0, 180), Edges({Entity::MakeLine({0, -2, 0}, {0, 2, 0})}),
                           {-0.7, 0.7}, out, why));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].As<ArcGeom>()->startAngle, 0, 1e-9);
    EXPECT_NEAR(out[0].As<ArcGeom>()->endAngle, 90, 1e-9);
    // An open polyline with a bulge cut by a vertical line through its arc's top.
    Entity pl = MakePoly({{0, 0, 0}, {2, 0, 1}, {4, 0, 0}});  // a half circle below from 2 to 4
    // The pick at (4,0) is the polyline's far end, so the part from the cut onwards goes. The half
    // circle has its centre at (3,0) and radius 1, and is met by x = 3 at its lowest point (3,-1),
    // which becomes the new last vertex.
    ASSERT_TRUE(TrimEntity(pl, Edges({Entity::MakeLine({3, -3, 0}, {3, 3, 0})}), {4, 0}, out, why)) << why;
    ASSERT_EQ(out.size(), 1u);
    const auto* g = out[0].As<PolylineGeom>();
    ASSERT_EQ(g->vertices.size(), 3u);
    ExpectPoint(g->vertices[2].position, 3, -1);
    // The arc left over turns 90 degrees instead of 180, so the bulge has to drop from 1 to
    // tan(22.5 degrees), about 0.414. Keeping 1 would draw a half circle to the new end point.
    EXPECT_NEAR(g->vertices[1].bulge, std::tan(M_PI / 2 / 4), 1e-9);  // a quarter turn left
}

// The end nearer the pick is the one that moves, up to the first boundary met in its direction.
TEST(EditExtend, TableOfCases) {
    struct Case {
        const char* name;
        Entity target;
        std::vector<Piece> edges;
        Vec2 pick;
        bool ok;
        double x, y;  // the moved end
    };
    // Spans only y = -5 to 5. The line at y = 20 would meet it only if the wall were prolonged
    // too, and that does not count.
    const Entity wall = Entity::MakeLine({10, -5, 0}, {10, 5, 0});
    const Case cases[] = {
        {"line end to a wall", Entity::MakeLine({0, 0, 0}, {4, 0, 0}), Edges({wall}), {3, 0}, true, 10, 0},
        {"line start to a wall",
         Entity::MakeLine({4, 0, 0}, {8, 0, 0}),
         Edges({Entity::MakeLine({0, -1, 0}, {0, 1, 0})}),
         {5, 0},
         true,
         0,
         0},
        {"line to a circle",
         Entity::MakeLine({0, 0, 0}, {1, 0, 0}),
         Edges({MakeCircle(5, 0, 2)}),
         {0.9, 0},
         true,
         3,
         0},
        {"line missing the wall",
         Entity::MakeLine({0, 20, 0}, {4, 20, 0}),
         Edges({wall}),
         {3, 20},
         false,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity out;
        std::string why;
        ASSERT_EQ(ExtendEntity(c.target, c.edges, c.pick, out, why), c.ok) << why;
        // The output means nothing after a refusal.
        if (!c.ok) continue;
        const auto* l = out.As<LineGeom>();
        // Finds out which end moved by comparing x alone, which is enough because these targets
        // are horizontal. If the end did not move, the start is checked instead.
        const bool endMoved = std::fabs(l->end.x - c.target.As<LineGeom>()->end.x) > 1e-12;
        ExpectPoint(endMoved ? l->end : l->start, c.x, c.y);
    }
    // An arc (0..90, r=1 about 0,0) extended round to the line y = -0.5 ... x > 0 side.
    Entity out;
    std::string why;
    ASSERT_TRUE(ExtendEntity(MakeArc(0, 0, 1, 0, 90), Edges({Entity::MakeLine({0, -0.5, 0}, {2, -0.5, 0})}),
                             {1, 0.1}, out, why))
        << why;
    // The pick lies near the start, so the arc grows backwards from 0 degrees. The height -0.5 is
    // reached at 330 and at 210 degrees, but the edge covers only x from 0 to 2, which leaves 330.
    // The value must be given as 330, not -30.
    EXPECT_NEAR(out.As<ArcGeom>()->startAngle, 330, 1e-9);
}

// The point passed after the distance only chooses the side. With distance 2 and the point 1 above
// the line, the copy still lies at y = 2.
TEST(EditOffset, TableOfCases) {
    std::string why;
    Entity out;
    // Lines on either side.
    ASSERT_TRUE(OffsetEntity(Entity::MakeLine({0, 0, 0}, {10, 0, 0}), 2, {5, 1}, out, why));
    ExpectPoint(out.As<LineGeom>()->start, 0, 2);
    ASSERT_TRUE(OffsetEntity(Entity::MakeLine({0, 0, 0}, {10, 0, 0}), 2, {5, -1}, out, why));
    ExpectPoint(out.As<LineGeom>()->end, 10, -2);
    // The copy is a new entity and must not claim the handle of an existing one.
    EXPECT_EQ(out.handle, 0u);
    // Circles and arcs: outwards or inwards; too far inwards is refused.
    ASSERT_TRUE(OffsetEntity(MakeCircle(0, 0, 5), 1, {0, 10}, out, why));
    EXPECT_DOUBLE_EQ(out.As<CircleGeom>()->radius, 6);
    ASSERT_TRUE(OffsetEntity(MakeArc(0, 0, 5, 0, 90), 1, {1, 1}, out, why));
    EXPECT_DOUBLE_EQ(out.As<ArcGeom>()->radius, 4);
    // Inwards by 2 from radius 1 would give a radius of -1.
    EXPECT_FALSE(OffsetEntity(MakeCircle(0, 0, 1), 2, {0, 0.1}, out, why));
    // A zero distance is refused because the copy would lie on top of the original.
    EXPECT_FALSE(OffsetEntity(Entity::MakeLine({0, 0, 0}, {1, 0, 0}), 0, {0, 1}, out, why));
    // A closed square outwards: corners met by prolonging the sides.
    ASSERT_TRUE(
        OffsetEntity(MakePoly({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, true), 1, {-3, 2}, out, why));
    {
        const auto& vs = out.As<PolylineGeom>()->vertices;
        // Still four vertices: corners are prolonged to a point, with no extra edges put in to
        // bridge the gaps.
        ASSERT_EQ(vs.size(), 4u);
        ExpectPoint(vs[0].position, -1, -1);
        ExpectPoint(vs[2].position, 5, 5);
    }
    // A bulged polyline: a line then a half circle (centre 6,0, r 2) bulging down;
    // offset by 1 to the left of travel (up): the arc's radius grows to... shrinks
    // towards its centre? Left of a clockwise arc is away from the centre.
    ASSERT_TRUE(OffsetEntity(MakePoly({{0, 0, 0}, {4, 0, -1}, {8, 0, 0}}), 1, {2, 1}, out, why)) << why;
    {
        // The bulge of -1 goes clockwise from (4,0) over (6,2) to (8,0). Offsetting to the left
        // widens the radius from 2 to 3 and lifts the line to y = 1, and the shared vertex moves
        // to where the two new curves meet.
        const auto& vs = out.As<PolylineGeom>()->vertices;
        ASSERT_EQ(vs.size(), 3u);
        ExpectPoint(vs[0].position, 0, 1);
        // The line y = 1 meets the circle r = 3 about (6,0) at x = 6 - sqrt(8).
        ExpectPoint(vs[1].position, 6 - std::sqrt(8.0), 1);
        ExpectPoint(vs[2].position, 9, 0);
        // The arc from there round to (9,0) clockwise over the top: still one arc on r = 3.
        const std::vector<Piece> pcs = PiecesOf(out);
        // Reading the result back as pieces tests the new bulge. The arc now turns about 160.5
        // degrees, not 180, so the bulge must become about -0.843; with the old -1 both radius and
        // centre would be wrong.
        ASSERT_EQ(pcs.size(), 2u);
        ASSERT_TRUE(pcs[1].arc);
        EXPECT_NEAR(pcs[1].r, 3, 1e-9);
        EXPECT_NEAR(pcs[1].c.x, 6, 1e-9);
        EXPECT_NEAR(pcs[1].c.y, 0, 1e-9);
    }
    // Measured to the rim, 5 - 2, and not to the centre.
    EXPECT_NEAR(DistanceToCurve(MakeCircle(0, 0, 2), {5, 0}), 3, 1e-12);
}

// Block contents are shifted by minus the base point, scaled, rotated and then moved to the
// insertion point. The circle's centre shows each step: (1,1) to (0,1), to (0,2), to (-2,0), to
// (8,10).
TEST(EditExplode, BlocksAndPolylines) {
    Drawing d;
    Block b;
    b.name = "B";
    b.base = {1, 0, 0};
    Entity l = Entity::MakeLine({1, 0, 0}, {2, 0, 0});
    l.color = 0;  // BYBLOCK
    b.entities.push_back(l);
    Entity c = MakeCircle(1, 1, 0.5);
    c.layer = "WALLS";
    b.entities.push_back(c);
    // The reference knows its block by name only, so the block must be in the drawing before
    // anything is exploded.
    d.blocks.push_back(b);
    d.IndexTables();
    Entity ins;
    ins.kind = EntityKind::kInsert;
    ins.layer = "DOORS";
    ins.color = 3;
    // Not zero, so that the later check proves the parts do not inherit it.
    ins.handle = 0x99;
    InsertGeom g;
    g.block = "B";
    g.insert = {10, 10, 0};
    g.rotation = 90;
    g.scale = {2, 2, 2};
    ins.geometry = g;
    std::vector<Entity> out;
    std::string why;
    ASSERT_TRUE(ExplodeEntity(d, ins, out, why)) << why;
    ASSERT_EQ(out.size(), 2u);
    ExpectPoint(out[0].As<LineGeom>()->start, 10, 10);
    ExpectPoint(out[0].As<LineGeom>()->end, 10, 12);
    EXPECT_EQ(out[0].layer, "DOORS");  // layer 0 takes the reference's
    EXPECT_EQ(out[0].color, 3);        // BYBLOCK too
    EXPECT_EQ(out[0].handle, 0u);
    // An entity with a layer of its own keeps it; only layer 0 gives way to the reference's.
    EXPECT_EQ(out[1].layer, "WALLS");
    ExpectPoint(out[1].As<CircleGeom>()->center, 8, 10);
    EXPECT_DOUBLE_EQ(out[1].As<CircleGeom>()->radius, 1);
    // A polyline with a bulge: a line and an arc.
    ASSERT_TRUE(ExplodeEntity(d, MakePoly({{0, 0, 0}, {2, 0, 1}, {4, 0, 0}}), out, why));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, EntityKind::kLine);
    ASSERT_EQ(out[1].kind, EntityKind::kArc);
    ExpectPoint(out[1].As<ArcGeom>()->center, 3, 0);
    EXPECT_NEAR(out[1].As<ArcGeom>()->startAngle, 180, 1e-9);
    // The half circle runs from 180 through 270 to the right-hand end, and its end is expected as
    // 0, not 360.
    EXPECT_NEAR(out[1].As<ArcGeom>()->endAngle, 0, 1e-9);
    // A reference repeated in columns is refused. g is separate from the copy inside ins, so it
    // has to be assigned again.
    g.columns = 2;
    ins.geometry = g;
    EXPECT_FALSE(ExplodeEntity(d, ins, out, why));
    EXPECT_FALSE(ExplodeEntity(d, Entity::MakeLine({0, 0, 0}, {1, 1, 0}), out, why));
}

// Defining points inside the window move by the offset and the others stay, so an edge with one
// end inside changes length and direction. The return value tells whether anything moved.
TEST(EditStretch, PointsInsideTheWindowMove) {
    render::Box w;
    // Two opposite corners are enough: the box grows to hold the points added to it, here x from 5
    // to 15 and y from -1 to 1.
    w.Add(Vec2{5, -1});
    w.Add(Vec2{15, 1});
    Entity l = Entity::MakeLine({0, 0, 0}, {10, 0, 0});
    ASSERT_TRUE(StretchEntity(l, w, {3, 0}));
    ExpectPoint(l.As<LineGeom>()->start, 0, 0);
    ExpectPoint(l.As<LineGeom>()->end, 13, 0);
    Entity pl = MakePoly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    ASSERT_TRUE(StretchEntity(pl, w, {0, 2}));
    ExpectPoint(pl.As<PolylineGeom>()->vertices[1].position, 10, 2);
    ExpectPoint(pl.As<PolylineGeom>()->vertices[2].position, 10, 10);
    // The rim reaches far beyond the window, which makes no difference, because the centre alone
    // decides.
    Entity c = MakeCircle(10, 0, 20);
    ASSERT_TRUE(StretchEntity(c, w, {1, 1}));  // its centre lies inside: it moves whole
    ExpectPoint(c.As<CircleGeom>()->center, 11, 1);
    // Lies at y = 5, above the window, so nothing moves and the call returns false.
    Entity far = Entity::MakeLine({0, 5, 0}, {1, 5, 0});
    EXPECT_FALSE(StretchEntity(far, w, {1, 0}));
}

}  // namespace
