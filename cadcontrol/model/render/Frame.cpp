#include "Frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "Text.h"

namespace cadctl::render {

// Two opposite corners are enough: Box::Add takes the minimum and maximum per axis, so the flip of
// y between device and world does not matter.
Box Viewport::WorldBox() const {
    Box b;
    b.Add(ToWorld({0, 0}));
    b.Add(ToWorld({static_cast<double>(width), static_cast<double>(height)}));
    return b;
}

// The tighter axis decides the scale. On a 1000 x 500 device with margin 0.05 the room is 900 x
// 450 pixels, so a box of 300 x 100 units gets min(3, 4.5) = 3.
void Viewport::Fit(const Box& box, double margin) {
    if (box.Empty()) {
        center = {0, 0};
        scale = 1;
        return;
    }
    // A horizontal or vertical line has a box with one zero side; the tiny floor avoids a division
    // by zero and leaves the other side to decide.
    const double w = std::max(box.Width(), 1e-9), h = std::max(box.Height(), 1e-9);
    // A margin of 0.5 or more would leave no room at all, hence the floor of one pixel.
    const double availW = std::max(1.0, width * (1 - 2 * margin)),
                 availH = std::max(1.0, height * (1 - 2 * margin));
    scale = std::min(availW / w, availH / h);
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    center = {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
}

// A factor that is zero, negative or not finite, or that would take the scale out of 1e-300 to
// 1e300, leaves the view unchanged.
void Viewport::ZoomAt(Vec2 device, double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    // Has to be read before the scale changes. With width 800, centre x 0 and scale 2, device x
    // 600 is world x 100; a factor of 2 gives scale 4 and centre 100 - 200 / 4 = 50, which maps
    // 100 to pixel 600 again.
    const Vec2 anchor = ToWorld(device);
    const double next = scale * factor;
    if (!(next > 1e-300) || !std::isfinite(next) || next > 1e300) return;
    scale = next;
    // Keep `anchor` under `device`.
    center = {anchor.x - (device.x - width / 2.0) / scale, anchor.y + (device.y - height / 2.0) / scale};
}

// The centre moves against the picture: at scale 2, 50 pixels to the right take 25 units off
// center.x. The sign differs for y because world y points up.
void Viewport::Pan(double dx, double dy) { center = {center.x - dx / scale, center.y + dy / scale}; }

namespace {

// Device coordinates stay well inside what 32-bit GDI (and 16-bit X11 underneath Wine)
// takes: anything farther out is clipped first.
constexpr double kSafe = 16000;

struct Emitter {
    const DisplayList& list;
    const Viewport& view;
    const FrameOptions& opt;
    Frame& f;
    double clipMinX, clipMinY, clipMaxX, clipMaxY;
    // One bit per pixel: set once a dot is drawn there. Made on the first dot, so a
    // frame without dots does not clear a buffer the size of the screen.
    bool stampDots = false;
    std::vector<std::uint64_t> dotStamp;
    std::vector<Vec2> scratch, devicePts, curvePts;
    std::vector<Vec2> clipA, clipB;
    // cos and sin of a whole turn's n-th part, for the small chord counts that most
    // curves of a frame have (the maths library's cos and sin are calls into the C
    // runtime in a 32-bit Windows build; a frame of 100k circles made millions of them).
    std::array<Vec2, 65> turnStep{};

    // Rounding without a library call (it is the inner loop of every frame).
    static std::int32_t Nearest(double v) {
        // Limits the value to +-64000 before the cast, as converting a double outside the int32
        // range is undefined; NaN fails v == v and becomes 0. The half added or subtracted then
        // rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
        v = v < -kSafe * 4 ? -kSafe * 4 : v > kSafe * 4 ? kSafe * 4 : v == v ? v : 0;
        return static_cast<std::int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
    }
    DevPoint Round(Vec2 d) const { return {Nearest(d.x), Nearest(d.y)}; }

    // True when the whole primitive can be rounded without clipping. A NaN bound fails the
    // comparison and so takes the clipping path.
    bool Safe(const Box& deviceBox) const {
        return deviceBox.minX > -kSafe && deviceBox.maxX < kSafe && deviceBox.minY > -kSafe &&
               deviceBox.maxY < kSafe;
    }

    Rgb Color(const Prim& p) const {
        ColorRef c;
        c.rgb = p.rgb;
        c.foreground = p.foreground;
        return OnBackground(c, opt.background, opt.paper);
    }

    std::int32_t Width(const Prim& p) const {
        if (!opt.lineweights) return 1;
        const double px = p.lineweight / 100.0 * opt.dotsPerMm;
        // px >= 0: adding a half and truncating rounds (no runtime call, as lround is
        // in a 32-bit build).
        return std::clamp(ClampToInt(px + 0.5, 0, 64), 1, 64);
    }

    void Dot(const Prim& p, Vec2 d) {
        // The pixel a dot falls in; left of or above the view (or NaN): -1. Truncation
        // is the floor from 0 up, without floor's runtime call.
        const int x = d.x >= 0 ? ClampToInt(d.x, 0, view.width) : -1,
                  y = d.y >= 0 ? ClampToInt(d.y, 0, view.height) : -1;
        if (x < 0 || y < 0 || x >= view.width || y >= view.height) return;
        const Rgb rgb = Color(p);
        if (stampDots) {
            // One dot per pixel: the first item there gives its colour.
            if (dotStamp.empty())
                dotStamp.assign(
                    (static_cast<size_t>(view.width) * static_cast<size_t>(view.height) + 63) / 64, 0);
            const size_t at = static_cast<size_t>(y) * view.width + x;
            std::uint64_t& word = dotStamp[at / 64];
            const std::uint64_t bit = std::uint64_t{1} << (at % 64);
            if (word & bit) return;
            word |= bit;
        }
        FrameOp op;
        op.kind = OpKind::kDot;
        op.rgb = rgb;
        op.first = static_cast<std::uint32_t>(f.points.size());
        op.count = 1;
        f.points.push_back({x, y});
        f.ops.push_back(op);
        ++f.dots;
    }

    // A point's symbol (DisplayList::pointMode) around the device point `c`, its size a
    // share of the view's height.
    void Symbol(const Prim& p, Vec2 c) {
        const int mode = list.pointMode;
        const int shape = (mode & 7) <= 4 ? mode & 7 : 0;
        const double h = std::clamp(list.pointShare * view.height / 2, 1.0, 4000.0);
        if (shape == 0) Dot(p, c);
        ++f.drawn;
        Vec2 pts[65];
        auto draw = [&](std::initializer_list<Vec2> offsets, bool closed) {
            size_t n = 0;
            for (Vec2 o : offsets) pts[n++] = view.ToWorld(c + o);
            Polyline(p, pts, n, closed, false);
        };
        if (shape == 2) draw({{-h, 0}, {h, 0}}, false), draw({{0, -h}, {0, h}}, false);
        if (shape == 3) draw({{-h, -h}, {h, h}}, false), draw({{-h, h}, {h, -h}}, false);
        if (shape == 4) draw({{0, 0}, {0, -h}}, false);  // up on the device
        if (mode & 32) {
            const int n = std::clamp(static_cast<int>(h), 8, 64);
            for (int k = 0; k < n; ++k)
                pts[k] = view.ToWorld(c + Vec2{h * std::cos(2 * kPi * k / n), h * std::sin(2 * kPi * k / n)});
            Polyline(p, pts, static_cast<size_t>(n), true, false);
        }
        if (mode & 64) draw({{-h, -h}, {h, -h}, {h, h}, {-h, h}}, true);
    }

    // Liang-Barsky: clips the segment to the clip rectangle; false if nothing is left.
    bool ClipSegment(Vec2& a, Vec2& b) const {
        // t0 and t1 bound the part of the segment still inside. A negative p means the segment
        // enters across that side and can raise t0, a positive one that it leaves and can lower
        // t1. From x = -164 to 136 with clipMinX = -64, p is -300 and q is -100, so t0 = 1/3 and
        // the new start is x = -64.
        double t0 = 0, t1 = 1;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x - clipMinX, clipMaxX - a.x, a.y - clipMinY, clipMaxY - a.y};
        for (int i = 0; i < 4; ++i) {
            // Parallel to this side: wholly outside it if q is negative, otherwise the side sets
            // no limit.
            if (p[i] == 0) {
                if (q[i] < 0) return false;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0) {
                if (t > t1) return false;
                t0 = std::max(t0, t);
            } else {
                if (t < t0) return false;
                t1 = std::min(t1, t);
            }
        }
        // Both ends are computed from the original start, which the next line overwrites.
        const Vec2 a0 = a;
        a = {a0.x + t0 * dx, a0.y + t0 * dy};
        b = {a0.x + t1 * dx, a0.y + t1 * dy};
        return true;
    }

    // Takes world coordinates and converts them itself. With `safe` set the points are rounded
    // directly into one op; otherwise a line crossing the clip rectangle several times yields
    // several ops.
    void Polyline(const Prim& p, const Vec2* pts, size_t n, bool closed, bool safe) {
        if (n < 2) return;
        FrameOp op;
        op.kind = OpKind::kPolyline;
        op.rgb = Color(p);
        op.width = Width(p);
        auto start = [&] { op.first = static_cast<std::uint32_t>(f.points.size()); };
        auto finish = [&] {
            // Relies on the points of the current piece being the last in f.points: a piece too
            // short to draw is removed by cutting the vector back to op.first.
            op.count = static_cast<std::uint32_t>(f.points.size() - op.first);
            if (op.count >= 2)
                f.ops.push_back(op);
            else
                f.points.resize(op.first);
        };
        start();
        // A closed line gets one more step, where i % n wraps round to the first point.
        const size_t total = closed ? n + 1 : n;
        if (safe) {
            // Points that fall on the pixel of the one before add nothing (a small circle
            // far out keeps a handful of its points).
            for (size_t i = 0; i < total; ++i) {
                const DevPoint d = Round(view.ToDevice(pts[i % n]));
                // The last point is exempt from the skipping, so the line still reaches its true
                // end.
                if (f.points.size() > op.first && i + 1 < total) {
                    const DevPoint& last = f.points.back();
                    if (last.x == d.x && last.y == d.y) continue;
                }
                f.points.push_back(d);
            }
            if (f.points.size() - op.first == 1) {
                const DevPoint only = f.points.back();
                f.points.push_back({only.x + 1, only.y});  // everything on one pixel
            }
            finish();
            return;
        }
        // Clipped piece by piece; a piece ends where the line leaves the clip rectangle.
        bool open = false;
        Vec2 prev = view.ToDevice(pts[0]);
        for (size_t i = 1; i < total; ++i) {
            const Vec2 cur = view.ToDevice(pts[i % n]);
            Vec2 a = prev, b = cur;
            if (ClipSegment(a, b)) {
                // If the clipped start differs from prev, the line has come in from outside, and
                // joining it to the piece before would draw a false edge.
                if (!open || a.x != prev.x || a.y != prev.y) {
                    if (open) finish();
                    start();
                    f.points.push_back(Round(a));
                    open = true;
                }
                f.points.push_back(Round(b));
                if (b.x != cur.x || b.y != cur.y) {
                    finish();
                    open = false;
                }
            } else if (open) {
                finish();
                open = false;
            }
            prev = cur;
        }
        if (open) finish();
    }

    // A curve primitive as chords no farther than a quarter pixel from it.
    void Curve(const Prim& p, const Box& deviceBox) {
        const Vec2* k = list.points.data() + p.first;
        const Vec2 c = k[0], u = k[1], v = k[2];
        const double t0 = k[3].x, sweep = k[3].y;
        const double r = std::sqrt(std::max(u.x * u.x + u.y * u.y, v.x * v.x + v.y * v.y)) * view.scale;
        int chords;
        if (p.closed && r <= 3.28) {
            chords = 8;  // what the angle below gives up to that radius (the fewest a whole curve has)
        } else {
            const double step = r > 0.25 ? 2 * std::acos(1 - 0.25 / r) : kPi;
            const double n = std::ceil(sweep / std::max(step, 1e-9));
            chords = static_cast<int>(std::clamp(n, p.closed ? 8.0 : 2.0, 4096.0));
        }
        curvePts.clear();
        const int last = p.closed ? chords - 1 : chords;  // a whole curve closes by itself
        // The points by turning (cos t, sin t) on by one chord's angle at a time: four
        // calls of cos and sin for the whole curve (none for a whole one from 0 with few
        // chords) instead of two a point; over 4096 steps the error stays near 1e-12.
        Vec2 turn;
        if (p.closed && sweep == 2 * kPi && chords < static_cast<int>(turnStep.size())) {
            Vec2& known = turnStep[static_cast<size_t>(chords)];
            if (known.x == 0 && known.y == 0) known = {std::cos(sweep / chords), std::sin(sweep / chords)};
            turn = known;
        } else {
            turn = {std::cos(sweep / chords), std::sin(sweep / chords)};
        }
        Vec2 at = t0 == 0 ? Vec2{1, 0} : Vec2{std::cos(t0), std::sin(t0)};
        for (int i = 0; i <= last; ++i) {
            curvePts.push_back(c + u * at.x + v * at.y);
            at = {at.x * turn.x - at.y * turn.y, at.y * turn.x + at.x * turn.y};
        }
        StrokePoints(p, curvePts.data(), curvePts.size(), deviceBox);
    }

    void Stroke(const Prim& p, const Box& deviceBox) {
        StrokePoints(p, list.points.data() + p.first, p.count, deviceBox);
    }

    void StrokePoints(const Prim& p, const Vec2* pts, size_t count, const Box& deviceBox) {
        const bool safe = Safe(deviceBox);
        const DashPattern& pattern = list.patterns[p.pattern < list.patterns.size() ? p.pattern : 0];
        if (p.pattern && pattern.Period() * view.scale >= 4) {
            // The dashes of the part in view (a long line far out of view is clipped first).
            std::vector<std::pair<size_t, size_t>> pieces;
            SplitDashes(pts, count, p.closed, pattern, 0, 20000, scratch, pieces);
            for (auto& piece : pieces) {
                if (piece.second == 2 && scratch[piece.first].x == scratch[piece.first + 1].x &&
                    scratch[piece.first].y == scratch[piece.first + 1].y) {
                    const Vec2 d = view.ToDevice(scratch[piece.first]);
                    FrameOp op;
                    op.kind = OpKind::kPolyline;
                    op.rgb = Color(p);
                    op.width = Width(p);
                    op.first = static_cast<std::uint32_t>(f.points.size());
                    const DevPoint q = Round(d);
                    f.points.push_back(q);
                    f.points.push_back({q.x + 1, q.y});
                    op.count = 2;
                    if (d.x >= clipMinX && d.x <= clipMaxX && d.y >= clipMinY && d.y <= clipMaxY)
                        f.ops.push_back(op);
                    else
                        f.points.resize(op.first);
                    continue;
                }
                Polyline(p, scratch.data() + piece.first, piece.second, false, safe);
            }
            return;
        }
        Polyline(p, pts, count, p.closed, safe);
    }

    void Segments(const Prim& p, const Box& deviceBox) {
        const bool safe = Safe(deviceBox);
        FrameOp op;
        op.kind = OpKind::kSegments;
        op.rgb = Color(p);
        op.width = Width(p);
        op.first = static_cast<std::uint32_t>(f.points.size());
        const Vec2* pts = list.points.data() + p.first;
        for (size_t i = 0; i + 1 < p.count; i += 2) {
            Vec2 a = view.ToDevice(pts[i]), b = view.ToDevice(pts[i + 1]);
            // A pair outside the clip rectangle is dropped whole, so the points of the op stay in
            // twos.
            if (!safe && !ClipSegment(a, b)) continue;
            f.points.push_back(Round(a));
            f.points.push_back(Round(b));
        }
        op.count = static_cast<std::uint32_t>(f.points.size() - op.first);
        if (op.count) f.ops.push_back(op);
    }

    // Sutherland-Hodgman against the clip rectangle (convex, so each ring on its own).
    void ClipRing(std::vector<Vec2>& ring) {
        // One pass cuts the ring at one side: it keeps the corners inside and adds the crossing
        // point where an edge changes sides. `cross` is called just for such edges, so the
        // divisors in atX and atY are not zero. From (-100, 0) to (100, 100), the side x = -64 is
        // crossed at y = 100 * 36 / 200 = 18.
        auto pass = [&](auto inside, auto cross) {
            clipB.clear();
            const size_t n = ring.size();
            for (size_t i = 0; i < n; ++i) {
                const Vec2 a = ring[i], b = ring[(i + 1) % n];
                const bool ia = inside(a), ib = inside(b);
                if (ia) clipB.push_back(a);
                if (ia != ib) clipB.push_back(cross(a, b));
            }
            ring.swap(clipB);
        };
        auto atX = [](Vec2 a, Vec2 b, double x) {
            return Vec2{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
        };
        auto atY = [](Vec2 a, Vec2 b, double y) {
            return Vec2{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
        };
        pass([&](Vec2 v) { return v.x >= clipMinX; }, [&](Vec2 a, Vec2 b) { return atX(a, b, clipMinX); });
        if (ring.size() < 3) return;
        pass([&](Vec2 v) { return v.x <= clipMaxX; }, [&](Vec2 a, Vec2 b) { return atX(a, b, clipMaxX); });
        if (ring.size() < 3) return;
        pass([&](Vec2 v) { return v.y >= clipMinY; }, [&](Vec2 a, Vec2 b) { return atY(a, b, clipMinY); });
        if (ring.size() < 3) return;
        pass([&](Vec2 v) { return v.y <= clipMaxY; }, [&](Vec2 a, Vec2 b) { return atY(a, b, clipMaxY); });
    }

    void Fill(const Prim& p, const Box& deviceBox) {
        const bool safe = Safe(deviceBox);
        FrameOp op;
        op.kind = OpKind::kPolygon;
        op.winding = p.winding;
        op.rgb = p.background ? opt.background : Color(p);
        if (p.background && opt.paper) op.rgb = 0xFFFFFF;
        // The op indexes ringCounts; the rings' points follow one another from pointFirst, so a
        // reader finds a ring by adding up the counts before it.
        op.first = static_cast<std::uint32_t>(f.ringCounts.size());
        op.pointFirst = static_cast<std::uint32_t>(f.points.size());
        for (std::uint32_t r = p.first; r < p.first + p.count; ++r) {
            const Ring& ring = list.rings[r];
            const Vec2* pts = list.points.data() + ring.first;
            if (safe) {
                for (std::uint32_t k = 0; k < ring.count; ++k)
                    f.points.push_back(Round(view.ToDevice(pts[k])));
                f.ringCounts.push_back(static_cast<std::int32_t>(ring.count));
                continue;
            }
            devicePts.clear();
            for (std::uint32_t k = 0; k < ring.count; ++k) devicePts.push_back(view.ToDevice(pts[k]));
            ClipRing(devicePts);
            // A ring clipped to nothing covers no part of the view and can go. A ring around the
            // whole view comes out as the clip rectangle and stays, so a hole that fills the view
            // still counts.
            if (devicePts.size() < 3) continue;
            for (Vec2 v : devicePts) f.points.push_back(Round(v));
            f.ringCounts.push_back(static_cast<std::int32_t>(devicePts.size()));
        }
        op.count = static_cast<std::uint32_t>(f.ringCounts.size() - op.first);
        if (op.count) f.ops.push_back(op);
    }

    void Text(const Prim& p) {
        const TextItem& t = list.texts[p.first];
        const double h = t.height * view.scale;
        const Vec2 at = view.ToDevice(t.at);
        if (!(h >= 1.5)) {
            // Too small to read: a stroke where the text runs (what small text looks like).
            const double w = TextAdvance(t.text) * t.height * t.widthFactor;
            const double x0 = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -w / 2 : -w;
            const Vec2 dir = t.rotation == 0 ? Vec2{1, 0} : Vec2{std::cos(t.rotation), std::sin(t.rotation)};
            const Vec2 a = t.at + dir * x0, b = t.at + dir * (x0 + w);
            const Vec2 da = view.ToDevice(a), db = view.ToDevice(b);
            if (Length(db - da) < 1) {
                Dot(p, at);
                return;
            }
            Vec2 pts[2] = {a, b};
            Polyline(p, pts, 2, false, false);
            return;
        }
        if (h > 4000 || std::fabs(at.x) > kSafe || std::fabs(at.y) > kSafe) {
            if (h > 4000) return;  // a glyph larger than the screen many times over
        }
        FrameText ft;
        ft.x = at.x;
        ft.y = at.y;
        ft.height = h;
        ft.angle = t.rotation * 180 / kPi;
        ft.widthFactor = t.widthFactor;
        ft.oblique = t.oblique;
        ft.mirrorX = t.mirrorX;
        ft.mirrorY = t.mirrorY;
        ft.hAlign = t.hAlign;
        ft.vAlign = t.vAlign;
        ft.bold = t.bold;
        ft.italic = t.italic;
        ft.text = &t.text;
        ft.font = &t.font;
        FrameOp op;
        op.kind = OpKind::kText;
        op.rgb = Color(p);
        op.first = static_cast<std::uint32_t>(f.texts.size());
        op.count = 1;
        f.texts.push_back(ft);
        f.ops.push_back(op);
    }
};

}  // namespace

void PrepareFrame(const DisplayList& list, const Viewport& view, const FrameOptions& options, Frame& frame) {
    frame.Clear();
    if (view.width <= 0 || view.height <= 0 || !(view.scale > 0)) return;
    const double margin = 64;
    Emitter em{list, view, options, frame, -margin, -margin, view.width + margin, view.height + margin, false,
               {},   {},   {},      {},    {},      {}};
    // One stamp per pixel keeps a pixel from getting many dots; a device too large for
    // that (a page in tenths of a point) goes without.
    const size_t pixels = static_cast<size_t>(view.width) * static_cast<size_t>(view.height);
    em.stampDots = pixels <= (8u << 20);
    const Box world = view.WorldBox();
    const double s = view.scale;
    list.Query(world, [&](std::uint32_t i) {
        const Prim& p = list.prims[i];
        if (p.kind == PrimKind::kText && !options.texts) return;
        // The primitive's box on the device (y flips, so min and max swap).
        Box d;
        d.minX = view.width / 2.0 + (p.box.minX - view.center.x) * s;
        d.maxX = view.width / 2.0 + (p.box.maxX - view.center.x) * s;
        d.minY = view.height / 2.0 - (p.box.maxY - view.center.y) * s;
        d.maxY = view.height / 2.0 - (p.box.minY - view.center.y) * s;
        if (p.kind == PrimKind::kPoint) {
            if (p.symbol && list.pointShare > 0)
                em.Symbol(p, {d.minX, d.minY});
            else
                em.Dot(p, {d.minX, d.minY});
            return;
        }
        if (p.kind != PrimKind::kText && d.maxX - d.minX < 1 && d.maxY - d.minY < 1) {
            em.Dot(p, {(d.minX + d.maxX) / 2, (d.minY + d.maxY) / 2});
            return;
        }
        ++frame.drawn;
        switch (p.kind) {
            case PrimKind::kStroke:
                em.Stroke(p, d);
                break;
            case PrimKind::kCurve:
                em.Curve(p, d);
                break;
            case PrimKind::kSegments:
                em.Segments(p, d);
                break;
            case PrimKind::kFill:
                em.Fill(p, d);
                break;
            case PrimKind::kText:
                em.Text(p);
                break;
            default:
                break;
        }
    });
}

}  // namespace cadctl::render
