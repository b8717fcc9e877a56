#include "Hatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace cadctl::render {

namespace {

// The range of line numbers of a family that cross the box; false when the family
// draws nothing (degenerate) or would need more lines than any screen shows.
bool FamilyRange(const PatternLine& pl, const Box& box, long& first, long& last, bool& tooDense) {
    tooDense = false;
    if (!std::isfinite(pl.angle) || !Finite(pl.base) || !Finite(pl.offset)) return false;
    const Vec2 dir{std::cos(pl.angle), std::sin(pl.angle)};
    const Vec2 normal{-dir.y, dir.x};
    const double spacing = Dot(pl.offset, normal);
    if (!(std::fabs(spacing) > 1e-12)) return false;
    double lo = 1e300, hi = -1e300;
    for (Vec2 c : {Vec2{box.minX, box.minY}, Vec2{box.maxX, box.minY}, Vec2{box.minX, box.maxY},
                   Vec2{box.maxX, box.maxY}}) {
        const double d = Dot(c - pl.base, normal) / spacing;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi - lo > 20000 || std::fabs(lo) > 1e12 ||
        std::fabs(hi) > 1e12) {
        tooDense = true;
        return false;
    }
    first = static_cast<long>(std::floor(lo));
    last = static_cast<long>(std::ceil(hi));
    return true;
}

}  // namespace

std::vector<Segment> PatternSegments(const std::vector<Loop>& loops, const std::vector<PatternLine>& lines,
                                     size_t maxSegments, bool* truncated) {
    std::vector<Segment> out;
    if (truncated) *truncated = false;
    Box box;
    for (const Loop& l : loops)
        for (Vec2 p : l) box.Add(p);
    if (box.Empty()) return out;
    std::vector<double> hits;
    std::vector<std::pair<long, double>> crossings;  // line number, parameter along it
    // All the work (edges crossed, dash periods walked) is bounded as well: a pattern
    // whose gaps are tiny against the area would otherwise walk for minutes.
    const size_t maxWork = std::max<size_t>(maxSegments, 1000) * 16;
    size_t work = 0;
    auto exhausted = [&] {
        if (work <= maxWork) return false;
        if (truncated) *truncated = true;
        return true;
    };
    // Every line of a family crosses every edge: when that alone is over the limit, no
    // line is walked (the caller draws the boundary instead of a part of the pattern).
    size_t edges = 0;
    for (const Loop& l : loops) edges += l.size();
    double lineWork = 0;
    for (const PatternLine& pl : lines) {
        long first = 0, last = 0;
        bool tooDense = false;
        if (FamilyRange(pl, box, first, last, tooDense))
            lineWork +=
                (static_cast<double>(last) - static_cast<double>(first) + 1) * static_cast<double>(edges);
    }
    if (lineWork > static_cast<double>(maxWork)) {
        if (truncated) *truncated = true;
        return out;
    }
    for (const PatternLine& pl : lines) {
        long first = 0, last = 0;
        bool tooDense = false;
        if (!FamilyRange(pl, box, first, last, tooDense)) {
            if (tooDense && truncated) *truncated = true;
            continue;
        }
        const Vec2 dir{std::cos(pl.angle), std::sin(pl.angle)};
        const Vec2 normal{-dir.y, dir.x};
        const double shift = Dot(pl.offset, dir);  // along the line from one to the next
        DashPattern pattern{pl.dashes};
        const double period = pattern.Period();
        // Parameters along each line where it crosses the loops' edges. An edge is tried
        // only against the lines near its ends (a margin covers the rounding of the line
        // numbers; far from the origin it grows to all lines), so a boundary of many
        // edges under many lines costs its crossings, not every edge for every line.
        const double spacing = Dot(pl.offset, normal);
        const double reach =
            std::fabs(pl.base.x) + std::fabs(pl.base.y) +
            (std::fabs(pl.offset.x) + std::fabs(pl.offset.y)) *
                std::max(std::fabs(static_cast<double>(first)), std::fabs(static_cast<double>(last)));
        crossings.clear();
        for (const Loop& l : loops) {
            const size_t n = l.size();
            for (size_t i = 0; i < n; ++i) {
                const Vec2 a = l[i], b = l[(i + 1) % n];
                const double ua = Dot(a - pl.base, normal) / spacing, ub = Dot(b - pl.base, normal) / spacing;
                const double margin =
                    2 + 1e-12 * (reach + std::fabs(a.x) + std::fabs(a.y) + std::fabs(b.x) + std::fabs(b.y)) /
                            std::fabs(spacing);
                long k0 = first, k1 = last;
                const double lo = std::floor(std::min(ua, ub) - margin),
                             hi = std::ceil(std::max(ua, ub) + margin);
                if (lo == lo && hi == hi) {  // not NaN: else every line is tried
                    if (lo > static_cast<double>(first))
                        k0 = lo > static_cast<double>(last) ? last + 1 : static_cast<long>(lo);
                    if (hi < static_cast<double>(last))
                        k1 = hi < static_cast<double>(first) ? first - 1 : static_cast<long>(hi);
                }
                for (long k = k0; k <= k1; ++k) {
                    const Vec2 origin = pl.base + pl.offset * static_cast<double>(k);
                    const double da = Dot(a - origin, normal), db = Dot(b - origin, normal);
                    if ((da > 0) == (db > 0)) continue;  // half-open: a vertex on the line counts once
                    const double t = da / (da - db);
                    const Vec2 p = a + (b - a) * t;
                    crossings.push_back({k, Dot(p - origin, dir)});
                }
            }
        }
        std::sort(crossings.begin(), crossings.end());
        size_t next = 0;
        for (long k = first; k <= last; ++k) {
            const Vec2 origin = pl.base + pl.offset * static_cast<double>(k);
            hits.clear();
            for (; next < crossings.size() && crossings[next].first == k; ++next)
                hits.push_back(crossings[next].second);
            work += edges;
            if (exhausted()) return out;
            for (size_t i = 0; i + 1 < hits.size(); i += 2) {
                const double t0 = hits[i], t1 = hits[i + 1];
                if (t1 - t0 <= 0) continue;
                if (!pattern.Dashed() || period <= 0 ||
                    (t1 - t0) / period > static_cast<double>(maxSegments)) {
                    out.push_back({origin + dir * t0, origin + dir * t1});
                } else {
                    // Dashes start at the family's base point, shifted by `shift` per line.
                    const double phase0 = static_cast<double>(k) * shift;
                    double start = std::floor((t0 - phase0) / period) * period + phase0;
                    for (double s = start; s < t1 && out.size() < maxSegments; s += period) {
                        work += pl.dashes.size() + 1;
                        if (exhausted()) return out;
                        double at = s;
                        for (double e : pl.dashes) {
                            const double len = std::fabs(e);
                            if (e >= 0) {
                                const double a = std::max(at, t0), b = std::min(at + len, t1);
                                if (b > a || (e == 0 && at >= t0 && at <= t1))
                                    out.push_back({origin + dir * a, origin + dir * std::max(a, b)});
                            }
                            at += len;
                        }
                    }
                }
                if (out.size() >= maxSegments) {
                    if (truncated) *truncated = true;
                    return out;
                }
            }
        }
    }
    return out;
}

}  // namespace cadctl::render
