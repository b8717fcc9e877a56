/*
 * Measures a drawing by walking its entities once and growing a single box with their transformed
 * points, without flattening a curve or building a primitive. The walk is recursive: an entity
 * that refers to a block asks for that block's box, which is found by the same walk in the block's
 * own coordinates and then kept. The reference maps only the corners of that box, so a block used
 * a thousand times has its entities visited once.
 */
#include "ReferenceBox.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace cadctl::render {

namespace {

constexpr double kDegree = kPi / 180.0;

struct Walker {
    const Drawing& d;
    // Extents of each block in its own coordinates, found once; a block that refers
    // to itself (directly or not) counts without that reference.
    std::map<const Block*, Box> blockExtents;
    std::map<const Block*, bool> inProgress;

    static void Add(Box& ex, const Affine& m, double x, double y) { ex.Add(m.Apply({x, y})); }
    // Maps the corners of the enclosing square, not the curve, so under rotation the result can
    // exceed the true extent: radius 1 turned by 45 degrees reaches about 1.41 from the centre.
    static void Square(Box& ex, const Affine& m, double cx, double cy, double r) {
        Add(ex, m, cx - r, cy - r);
        Add(ex, m, cx + r, cy - r);
        Add(ex, m, cx + r, cy + r);
        Add(ex, m, cx - r, cy + r);
    }
    // All four corners are mapped because a rotation or mirror can make any of them the extreme
    // one.
    static void AddBox(Box& ex, const Affine& m, const Box& box) {
        if (box.Empty()) return;
        Add(ex, m, box.minX, box.minY);
        Add(ex, m, box.maxX, box.minY);
        Add(ex, m, box.maxX, box.maxY);
        Add(ex, m, box.minX, box.maxY);
    }
    // Returns null only while b is itself being measured. Otherwise the pointer is to the map's
    // own entry, which stays valid as nested blocks are added because std::map does not move its
    // elements.
    const Box* BlockExtents(const Block* b) {
        auto it = blockExtents.find(b);
        if (it != blockExtents.end()) return &it->second;
        if (inProgress[b]) return nullptr;
        // Must be set before the walk: if A holds B and B holds A, the inner request for A then
        // gets null and the recursion ends.
        inProgress[b] = true;
        Box ex;
        Walk(ex, b->entities, Affine());
        inProgress[b] = false;
        return &(blockExtents[b] = ex);
    }
    void Walk(Box& ex, const std::vector<Entity>& list, const Affine& m) {
        for (const Entity& e : list) One(ex, e, m);
    }
    // Kinds without a branch, such as rays and texts, add nothing.
    void One(Box& ex, const Entity& e, const Affine& m) {
        if (const auto* l = e.As<LineGeom>()) {
            Add(ex, m, l->start.x, l->start.y);
            Add(ex, m, l->end.x, l->end.y);
        } else if (const auto* p = e.As<PointGeom>()) {
            Add(ex, m, p->position.x, p->position.y);
        } else if (const auto* c = e.As<CircleGeom>()) {
            Square(ex, m, c->center.x, c->center.y, c->radius);
        } else if (const auto* a = e.As<ArcGeom>()) {
            Square(ex, m, a->center.x, a->center.y, a->radius);
        } else if (const auto* el = e.As<EllipseGeom>()) {
            Square(ex, m, el->center.x, el->center.y, std::hypot(el->majorAxis.x, el->majorAxis.y));
        } else if (const auto* pl = e.As<PolylineGeom>()) {
            for (const PolyVertex& v : pl->vertices) Add(ex, m, v.position.x, v.position.y);
        } else if (const auto* s = e.As<SplineGeom>()) {
            for (const Point3& q : s->controlPoints) Add(ex, m, q.x, q.y);
            for (const Point3& q : s->fitPoints) Add(ex, m, q.x, q.y);
        } else if (const auto* f = e.As<FaceGeom>()) {
            for (const Point3& q : f->corners) Add(ex, m, q.x, q.y);
        } else if (const auto* ld = e.As<LeaderGeom>()) {
            for (const Point3& q : ld->vertices) Add(ex, m, q.x, q.y);
        } else if (const auto* h = e.As<HatchGeom>()) {
            for (const HatchPath& path : h->paths) {
                for (const PolyVertex& v : path.polyline) Add(ex, m, v.position.x, v.position.y);
                for (const HatchEdge& edge : path.edges) {
                    if (edge.type == HatchEdgeType::kLine) {
                        Add(ex, m, edge.p0.x, edge.p0.y);
                        Add(ex, m, edge.p1.x, edge.p1.y);
                    } else if (edge.type == HatchEdgeType::kArc) {
                        Square(ex, m, edge.p0.x, edge.p0.y, edge.radius);
                    } else if (edge.type == HatchEdgeType::kEllipse) {
                        // Here p1 is the major axis as a vector from the centre p0, not an end
                        // point as for a line edge; (3, 4) gives a radius of 5.
                        Square(ex, m, edge.p0.x, edge.p0.y, std::hypot(edge.p1.x, edge.p1.y));
                    } else {
                        for (const Point2& q : edge.controlPoints) Add(ex, m, q.x, q.y);
                    }
                }
            }
        } else if (const auto* im = e.As<ImageGeom>()) {
            const Point3& o = im->insert;
            // u and v are the steps of one pixel, so a u of (0.5, 0) and 200 pixels give a side of
            // 100.
            const double ux = im->u.x * im->size.x, uy = im->u.y * im->size.x;
            const double vx = im->v.x * im->size.y, vy = im->v.y * im->size.y;
            Add(ex, m, o.x, o.y);
            Add(ex, m, o.x + ux, o.y + uy);
            Add(ex, m, o.x + vx, o.y + vy);
            Add(ex, m, o.x + ux + vx, o.y + uy + vy);
        } else if (const auto* ins = e.As<InsertGeom>()) {
            const Block* b = d.FindBlock(ins->block);
            const Box* box = b ? BlockExtents(b) : nullptr;
            if (box && !box->Empty()) {
                const double r = ins->rotation * kDegree;
                const double cs = std::cos(r), sn = std::sin(r);
                // The corners of a block reference array: its first and last rows and columns.
                const int rows[2] = {0, std::max(1, ins->rows) - 1};
                // Cell offsets are linear in row and column, so the outer cells bound the whole
                // array. A count of 0 or 1 gives {0, 0}, which only adds the same box again.
                const int cols[2] = {0, std::max(1, ins->columns) - 1};
                for (int row : rows)
                    for (int col : cols) {
                        Affine local;
                        local.a = ins->scale.x;
                        local.d = ins->scale.y;
                        // The base point is scaled before it is subtracted: with base 10, scale 2,
                        // spacing 50 and column 1 this is 30, so the base lands at 2 * 10 + 30 =
                        // 50.
                        local.e = -b->base.x * ins->scale.x + col * ins->columnSpacing;
                        local.f = -b->base.y * ins->scale.y + row * ins->rowSpacing;
                        Affine place{cs, sn, -sn, cs, ins->insert.x, ins->insert.y};
                        // Spacing is applied before the rotation, so the array's rows and columns
                        // turn with the reference.
                        AddBox(ex, local.Then(place).Then(m), *box);
                    }
            } else {
                // With the block not found, empty or still being measured, the insertion point
                // stands in.
                Add(ex, m, ins->insert.x, ins->insert.y);
            }
        } else if (const auto* dim = e.As<DimensionGeom>()) {
            // The dimension's block takes no placement of its own, so its box goes through m
            // alone.
            const Block* b = d.FindBlock(dim->block);
            const Box* box = b ? BlockExtents(b) : nullptr;
            if (box && !box->Empty())
                AddBox(ex, m, *box);
            else
                Add(ex, m, dim->definitionPoint.x, dim->definitionPoint.y);
        }
    }
};

}  // namespace

Box ReferenceBox(const Drawing& d) {
    Box ex;
    // The block boxes are keyed by address and last for this call only.
    Walker w{d, {}, {}};
    w.Walk(ex, d.entities, Affine());
    return ex;
}

}  // namespace cadctl::render
