#include <cmath>
#include <vector>

#include "../Curves.h"
#include "Builder.h"

namespace cadctl::render {

namespace {

// The points a bulged segment of a polyline of `segments` may add: its share of the
// polyline's limit, at least 8, at most a curve's.
int BulgeShare(size_t segments) {
    const size_t share = kMaxPolylineCurvePoints / std::max<size_t>(1, segments);
    return static_cast<int>(std::clamp<size_t>(share, 8, kMaxCurvePoints));
}

}  // namespace

void Builder::DrawPolyline(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* pg = e.As<PolylineGeom>();
    if (!pg) return;
    const PolylineGeom& g = *pg;
    const bool mesh = (g.flags & kPolyMesh) != 0, face = (g.flags & kPolyface) != 0;
    // A 2D polyline lies in its OCS plane at its elevation (an LWPOLYLINE keeps it in
    // its vertices' z).
    const double elevation =
        e.kind == EntityKind::kLwPolyline && !g.vertices.empty() ? g.vertices[0].position.z : g.elevation;
    const Affine xf =
        (g.flags & (kPoly3D | kPolyMesh | kPolyface)) ? ctx.xf : OcsAt(e.extrusion, elevation).Then(ctx.xf);
    if (face) {
        std::vector<Vec2> seg;
        for (const auto& f : g.faces) {
            int n = 0;
            int idx[4];
            for (int k = 0; k < 4; ++k)
                if (f[k] != 0) idx[n++] = f[k];
            for (int k = 0; k < n; ++k) {
                const int a = idx[k], b = idx[(k + 1) % n];
                if (a < 0) continue;  // invisible edge
                const size_t ia = static_cast<size_t>(std::abs(a)) - 1,
                             ib = static_cast<size_t>(std::abs(b)) - 1;
                if (ia >= g.vertices.size() || ib >= g.vertices.size()) continue;
                seg.push_back(V(g.vertices[ia].position));
                seg.push_back(V(g.vertices[ib].position));
            }
        }
        Segments(s, seg, xf);
        return;
    }
    if (mesh && g.meshM > 0 && g.meshN > 0 &&
        static_cast<size_t>(g.meshM) * static_cast<size_t>(g.meshN) <= g.vertices.size()) {
        std::vector<Vec2> seg;
        const int m = g.meshM, n = g.meshN;
        const bool closeM = (g.flags & kPolyClosed) != 0, closeN = (g.flags & kPolyMeshClosedN) != 0;
        auto at = [&](int i, int j) { return V(g.vertices[static_cast<size_t>(i) * n + j].position); };
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                if (j + 1 < n || closeN) seg.push_back(at(i, j)), seg.push_back(at(i, (j + 1) % n));
                if (i + 1 < m || closeM) seg.push_back(at(i, j)), seg.push_back(at((i + 1) % m, j));
            }
        Segments(s, seg, xf);
        return;
    }
    bool closed = false;
    std::vector<Vec2> pts = PolylinePoints(g, closed);
    // Wide segments are filled like the program that wrote them draws them.
    bool wide = g.constantWidth > 0;
    for (const PolyVertex& v : g.vertices) wide |= v.startWidth > 0 || v.endWidth > 0;
    if (wide && !(g.flags & kPoly3D) && g.vertices.size() >= 2) {
        WidePolyline(g, s, xf);
        return;
    }
    Stroke(s, pts, xf, closed);
}

