#include <algorithm>
#include <cmath>
#include <vector>

#include "Builder.h"

namespace cadctl::render {

Prim Builder::Base(const Style& s, PrimKind kind) const {
    Prim p;
    p.kind = kind;
    p.entity = entity_;
    p.path = static_cast<std::uint16_t>(path_);
    p.rgb = s.color.rgb;
    p.foreground = s.color.foreground;
    p.lineweight = static_cast<std::int16_t>(s.lineweight);
    p.pattern = s.pattern;
    return p;
}

// Adds a polyline given in some space, transformed by `xf`.
void Builder::Stroke(const Style& s, const std::vector<Vec2>& pts, const Affine& xf, bool closed,
                     bool infinite) {
    if (pts.size() < 2) {
        if (pts.size() == 1) Point(s, xf.Apply(pts[0]));
        return;
    }
    Prim p = Base(s, PrimKind::kStroke);
    p.closed = closed;
    p.infinite = infinite;
    p.first = static_cast<std::uint32_t>(out_.points.size());
    for (Vec2 v : pts) {
        const Vec2 w = xf.Apply(v);
        if (!Finite(w)) continue;
        out_.points.push_back(w);
        p.box.Add(w);
    }
    p.count = static_cast<std::uint32_t>(out_.points.size() - p.first);
    if (p.count < 2) {
        out_.points.resize(p.first);
        return;
    }
    out_.prims.push_back(p);
    if (s.pattern && s.linetype && HasTexts(*s.linetype)) {
        const std::vector<Vec2> world(out_.points.begin() + p.first, out_.points.end());
        LinetypeTexts(s, world, closed);
    }
}

void Builder::Segments(const Style& s, const std::vector<Vec2>& seg, const Affine& xf) {
    if (seg.size() < 2) return;
    Prim p = Base(s, PrimKind::kSegments);
    p.first = static_cast<std::uint32_t>(out_.points.size());
    for (size_t i = 0; i + 1 < seg.size(); i += 2) {
        const Vec2 a = xf.Apply(seg[i]), b = xf.Apply(seg[i + 1]);
        if (!Finite(a) || !Finite(b)) continue;
        out_.points.push_back(a);
        out_.points.push_back(b);
        p.box.Add(a);
        p.box.Add(b);
    }
    p.count = static_cast<std::uint32_t>(out_.points.size() - p.first);
    if (p.count) out_.prims.push_back(p);
}

void Builder::Fill(const Style& s, const std::vector<std::vector<Vec2>>& loops, const Affine& xf,
                   bool winding, bool background) {
    Prim p = Base(s, PrimKind::kFill);
    p.winding = winding;
    p.background = background;
    p.first = static_cast<std::uint32_t>(out_.rings.size());
    for (const auto& loop : loops) {
        if (loop.size() < 3) continue;
        Ring r;
        r.first = static_cast<std::uint32_t>(out_.points.size());
        for (Vec2 v : loop) {
            const Vec2 w = xf.Apply(v);
            if (!Finite(w)) continue;
            out_.points.push_back(w);
            p.box.Add(w);
        }
        r.count = static_cast<std::uint32_t>(out_.points.size() - r.first);
        if (r.count < 3) {
            out_.points.resize(r.first);
            continue;
        }
        out_.rings.push_back(r);
    }
    p.count = static_cast<std::uint32_t>(out_.rings.size() - p.first);
    if (p.count) out_.prims.push_back(p);
}

void Builder::Point(const Style& s, Vec2 w) {
    if (!Finite(w)) return;
    Prim p = Base(s, PrimKind::kPoint);
    p.first = static_cast<std::uint32_t>(out_.points.size());
    p.count = 1;
    out_.points.push_back(w);
    p.box.Add(w);
    out_.prims.push_back(p);
}

void Builder::Text(const Style& s, TextItem t, const Affine& xf) {
    if (!o_.texts) return Hide("texts hidden");
    if (t.text.empty()) return Hide("empty text");
    if (!(t.height > 0) || !std::isfinite(t.height)) return Missing("text height not positive");
    // The text's frame through the transform: position, height along the y axis,
    // rotation of the x axis, mirroring.
    const Vec2 dirX = xf.ApplyVector({std::cos(t.rotation), std::sin(t.rotation)});
    const Vec2 dirY = xf.ApplyVector({-std::sin(t.rotation), std::cos(t.rotation)});
    const double sx = Length(dirX), sy = Length(dirY);
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx * sy)) return;
    t.at = xf.Apply(t.at);
    t.rotation = std::atan2(dirX.y, dirX.x);
    t.widthFactor *= sx / sy;
    t.height *= sy;
    if (xf.Mirrors()) t.mirrorY = !t.mirrorY;
    if (!Finite(t.at)) return;
    Prim p = Base(s, PrimKind::kText);
    p.first = static_cast<std::uint32_t>(out_.texts.size());
    p.count = 1;
    // The box: the text's estimated extent around its alignment point.
    const double w = Advance(t) * t.height * std::max(t.widthFactor, 0.01);
    const double x0 = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -w / 2 : -w;
    const double y0 = t.vAlign == 0   ? -0.3 * t.height
                      : t.vAlign == 1 ? 0
                      : t.vAlign == 2 ? -t.height / 2
                                      : -t.height;
    const double cs = std::cos(t.rotation), sn = std::sin(t.rotation);
    for (Vec2 c :
         {Vec2{x0, y0}, Vec2{x0 + w, y0}, Vec2{x0, y0 + 1.3 * t.height}, Vec2{x0 + w, y0 + 1.3 * t.height}})
        p.box.Add(Vec2{t.at.x + c.x * cs - c.y * sn, t.at.y + c.x * sn + c.y * cs});
    out_.texts.push_back(std::move(t));
    out_.prims.push_back(p);
}

