/*
 * Offers the exact points of entities near the pointer, picks one, and holds the pointer to ortho
 * or polar lines. FindSnap asks the pick index for entities in a box round the cursor, narrows
 * them by distance, and lets PointsOf put out the points of each however far off they lie.
 * Crossings need two entities, so FindSnap adds them itself. A last loop drops what lies outside
 * the aperture and keeps the lowest score of distance plus rank. TrackPoint shares no state with
 * this search.
 */
#include "Snap.h"

#include <algorithm>
#include <cmath>

#include "Xml.h"

namespace cadctl::edit {

namespace {

constexpr double kDeg = render::kPi / 180;

// Lower comes first when two snaps are about as near.
int Rank(SnapKind k) {
    switch (k) {
        case SnapKind::kEndpoint:
        case SnapKind::kNode:
        case SnapKind::kInsertion:
            return 0;
        case SnapKind::kIntersection:
            return 1;
        case SnapKind::kMidpoint:
        case SnapKind::kCenter:
        case SnapKind::kQuadrant:
            return 2;
        case SnapKind::kPerpendicular:
        case SnapKind::kTangent:
            return 3;
        case SnapKind::kExtIntersection:
            return 4;
        default:
            return 9;
    }
}

void Point(std::vector<SnapHit>& out, SnapKind k, Vec2 p, size_t i) { out.push_back({k, p, i}); }

// Appends the points that need no second entity, unsorted and not filtered by distance. Every hit
// carries the index i, even for a block's attributes, and FindSnap uses it to look up how near the
// entity passes.
void PointsOf(const Entity& e, size_t i, std::uint32_t modes, const std::optional<Vec2>& base, Vec2 cursor,
              std::vector<SnapHit>& out) {
    auto on = [&](SnapKind k) { return (modes & SnapBit(k)) != 0; };
    if (const auto* p = e.As<PointGeom>()) {
        if (on(SnapKind::kNode)) Point(out, SnapKind::kNode, {p->position.x, p->position.y}, i);
        return;
    }
    if (const auto* t = e.As<TextGeom>()) {
        if (on(SnapKind::kInsertion)) Point(out, SnapKind::kInsertion, {t->insert.x, t->insert.y}, i);
        return;
    }
    if (const auto* m = e.As<MTextGeom>()) {
        if (on(SnapKind::kInsertion)) Point(out, SnapKind::kInsertion, {m->insert.x, m->insert.y}, i);
        return;
    }
    if (const auto* ins = e.As<InsertGeom>()) {
        if (on(SnapKind::kInsertion)) Point(out, SnapKind::kInsertion, {ins->insert.x, ins->insert.y}, i);
        for (const Entity& a : ins->attribs) PointsOf(a, i, modes, base, cursor, out);
        return;
    }
    if (const auto* el = e.As<EllipseGeom>()) {
        const Vec2 c{el->center.x, el->center.y}, u{el->majorAxis.x, el->majorAxis.y};
        // The minor half axis is the major one turned a quarter turn and shortened: u = (4, 0)
        // with ratio 0.5 gives v = (0, 2). No return follows, as the other snaps still come from
        // the pieces below.
        const Vec2 v{-u.y * el->ratio, u.x * el->ratio};
        if (on(SnapKind::kCenter)) Point(out, SnapKind::kCenter, c, i);
        if (on(SnapKind::kQuadrant))
            for (Vec2 q : {c + u, c - u, c + v, c - v}) Point(out, SnapKind::kQuadrant, q, i);
    }
    bool closed = false;
    const std::vector<Piece> pcs = PiecesOf(e, &closed);
    if (pcs.empty()) return;
    // In an ellipse or a spline the joints between pieces are no points of the drawing, so only
    // the outer ends count, and only on an open curve; the middles of its pieces are left out too.
    const bool curve = !e.As<EllipseGeom>() && !e.As<SplineGeom>();
    if (on(SnapKind::kEndpoint) && !e.As<CircleGeom>()) {
        if (curve) {
            for (const Piece& p : pcs) {
                Point(out, SnapKind::kEndpoint, p.a, i);
                Point(out, SnapKind::kEndpoint, p.b, i);
            }
        } else if (!closed) {
            Point(out, SnapKind::kEndpoint, pcs.front().a, i);
            Point(out, SnapKind::kEndpoint, pcs.back().b, i);
        }
    }
    for (const Piece& p : pcs) {
        if (curve && on(SnapKind::kMidpoint) && !e.As<CircleGeom>())
            Point(out, SnapKind::kMidpoint, p.At(0.5), i);
        if (curve && p.arc) {
            if (on(SnapKind::kCenter)) Point(out, SnapKind::kCenter, p.c, i);
            if (on(SnapKind::kQuadrant))
                for (int q = 0; q < 4; ++q) {
                    const Vec2 at{p.c.x + p.r * std::cos(q * render::kPi / 2),
                                  p.c.y + p.r * std::sin(q * render::kPi / 2)};
                    // The parameter t runs from 0 to 1 along the piece, so only quadrants the arc
                    // reaches are kept. The 1e-9 slack saves one that falls right on an end.
                    const double t = p.Project(at);
                    if (t >= -1e-9 && t <= 1 + 1e-9) Point(out, SnapKind::kQuadrant, at, i);
                }
        }
        if (base && on(SnapKind::kPerpendicular)) {
            if (!p.arc) {
                // Only a foot on the piece itself counts. For the segment (0,0) to (10,0), base
                // (3,4) gives t = 0.3 and the foot (3,0), while base (12,4) gives t = 1.2 and no
                // hit.
                const double t = p.Project(*base);
                if (t >= -1e-9 && t <= 1 + 1e-9) Point(out, SnapKind::kPerpendicular, p.At(t), i);
            } else {
                const Vec2 d = *base - p.c;
                const double len = render::Length(d);
                // The line from base through the centre meets the circle squarely on the near and
                // the far side. A base at the centre has no direction to divide by, so it gives no
                // foot.
                if (len > 0)
                    for (int s : {1, -1}) {
                        const Vec2 at{p.c.x + s * d.x / len * p.r, p.c.y + s * d.y / len * p.r};
                        const double t = p.Project(at);
                        if (t >= -1e-9 && t <= 1 + 1e-9) Point(out, SnapKind::kPerpendicular, at, i);
                    }
            }
        }
        if (base && p.arc && on(SnapKind::kTangent)) {
            const Vec2 d = *base - p.c;
            const double len = render::Length(d);
            if (len > p.r) {
                // Radius and tangent meet at a right angle, so seen from the centre a tangent
                // point lies acos(r / len) to either side of the direction to base. With r = 5 and
                // len = 10 that is 60 degrees. A base inside or on the circle has no tangent here.
                const double ang = std::atan2(d.y, d.x), off = std::acos(p.r / len);
                for (double a : {ang + off, ang - off}) {
                    const Vec2 at{p.c.x + p.r * std::cos(a), p.c.y + p.r * std::sin(a)};
                    const double t = p.Project(at);
                    if (t >= -1e-9 && t <= 1 + 1e-9) Point(out, SnapKind::kTangent, at, i);
                }
            }
        }
    }
    if (on(SnapKind::kNearest)) {
        double best = 1e300;
        Vec2 at;
        for (const Piece& p : pcs) {
            Vec2 n;
            const double dd = DistanceToPiece(p, cursor, &n);
            if (dd < best) best = dd, at = n;
        }
        Point(out, SnapKind::kNearest, at, i);
    }
}

}  // namespace

const char* SnapName(SnapKind k, bool zh) {
    switch (k) {
        case SnapKind::kEndpoint:
            return zh ? "端点" : "Endpoint";
        case SnapKind::kMidpoint:
            return zh ? "中点" : "Midpoint";
        case SnapKind::kCenter:
            return zh ? "圆心" : "Center";
        case SnapKind::kQuadrant:
            return zh ? "象限点" : "Quadrant";
        case SnapKind::kIntersection:
            return zh ? "交点" : "Intersection";
        case SnapKind::kExtIntersection:
            return zh ? "延伸交点" : "Extended intersection";
        case SnapKind::kPerpendicular:
            return zh ? "垂足" : "Perpendicular";
        case SnapKind::kTangent:
            return zh ? "切点" : "Tangent";
        case SnapKind::kNearest:
            return zh ? "最近点" : "Nearest";
        case SnapKind::kInsertion:
            return zh ? "插入点" : "Insertion";
        case SnapKind::kNode:
            return zh ? "节点" : "Node";
        case SnapKind::kNone:
            break;
    }
    return "";
}

SnapKind SnapFromWord(const std::string& w) {
    struct Word {
        const char* name;
        SnapKind kind;
    };
    static const Word words[] = {
        {"END", SnapKind::kEndpoint},        {"MID", SnapKind::kMidpoint},
        {"CEN", SnapKind::kCenter},          {"QUA", SnapKind::kQuadrant},
        {"INT", SnapKind::kIntersection},    {"EXT", SnapKind::kExtIntersection},
        {"APP", SnapKind::kExtIntersection}, {"PER", SnapKind::kPerpendicular},
        {"TAN", SnapKind::kTangent},         {"NEA", SnapKind::kNearest},
        {"INS", SnapKind::kInsertion},       {"NOD", SnapKind::kNode},
    };
    if (w.size() < 3) return SnapKind::kNone;
    // The first three letters decide, so ENDPOINT reads as END.
    for (const Word& x : words)
        if (EqualsNoCase(w.substr(0, 3), x.name)) return x.kind;
    return SnapKind::kNone;
}

SnapHit FindSnap(const Drawing& d, const PickIndex& index, Vec2 cursor, double aperture, std::uint32_t modes,
                 const std::optional<Vec2>& base, const std::function<bool(size_t)>& accept) {
    SnapHit best;
    // Written as a negation so that a NaN aperture is turned away as well. The caller gets kNone
    // with entity SIZE_MAX, as when nothing is found.
    if (!modes || !(aperture > 0)) return best;
    Box q;
    q.Add(Vec2{cursor.x - aperture, cursor.y - aperture});
    q.Add(Vec2{cursor.x + aperture, cursor.y + aperture});
    std::vector<size_t> near = index.Near(q);
    // Only entities that pass within the aperture take part (a block's box is not enough).
    std::vector<size_t> cands;
    std::vector<double> reach;  // how far each candidate passes from the pointer
    for (size_t i : near) {
        if (i >= d.entities.size() || (accept && !accept(i))) continue;
        double dist = EntityDistance(d, d.entities[i], cursor, 1e300);
        const Entity& e = d.entities[i];
        // The pointer may aim at the centre of a large circle. With aperture 5, radius 50 and the
        // pointer 2 from the centre, the curve is 48 off, yet the circle stays in with a distance
        // of 2.
        if (dist > aperture && (modes & SnapBit(SnapKind::kCenter))) {
            const Point3* c = e.As<CircleGeom>()    ? &e.As<CircleGeom>()->center
                              : e.As<ArcGeom>()     ? &e.As<ArcGeom>()->center
                              : e.As<EllipseGeom>() ? &e.As<EllipseGeom>()->center
                                                    : nullptr;
            if (c) dist = std::min(dist, render::Length(Vec2{c->x, c->y} - cursor));
        }
        if (dist <= aperture) {
            cands.push_back(i);
            reach.push_back(dist);
        }
        // The cap bounds the pairwise search below: 64 candidates make 2016 pairs. cands and reach
        // grow together, so one position serves both.
        if (cands.size() >= 64) break;
    }

    std::vector<SnapHit> hits;
    for (size_t i : cands) PointsOf(d.entities[i], i, modes, base, cursor, hits);
    // Lines that would meet near the pointer when prolonged may lie farther away.
    std::vector<size_t> far;
    if (modes & SnapBit(SnapKind::kExtIntersection)) {
        // A distance, which hides the vector reach inside this block.
        const double reach = 30 * aperture;
        Box wide;
        wide.Add(Vec2{cursor.x - reach, cursor.y - reach});
        wide.Add(Vec2{cursor.x + reach, cursor.y + reach});
        for (size_t i : index.Near(wide)) {
            if (i >= d.entities.size() || (accept && !accept(i)) || !d.entities[i].As<LineGeom>()) continue;
            if (EntityDistance(d, d.entities[i], cursor, 1e300) <= reach) far.push_back(i);
            if (far.size() >= 16) break;
        }
    }
    const bool inter = modes & SnapBit(SnapKind::kIntersection);
    const bool ext = modes & SnapBit(SnapKind::kExtIntersection);
    if (inter || ext) {
        std::vector<std::vector<Piece>> pieces;
        for (size_t i : cands) pieces.push_back(PiecesOf(d.entities[i]));
        // Pieces meet only across two entities, so a polyline crossing itself gives no hit. The
        // hit is filed under the first entity of the pair.
        for (size_t a = 0; a < cands.size(); ++a)
            for (size_t b = a + 1; b < cands.size(); ++b)
                for (const Piece& pa : pieces[a])
                    for (const Piece& pb : pieces[b])
                        for (const Crossing& c : MeetCarriers(pa, pb)) {
                            if (render::Length(c.p - cursor) > aperture) continue;
                            // ta = 0.5 with tb = 1.2 puts the point on the first piece but past
                            // the end of the second: an extended crossing, offered here for
                            // straight pieces alone.
                            const bool onBoth =
                                c.ta >= -1e-9 && c.ta <= 1 + 1e-9 && c.tb >= -1e-9 && c.tb <= 1 + 1e-9;
                            if (onBoth && inter)
                                hits.push_back({SnapKind::kIntersection, c.p, cands[a]});
                            else if (!onBoth && ext && !pa.arc && !pb.arc)
                                hits.push_back({SnapKind::kExtIntersection, c.p, cands[a]});
                        }
    }
    if (ext) {
        for (size_t a = 0; a < far.size(); ++a)
            for (size_t b = a + 1; b < far.size(); ++b) {
                const Piece pa = PiecesOf(d.entities[far[a]]).front(),
                            pb = PiecesOf(d.entities[far[b]]).front();
                for (const Crossing& c : MeetCarriers(pa, pb))
                    if (render::Length(c.p - cursor) <= aperture)
                        hits.push_back({SnapKind::kExtIntersection, c.p, far[a]});
            }
    }
    double bestScore = 1e300;
    for (const SnapHit& h : hits) {
        double dist = render::Length(h.point - cursor);
        // A centre shows while the pointer is over its curve, as near the centre.
        if (h.kind == SnapKind::kCenter && dist > aperture) {
            const auto it = std::find(cands.begin(), cands.end(), h.entity);
            // With aperture 10 and the pointer 2 off the curve, the centre counts as 7 away
            // however far it is. The cap at the aperture keeps the next test from dropping it.
            if (it != cands.end()) dist = std::min(aperture, reach[it - cands.begin()] + 0.5 * aperture);
        }
        if (dist > aperture) continue;
        // An exact kind wins over the nearest point; among exact kinds the nearer, and
        // within a tenth of the aperture the kind that ranks first.
        const double score =
            (h.kind == SnapKind::kNearest ? 10 * aperture : 0) + dist + Rank(h.kind) * aperture * 0.1;
        // With aperture 10, an end 4 away scores 4 and a middle 2.5 away scores 2.5 + 2, so the
        // end wins; a middle 1 away scores 3 and beats it. Exact kinds stay within 1.4 apertures,
        // far below the 10 that kNearest starts from. On a tie the hit found first stays.
        if (score < bestScore) bestScore = score, best = h;
    }
    return best;
}

Vec2 TrackPoint(Vec2 base, Vec2 cursor, bool ortho, double polarDegrees, double tolerance) {
    const Vec2 d = cursor - base;
    // The larger offset picks the axis and a tie goes to x: from (0,0), cursor (5,3) gives (5,0).
    // While ortho is on, polar tracking has no say.
    if (ortho) return std::fabs(d.x) >= std::fabs(d.y) ? Vec2{cursor.x, base.y} : Vec2{base.x, cursor.y};
    if (polarDegrees <= 0) return cursor;
    const double len = render::Length(d);
    if (len <= 0) return cursor;
    const double ang = std::atan2(d.y, d.x);
    const double step = polarDegrees * kDeg;
    // With 45 degrees and the cursor 10 across and 9 up, the angle is 0.733 against 0.785, within
    // the default 0.06. The offset projected on the diagonal is 13.44 long, so the point lands 9.5
    // across and 9.5 up.
    const double snapped = std::round(ang / step) * step;
    if (std::fabs(ang - snapped) > tolerance) return cursor;
    // The pointer's distance along the tracking line.
    const Vec2 dir{std::cos(snapped), std::sin(snapped)};
    const double along = render::Dot(d, dir);
    return {base.x + dir.x * along, base.y + dir.y * along};
}

}  // namespace cadctl::edit
