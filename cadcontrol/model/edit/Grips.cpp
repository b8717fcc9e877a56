/*
 * Lists an entity's draggable points and applies the drag of one of them. The two functions are
 * tied by grip order: MoveGrip calls GripPoints to check the index and find the old position, then
 * reads the same index by position in the geometry. A change to the order in one must be matched
 * in the other. Edits go to a copy in the output entity, and whole-entity moves pass through
 * TransformEntity.
 */
#include "Grips.h"

#include <cmath>

#include "Curve.h"
#include "Transform.h"

namespace cadctl::edit {

namespace {

constexpr double kDeg = render::kPi / 180;

Vec2 V(const Point3& p) { return {p.x, p.y}; }

// Leaves z as it was, so a drag in plan keeps the point's height.
void Set(Point3& p, Vec2 v) {
    p.x = v.x;
    p.y = v.y;
}

}  // namespace

std::vector<Vec2> GripPoints(const Entity& e) {
    std::vector<Vec2> g;
    if (const auto* l = e.As<LineGeom>()) {
        // The middle comes last, at index 2, which MoveGrip takes as a move of the whole line.
        g = {V(l->start), V(l->end), {(l->start.x + l->end.x) / 2, (l->start.y + l->end.y) / 2}};
    } else if (const auto* c = e.As<CircleGeom>()) {
        const Vec2 o = V(c->center);
        g = {o,
             {o.x + c->radius, o.y},
             {o.x, o.y + c->radius},
             {o.x - c->radius, o.y},
             {o.x, o.y - c->radius}};
    } else if (const auto* a = e.As<ArcGeom>()) {
        const Vec2 o = V(a->center);
        // The sweep runs counter-clockwise and may pass 0 degrees: 350 to 20 gives -330, then 30,
        // and the middle lies at 365, which is 5. Equal angles count as a full turn.
        double sw = std::fmod(a->endAngle - a->startAngle, 360.0);
        if (sw <= 0) sw += 360;
        const double m = (a->startAngle + sw / 2) * kDeg;
        g = {o,
             {o.x + a->radius * std::cos(a->startAngle * kDeg),
              o.y + a->radius * std::sin(a->startAngle * kDeg)},
             {o.x + a->radius * std::cos(a->endAngle * kDeg), o.y + a->radius * std::sin(a->endAngle * kDeg)},
             {o.x + a->radius * std::cos(m), o.y + a->radius * std::sin(m)}};
    } else if (const auto* pl = e.As<PolylineGeom>()) {
        // Meshes get no grips, so MoveGrip refuses every index for them.
        if (pl->flags & (kPolyMesh | kPolyface)) return g;
        for (const PolyVertex& v : pl->vertices) g.push_back(V(v.position));
        // Middles follow after all vertices; MoveGrip subtracts the vertex count to get the
        // segment number, so the pieces must come one per segment and in order.
        for (const Piece& p : PiecesOf(e)) g.push_back(p.At(0.5));
    } else if (const auto* t = e.As<TextGeom>()) {
        // Aligned text is held by its alignment point; text with neither alignment set uses the
        // insertion point.
        g = {V(t->hasAlign && (t->hAlign || t->vAlign) ? t->align : t->insert)};
    } else if (const auto* m = e.As<MTextGeom>()) {
        g = {V(m->insert)};
    } else if (const auto* ins = e.As<InsertGeom>()) {
        g = {V(ins->insert)};
    } else if (const auto* p = e.As<PointGeom>()) {
        g = {V(p->position)};
    } else if (const auto* el = e.As<EllipseGeom>()) {
        g = {V(el->center)};
    } else if (const auto* sp = e.As<SplineGeom>()) {
        for (const Point3& q : sp->controlPoints) g.push_back(V(q));
    } else if (const auto* f = e.As<FaceGeom>()) {
        for (const Point3& q : f->corners) g.push_back(V(q));
    } else if (const auto* ld = e.As<LeaderGeom>()) {
        for (const Point3& q : ld->vertices) g.push_back(V(q));
    } else if (const auto* h = e.As<HatchGeom>()) {
        // Boundary vertices: those of polyline paths and the starts of line edges.
        for (const HatchPath& path : h->paths) {
            for (const PolyVertex& v : path.polyline) g.push_back(V(v.position));
            for (const HatchEdge& edge : path.edges)
                if (edge.type == HatchEdgeType::kLine) g.push_back({edge.p0.x, edge.p0.y});
        }
    }
    return g;
}

// A bad index leaves out untouched, but later failures come after the copy, so out holds
// meaningful content just when the result is true.
bool MoveGrip(const Entity& e, int index, Vec2 to, Entity& out) {
    const std::vector<Vec2> grips = GripPoints(e);
    if (index < 0 || static_cast<size_t>(index) >= grips.size()) return false;
    const Vec2 from = grips[index];
    const Vec2 delta = to - from;
    out = e;
    auto moveAll = [&] { return TransformEntity(out, MoveBy(delta)); };
    // Grips are handled as plain x and y, which fits an entity whose normal points straight up;
    // others are refused.
    if (!(e.extrusion.x == 0 && e.extrusion.y == 0 && e.extrusion.z > 0)) return false;
    if (auto* l = out.As<LineGeom>()) {
        if (index == 2) return moveAll();
        Set(index == 0 ? l->start : l->end, to);
    } else if (auto* c = out.As<CircleGeom>()) {
        if (index == 0) return moveAll();
        // All four quadrants act alike: the new radius is the distance from the centre to the
        // target, and a target on the centre is refused.
        c->radius = render::Length(to - V(c->center));
        if (!(c->radius > 0)) return false;
    } else if (auto* a = out.As<ArcGeom>()) {
        if (index == 0) return moveAll();
        const Vec2 o = V(a->center);
        // The middle of the arc changes the radius and keeps both angles; the end grips do the
        // reverse.
        if (index == 3) {
            a->radius = render::Length(to - o);
            if (!(a->radius > 0)) return false;
        } else {
            // atan2 gives -180 to 180, so a turn is added before fmod: -90 becomes 270.
            const double ang = std::fmod(std::atan2(to.y - o.y, to.x - o.x) / kDeg + 360, 360);
            (index == 1 ? a->startAngle : a->endAngle) = ang;
        }
    } else if (auto* pl = out.As<PolylineGeom>()) {
        auto& vs = pl->vertices;
        const size_t n = vs.size();
        if (static_cast<size_t>(index) < n) {
            Set(vs[index].position, to);
        } else {
            // A segment's middle: the segment moves with it.
            const size_t s = static_cast<size_t>(index) - n;
            // The modulo serves the closing segment: with four vertices, grip 7 is segment 3 and
            // moves vertices 3 and 0. Adding the offset keeps the segment's length and direction.
            for (size_t k : {s, (s + 1) % n}) {
                vs[k].position.x += delta.x;
                vs[k].position.y += delta.y;
            }
        }
    } else if (auto* sp = out.As<SplineGeom>()) {
        // The control polygon is the spline: fit points no longer describe it.
        Set(sp->controlPoints[index], to);
        sp->fitPoints.clear();
    } else if (auto* f = out.As<FaceGeom>()) {
        Set(f->corners[index], to);
    } else if (auto* ld = out.As<LeaderGeom>()) {
        Set(ld->vertices[index], to);
    } else if (auto* h = out.As<HatchGeom>()) {
        // The vertex and, for line edges, the end of the edge before it that met it.
        int k = index;
        for (HatchPath& path : h->paths) {
            if (k < static_cast<int>(path.polyline.size())) {
                Set(path.polyline[k].position, to);
                break;
            }
            k -= static_cast<int>(path.polyline.size());
            std::vector<size_t> lines;
            for (size_t i = 0; i < path.edges.size(); ++i)
                if (path.edges[i].type == HatchEdgeType::kLine) lines.push_back(i);
            if (k < static_cast<int>(lines.size())) {
                HatchEdge& edge = path.edges[lines[k]];
                // Saved before the overwrite, because the loop below finds the adjoining edge ends
                // by comparing with the old position, exactly.
                const Point2 old = edge.p0;
                edge.p0 = {to.x, to.y};
                for (HatchEdge& other : path.edges)
                    if (other.type == HatchEdgeType::kLine && other.p1.x == old.x && other.p1.y == old.y)
                        other.p1 = {to.x, to.y};
                break;
            }
            k -= static_cast<int>(lines.size());
        }
        h->associative = false;  // its boundary no longer follows the objects it came from
    } else {
        return moveAll();
    }
    out.edited = true;
    return true;
}

}  // namespace cadctl::edit
