#include <algorithm>
#include <cmath>
#include <vector>

#include "../Curves.h"
#include "Builder.h"

namespace cadctl::render {

void Builder::DrawLine(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    if (const auto* g = e.As<LineGeom>()) Stroke(s, {V(g->start), V(g->end)}, ctx.xf, false);
}

// XLINE and RAY: as far as the drawing's size times ten thousand.
void Builder::DrawRay(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* g = e.As<RayGeom>();
    if (!g) return;
    const Vec2 p = V(g->point), dir = V(g->direction);
    const double len = Length(dir);
    if (!(len > 0)) return;
    const Vec2 u = dir * (farLength_ / len);
    Stroke(s, {e.kind == EntityKind::kRay ? p : p - u, p + u}, ctx.xf, false, true);
}

void Builder::DrawPoint(const Entity& e, const Style& s, const Context&, const Affine& ocs) {
    if (const auto* g = e.As<PointGeom>()) PointSymbol(s, ocs.Apply(V(g->position)), g->xAxisAngle);
}

void Builder::DrawCircle(const Entity& e, const Style& s, const Context&, const Affine& ocs) {
    const auto* g = e.As<CircleGeom>();
    if (!g) return;
    Conic(s, V(g->center), {g->radius, 0}, {0, g->radius}, 0, 2 * kPi, ocs, true,
          [&](std::vector<Vec2>& pts) {
              AppendCircle(pts, V(g->center), g->radius, Tol(g->radius));
              if (!pts.empty()) pts.pop_back();  // the closing point is implied
          });
}

void Builder::DrawArc(const Entity& e, const Style& s, const Context&, const Affine& ocs) {
    const auto* g = e.As<ArcGeom>();
    if (!g) return;
    double sweep = std::fmod(Rad(g->endAngle) - Rad(g->startAngle), 2 * kPi);
    if (sweep <= 0) sweep += 2 * kPi;
    Conic(s, V(g->center), {g->radius, 0}, {0, g->radius}, Rad(g->startAngle), sweep, ocs, false,
          [&](std::vector<Vec2>& pts) {
              AppendArc(pts, V(g->center), g->radius, Rad(g->startAngle), Rad(g->endAngle), Tol(g->radius));
          });
}

void Builder::DrawEllipse(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* g = e.As<EllipseGeom>();
    if (!g) return;
    const double sign = e.extrusion.z < 0 ? -1 : 1;
    const Vec2 major = V(g->majorAxis);
    const double ratio = g->ratio * sign;
    double sweep = g->endParam - g->startParam;
    if (std::fabs(sweep) >= 2 * kPi - 1e-9) {
        sweep = 2 * kPi;
    } else {
        sweep = std::fmod(sweep, 2 * kPi);
        if (sweep <= 0) sweep += 2 * kPi;
    }
    auto flatten = [&](std::vector<Vec2>& pts) {
        AppendEllipse(pts, V(g->center), major, ratio, g->startParam, g->endParam, Tol(Length(major)));
    };
    if (Length(major) > 0 && std::isfinite(ratio)) {
        Conic(s, V(g->center), major, {-major.y * ratio, major.x * ratio}, g->startParam, sweep, ctx.xf,
              false, flatten);
    } else if (s.pattern && !sink_.WholeCurves()) {
        std::vector<Vec2> pts;
        flatten(pts);
        Stroke(s, pts, ctx.xf, false);
    }
}

void Builder::DrawSpline(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* g = e.As<SplineGeom>();
    if (!g) return;
    Nurbs n;
    n.degree = g->degree;
    for (const Point3& p : g->controlPoints) n.control.push_back(V(p));
    n.knots = g->knots;
    n.weights = g->weights;
    for (const Point3& p : g->fitPoints) n.fit.push_back(V(p));
    Stroke(s, EvaluateNurbs(n, tolerance_), ctx.xf, false);
}

// Its vertices, with a filled arrowhead at the first one.
void Builder::DrawLeader(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* g = e.As<LeaderGeom>();
    if (!g) return;
    std::vector<Vec2> pts;
    for (const Point3& p : g->vertices) pts.push_back(V(p));
    Stroke(s, pts, ctx.xf, false);
    if (!g->arrowhead || pts.size() < 2) return;
    const Vec2 tip = pts[0], dir = pts[1] - pts[0];
    const double len = Length(dir);
    double size = g->textHeight > 0 ? g->textHeight : len * 0.2;
    size = std::min(size, len);
    if (!(len > 0) || !(size > 0)) return;
    const Vec2 u = dir * (1 / len), n{-u.y, u.x};
    const Vec2 back = tip + u * size;
    Style fs = s;
    fs.pattern = 0;
    Fill(fs, {{tip, back + n * (size / 6), back - n * (size / 6)}}, ctx.xf);
}

// SOLID and TRACE: filled, their corners in the order 0, 1, 3, 2.
void Builder::DrawSolid(const Entity& e, const Style& s, const Context&, const Affine& ocs) {
    const auto* g = e.As<FaceGeom>();
    if (!g) return;
    const auto& c = g->corners;
    Style fs = s;
    fs.pattern = 0;
    Fill(fs, {{V(c[0]), V(c[1]), V(c[3]), V(c[2])}}, ocs, true);
}

void Builder::Draw3DFace(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* g = e.As<FaceGeom>();
    if (!g) return;
    std::vector<Vec2> seg;
    for (int k = 0; k < 4; ++k) {
        if (g->invisibleEdges & (1 << k)) continue;
        seg.push_back(V(g->corners[k]));
        seg.push_back(V(g->corners[(k + 1) % 4]));
    }
    Segments(s, seg, ctx.xf);
}

// IMAGE: its frame (the clip boundary when clipped); WIPEOUT: that area filled in the
// background colour, with its frame where the drawing shows those.
void Builder::DrawImage(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* g = e.As<ImageGeom>();
    if (!g) return;
    const Vec2 o = V(g->insert), u = V(g->u) * g->size.x, v = V(g->v) * g->size.y;
    std::vector<Vec2> frame{o, o + u, o + u + v, o + v};
    if (g->clipping && g->clip.size() >= 2) {
        frame.clear();
        // Clip points are pixels from the image's corner (centre of the first pixel at 0,0).
        auto px = [&](const Point2& p) {
            return o + V(g->u) * (p.x + 0.5) + V(g->v) * (g->size.y - p.y - 0.5);
        };
        if (g->clipType == 1 && g->clip.size() == 2) {
            const Point2 a = g->clip[0], b = g->clip[1];
            frame = {px(a), px({b.x, a.y}), px(b), px({a.x, b.y})};
        } else {
            for (const Point2& p : g->clip) frame.push_back(px(p));
        }
    }
    if (e.kind == EntityKind::kWipeout) {
        Fill(s, {frame}, ctx.xf, false, true);
        // Its frame, where the drawing shows wipeouts' frames (WIPEOUTVARIABLES).
        if (d_.header.wipeoutFrame) Stroke(s, frame, ctx.xf, true);
    } else {
        Stroke(s, frame, ctx.xf, true);
    }
}

// A POINT as $PDMODE shows it: 0 a dot, 1 nothing, 2 a plus, 3 a cross, 4 a tick
// upwards, +32 a circle round it, +64 a square. $PDSIZE positive is a size in
// drawing units (the symbol is built here, turned by the point's angle, the same
// size inside blocks); 0 is 5 % of the view's height and negative that percentage
// of it, which the frame draws at the view's scale (not turned).
void Builder::PointSymbol(const Style& s, Vec2 at, double angle) {
    const int mode = d_.header.pdmode;
    const int shape = (mode & 7) <= 4 ? (mode & 7) : 0;
    if (shape == 0 && !(mode & 96)) return Point(s, at);
    if (shape == 1 && !(mode & 96)) return Hide("point display mode 1");
    double size = d_.header.pdsize;
    if (!(size > 0) || !std::isfinite(size)) {
        // A share of the view: the frame draws the symbol at the view's scale.
        const double pct = size < 0 && std::isfinite(size) ? std::min(-size, 1000.0) : 5;
        out_.pointMode = mode;
        out_.pointShare = pct / 100;
        const size_t before = out_.prims.size();
        Point(s, at);
        if (out_.prims.size() > before) out_.prims.back().symbol = true;
        return;
    }
    if (!Finite(at)) return;
    Style ls = s;
    ls.pattern = 0;
    const Affine xf =
        Affine::Rotation(std::isfinite(angle) ? Rad(angle) : 0).Then(Affine::Translate(at.x, at.y));
    const double h = size / 2;
    if (shape == 0) Point(s, at);
    if (shape == 2) Segments(ls, {{-h, 0}, {h, 0}, {0, -h}, {0, h}}, xf);
    if (shape == 3) Segments(ls, {{-h, -h}, {h, h}, {-h, h}, {h, -h}}, xf);
    if (shape == 4) Stroke(ls, {{0, 0}, {0, h}}, xf, false);
    if (mode & 32) {
        std::vector<Vec2> pts;
        AppendCircle(pts, {0, 0}, h, Tol(h));
        if (!pts.empty()) pts.pop_back();
        Stroke(ls, pts, xf, true);
    }
    if (mode & 64) Stroke(ls, {{-h, -h}, {h, -h}, {h, h}, {-h, h}}, xf, true);
}

}  // namespace cadctl::render
