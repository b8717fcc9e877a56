/*
 * Fills an area bounded by loops with the line families of a hatch pattern and returns the pieces
 * as separate segments. For each family it works out which of the evenly spaced parallel lines can
 * meet the loops' bounding box, collects where a line crosses the loops' edges, sorts those
 * crossings and takes them in pairs as the stretches inside. A stretch is then output whole or cut
 * into dashes. Limits on segments and on work end the job early with what has been found so far.
 */
#include "Hatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace cadctl::render {

// Loops are closed implicitly, last point to first. `truncated` may be null; otherwise it is reset
// here and set when a limit cut the result short.
std::vector<Segment> PatternSegments(const std::vector<Loop>& loops, const std::vector<PatternLine>& lines,
                                     size_t maxSegments, bool* truncated) {
    std::vector<Segment> out;
    if (truncated) *truncated = false;
    Box box;
    for (const Loop& l : loops)
        for (Vec2 p : l) box.Add(p);
    if (box.Empty()) return out;
    std::vector<double> hits;
    // All the work (edges crossed, dash periods walked) is bounded as well: a pattern
    // whose gaps are tiny against the area would otherwise walk for minutes.
    const size_t maxWork = std::max<size_t>(maxSegments, 1000) * 16;
    size_t work = 0;
    auto exhausted = [&] {
        if (work <= maxWork) return false;
        if (truncated) *truncated = true;
        return true;
    };
    for (const PatternLine& pl : lines) {
        if (!std::isfinite(pl.angle) || !Finite(pl.base) || !Finite(pl.offset)) continue;
        const Vec2 dir{std::cos(pl.angle), std::sin(pl.angle)};
        const Vec2 normal{-dir.y, dir.x};
        // Spacing between lines of the family, measured across them.
        const double spacing = Dot(pl.offset, normal);
        // Without a distance across the lines the family would collapse onto a single line, and
        // the division below would fail.
        if (!(std::fabs(spacing) > 1e-12)) continue;
        const double shift = Dot(pl.offset, dir);  // along the line from one to the next
        // Range of line numbers crossing the box.
        double lo = 1e300, hi = -1e300;
        for (Vec2 c : {Vec2{box.minX, box.minY}, Vec2{box.maxX, box.minY}, Vec2{box.minX, box.maxY},
                       Vec2{box.maxX, box.maxY}}) {
            const double d = Dot(c - pl.base, normal) / spacing;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        // Gives up this family alone; the others are still drawn.
        if (!std::isfinite(lo) || !std::isfinite(hi) || hi - lo > 20000 || std::fabs(lo) > 1e12 ||
            std::fabs(hi) > 1e12) {
            if (truncated) *truncated = true;
            continue;
        }
        DashPattern pattern{pl.dashes};
        const double period = pattern.Period();
        for (long k = static_cast<long>(std::floor(lo)); k <= static_cast<long>(std::ceil(hi)); ++k) {
            const Vec2 origin = pl.base + pl.offset * static_cast<double>(k);
            hits.clear();
            // Parameters along the line where it crosses the loops' edges.
            for (const Loop& l : loops) {
                const size_t n = l.size();
                work += n;
                for (size_t i = 0; i < n; ++i) {
                    const Vec2 a = l[i], b = l[(i + 1) % n];
                    const double da = Dot(a - origin, normal), db = Dot(b - origin, normal);
                    if ((da > 0) == (db > 0)) continue;  // half-open: a vertex on the line counts once
                    // da and db lie on different sides, so the divisor is not zero: 3 and -1 give
                    // t = 0.75.
                    const double t = da / (da - db);
                    const Vec2 p = a + (b - a) * t;
                    hits.push_back(Dot(p - origin, dir));
                }
            }
            if (exhausted()) return out;
            std::sort(hits.begin(), hits.end());
            // A closed loop changes sides an even number of times, so the hits pair up. Loops
            // share one list, which leaves an inner loop unfilled.
            for (size_t i = 0; i + 1 < hits.size(); i += 2) {
                const double t0 = hits[i], t1 = hits[i + 1];
                if (t1 - t0 <= 0) continue;
                // Also drawn solid when the stretch holds more periods than the segment limit.
                if (!pattern.Dashed() || period <= 0 ||
                    (t1 - t0) / period > static_cast<double>(maxSegments)) {
                    out.push_back({origin + dir * t0, origin + dir * t1});
                } else {
                    // Dashes start at the family's base point, shifted by `shift` per line.
                    const double phase0 = static_cast<double>(k) * shift;
                    double start = std::floor((t0 - phase0) / period) * period + phase0;
                    // The limit is tested once per period, so several dashes in a period can take
                    // the result slightly past maxSegments.
                    for (double s = start; s < t1 && out.size() < maxSegments; s += period) {
                        work += pl.dashes.size() + 1;
                        if (exhausted()) return out;
                        double at = s;
                        for (double e : pl.dashes) {
                            const double len = std::fabs(e);
                            // Negative entries are gaps and just move `at` on; a zero entry is a
                            // dot, output as a segment of no length.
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