// A polyline with widths, as CAD programs draw it: each segment a filled band (a
// quad, or for a bulge a band along the arc) whose width runs from the start to the
// end width; where two bands meet with the same width their edges are mitred.
// Segments without width stay lines.
void Builder::WidePolyline(const PolylineGeom& g, const Style& s, const Affine& xf) {
    struct Band {
        std::vector<Vec2> left, right;
        double w0 = 0, w1 = 0;
        Vec2 start, end;
    };
    std::vector<Band> bands;
    std::vector<Vec2> thin;  // segments of no width, as point pairs
    const size_t n = g.vertices.size();
    const size_t segs = g.Closed() ? n : n - 1;
    const int share = BulgeShare(segs);
    for (size_t i = 0; i < segs; ++i) {
        const PolyVertex& a = g.vertices[i];
        const PolyVertex& b = g.vertices[(i + 1) % n];
        Band band;
        band.w0 = g.constantWidth > 0 ? g.constantWidth : a.startWidth;
        band.w1 = g.constantWidth > 0 ? g.constantWidth : a.endWidth;
        if (!std::isfinite(band.w0) || band.w0 < 0) band.w0 = 0;
        if (!std::isfinite(band.w1) || band.w1 < 0) band.w1 = 0;
        band.start = V(a.position);
        band.end = V(b.position);
        std::vector<Vec2> path{V(a.position)};
        if (a.bulge != 0)
            AppendBulge(path, V(a.position), V(b.position), a.bulge,
                        Tol(Length(V(b.position) - V(a.position))), share);
        else
            path.push_back(V(b.position));
        // Points closer than a hair add nothing and have no direction.
        std::vector<Vec2> pts;
        for (Vec2 p : path)
            if (pts.empty() || Length(p - pts.back()) > 1e-12 * (1 + Length(p))) pts.push_back(p);
        if (pts.size() < 2) {
            bands.push_back(std::move(band));  // keeps the neighbours' order
            continue;
        }
        if (band.w0 == 0 && band.w1 == 0) {
            for (size_t k = 1; k < pts.size(); ++k) thin.push_back(pts[k - 1]), thin.push_back(pts[k]);
            bands.push_back(std::move(band));
            continue;
        }
        double total = 0;
        for (size_t k = 1; k < pts.size(); ++k) total += Length(pts[k] - pts[k - 1]);
        double run = 0;
        for (size_t k = 0; k < pts.size(); ++k) {
            if (k > 0) run += Length(pts[k] - pts[k - 1]);
            const double w = total > 0 ? band.w0 + (band.w1 - band.w0) * run / total : band.w0;
            // The normal: of the chord, or between two chords the mean of both (on an
            // arc, the radius).
            Vec2 dir{0, 0};
            if (k > 0) dir = dir + (pts[k] - pts[k - 1]) * (1 / Length(pts[k] - pts[k - 1]));
            if (k + 1 < pts.size()) dir = dir + (pts[k + 1] - pts[k]) * (1 / Length(pts[k + 1] - pts[k]));
            const double len = Length(dir);
            if (!(len > 0)) dir = pts[std::min(k + 1, pts.size() - 1)] - pts[k > 0 ? k - 1 : 0];
            const double dl = Length(dir);
            if (!(dl > 0)) continue;
            const Vec2 nrm{-dir.y / dl, dir.x / dl};
            band.left.push_back(pts[k] + nrm * (w / 2));
            band.right.push_back(pts[k] - nrm * (w / 2));
        }
        bands.push_back(std::move(band));
    }
    // Mitres where two bands of the same width meet.
    auto join = [&](Band& a, Band& b) {
        if (a.left.size() < 2 || b.left.size() < 2 || a.w1 != b.w0 || !(a.w1 > 0)) return;
        for (int side = 0; side < 2; ++side) {
            std::vector<Vec2>& pa = side ? a.right : a.left;
            std::vector<Vec2>& pb = side ? b.right : b.left;
            const Vec2 p = pa[pa.size() - 2], r = pa.back() - p;
            const Vec2 q = pb[0], t = pb[1] - q;
            const double den = Cross(r, t);
            if (std::fabs(den) <= 1e-12 * Length(r) * Length(t)) continue;  // straight on
            const Vec2 m = p + r * (Cross(q - p, t) / den);
            // A very sharp turn keeps its square ends (a mitre would spike far out).
            if (!Finite(m) || Length(m - a.end) > 5 * a.w1) continue;
            pa.back() = m;
            pb[0] = m;
        }
    };
    for (size_t i = 0; i + 1 < bands.size(); ++i) join(bands[i], bands[i + 1]);
    if (g.Closed() && bands.size() > 2) join(bands.back(), bands.front());
    std::vector<std::vector<Vec2>> rings;
    for (const Band& b : bands) {
        if (b.left.size() < 2) continue;
        std::vector<Vec2> ring = b.left;
        ring.insert(ring.end(), b.right.rbegin(), b.right.rend());
        rings.push_back(std::move(ring));
    }
    if (!rings.empty()) Fill(s, rings, xf, true);
    if (!thin.empty()) Segments(s, thin, xf);
}

std::vector<Vec2> Builder::PolylinePoints(const PolylineGeom& g, bool& closed) const {
    std::vector<Vec2> pts;
    closed = g.Closed();
    std::vector<const PolyVertex*> vs;
    const bool splineFit = (g.flags & kPolySplineFit) != 0;
    bool anySplineVertex = false;
    for (const PolyVertex& v : g.vertices) anySplineVertex |= (v.flags & 8) != 0;
    for (const PolyVertex& v : g.vertices) {
        if (splineFit && anySplineVertex && !(v.flags & 8)) continue;  // frame control points
        vs.push_back(&v);
    }
    if (vs.empty()) return pts;
    pts.push_back(V(vs[0]->position));
    const size_t n = vs.size();
    const size_t segs = closed ? n : n - 1;
    const int share = BulgeShare(segs);
    for (size_t i = 0; i < segs; ++i) {
        const PolyVertex& a = *vs[i];
        const PolyVertex& b = *vs[(i + 1) % n];
        if ((g.flags & kPoly3D) || a.bulge == 0)
            pts.push_back(V(b.position));
        else
            AppendBulge(pts, V(a.position), V(b.position), a.bulge,
                        Tol(Length(V(b.position) - V(a.position))), share);
    }
    if (closed && pts.size() > 1) pts.pop_back();  // the closing point is implied
    return pts;
}

}  // namespace cadctl::render
