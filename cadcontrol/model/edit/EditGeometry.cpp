/*
 * Does the plane arithmetic behind the editing tools: angle ranges, projections, intersections,
 * spline fitting and polygon tests. The functions share no state and take plain points. Failure
 * shows as a false result, or as nothing added to the output list by the circle intersections.
 * InterpolateCubic is the one multi-step part: it spaces parameters by chord length, fills a
 * banded matrix through FindSpan and BasisFuns, and solves it for the control points.
 */
#include "EditGeometry.h"

#include <algorithm>

#include "../render/Curves.h"

namespace cadctl::edit {

// NaN and infinity become 0. fmod keeps the sign of its input, so -90 stays -90 and the added turn
// makes it 270. The upper end is tested twice, because a tiny negative plus 360 can round to 360,
// and so can 359.9999999999 in the final rounding.
double NormalizeDeg(double deg) {
    if (!std::isfinite(deg)) return 0;
    double r = std::fmod(deg, 360.0);
    if (r < 0) r += 360;
    if (r >= 360) r -= 360;
    // Round away the noise of a conversion from radians (89.99999999999999 is 90).
    const double rounded = std::round(r * 1e9) / 1e9;
    return rounded >= 360 ? 0 : rounded;
}

// Works as NormalizeDeg does but without rounding, so small differences between angles survive for
// SweepThrough.
double NormalizeRad(double rad) {
    if (!std::isfinite(rad)) return 0;
    double r = std::fmod(rad, 2 * kPi);
    if (r < 0) r += 2 * kPi;
    return r >= 2 * kPi ? 0 : r;
}

// Both angles are measured counter-clockwise from s, and m decides the direction. With s at 0, e
// at 180 and m at 90 degrees the result is +pi; with m at 270 it lies beyond e, so the result is
// pi - 2 pi = -pi.
double SweepThrough(Point2 s, Point2 m, Point2 e, Point2 c) {
    const double as = Angle(c, s);
    const double ccw = NormalizeRad(Angle(c, e) - as);
    const double toMid = NormalizeRad(Angle(c, m) - as);
    return toMid <= ccw ? ccw : ccw - 2 * kPi;
}

Point2 ProjectToLine(Point2 p, Point2 a, Point2 dir) {
    const double dd = Dot(dir, dir);
    // A direction of no length gives a itself; the negated test also sends NaN this way.
    if (!(dd > 0)) return a;
    return Add(a, Scale(dir, Dot(Sub(p, a), dir) / dd));
}

double DistToSegment(Point2 p, Point2 a, Point2 b) {
    const Point2 d = Sub(b, a);
    const double dd = Dot(d, d);
    double t = dd > 0 ? Dot(Sub(p, a), d) / dd : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Dist(p, Add(a, Scale(d, t)));
}

bool LineLine(Point2 a, Point2 da, Point2 b, Point2 db, Point2& out) {
    const double den = Cross(da, db);
    // The limit scales with both lengths, so it bounds the sine of the angle between the lines
    // rather than a distance. A zero direction also ends here, since 0 <= 0.
    if (std::fabs(den) <= 1e-12 * Len(da) * Len(db)) return false;
    const double t = Cross(Sub(b, a), db) / den;
    out = Add(a, Scale(da, t));
    return Finite(out);
}

void LineCircle(Point2 a, Point2 dir, Point2 c, double r, std::vector<Point2>& out) {
    const Point2 d = Normalized(dir);
    const Point2 foot = ProjectToLine(c, a, d);
    const double h = Dist(foot, c);
    // The small margin lets a tangent line that rounding put just outside still count; the max
    // below then makes the root 0 and a single point is added.
    if (h > r * (1 + 1e-12)) return;
    const double s = std::sqrt(std::max(0.0, r * r - h * h));
    out.push_back(Add(foot, Scale(d, s)));
    if (s > 0) out.push_back(Sub(foot, Scale(d, s)));
}

void CircleCircle(Point2 c1, double r1, Point2 c2, double r2, std::vector<Point2>& out) {
    const double d = Dist(c1, c2);
    // Rejects circles with a common centre, circles too far apart and circles one inside the
    // other, before d is used as a divisor.
    if (!(d > kTiny) || d > r1 + r2 + 1e-12 * (r1 + r2) || d < std::fabs(r1 - r2) - 1e-12 * (r1 + r2)) return;
    // Distance from c1 along the line of centres to the common chord, with h half the chord. Radii
    // 5 and 5 at distance 6 give a = 3 and h = 4.
    const double a = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
    const double h = std::sqrt(std::max(0.0, r1 * r1 - a * a));
    const Point2 u = Scale(Sub(c2, c1), 1 / d);
    const Point2 base = Add(c1, Scale(u, a));
    const Point2 n = {-u.y, u.x};
    out.push_back(Add(base, Scale(n, h)));
    if (h > 0) out.push_back(Sub(base, Scale(n, h)));
}

namespace {

// The knot span of u (NURBS book A2.1) for control points 0..n.
int FindSpan(int n, int p, double u, const std::vector<double>& U) {
    // Spans are half open, so the last parameter belongs to none of them; without this case the
    // search below would not end for it.
    if (u >= U[n + 1]) return n;
    int low = p, high = n + 1, mid = (low + high) / 2;
    while (u < U[mid] || u >= U[mid + 1]) {
        if (u < U[mid])
            high = mid;
        else
            low = mid;
        mid = (low + high) / 2;
    }
    return mid;
}

// The non-zero basis functions at u (A2.2): N[0..p] for control points span-p..span.
void BasisFuns(int span, double u, int p, const std::vector<double>& U, double* N) {
    // Room for degree 3 at most, which InterpolateCubic ensures.
    double left[4], right[4];
    N[0] = 1;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - U[span + 1 - j];
        right[j] = U[span + j] - u;
        double saved = 0;
        for (int r = 0; r < j; ++r) {
            const double den = right[r + 1] + left[j - r];
            // Repeated knots can make the denominator 0; the term then counts as 0.
            const double temp = den != 0 ? N[r] / den : 0;
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
}

}  // namespace

bool InterpolateCubic(const std::vector<Point2>& Q, int& degree, std::vector<double>& knots,
                      std::vector<Point2>& control) {
    const int count = static_cast<int>(Q.size());
    if (count < 2) return false;
    const int n = count - 1;
    // Two points give degree 1, three give degree 2, and four or more give a cubic.
    const int p = std::min(3, n);
    degree = p;
    // Chord-length parameters.
    std::vector<double> u(count, 0.0);
    double total = 0;
    for (int i = 1; i < count; ++i) total += Dist(Q[i], Q[i - 1]);
    if (!(total > 0)) return false;
    for (int i = 1; i < count; ++i) u[i] = u[i - 1] + Dist(Q[i], Q[i - 1]) / total;
    // Set exactly, because the summed fractions may end just short of 1 and FindSpan compares the
    // last parameter with the end knot.
    u[n] = 1;
    // The knots are p+1 zeros, n-p averages and p+1 ones. Five points with p = 3 give nine knots,
    // and the one inner knot is (u1+u2+u3)/3.
    knots.assign(n + p + 2, 0.0);
    for (int i = 0; i <= p; ++i) knots[n + 1 + i] = 1;
    for (int j = 1; j <= n - p; ++j) {
        double s = 0;
        for (int i = j; i < j + p; ++i) s += u[i];
        knots[j + p] = s / p;
    }
    // The collocation matrix is banded (row k has its non-zeros within k-p..k+p) and
    // totally positive, so elimination without pivoting is stable.
    const int w = 2 * p + 1;
    std::vector<double> A(static_cast<size_t>(count) * w, 0.0);
    // Stores just the band: column c of row r sits at offset c-r+p, so c must stay within p of r.
    auto at = [&](int r, int c) -> double& { return A[static_cast<size_t>(r) * w + (c - r + p)]; };
    for (int k = 0; k <= n; ++k) {
        const int span = FindSpan(n, p, u[k], knots);
        double N[4] = {0, 0, 0, 0};
        BasisFuns(span, u[k], p, knots, N);
        for (int j = 0; j <= p; ++j) {
            const int c = span - p + j;
            // Keeps the write inside the row's band, as the accessor has no check of its own.
            if (c < k - p || c > k + p) return false;
            at(k, c) = N[j];
        }
    }
    std::vector<Point2> rhs = Q;
    for (int k = 0; k <= n; ++k) {
        const double piv = at(k, k);
        if (!(std::fabs(piv) > 1e-14)) return false;
        for (int r = k + 1; r <= std::min(n, k + p); ++r) {
            const double f = at(r, k) / piv;
            if (f == 0) continue;
            for (int c = k; c <= std::min(n, k + p); ++c) at(r, c) -= f * at(k, c);
            rhs[r] = Sub(rhs[r], Scale(rhs[k], f));
        }
    }
    // Back substitution from the last row up; each row needs the control points after it, which
    // are already solved.
    control.assign(count, Point2{});
    for (int k = n; k >= 0; --k) {
        Point2 s = rhs[k];
        for (int c = k + 1; c <= std::min(n, k + p); ++c) s = Sub(s, Scale(control[c], at(k, c)));
        control[k] = Scale(s, 1 / at(k, k));
        if (!Finite(control[k])) return false;
    }
    return true;
}

// The modulo joins the last point to the first, so the ring must not need a repeated end point. An
// empty ring gives 0.
double SignedArea(const std::vector<Point2>& ring) {
    double a = 0;
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) a += Cross(ring[i], ring[(i + 1) % n]);
    return a / 2;
}

bool Inside(const std::vector<Point2>& ring, Point2 p) {
    bool in = false;
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point2 a = ring[i], b = ring[j];
        // The half-open height test counts a corner shared by two edges once and skips level
        // edges, which also keeps the divisor from being 0.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

std::vector<Point2> FlattenPolyline(const std::vector<PolyVertex>& v, bool closed, double tolerance) {
    std::vector<Point2> out;
    if (v.empty()) return out;
    std::vector<render::Vec2> pts;
    pts.push_back({v[0].position.x, v[0].position.y});
    const size_t n = v.size();
    // An open polyline leaves the last vertex's bulge unused; a closed one uses it for the segment
    // back to the first vertex.
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const PolyVertex& a = v[i];
        const PolyVertex& b = v[(i + 1) % n];
        render::AppendBulge(pts, {a.position.x, a.position.y}, {b.position.x, b.position.y}, a.bulge,
                            tolerance);
    }
    if (closed && pts.size() > 1) pts.pop_back();  // back on the first point
    out.reserve(pts.size());
    for (const render::Vec2& p : pts) out.push_back({p.x, p.y});
    return out;
}

}  // namespace cadctl::edit