// A solid circle, arc or ellipse c + u cos t + v sin t (t from t0 over `sweep`, in
// the space `xf` takes to the world) kept as a curve: the frame flattens it for its
// size on the device.
void Builder::Curve(const Style& s, Vec2 c, Vec2 u, Vec2 v, double t0, double sweep, const Affine& xf,
                    bool whole) {
    const Vec2 wc = xf.Apply(c), wu = xf.ApplyVector(u), wv = xf.ApplyVector(v);
    if (!Finite(wc) || !Finite(wu) || !Finite(wv) || !std::isfinite(t0) || !std::isfinite(sweep)) return;
    std::vector<Vec2> ends;
    AppendExtremes(ends, wc, wu, wv, t0, sweep, Affine());
    Prim p = Base(s, PrimKind::kCurve);
    p.closed = whole;
    for (Vec2 q : ends) p.box.Add(q);
    if (p.box.Empty()) return;
    p.first = static_cast<std::uint32_t>(out_.points.size());
    p.count = 4;
    out_.points.push_back(wc);
    out_.points.push_back(wu);
    out_.points.push_back(wv);
    out_.points.push_back({t0, sweep});
    out_.prims.push_back(p);
}

// The points of the curve c + u cos t + v sin t, t from t0 over `sweep`, where
// it ends and where it turns in x or y once `xf` took it into the world: the
// curve's exact box there.
void Builder::AppendExtremes(std::vector<Vec2>& out, Vec2 c, Vec2 u, Vec2 v, double t0, double sweep,
                             const Affine& xf) {
    if (!std::isfinite(t0) || !std::isfinite(sweep)) return;
    auto at = [&](double t) { out.push_back(c + u * std::cos(t) + v * std::sin(t)); };
    at(t0);
    const Vec2 wu = xf.ApplyVector(u), wv = xf.ApplyVector(v);
    for (double turn : {std::atan2(wv.x, wu.x), std::atan2(wv.y, wu.y)}) {
        for (double t : {turn, turn + kPi}) {
            double k = std::fmod(t - t0, 2 * kPi);
            if (k < 0) k += 2 * kPi;
            if (k <= sweep) at(t0 + k);
        }
    }
    at(t0 + sweep);
}

bool Builder::HasTexts(const Linetype& lt) {
    for (const LinetypeElement& el : lt.elements)
        if ((el.type & 2) && !el.text.empty()) return true;
    return false;
}

