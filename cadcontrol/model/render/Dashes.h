#pragma once
// Linetype patterns applied to polylines: dashes, gaps and dots along the path.
#include <vector>

#include "Geometry.h"

namespace cadctl::render {

// A pattern as in the file: positive lengths draw, negative lengths are gaps, zero is a
// dot. Lengths are in drawing units already multiplied by the scales.
struct DashPattern {
    std::vector<double> elements;
    double Period() const;
    // True when the pattern draws anything other than a solid line.
    bool Dashed() const;
};

// Calls `emit(first, count)` for every drawn piece of the polyline `pts` (pieces are
// written into `scratch`, which the callback reads). A pattern whose period is below
// `minPeriod` (it would look solid) or that has more than `maxPieces` pieces gives the
// whole line at once. Dots come out as zero-length pieces of two equal points.
template <typename Emit>
void ApplyDashes(const Vec2* pts, size_t count, bool closed, const DashPattern& pattern, double minPeriod,
                 size_t maxPieces, std::vector<Vec2>& scratch, Emit emit);

// Implementation detail of ApplyDashes (non-template part): splits into `scratch` and
// returns the piece boundaries as (first, count) pairs.
bool SplitDashes(const Vec2* pts, size_t count, bool closed, const DashPattern& pattern, double minPeriod,
                 size_t maxPieces, std::vector<Vec2>& scratch,
                 std::vector<std::pair<size_t, size_t>>& pieces);

template <typename Emit>
void ApplyDashes(const Vec2* pts, size_t count, bool closed, const DashPattern& pattern, double minPeriod,
                 size_t maxPieces, std::vector<Vec2>& scratch, Emit emit) {
    std::vector<std::pair<size_t, size_t>> pieces;
    if (SplitDashes(pts, count, closed, pattern, minPeriod, maxPieces, scratch, pieces)) {
        for (auto& p : pieces) emit(scratch.data() + p.first, p.second);
    }
}

}  // namespace cadctl::render
