/*
 * Walks a polyline while stepping through a dash pattern, and cuts it into pieces stored one after
 * another in a shared scratch buffer. Pieces are offsets and counts, not pointers, so they stay
 * valid while the buffer grows. The pattern runs on across vertices and starts at the first point;
 * patterns that cannot be split sensibly give the whole line as one piece.
 */
#include "Dashes.h"

#include <cmath>

namespace cadctl::render {

double DashPattern::Period() const {
    double sum = 0;
    for (double e : elements) sum += std::fabs(e);
    return sum;
}

bool DashPattern::Dashed() const {
    if (elements.empty()) return false;
    for (double e : elements)
        if (!(e > 0)) return true;
    return false;
}

bool SplitDashes(const Vec2* pts, size_t count, bool closed, const DashPattern& pattern, double minPeriod,
                 size_t maxPieces, std::vector<Vec2>& scratch,
                 std::vector<std::pair<size_t, size_t>>& pieces) {
    scratch.clear();
    pieces.clear();
    if (count < 2) return false;
    const double period = pattern.Period();
    auto whole = [&] {
        scratch.assign(pts, pts + count);
        if (closed) scratch.push_back(pts[0]);
        pieces.push_back({0, scratch.size()});
        return true;
    };
    if (!pattern.Dashed() || !std::isfinite(period) || period <= 0 || period < minPeriod) return whole();
    double total = 0;
    const size_t segs = closed ? count : count - 1;
    for (size_t i = 0; i < segs; ++i) total += Length(pts[(i + 1) % count] - pts[i]);
    // Estimates the piece count before any cutting: length 300 with period 3 and two elements
    // counts as 200.
    if (!std::isfinite(total) || total / period * pattern.elements.size() > static_cast<double>(maxPieces))
        return whole();

    size_t element = 0;
    double left = std::fabs(pattern.elements[0]);  // what remains of the current element
    bool open = false;                             // inside a drawn piece
    size_t pieceStart = 0;
    auto drawing = [&] { return pattern.elements[element] > 0; };
    auto begin = [&](Vec2 p) {
        pieceStart = scratch.size();
        scratch.push_back(p);
        open = true;
    };
    auto end = [&](Vec2 p) {
        scratch.push_back(p);
        pieces.push_back({pieceStart, scratch.size() - pieceStart});
        open = false;
    };
    auto next = [&](Vec2 at) {
        element = (element + 1) % pattern.elements.size();
        left = std::fabs(pattern.elements[element]);
        if (pattern.elements[element] == 0) {  // a dot
            scratch.push_back(at);
            scratch.push_back(at);
            pieces.push_back({scratch.size() - 2, 2});
        }
    };
    // The helper above adds a dot only on advancing to it, so a dot in first place is added here.
    if (pattern.elements[0] == 0) {
        scratch.push_back(pts[0]);
        scratch.push_back(pts[0]);
        pieces.push_back({0, 2});
    } else if (drawing()) {
        begin(pts[0]);
    }
    for (size_t i = 0; i < segs; ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % count];
        const double len = Length(b - a);
        double pos = 0;
        // Pattern 2,-1 on a line of length 5 gives pieces 0 to 2 and 3 to 5. A zero-length segment
        // never enters the loop, so the division by len is sound, and a dot leaves at once because
        // its remainder is 0.
        while (len - pos > left) {
            pos += left;
            const Vec2 at = a + (b - a) * (pos / len);
            if (open) end(at);
            next(at);
            if (drawing()) begin(at);
            if (pieces.size() > maxPieces) return true;
        }
        left -= len - pos;
        // A dash still open at a vertex takes the corner as a point and bends around it.
        if (open) scratch.push_back(b);
    }
    if (open) pieces.push_back({pieceStart, scratch.size() - pieceStart});
    return true;
}

}  // namespace cadctl::render