// The texts of a linetype's pattern along a stroke (world coordinates): each at the
// end of the element it belongs to, moved by its offsets along and across the line,
// turned with the line (or absolutely), its height the element's scale; all of
// them times the linetype's scale. Embedded shapes need their shape file, which
// the control does not have: their place stays a gap. A line too long for its
// pattern's texts to be read (more than a few thousand) goes without them.
void Builder::LinetypeTexts(const Style& s, const std::vector<Vec2>& pts, bool closed) {
    const Linetype& lt = *s.linetype;
    const double scale = s.patternScale;
    std::vector<double> ends;
    double period = 0;
    for (const LinetypeElement& el : lt.elements) {
        period += std::fabs(el.length) * scale;
        ends.push_back(period);
    }
    if (!(period > 0) || !std::isfinite(period)) return;
    const size_t n = pts.size();
    const size_t segs = closed ? n : n - 1;
    double total = 0;
    for (size_t i = 0; i < segs; ++i) total += Length(pts[(i + 1) % n] - pts[i]);
    size_t perPeriod = 0;
    for (const LinetypeElement& el : lt.elements) perPeriod += (el.type & 2) && !el.text.empty();
    if (!std::isfinite(total) || total / period * static_cast<double>(perPeriod) > 4000) return;
    Style ts = s;
    ts.pattern = 0;
    ts.linetype = nullptr;
    struct Anchor {
        double at;
        size_t element;
    };
    std::vector<Anchor> anchors;
    for (double start = 0; start < total; start += period)
        for (size_t k = 0; k < lt.elements.size(); ++k) {
            const LinetypeElement& el = lt.elements[k];
            if (!(el.type & 2) || el.text.empty() || !(el.scale > 0)) continue;
            if (start + ends[k] <= total + 1e-9 * total) anchors.push_back({start + ends[k], k});
        }
    std::sort(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) { return a.at < b.at; });
    size_t seg = 0;
    double segStart = 0;
    for (const Anchor& a : anchors) {
        // The segment the anchor falls on.
        while (seg + 1 < segs && segStart + Length(pts[(seg + 1) % n] - pts[seg]) < a.at) {
            segStart += Length(pts[(seg + 1) % n] - pts[seg]);
            ++seg;
        }
        const Vec2 p = pts[seg], q = pts[(seg + 1) % n];
        const double len = Length(q - p);
        if (!(len > 0)) continue;
        const Vec2 u = (q - p) * (1 / len), v{-u.y, u.x};
        const LinetypeElement& el = lt.elements[a.element];
        TextItem t;
        t.at = p + u * (a.at - segStart + el.offset.x * scale) + v * (el.offset.y * scale);
        // The style (by its handle) gives the face; a style of a fixed height is scaled.
        const TextStyle* st = StyleByHandle(el.styleHandle);
        t.height = el.scale * scale * (st && st->height > 0 && std::isfinite(st->height) ? st->height : 1);
        if (st) {
            t.font = FontOf(st->name);
            if (st->widthFactor > 0 && st->widthFactor < 100) t.widthFactor = st->widthFactor;
        }
        const double rot = std::isfinite(el.rotation) ? el.rotation : 0;  // radians
        t.rotation = (el.type & 1) ? rot : std::atan2(u.y, u.x) + rot;
        t.text = el.text;
        Text(ts, std::move(t), Affine());
    }
}

const TextStyle* Builder::StyleByHandle(uint64_t handle) const {
    if (!handle) return nullptr;
    for (const TextStyle& st : d_.styles)
        if (st.handle == handle) return &st;
    return nullptr;
}

// A text's advance in heights, at width factor 1, in the face that draws it.
double Builder::Advance(const TextItem& t, std::string_view part) const {
    return MeasuredAdvance(o_.measure, part, t.font, t.bold, t.italic || std::fabs(t.oblique) > 5);
}

// Chord tolerance for a curve of this size: the drawing's, but at least 1/10000 and
// at most 1/200 of the curve's own size (zoomed-in small curves stay round).
double Builder::Tol(double size) const {
    size = std::fabs(size);
    if (!(size > 0) || !std::isfinite(size)) return tolerance_;
    return std::max(std::min(tolerance_, size * 5e-3), size * 1e-4);
}

}  // namespace cadctl::render
