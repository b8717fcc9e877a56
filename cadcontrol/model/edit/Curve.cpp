/*
 * Breaks drawing entities into straight and circular pieces in the plane and answers geometric
 * questions about them. PiecesOf does the breaking: lines, circles, arcs and bulged polylines keep
 * their exact shape, while ellipses and splines become runs of short chords. A position on a piece
 * is a parameter t, 0 at `a` and 1 at `b`, and values outside that range lie on the carrier, the
 * endless line or full circle beneath the piece. Project, MeetCarriers and Meet pass such
 * parameters around, and At turns one back into a point.
 */
#include "Curve.h"

#include <cmath>

#include "render/Curves.h"

namespace cadctl::edit {

namespace {

constexpr double kTwoPi = 2 * render::kPi;
constexpr double kEps = 1e-9;

double Angle(Vec2 c, Vec2 p) { return std::atan2(p.y - c.y, p.x - c.x); }

// The arc parameter of angle `ang` on an arc piece: how far along the sweep, as a
// fraction, choosing the turn nearest the arc's own range.
double ArcParam(const Piece& pc, double ang) {
    double d = ang - pc.a0;
    if (pc.sweep >= 0) {
        d = std::fmod(d, kTwoPi);
        if (d < 0) d += kTwoPi;
        // Beyond the end: nearer to before the start?
        const double t = d / pc.sweep;
        // With a0 = 0 and a sweep of 90°, an angle of 350° is 260° past the end but only 10°
        // before the start, so the result is -10/90, about -0.11, rather than 3.89.
        if (t > 1 && (kTwoPi - d) < (d - pc.sweep)) return -(kTwoPi - d) / pc.sweep;
        return t;
    }
    // Clockwise arcs measure d clockwise from a0. As the sweep is negative here, `d + pc.sweep` is
    // the overshoot past the end.
    d = std::fmod(-d, kTwoPi);
    if (d < 0) d += kTwoPi;
    const double t = d / -pc.sweep;
    if (t > 1 && (kTwoPi - d) < (d + pc.sweep)) return -(kTwoPi - d) / -pc.sweep;
    return t;
}

Vec2 Ocs(const Point3& p) { return {p.x, p.y}; }

void Flattened(const std::vector<Vec2>& pts, bool closedLoop, std::vector<Piece>& out) {
    for (size_t i = 1; i < pts.size(); ++i) out.push_back(Piece::Line(pts[i - 1], pts[i]));
    if (closedLoop && pts.size() > 2) out.push_back(Piece::Line(pts.back(), pts.front()));
}

}  // namespace

Piece Piece::Line(Vec2 a, Vec2 b) {
    Piece p;
    p.a = a;
    p.b = b;
    return p;
}

// Angles are in radians and the sign of `sweep` gives the direction. The ends come from At, so the
// other fields must be set first.
Piece Piece::Arc(Vec2 c, double r, double a0, double sweep) {
    Piece p;
    p.arc = true;
    p.c = c;
    p.r = r;
    p.a0 = a0;
    p.sweep = sweep;
    p.a = p.At(0);
    p.b = p.At(1);
    return p;
}

Vec2 Piece::At(double t) const {
    if (!arc) return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    const double ang = a0 + sweep * t;
    return {c.x + r * std::cos(ang), c.y + r * std::sin(ang)};
}

double Piece::Length() const { return arc ? std::fabs(sweep) * r : render::Length(b - a); }

// The result is not clamped: on a line from (0,0) to (10,0), the point (15,3) gives 1.5. A line of
// no length gives 0.
double Piece::Project(Vec2 p) const {
    if (!arc) {
        const Vec2 d = b - a;
        const double l2 = render::Dot(d, d);
        return l2 > 0 ? render::Dot(p - a, d) / l2 : 0;
    }
    return ArcParam(*this, Angle(c, p));
}

// A unit vector in the direction of travel from `a` to `b`, so a clockwise arc flips the sign. A
// line of no length falls back to (1,0).
Vec2 Piece::Tangent(double t) const {
    if (!arc) {
        const Vec2 d = b - a;
        const double l = render::Length(d);
        return l > 0 ? Vec2{d.x / l, d.y / l} : Vec2{1, 0};
    }
    const double ang = a0 + sweep * t;
    const double s = sweep >= 0 ? 1 : -1;
    return {-std::sin(ang) * s, std::cos(ang) * s};
}

std::vector<Piece> PiecesOf(const Entity& e, bool* closed) {
    std::vector<Piece> out;
    bool loop = false;
    if (const auto* l = e.As<LineGeom>()) {
        out.push_back(Piece::Line(Ocs(l->start), Ocs(l->end)));
    } else if (const auto* c = e.As<CircleGeom>()) {
        out.push_back(Piece::Arc(Ocs(c->center), c->radius, 0, kTwoPi));
        loop = true;
    } else if (const auto* a = e.As<ArcGeom>()) {
        // From 350° to 20° fmod leaves -330, which becomes a sweep of 30°. Equal angles give a
        // full turn, not an empty arc.
        double sweep = std::fmod(a->endAngle - a->startAngle, 360.0);
        if (sweep <= 0) sweep += 360.0;
        out.push_back(Piece::Arc(Ocs(a->center), a->radius, a->startAngle * render::kPi / 180,
                                 sweep * render::kPi / 180));
    } else if (const auto* pl = e.As<PolylineGeom>()) {
        if (pl->flags & (kPolyMesh | kPolyface)) return out;
        const auto& vs = pl->vertices;
        loop = pl->Closed() && vs.size() > 2;
        const size_t n = vs.size();
        // A closed loop of 4 vertices has 4 segments, an open run 3. The test for n < 2 keeps the
        // unsigned n - 1 from wrapping on an empty list.
        const size_t segs = n < 2 ? 0 : (loop ? n : n - 1);
        for (size_t i = 0; i < segs; ++i) {
            const PolyVertex& v0 = vs[i];
            const PolyVertex& v1 = vs[(i + 1) % n];
            const Vec2 p0 = Ocs(v0.position), p1 = Ocs(v1.position);
            // A bulge near zero must not reach the arc formulas below, which divide by the
            // sagitta.
            if (std::fabs(v0.bulge) < 1e-12 || (pl->flags & kPoly3D)) {
                out.push_back(Piece::Line(p0, p1));
                continue;
            }
            // The bulge is the tangent of a quarter of the swept angle, so 1 gives a half circle
            // and a negative value runs clockwise.
            const double sweep = 4 * std::atan(v0.bulge);
            const double chord = render::Length(p1 - p0);
            // Coincident ends give no chord direction to divide by, so the segment is dropped and
            // piece indices may no longer match vertex indices.
            if (chord <= 0) continue;
            // The sagitta is bulge x half the chord; a positive bulge (counter-clockwise)
            // puts the arc to the right of the chord, its centre at distance h to the left.
            const double half = chord / 2, sag = v0.bulge * half;
            // h is signed. From (0,0) to (2,0) with bulge 0.5, half is 1 and sag 0.5, so h = 0.75,
            // r = 1.25 and the centre is (1, 0.75).
            const double h = (half * half - sag * sag) / (2 * sag);
            const double r = (half * half + sag * sag) / (2 * std::fabs(sag));
            const Vec2 mid{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
            const Vec2 left{-(p1.y - p0.y) / chord, (p1.x - p0.x) / chord};
            const Vec2 c{mid.x + left.x * h, mid.y + left.y * h};
            Piece pc = Piece::Arc(c, r, Angle(c, p0), sweep);
            pc.a = p0;  // exact ends
            pc.b = p1;
            out.push_back(pc);
        }
    } else if (const auto* el = e.As<EllipseGeom>()) {
        std::vector<Vec2> pts;
        const double major = std::hypot(el->majorAxis.x, el->majorAxis.y);
        // The last argument follows the ellipse's size: 0.01 for a major axis vector of length
        // 100, and no less than 1e-9.
        render::AppendEllipse(pts, Ocs(el->center), Ocs(el->majorAxis), el->ratio, el->startParam,
                              el->endParam, std::max(1e-9, major * 1e-4));
        Flattened(pts, false, out);
        loop = std::fabs(el->endParam - el->startParam - kTwoPi) < 1e-9;
    } else if (const auto* sp = e.As<SplineGeom>()) {
        render::Nurbs nb;
        nb.degree = sp->degree;
        nb.knots = sp->knots;
        for (const Point3& q : sp->controlPoints) nb.control.push_back(Ocs(q));
        for (const Point3& q : sp->fitPoints) nb.fit.push_back(Ocs(q));
        nb.weights = sp->weights;
        std::vector<Vec2> pts = render::EvaluateNurbs(nb, 1e-3);
        Flattened(pts, false, out);
    }
    if (closed) *closed = loop;
    return out;
}

// Ignores where the pieces end; `ta` belongs to `a` and `tb` to `b`. Parallel lines and concentric
// circles give no crossing, even when they coincide.
std::vector<Crossing> MeetCarriers(const Piece& a, const Piece& b) {
    std::vector<Crossing> out;
    if (!a.arc && !b.arc) {
        const Vec2 r = a.b - a.a, s = b.b - b.a;
        const double den = render::Cross(r, s);
        // Compared with the squared lengths, so the test depends on the angle between the lines
        // and not on the drawing's scale.
        if (std::fabs(den) < 1e-14 * (render::Dot(r, r) + render::Dot(s, s))) return out;
        const Vec2 q = b.a - a.a;
        const double t = render::Cross(q, s) / den, u = render::Cross(q, r) / den;
        out.push_back({t, u, a.At(t)});
        return out;
    }
    if (a.arc && b.arc) {
        const Vec2 d = b.c - a.c;
        const double dist = render::Length(d);
        // Too far apart, or one circle inside the other. The 1e-12 slack keeps tangent circles
        // that rounding has pushed just out of reach, and the clamp under the root below then
        // makes h zero for them.
        if (dist < 1e-14 || dist > a.r + b.r + 1e-12 || dist < std::fabs(a.r - b.r) - 1e-12) return out;
        // x is the distance from a's centre to the common chord and h half that chord: two radii
        // of 5 with centres 6 apart give x = 3 and h = 4.
        const double x = (dist * dist + a.r * a.r - b.r * b.r) / (2 * dist);
        const double h = std::sqrt(std::max(0.0, a.r * a.r - x * x));
        const Vec2 m{a.c.x + d.x * x / dist, a.c.y + d.y * x / dist};
        const Vec2 n{-d.y / dist, d.x / dist};
        for (int sgn : {1, -1}) {
            const Vec2 p{m.x + n.x * h * sgn, m.y + n.y * h * sgn};
            out.push_back({a.Project(p), b.Project(p), p});
            if (h < 1e-12) break;
        }
        return out;
    }
    // The quadratic is solved for the line whichever argument it was; the push below puts the
    // parameters back in the caller's order.
    const Piece& line = a.arc ? b : a;
    const Piece& circ = a.arc ? a : b;
    const Vec2 d = line.b - line.a;
    const Vec2 f = line.a - circ.c;
    const double A = render::Dot(d, d), B = 2 * render::Dot(f, d), C = render::Dot(f, f) - circ.r * circ.r;
    if (A <= 0) return out;
    double disc = B * B - 4 * A * C;
    if (disc < 0) {
        // Rounding can make a tangent line's discriminant slightly negative, so a value tiny
        // beside B² counts as one touching point.
        if (disc > -1e-12 * B * B)
            disc = 0;
        else
            return out;
    }
    const double sq = std::sqrt(disc);
    // The minus root comes first, so crossings are listed in the line's own direction.
    for (int sgn : {-1, 1}) {
        const double t = (-B + sgn * sq) / (2 * A);
        const Vec2 p = line.At(t);
        const double tc = circ.Project(p);
        out.push_back(a.arc ? Crossing{tc, t, p} : Crossing{t, tc, p});
        if (sq == 0) break;
    }
    return out;
}

// Keeps the crossings that lie on both pieces, ends included within the slack.
std::vector<Crossing> Meet(const Piece& a, const Piece& b) {
    std::vector<Crossing> out;
    for (const Crossing& c : MeetCarriers(a, b))
        if (c.ta >= -kEps && c.ta <= 1 + kEps && c.tb >= -kEps && c.tb <= 1 + kEps) out.push_back(c);
    return out;
}

double DistanceToPiece(const Piece& p, Vec2 q, Vec2* nearest) {
    // Past an end, t is clamped to that end; for arcs, ArcParam has already chosen the side by its
    // sign.
    double t = p.Project(q);
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    Vec2 n = p.At(t);
    if (p.arc) {
        // The projection may fall outside the arc: the nearer end then.
        if (render::Length(q - p.a) < render::Length(q - n)) n = p.a;
        if (render::Length(q - p.b) < render::Length(q - n)) n = p.b;
    }
    if (nearest) *nearest = n;
    return render::Length(q - n);
}

}  // namespace cadctl::edit
