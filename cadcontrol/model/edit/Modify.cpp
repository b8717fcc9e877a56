/*
 * Reshapes single entities by treating their outline as a chain of pieces, lines and arcs, and
 * measuring positions along it with one number: piece index plus fraction. Trim and extend turn
 * the pick and the crossings with edges into such numbers; trim then cuts out the parts that stay,
 * while extend moves an end point. Offset shifts the pieces sideways and joins them again, explode
 * turns pieces or block contents into entities of their own, and stretch moves points directly.
 * Nothing is kept between calls, and failures come back as false, mostly with a reason in `why`.
 * The caller should use `out` only after true, since it may be partly filled on failure.
 */
#include "Modify.h"

#include <algorithm>
#include <cmath>

#include "Transform.h"
#include "Xml.h"

namespace cadctl::edit {

namespace {

constexpr double kTwoPi = 2 * render::kPi;
constexpr double kDeg = render::kPi / 180;
// Used as slack on curve parameters (fractions of a piece), not on drawing distances, so its real
// size grows with the length of the piece.
constexpr double kEps = 1e-9;

Point3 P3(Vec2 p, double z = 0) { return {p.x, p.y, z}; }

// The pieces are worked out in the XY plane, so an entity whose extrusion is not straight up +Z is
// refused before its kind is looked at. 3D polylines pass here; OffsetEntity turns them away
// itself.
bool IsCurveKind(const Entity& e) {
    if (e.extrusion.x != 0 || e.extrusion.y != 0 || e.extrusion.z <= 0) return false;
    if (e.As<LineGeom>() || e.As<ArcGeom>() || e.As<CircleGeom>()) return true;
    if (const auto* pl = e.As<PolylineGeom>()) return !(pl->flags & (kPolyMesh | kPolyface));
    return false;
}

// The parameter along all pieces (piece index + fraction) of the curve point nearest p.
double ParamOf(const std::vector<Piece>& pcs, Vec2 p) {
    // A nearest point halfway along the third piece gives 2.5. On a tie the earlier piece wins,
    // which at a shared corner makes no difference: the end of piece 0 and the start of piece 1
    // are both 1.0. An empty list gives 0.
    double best = 1e300, u = 0;
    for (size_t i = 0; i < pcs.size(); ++i) {
        Vec2 n;
        const double d = DistanceToPiece(pcs[i], p, &n);
        if (d < best) {
            best = d;
            double t = pcs[i].Project(n);
            u = static_cast<double>(i) + std::clamp(t, 0.0, 1.0);
        }
    }
    return u;
}

// The crossings come back in ascending order, which TrimEntity needs to find the neighbours of the
// pick. A crossing at a corner can appear twice, once from the piece on either side; TrimEntity
// drops such repeats.
std::vector<double> CrossingParams(const std::vector<Piece>& pcs, const std::vector<Piece>& edges) {
    std::vector<double> us;
    for (size_t i = 0; i < pcs.size(); ++i)
        for (const Piece& e : edges)
            for (const Crossing& c : Meet(pcs[i], e))
                us.push_back(static_cast<double>(i) + std::clamp(c.ta, 0.0, 1.0));
    std::sort(us.begin(), us.end());
    return us;
}

// Degrees, more than 0 and up to 360. An arc from 350 to 10 gives -340, then 20; equal start and
// end angles count as a full turn, not as nothing.
double Sweep(const ArcGeom& a) {
    double s = std::fmod(a.endAngle - a.startAngle, 360.0);
    if (s <= 0) s += 360.0;
    return s;
}

// The part [u0, u1] of a curve entity (u counts pieces; for closed curves u1 may pass
// the end and wrap round). Circles become arcs, closed polylines open ones.
Entity SubCurve(const Entity& e, const std::vector<Piece>& pcs, double u0, double u1) {
    // Starting from a copy keeps the layer, colour, handle and source, so the remaining part
    // replaces the original in place unless a branch below or the caller clears them.
    Entity out = e;
    out.edited = true;
    const double total = static_cast<double>(pcs.size());
    if (const auto* l = e.As<LineGeom>()) {
        const Vec2 a = pcs[0].At(u0), b = pcs[0].At(u1);
        out.geometry = LineGeom{P3(a, l->start.z), P3(b, l->end.z)};
    } else if (const auto* a = e.As<ArcGeom>()) {
        ArcGeom g = *a;
        const double sw = Sweep(*a);
        // The parameter is a fraction of the sweep: for an arc from 350 with sweep 20, u0 = 0.5
        // gives 360, which fmod brings back to 0.
        g.startAngle = std::fmod(a->startAngle + sw * u0, 360.0);
        g.endAngle = std::fmod(a->startAngle + sw * u1, 360.0);
        out.geometry = g;
    } else if (const auto* c = e.As<CircleGeom>()) {
        ArcGeom g;
        g.center = c->center;
        g.radius = c->radius;
        // Takes the circle as one piece running counter-clockwise from angle 0, so u is a fraction
        // of a turn. The part from 0.75 to 1.25 becomes an arc from 270 to 90, passing through 0.
        g.startAngle = std::fmod(360.0 * u0, 360.0);
        g.endAngle = std::fmod(360.0 * u1, 360.0);
        out.kind = EntityKind::kArc;
        out.typeName = "ARC";
        out.source = {};  // a different kind: written new in its place
        out.geometry = g;
    } else if (const auto* pl = e.As<PolylineGeom>()) {
        PolylineGeom g = *pl;
        g.flags &= ~kPolyClosed;
        g.vertices.clear();
        const size_t n = pl->vertices.size();
        const double z = n ? pl->vertices[0].position.z : 0;
        auto vertexAt = [&](double u, double uNext) {
            // Past the end of a closed polyline the parameter wraps: with 4 pieces, 4.5 is the
            // middle of piece 0. The min keeps the index valid when rounding lands on the very
            // end.
            const double uw = u >= total ? u - total : u;
            size_t i = std::min(static_cast<size_t>(std::floor(uw)), pcs.size() - 1);
            const double t = uw - static_cast<double>(i);
            // Piece i is taken to start at vertex i, so the copied vertex brings along that
            // segment's other data; position and bulge are then replaced.
            PolyVertex v = pl->vertices[i];
            v.position = P3(pcs[i].At(t), z);
            // The bulge of the part from here to the next break (within this piece).
            const double end = std::min(uNext, std::floor(u) + 1.0);
            // A bulge is the tangent of a quarter of the swept angle, so a shortened arc needs a
            // new one. Half of a semicircle sweeps pi/2, and its bulge drops from 1 to tan(pi/8),
            // about 0.414.
            v.bulge = pcs[i].arc ? std::tan(pcs[i].sweep * (end - u) / 4) : 0;
            return v;
        };
        // Puts a vertex at u0 and at each whole number before u1; the end vertex follows after the
        // loop. From 0.5 to 2.25 that gives 0.5, 1, 2 and then 2.25. Adding kEps before the floor
        // makes a value a hair under a corner count as the corner, which avoids a tiny extra
        // segment.
        double u = u0;
        while (u < u1 - kEps) {
            const double next = std::min(u1, std::floor(u + kEps) + 1.0);
            g.vertices.push_back(vertexAt(u, next));
            u = next;
        }
        PolyVertex last = vertexAt(u1 >= total ? u1 - total : u1, u1);
        const double uw = u1 >= total - kEps ? u1 - total : u1;
        size_t i = std::min(static_cast<size_t>(std::max(0.0, std::floor(uw))), pcs.size() - 1);
        last.position = P3(pcs[i].At(uw - static_cast<double>(i)), z);
        // When the part stops at the very end, wrapping would give the start of the first piece,
        // which is the wrong end of an open polyline. The end point of the last piece is therefore
        // used directly.
        if (u1 >= total - kEps && u1 <= total + kEps) last.position = P3(pcs.back().b, z);
        // The last vertex of an open polyline starts no segment, so it must not keep the bulge of
        // the vertex it was copied from.
        last.bulge = 0;
        g.vertices.push_back(last);
        out.geometry = std::move(g);
    }
    return out;
}

}  // namespace

bool TrimEntity(const Entity& target, const std::vector<Piece>& edges, Vec2 pick, std::vector<Entity>& out,
                std::string& why) {
    out.clear();
    if (!IsCurveKind(target)) {
        why = "only lines, arcs, circles and polylines can be trimmed";
        return false;
    }
    bool closed = false;
    const std::vector<Piece> pcs = PiecesOf(target, &closed);
    if (pcs.empty()) {
        why = "the object has no length";
        return false;
    }
    const double total = static_cast<double>(pcs.size());
    std::vector<double> us;
    // On an open curve a crossing at either of its own ends would cut off nothing, so it is
    // ignored. The comparison with the last kept value relies on the sorted order.
    for (double u : CrossingParams(pcs, edges))
        if (closed || (u > kEps && u < total - kEps))
            if (us.empty() || u - us.back() > 1e-9) us.push_back(u);
    const double up = ParamOf(pcs, pick);
    // -1 means no crossing on that side. The list ascends, so lo ends as the last crossing before
    // the pick and hi stays the first one after it; a crossing right at the pick counts for
    // neither.
    double lo = -1, hi = -1;
    for (double u : us) {
        if (u < up - kEps) lo = u;
        if (u > up + kEps && hi < 0) hi = u;
    }
    if (closed) {
        if (us.size() < 2) {
            why = "a closed object needs two cutting points";
            return false;
        }
        // The picked part may run through the start point, so a missing neighbour is taken from
        // the other end of the list. On a circle cut at 0.25 and 0.75, a pick at 0.9 gives lo =
        // 0.75 and hi = 0.25, leaving 0.25 to 0.75; a pick at 0.5 leaves 0.75 to 1.25.
        if (lo < 0) lo = us.back();
        if (hi < 0) hi = us.front();
        // What stays runs from hi forward round to lo.
        double end = lo <= hi ? lo + total : lo;
        out.push_back(SubCurve(target, pcs, hi, end));
        return true;
    }
    if (lo < 0 && hi < 0) {
        why = "the picked part meets no cutting edge";
        return false;
    }
    // A line cut at 0.3 and 0.7 and picked at 0.5 leaves 0 to 0.3, which keeps the handle, and 0.7
    // to 1. With a crossing on one side only, the single remaining part keeps the handle whichever
    // end it is, so no two results share one.
    if (lo >= 0) out.push_back(SubCurve(target, pcs, 0, lo));
    if (hi >= 0) {
        Entity rest = SubCurve(target, pcs, hi, total);
        if (lo >= 0) {  // a second entity: new, with a handle of its own
            rest.source = {};
            rest.handle = 0;
        }
        out.push_back(std::move(rest));
    }
    return true;
}

bool ExtendEntity(const Entity& target, const std::vector<Piece>& edges, Vec2 pick, Entity& out,
                  std::string& why) {
    if (!IsCurveKind(target) || target.As<CircleGeom>()) {
        why = "only lines, arcs and open polylines can be extended";
        return false;
    }
    bool closed = false;
    std::vector<Piece> pcs = PiecesOf(target, &closed);
    if (pcs.empty() || closed) {
        why = "a closed object has no end to extend";
        return false;
    }
    const double up = ParamOf(pcs, pick);
    // The halfway mark is counted in pieces, not in length: with 3 pieces, a pick at 1.5 or later
    // chooses the end.
    const bool atEnd = up >= pcs.size() / 2.0;
    const Piece& pc = atEnd ? pcs.back() : pcs.front();
    // The nearest crossing beyond the end on the prolonged piece.
    double best = 1e300;
    Vec2 hit;
    for (const Piece& e : edges) {
        for (const Crossing& c : MeetCarriers(pc, e)) {
            // The piece is prolonged but the boundary edge is not, so the crossing has to lie on
            // the edge itself, give or take kEps.
            if (c.tb < -kEps || c.tb > 1 + kEps) continue;
            double beyond;
            if (pc.arc) {
                // How far round the circle past the end, in the piece's sense.
                const double ang = std::atan2(c.p.y - pc.c.y, c.p.x - pc.c.x);
                const double from = atEnd ? pc.a0 + pc.sweep : pc.a0;
                // Both signs turn the angle so that moving away from the chosen end is positive.
                // For a counter-clockwise arc from 0 to 90, a crossing at 270 lies 90 degrees
                // beyond the start and 180 beyond the end.
                double d = (ang - from) * (pc.sweep >= 0 ? 1 : -1) * (atEnd ? 1 : -1);
                d = std::fmod(d, kTwoPi);
                if (d < 0) d += kTwoPi;
                // Skips a crossing the end already touches and those that fall back on the arc
                // itself. An arc sweeping 90 degrees can grow by less than 270 before it closes on
                // its other end.
                if (d < 1e-9 || d > kTwoPi - std::fabs(pc.sweep) - 1e-9) continue;
                beyond = d;
            } else {
                // Here the measure is a fraction of the piece's length (ta = 1.4 is 0.4 beyond the
                // end), while arcs use radians. The two are never compared, since only one piece
                // is prolonged.
                beyond = atEnd ? c.ta - 1 : -c.ta;
                if (beyond <= 1e-9) continue;
            }
            if (beyond < best) {
                best = beyond;
                hit = c.p;
            }
        }
    }
    if (best >= 1e300) {
        why = "the object does not meet a boundary edge when prolonged";
        return false;
    }
    out = target;
    out.edited = true;
    if (auto* l = out.As<LineGeom>()) {
        (atEnd ? l->end : l->start) = P3(hit, (atEnd ? l->end : l->start).z);
    } else if (auto* a = out.As<ArcGeom>()) {
        // atan2 gives -180 to 180 degrees; adding 360 before fmod turns -90 into 270, within the 0
        // to 360 range.
        const double ang = std::atan2(hit.y - a->center.y, hit.x - a->center.x) / kDeg;
        (atEnd ? a->endAngle : a->startAngle) = std::fmod(ang + 360.0, 360.0);
    } else if (auto* pl = out.As<PolylineGeom>()) {
        auto& vs = pl->vertices;
        const size_t vi = atEnd ? vs.size() - 1 : 0;
        const double z = vs[vi].position.z;
        vs[vi].position = P3(hit, z);
        if (pc.arc) {
            const size_t bi = atEnd ? vs.size() - 2 : 0;  // the vertex whose bulge leads into the segment
            // Moving the vertex alone would change the arc's radius, so the sweep grows by the
            // same angle in its own direction. A quarter circle extended by another quarter sweeps
            // pi, and its bulge becomes tan(pi/4) = 1.
            const double sweep = pc.sweep + (pc.sweep >= 0 ? best : -best);
            vs[bi].bulge = std::tan(sweep / 4);
        }
    }
    return true;
}

double DistanceToCurve(const Entity& e, Vec2 p) {
    const std::vector<Piece> pcs = PiecesOf(e);
    // Negative tells the caller there is no curve to measure, which a distance of 0, a point lying
    // on the curve, could not.
    if (pcs.empty()) return -1;
    double best = 1e300;
    for (const Piece& pc : pcs) best = std::min(best, DistanceToPiece(pc, p));
    return best;
}

namespace {

// One piece moved `d` to its left (negative: right). Arcs change radius; false when
// an arc would shrink to nothing.
bool OffsetPiece(const Piece& p, double d, Piece& out) {
    if (!p.arc) {
        const Vec2 t = p.Tangent(0);
        // The tangent turned a quarter counter-clockwise points left: for direction (1, 0) and d =
        // 2 the shift is (0, 2). This relies on Tangent giving a unit vector.
        const Vec2 n{-t.y * d, t.x * d};
        out = Piece::Line(p.a + n, p.b + n);
        return true;
    }
    // Left of a counter-clockwise arc is towards its centre.
    const double r = p.r + (p.sweep >= 0 ? -d : d);
    if (r <= 1e-12) return false;
    // Centre, start angle and sweep stay the same, so the moved arc is concentric; its ends are
    // adjusted later, where it joins its neighbours.
    out = Piece::Arc(p.c, r, p.a0, p.sweep);
    return true;
}

// Where two consecutive offset pieces meet: the crossing of their carriers nearest
// `near` (the original corner moved), or `fallback` when they do not meet.
Vec2 Join(const Piece& a, const Piece& b, Vec2 near, Vec2 fallback) {
    double best = 1e300;
    Vec2 at = fallback;
    // Carriers run beyond the pieces, so an outer corner with a gap and an inner corner with an
    // overlap are handled alike. A circle may be crossed twice, hence the choice of the crossing
    // nearest the corner.
    for (const Crossing& c : MeetCarriers(a, b)) {
        const double dd = render::Length(c.p - near);
        if (dd < best) best = dd, at = c.p;
    }
    return best < 1e300 ? at : fallback;
}

// The sweep of an offset arc once its ends have moved to the joined corners, with the sign of the
// original. From 170 to -170 degrees the difference is -340; a counter-clockwise arc gets 20, a
// clockwise one keeps -340 before the check against the original sweep.
double SweepBetween(const Piece& arc, Vec2 p, Vec2 q) {
    double a0 = std::atan2(p.y - arc.c.y, p.x - arc.c.x);
    double a1 = std::atan2(q.y - arc.c.y, q.x - arc.c.x);
    double s = a1 - a0;
    if (arc.sweep >= 0) {
        while (s <= 0) s += kTwoPi;
        while (s > kTwoPi) s -= kTwoPi;
    } else {
        while (s >= 0) s -= kTwoPi;
        while (s < -kTwoPi) s += kTwoPi;
    }
    // A sweep far from the original's means the corner flipped the arc: keep its own.
    if (std::fabs(s - arc.sweep) > render::kPi) s = arc.sweep;
    return s;
}

}  // namespace

bool OffsetEntity(const Entity& e, double distance, Vec2 side, Entity& out, std::string& why) {
    // Written as a negated comparison so that NaN is refused too; isfinite then stops infinity.
    if (!(distance > 0) || !std::isfinite(distance)) {
        why = "the offset distance must be a positive number";
        return false;
    }
    if (!IsCurveKind(e)) {
        why = "only lines, arcs, circles and 2D polylines can be offset";
        return false;
    }
    out = e;
    out.source = {};  // a new entity
    out.handle = 0;
    out.edited = false;
    if (const auto* l = e.As<LineGeom>()) {
        const Piece p = Piece::Line({l->start.x, l->start.y}, {l->end.x, l->end.y});
        if (render::Length(p.b - p.a) <= 0) {
            why = "a line of no length has no side";
            return false;
        }
        // A positive cross product means `side` lies left of the line from start to end; a point
        // exactly on the line counts as left.
        const double s = render::Cross(p.b - p.a, side - p.a) >= 0 ? 1 : -1;
        Piece o;
        OffsetPiece(p, s * distance, o);
        out.geometry = LineGeom{P3(o.a, l->start.z), P3(o.b, l->end.z)};
        return true;
    }
    if (const auto* c = e.As<CircleGeom>()) {
        const bool inside = render::Length(side - Vec2{c->center.x, c->center.y}) < c->radius;
        CircleGeom g = *c;
        // With radius 5 and distance 2, a point inside gives 3 and a point outside gives 7. A
        // distance of 5 or more towards the centre leaves no circle and is refused.
        g.radius += inside ? -distance : distance;
        if (g.radius <= 0) {
            why = "the offset is larger than the radius";
            return false;
        }
        out.geometry = g;
        return true;
    }
    if (const auto* a = e.As<ArcGeom>()) {
        const bool inside = render::Length(side - Vec2{a->center.x, a->center.y}) < a->radius;
        // The angles are kept, so the new arc spans the same directions from the centre and only
        // its length changes.
        ArcGeom g = *a;
        g.radius += inside ? -distance : distance;
        if (g.radius <= 0) {
            why = "the offset is larger than the radius";
            return false;
        }
        out.geometry = g;
        return true;
    }
    const auto* pl = e.As<PolylineGeom>();
    if (!pl || (pl->flags & kPoly3D)) {
        why = "only lines, arcs, circles and 2D polylines can be offset";
        return false;
    }
    bool closed = false;
    const std::vector<Piece> pcs = PiecesOf(e, &closed);
    if (pcs.empty()) {
        why = "the polyline has no length";
        return false;
    }
    // The side: left or right of the piece nearest the point.
    const double up = ParamOf(pcs, side);
    // A point nearest the far end gives a parameter equal to the number of pieces; the min maps it
    // to the last piece, at fraction 1.
    const size_t pi = std::min(static_cast<size_t>(up), pcs.size() - 1);
    const Piece& near = pcs[pi];
    const Vec2 np = near.At(std::clamp(up - pi, 0.0, 1.0));
    const Vec2 tan = near.Tangent(std::clamp(up - pi, 0.0, 1.0));
    const double s = render::Cross(tan, side - np) >= 0 ? 1 : -1;
    std::vector<Piece> off(pcs.size());
    for (size_t i = 0; i < pcs.size(); ++i) {
        // One arc segment that cannot shrink this far refuses the whole polyline; no segment is
        // dropped to make the rest fit.
        if (!OffsetPiece(pcs[i], s * distance, off[i])) {
            why = "the offset is larger than the radius of an arc segment";
            return false;
        }
    }
    const size_t n = off.size();
    std::vector<Vec2> starts(n), ends(n);
    // The free ends of an open polyline meet no neighbour, so they keep these plain shifted
    // positions.
    for (size_t i = 0; i < n; ++i) starts[i] = off[i].a, ends[i] = off[i].b;
    // Four pieces have 3 inner corners when open; when closed, a fourth round joins the last piece
    // to the first through the modulo.
    for (size_t i = 0; i + 1 < n || (closed && i < n); ++i) {
        const size_t j = (i + 1) % n;
        const Vec2 corner = pcs[i].b;
        // The middle of the gap between the shifted ends serves both as the point to stay near and
        // as the fallback. For segments in one straight line the shifted ends coincide, so the
        // fallback is the right corner.
        const Vec2 moved{(off[i].b.x + off[j].a.x) / 2, (off[i].b.y + off[j].a.y) / 2};
        const Vec2 at = Join(off[i], off[j], moved, moved);
        (void)corner;
        ends[i] = at;
        starts[j] = at;
    }
    PolylineGeom g = *pl;
    g.vertices.clear();
    const double z = pl->vertices.empty() ? 0 : pl->vertices[0].position.z;
    for (size_t i = 0; i < n; ++i) {
        PolyVertex v = pl->vertices[i];
        v.position = P3(starts[i], z);
        // The joins have moved the arc's ends, so its old bulge no longer fits; it is worked out
        // again from the new end points round the same centre.
        v.bulge = off[i].arc ? std::tan(SweepBetween(off[i], starts[i], ends[i]) / 4) : 0;
        g.vertices.push_back(v);
    }
    // An open polyline has one vertex more than it has pieces, so the end of the last piece needs
    // its own vertex.
    if (!closed) {
        PolyVertex v = pl->vertices.back();
        v.position = P3(ends[n - 1], z);
        v.bulge = 0;
        g.vertices.push_back(v);
    }
    out.geometry = std::move(g);
    return true;
}

bool ExplodeEntity(const Drawing& d, const Entity& e, std::vector<Entity>& out, std::string& why) {
    out.clear();
    // Makes a part an independent entity: its link to the source, handle and owner are cleared,
    // and it goes to the same space, paper or model, as the entity it came from.
    auto fresh = [&](Entity x) {
        x.source = {};
        x.handle = 0;
        x.owner = 0;
        x.edited = false;
        x.paperSpace = e.paperSpace;
        return x;
    };
    if (const auto* pl = e.As<PolylineGeom>()) {
        if (pl->flags & (kPolyMesh | kPolyface)) {
            why = "meshes cannot be exploded";
            return false;
        }
        for (const Piece& p : PiecesOf(e)) {
            Entity x = e;
            if (p.arc && !(pl->flags & kPoly3D)) {
                ArcGeom a;
                a.center = P3(p.c, pl->vertices.empty() ? 0 : pl->vertices[0].position.z);
                a.radius = p.r;
                // An arc entity runs counter-clockwise, so a clockwise segment is entered from its
                // far end: a0 = 90 degrees with sweep -90 becomes an arc from 0 to 90. Adding 720
                // before fmod keeps negative angles in range.
                const double s0 = p.sweep >= 0 ? p.a0 : p.a0 + p.sweep;
                a.startAngle = std::fmod(s0 / kDeg + 720.0, 360.0);
                a.endAngle = std::fmod((s0 + std::fabs(p.sweep)) / kDeg + 720.0, 360.0);
                x.kind = EntityKind::kArc;
                x.typeName = "ARC";
                x.geometry = a;
            } else {
                x.kind = EntityKind::kLine;
                x.typeName = "LINE";
                x.geometry = LineGeom{P3(p.a), P3(p.b)};
                x.extrusion = {0, 0, 1};
            }
            out.push_back(fresh(std::move(x)));
        }
        // The comma expression sets the reason and yields false when no segment came out.
        return !out.empty() || (why = "the polyline has no segments", false);
    }
    const std::string* blockName = nullptr;
    Affine place;
    if (const auto* ins = e.As<InsertGeom>()) {
        if (ins->rows > 1 || ins->columns > 1) {
            why = "a block array (MINSERT) cannot be exploded";
            return false;
        }
        // Only the sizes are compared, relative to x, so a mirrored reference with scales -1 and 1
        // passes. Unequal scales would turn circles and arcs into ellipses.
        if (std::fabs(std::fabs(ins->scale.x) - std::fabs(ins->scale.y)) > 1e-9 * std::fabs(ins->scale.x)) {
            why = "a block reference with unequal x and y scales cannot be exploded";
            return false;
        }
        if (e.extrusion.x != 0 || e.extrusion.y != 0 || e.extrusion.z <= 0) {
            why = "the block reference lies in another plane";
            return false;
        }
        const Block* b = d.FindBlock(ins->block);
        if (!b) {
            why = "the block " + ins->block + " is missing";
            return false;
        }
        blockName = &ins->block;
        // The order matters: base point to the origin, then scale, rotate and move. With base (1,
        // 0), scale 2, rotation 90 and insertion (10, 10), the block point (2, 0) goes to (1, 0),
        // (2, 0), (0, 2) and ends at (10, 12).
        place = Affine::Translate(-b->base.x, -b->base.y)
                    .Then(Affine::Scaling(ins->scale.x, ins->scale.y))
                    .Then(Affine::Rotation(ins->rotation * kDeg))
                    .Then(Affine::Translate(ins->insert.x, ins->insert.y));
        // Attributes belong to the reference, not to the block, so they are taken as they stand,
        // without `place`. Those flagged or marked invisible are left out, so exploding does not
        // bring hidden text into view.
        for (const Entity& at : ins->attribs) {
            const auto* tg = at.As<TextGeom>();
            if (!tg || (tg->attribFlags & 1) || at.invisible) continue;
            Entity t = at;
            t.kind = EntityKind::kText;
            t.typeName = "TEXT";
            TextGeom g = *tg;
            g.tag.clear();
            g.prompt.clear();
            g.attribFlags = 0;
            t.geometry = std::move(g);
            out.push_back(fresh(std::move(t)));
        }
    } else if (const auto* dim = e.As<DimensionGeom>()) {
        blockName = &dim->block;
    } else {
        why = "only block references, polylines and dimensions can be exploded";
        return false;
    }
    const Block* b = d.FindBlock(*blockName);
    if (!b) {
        why = "the block " + *blockName + " is missing";
        return false;
    }
    std::vector<Entity> parts;
    for (const Entity& be : b->entities) {
        if (be.kind == EntityKind::kAttdef) continue;  // the reference's attributes stand for them
        Entity x = be;
        // One entity that cannot be placed stops the whole explode, so a block is never taken
        // apart with pieces silently lost. A block reference inside the block stays a reference;
        // only one level is opened.
        if (!TransformEntity(x, place, d.header.mirrtext)) {
            why = "the block holds a " + be.typeName + " that cannot be placed";
            return false;
        }
        if (x.layer == "0") x.layer = e.layer;
        if (x.color == 0) {
            // The true colour goes along with the index, otherwise the part could keep a colour
            // that differs from the reference's.
            x.color = e.color;
            x.trueColor = e.trueColor;
        }
        if (x.lineweight == -2) x.lineweight = e.lineweight;
        if (EqualsNoCase(x.linetype, "BYBLOCK")) x.linetype = e.linetype;
        parts.push_back(fresh(std::move(x)));
    }
    // The block's entities go in front of the attribute texts collected earlier, keeping their
    // order within the block.
    out.insert(out.begin(), parts.begin(), parts.end());
    if (out.empty()) {
        why = "the block is empty";
        return false;
    }
    return true;
}

bool StretchEntity(Entity& e, const render::Box& w, Vec2 delta) {
    // Points on the window's border count as inside, and z plays no part.
    auto inside = [&](const Point3& p) {
        return p.x >= w.minX && p.x <= w.maxX && p.y >= w.minY && p.y <= w.maxY;
    };
    auto move = [&](Point3& p) {
        p.x += delta.x;
        p.y += delta.y;
    };
    bool any = false;
    // The points are moved in a copy, which replaces `e` only if at least one of them moved.
    Entity x = e;
    if (auto* l = x.As<LineGeom>()) {
        if (inside(l->start)) move(l->start), any = true;
        if (inside(l->end)) move(l->end), any = true;
    } else if (auto* pl = x.As<PolylineGeom>()) {
        // A window round one corner of a rectangle moves that vertex alone, and its two
        // neighbouring segments follow. Bulges stay as they are, so an arc segment keeps its swept
        // angle while its radius changes with the new chord.
        for (PolyVertex& v : pl->vertices)
            if (inside(v.position)) move(v.position), any = true;
    } else {
        // The defining point decides for everything else: the whole entity moves.
        Point3 at;
        bool has = true;
        if (const auto* c = x.As<CircleGeom>())
            at = c->center;
        else if (const auto* a = x.As<ArcGeom>())
            at = a->center;
        else if (const auto* el = x.As<EllipseGeom>())
            at = el->center;
        else if (const auto* t = x.As<TextGeom>())
            at = t->insert;
        else if (const auto* mt = x.As<MTextGeom>())
            at = mt->insert;
        else if (const auto* ins = x.As<InsertGeom>())
            at = ins->insert;
        else if (const auto* p = x.As<PointGeom>())
            at = p->position;
        else if (auto* sp = x.As<SplineGeom>()) {
            // Splines and faces are stretched point by point like polylines, so `has` is cleared
            // to keep them out of the whole-entity move below.
            for (Point3& q : sp->controlPoints)
                if (inside(q)) move(q), any = true;
            for (Point3& q : sp->fitPoints)
                if (inside(q)) move(q), any = true;
            has = false;
        } else if (auto* f = x.As<FaceGeom>()) {
            for (Point3& q : f->corners)
                if (inside(q)) move(q), any = true;
            has = false;
        } else {
            has = false;
        }
        // Works on `e` itself and leaves the copy unused, so the result, including a refusal, is
        // that of TransformEntity.
        if (has && inside(at)) return TransformEntity(e, MoveBy(delta));
    }
    if (!any) return false;
    x.edited = true;
    e = std::move(x);
    return true;
}

}  // namespace cadctl::edit
