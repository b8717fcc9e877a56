#include "Curves.h"

#include <algorithm>
#include <cmath>

namespace cadctl::render {

int ArcSegments(double radius, double sweep, double tolerance) {
    sweep = std::fabs(sweep);
    // Degenerate input still counts as one segment, so callers can divide by the result.
    if (!std::isfinite(radius) || !std::isfinite(sweep) || radius <= 0 || sweep <= 0) return 1;
    if (!(tolerance > 0) || !std::isfinite(tolerance)) tolerance = radius * 1e-3;
    double step;
    if (tolerance >= radius) {
        step = kPi / 2;
    } else {
        // A chord over angle s is r * (1 - cos(s / 2)) away from its arc at the middle; solving
        // that for the tolerance gives this step. Radius 100 with tolerance 1 gives about 0.283,
        // so a full circle takes 23 segments.
        step = 2 * std::acos(1 - tolerance / radius);
        // With a tiny tolerance the ratio is lost in rounding and acos returns 0; this floor keeps
        // the division below finite.
        step = std::max(step, 1e-4);
    }
    const double n = std::ceil(sweep / std::min(step, kPi / 2));
    // Clamped while still a double, because converting an out-of-range value to int is undefined.
    // The limit is one lower since n segments make n + 1 points.
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxCurvePoints - 1)));
}

void AppendArc(std::vector<Vec2>& out, Vec2 c, double r, double a0, double a1, double tol) {
    double sweep = a1 - a0;
    if (!std::isfinite(sweep)) return;
    sweep = std::fmod(sweep, 2 * kPi);
    // From 350 to 10 degrees the sweep is -340 and becomes 20. Equal angles give 0 and so a full
    // circle.
    if (sweep <= 0) sweep += 2 * kPi;
    const int n = ArcSegments(r, sweep, tol);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
}

void AppendCircle(std::vector<Vec2>& out, Vec2 c, double r, double tol) {
    const int n = std::max(8, ArcSegments(r, 2 * kPi, tol));
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * kPi * i / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
}

void AppendEllipse(std::vector<Vec2>& out, Vec2 c, Vec2 major, double ratio, double t0, double t1,
                   double tol) {
    const double a = Length(major);
    if (!std::isfinite(a) || a <= 0 || !std::isfinite(ratio)) return;
    double sweep = t1 - t0;
    if (!std::isfinite(sweep)) return;
    // Whole turns are caught before fmod, which would cut a sweep just above 2*pi down to a
    // sliver.
    if (std::fabs(sweep) >= 2 * kPi - 1e-9) {
        sweep = 2 * kPi;
    } else {
        sweep = std::fmod(sweep, 2 * kPi);
        if (sweep <= 0) sweep += 2 * kPi;
    }
    // The major axis turned a quarter counter-clockwise and scaled. The loop's t is the ellipse
    // parameter, not the angle at which a point is seen from the centre.
    const Vec2 minor{-major.y * ratio, major.x * ratio};
    // The tolerance on the major radius is the worst case of the curvature.
    const int n = std::max(4, ArcSegments(a, sweep, tol));
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + sweep * i / n;
        const double cs = std::cos(t), sn = std::sin(t);
        out.push_back({c.x + major.x * cs + minor.x * sn, c.y + major.y * cs + minor.y * sn});
    }
}

void AppendBulge(std::vector<Vec2>& out, Vec2 p0, Vec2 p1, double bulge, double tol, int maxPoints) {
    const double chord = Length(p1 - p0);
    if (!std::isfinite(bulge) || std::fabs(bulge) < 1e-9 || chord <= 0) {
        out.push_back(p1);
        return;
    }
    bulge = std::clamp(bulge, -1e6, 1e6);
    const double theta = 4 * std::atan(bulge);  // included angle, signed
    const double r = chord / (2 * std::sin(std::fabs(theta) / 2));
    // The centre lies on the perpendicular bisector, on the left for a positive bulge.
    const Vec2 mid = (p0 + p1) * 0.5;
    const Vec2 dir = (p1 - p0) * (1 / chord);
    const Vec2 left{-dir.y, dir.x};
    const double h = std::fabs(r * std::cos(theta / 2));
    const double side = (std::fabs(theta) < kPi) == (bulge > 0) ? 1 : -1;
    const Vec2 center = mid + left * (h * side);
    const double a0 = std::atan2(p0.y - center.y, p0.x - center.x);
    const int n = std::clamp(ArcSegments(r, std::fabs(theta), tol), 1, std::max(1, maxPoints));
    for (int i = 1; i < n; ++i) {
        const double a = a0 + theta * i / n;
        out.push_back({center.x + r * std::cos(a), center.y + r * std::sin(a)});
    }
    out.push_back(p1);
}

