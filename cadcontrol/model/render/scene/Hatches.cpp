#include <algorithm>
#include <cmath>
#include <vector>

#include "../Curves.h"
#include "../Hatch.h"
#include "Builder.h"

namespace cadctl::render {

void Builder::DrawHatch(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* hg = e.As<HatchGeom>();
    if (!hg) return;
    const HatchGeom& g = *hg;
    std::vector<Loop> loops;
    for (const HatchPath& path : g.paths) {
        if (g.islandStyle == 2 && !(path.flags & (1 | 16))) continue;  // "ignore": outer loops only
        Loop loop;
        if (path.isPolyline) {
            PolylineGeom pg;
            pg.flags = path.closed ? kPolyClosed : 0;
            pg.vertices = path.polyline;
            bool closed;
            loop = PolylinePoints(pg, closed);
        } else {
            loop = ChainEdges(path.edges);
        }
        if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
    if (loops.empty()) {
        if (g.paths.empty()) return Hide("no boundary");
        return Missing("no boundary loop");
    }
    const Affine xf = Ocs(e.extrusion).Then(ctx.xf);
    Style fs = s;
    fs.pattern = 0;
    if (g.solid || g.gradient || EqualsNoCase(g.pattern, "SOLID")) {
        Fill(fs, loops, xf);
        return;
    }
    std::vector<PatternLine> lines;
    for (const HatchPatternLine& pl : g.patternLines)
        lines.push_back({Rad(pl.angle), V(pl.base), V(pl.offset), pl.dashes});
    if (lines.empty()) {
        // No pattern definition in the file: the boundary is drawn.
        for (const Loop& l : loops) Stroke(fs, l, xf, true);
        return;
    }
    // A pattern far too fine for its area (more lines, edge crossings or dashes than
    // the limits allow) would come out as a grey blur, or a part of it: the boundary
    // is drawn instead, as when the file has no pattern definition.
    bool tooFine = false;
    std::vector<Segment> segs = PatternSegments(loops, lines, 200000, &tooFine);
    if (tooFine) {
        for (const Loop& l : loops) Stroke(fs, l, xf, true);
        return;
    }
    if (segs.empty()) Missing("no pattern line inside the boundary");
    std::vector<Vec2> flat;
    flat.reserve(segs.size() * 2);
    for (const Segment& sg : segs) flat.push_back(sg.a), flat.push_back(sg.b);
    Segments(fs, flat, xf);
}

std::vector<Vec2> Builder::EdgePoints(const HatchEdge& ed) const {
    std::vector<Vec2> pts;
    switch (ed.type) {
        case HatchEdgeType::kLine:
            pts = {V(ed.p0), V(ed.p1)};
            break;
        case HatchEdgeType::kArc: {
            const double tol = Tol(ed.radius);
            if (ed.counterClockwise) {
                double a0 = Rad(ed.startAngle), a1 = Rad(ed.endAngle);
                if (std::fabs(ed.endAngle - ed.startAngle) >= 360) a1 = a0 + 2 * kPi - 1e-12;
                AppendArc(pts, V(ed.p0), ed.radius, a0, a1, tol);
            } else {
                // Clockwise: the angles are given mirrored.
                double a0 = Rad(-ed.endAngle), a1 = Rad(-ed.startAngle);
                if (std::fabs(ed.endAngle - ed.startAngle) >= 360) a1 = a0 + 2 * kPi - 1e-12;
                AppendArc(pts, V(ed.p0), ed.radius, a0, a1, tol);
                std::reverse(pts.begin(), pts.end());
            }
            break;
        }
        case HatchEdgeType::kEllipse: {
            const Vec2 major = V(ed.p1);
            const double tol = Tol(Length(major));
            if (ed.counterClockwise) {
                AppendEllipse(pts, V(ed.p0), major, ed.ratio, Rad(ed.startAngle), Rad(ed.endAngle), tol);
            } else {
                AppendEllipse(pts, V(ed.p0), major, ed.ratio, Rad(-ed.endAngle), Rad(-ed.startAngle), tol);
                std::reverse(pts.begin(), pts.end());
            }
            break;
        }
        case HatchEdgeType::kSpline: {
            Nurbs n;
            n.degree = ed.degree;
            for (const Point2& p : ed.controlPoints) n.control.push_back(V(p));
            n.knots = ed.knots;
            n.weights = ed.weights;
            for (const Point2& p : ed.fitPoints) n.fit.push_back(V(p));
            pts = EvaluateNurbs(n, tolerance_);
            break;
        }
    }
    return pts;
}

// The edges of a boundary path joined into one loop. Edges are meant to follow
// one another end to start, but some programs write them in any order and
// direction: an edge that does not start where the loop ends is replaced by the
// remaining edge that meets it there, turned round if it has to be.
std::vector<Vec2> Builder::ChainEdges(const std::vector<HatchEdge>& edges) const {
    std::vector<std::vector<Vec2>> parts;
    Box box;
    for (const HatchEdge& ed : edges) {
        parts.push_back(EdgePoints(ed));
        for (Vec2 p : parts.back()) box.Add(p);
    }
    const double eps = std::max(1e-9, 1e-7 * std::max(box.Width(), box.Height()));
    std::vector<Vec2> loop;
    auto append = [&](const std::vector<Vec2>& pts) {
        for (size_t k = 0; k < pts.size(); ++k) {
            if (k == 0 && !loop.empty() && Length(loop.back() - pts[0]) < eps) continue;
            loop.push_back(pts[k]);
        }
    };
    std::vector<bool> used(parts.size(), false);
    for (size_t i = 0; i < parts.size(); ++i) {
        size_t pick = parts.size();
        bool reverse = false;
        if (loop.empty()) {
            pick = 0;
            while (pick < parts.size() && used[pick]) ++pick;
        } else {
            const Vec2 end = loop.back();
            // The next edge in the file's order first, then any other.
            for (size_t k = 0; k < parts.size() && pick == parts.size(); ++k) {
                const size_t j = (i + k) % parts.size();
                if (used[j] || parts[j].empty()) continue;
                if (Length(parts[j].front() - end) < eps) {
                    pick = j;
                } else if (Length(parts[j].back() - end) < eps) {
                    pick = j;
                    reverse = true;
                }
            }
            if (pick == parts.size()) {  // nothing meets: the file's order
                pick = 0;
                while (pick < parts.size() && used[pick]) ++pick;
            }
        }
        if (pick >= parts.size()) break;
        used[pick] = true;
        if (reverse) std::reverse(parts[pick].begin(), parts[pick].end());
        append(parts[pick]);
    }
    return loop;
}

}  // namespace cadctl::render