namespace {

std::vector<double> UniformClamped(size_t count, int degree) {
    std::vector<double> k;
    // Five control points of degree 3 leave one inner knot: 0,0,0,0,0.5,1,1,1,1, which is 5 + 3 +
    // 1 values.
    const size_t inner = count > static_cast<size_t>(degree) ? count - degree - 1 : 0;
    for (int i = 0; i <= degree; ++i) k.push_back(0);
    for (size_t i = 1; i <= inner; ++i) k.push_back(static_cast<double>(i) / (inner + 1));
    for (int i = 0; i <= degree; ++i) k.push_back(1);
    return k;
}

bool KnotsUsable(const std::vector<double>& k, size_t count, int degree) {
    if (k.size() != count + degree + 1) return false;
    for (size_t i = 0; i < k.size(); ++i) {
        if (!std::isfinite(k[i])) return false;
        if (i && k[i] < k[i - 1]) return false;
    }
    // The curve is defined between these two knots; if they are equal there is nothing to sample.
    return k[degree] < k[count];
}

// Catmull-Rom through the points, as cubic Bezier segments sampled uniformly. At most
// kMaxFitCurvePoints come out: a curve through more fit points than that goes through
// an even selection of them (the first and the last kept), one sample per segment.
constexpr size_t kMaxFitCurvePoints = 16 * kMaxCurvePoints;

std::vector<Vec2> ThroughPoints(const std::vector<Vec2>& all, double tol) {
    std::vector<Vec2> out;
    if (all.empty()) return out;
    std::vector<Vec2> kept;
    if (all.size() > kMaxFitCurvePoints) {
        kept.reserve(kMaxFitCurvePoints);
        for (size_t i = 0; i + 1 < kMaxFitCurvePoints; ++i)
            kept.push_back(
                all[static_cast<size_t>(static_cast<double>(i) * static_cast<double>(all.size() - 1) /
                                        static_cast<double>(kMaxFitCurvePoints - 1))]);
        kept.push_back(all.back());
    }
    const std::vector<Vec2>& p = kept.empty() ? all : kept;
    // Samples per segment so that the whole curve stays within the limit.
    const int most =
        ClampToInt(static_cast<double>(kMaxFitCurvePoints) / static_cast<double>(p.size()), 1, 64);
    out.reserve(std::min(kMaxFitCurvePoints, p.size() * 8) + 1);
    out.push_back(p[0]);
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const Vec2 a = p[i], b = p[i + 1];
        const Vec2 prev = i ? p[i - 1] : a, next = i + 2 < p.size() ? p[i + 2] : b;
        const Vec2 c1 = a + (b - prev) * (1.0 / 6), c2 = b - (next - a) * (1.0 / 6);
        const double len = Length(c1 - a) + Length(c2 - c1) + Length(b - c2);
        const int n =
            std::min(most, tol > 0 && std::isfinite(len) ? ClampToInt(std::sqrt(len / tol) + 1, 1, 64) : 8);
        for (int j = 1; j <= n; ++j) {
            const double t = static_cast<double>(j) / n, u = 1 - t;
            out.push_back(a * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + b * (t * t * t));
        }
    }
    return out;
}

}  // namespace

std::vector<Vec2> EvaluateNurbs(const Nurbs& s, double tol) {
    if (s.control.size() < 2) return ThroughPoints(s.fit, tol);
    const size_t n = std::min<size_t>(s.control.size(), 100000);
    const int p = std::clamp(s.degree, 1, std::min<int>(static_cast<int>(n) - 1, 15));
    std::vector<double> knots = KnotsUsable(s.knots, n, p) ? s.knots : UniformClamped(n, p);
    std::vector<double> w(n, 1.0);
    if (s.weights.size() == n) {
        for (size_t i = 0; i < n; ++i)
            if (std::isfinite(s.weights[i]) && s.weights[i] > 0) w[i] = s.weights[i];
    }
    double polygon = 0;
    for (size_t i = 1; i < n; ++i) polygon += Length(s.control[i] - s.control[i - 1]);
    int samples = static_cast<int>(n) * 8;
    if (tol > 0 && std::isfinite(polygon))
        samples = std::max(samples, ClampToInt(std::sqrt(polygon / tol) * 4, 0, kMaxCurvePoints));
    // A sample costs (degree + 1)^2 steps of de Boor: a curve of a high degree gets
    // fewer samples, so that none costs more than a degree 7 curve at the most points
    // (degrees up to 7, every curve of an ordinary drawing, keep their count).
    samples = std::min(samples, kMaxCurvePoints * 64 / ((p + 1) * (p + 1)));
    samples = std::clamp(samples, 2, kMaxCurvePoints - 1);

    const double t0 = knots[p], t1 = knots[n];
    std::vector<Vec2> out;
    out.reserve(samples + 1);
    std::vector<double> dx(p + 1), dy(p + 1), dw(p + 1);
    size_t k = p;
    for (int i = 0; i <= samples; ++i) {
        const double t = i == samples ? t1 : t0 + (t1 - t0) * i / samples;
        // The knot span holding t (the last non-empty span for t1). The samples rise, so
        // the search goes on from the last one's span: a curve of many control points
        // costs its samples plus its knots, not their product.
        if (knots[k] > t) k = p;
        while (k + 1 < n && knots[k + 1] <= t) ++k;
        // De Boor on homogeneous coordinates.
        for (int j = 0; j <= p; ++j) {
            const size_t idx = k - p + j;
            dw[j] = w[idx];
            dx[j] = s.control[idx].x * w[idx];
            dy[j] = s.control[idx].y * w[idx];
        }
        for (int r = 1; r <= p; ++r) {
            for (int j = p; j >= r; --j) {
                const size_t idx = k - p + j;
                const double den = knots[idx + p - r + 1] - knots[idx];
                const double a = den > 0 ? (t - knots[idx]) / den : 0;
                dx[j] = (1 - a) * dx[j - 1] + a * dx[j];
                dy[j] = (1 - a) * dy[j - 1] + a * dy[j];
                dw[j] = (1 - a) * dw[j - 1] + a * dw[j];
            }
        }
        if (dw[p] != 0 && std::isfinite(dw[p])) out.push_back({dx[p] / dw[p], dy[p] / dw[p]});
    }
    return out;
}

}  // namespace cadctl::render
