#include "Dimension.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "EditGeometry.h"

namespace cadctl::edit {

namespace {

constexpr int kBlockOnlyForThis = 32;  // group 70: the block is this dimension's alone

bool Valid(const DimStyle& s) {
    return std::isfinite(s.scale) && s.scale > 0 && std::isfinite(s.arrowSize) && s.arrowSize >= 0 &&
           std::isfinite(s.textHeight) && s.textHeight > 0 && std::isfinite(s.extOffset) &&
           std::isfinite(s.extExtension) && std::isfinite(s.textGap) && s.decimals >= 0 && s.decimals <= 8;
}

// Entities of the geometry block: layer 0, BYBLOCK colour and lineweight.
Entity Part(Entity e) {
    e.layer = "0";
    e.color = 0;
    e.lineweight = -2;
    return e;
}

class BlockBuilder {
  public:
    explicit BlockBuilder(const DimStyle& s) : s_(s), k_(s.scale) {}

    void Line(Point2 a, Point2 b) {
        if (Dist(a, b) > kTiny) block_.entities.push_back(Part(Entity::MakeLine(P3(a), P3(b))));
    }
    // A filled arrowhead with its tip at `tip`, pointing along `dir` (unit).
    void Arrow(Point2 tip, Point2 dir) {
        const double len = s_.arrowSize * k_;
        if (!(len > 0)) return;
        const Point2 back = Sub(tip, Scale(dir, len));
        const Point2 n = {-dir.y * len / 6, dir.x * len / 6};
        Entity e;
        e.kind = EntityKind::kSolid;
        e.typeName = "SOLID";
        FaceGeom f;
        // SOLID corners are drawn 0, 1, 3, 2: a triangle repeats its last corner.
        f.corners = {P3(tip), P3(Add(back, n)), P3(Sub(back, n)), P3(Sub(back, n))};
        e.geometry = f;
        block_.entities.push_back(Part(std::move(e)));
    }
    // The text centred at `at`, turned by `angle` (radians) but never upside down.
    void Text(Point2 at, double angle, const std::string& text) {
        double deg = NormalizeDeg(angle / kDeg);
        if (deg > 90.0001 && deg <= 270.0001) deg = NormalizeDeg(deg - 180);
        Entity e = Entity::MakeText(P3(at), s_.textHeight * k_, text, deg);
        TextGeom* t = e.As<TextGeom>();
        t->hAlign = 1;
        t->vAlign = 2;
        t->align = P3(at);
        t->hasAlign = true;
        block_.entities.push_back(Part(std::move(e)));
    }
    void Arc(Point2 c, double r, double a0, double a1) {
        Entity e;
        e.kind = EntityKind::kArc;
        e.typeName = "ARC";
        ArcGeom g;
        g.center = P3(c);
        g.radius = r;
        g.startAngle = NormalizeDeg(a0 / kDeg);
        g.endAngle = NormalizeDeg(a1 / kDeg);
        e.geometry = g;
        block_.entities.push_back(Part(std::move(e)));
    }

    double Scaled(double v) const { return v * k_; }

    Made Finish(const Drawing& d, DimensionGeom g) {
        Made m;
        block_.name = NextDimensionBlockName(d);
        block_.flags = 1;  // anonymous
        g.block = block_.name;
        g.style = s_.name;
        Entity e;
        e.kind = EntityKind::kDimension;
        e.typeName = "DIMENSION";
        e.geometry = std::move(g);
        m.entities.push_back(std::move(e));
        m.blocks.push_back(std::move(block_));
        return m;
    }

  private:
    const DimStyle& s_;
    double k_;
    Block block_;
};

Made LinearLike(const Drawing& d, Point2 p1, Point2 p2, Point2 loc, Point2 u, bool aligned,
                double rotationDeg, const DimStyle& s) {
    if (!Valid(s)) return Made::Fail("The dimension style has sizes that are no sizes");
    if (!Finite(p1) || !Finite(p2) || !Finite(loc)) return Made::Fail("A point is not a number");
    const Point2 n = {-u.y, u.x};
    const Point2 d1 = Add(p1, Scale(n, Dot(Sub(loc, p1), n)));
    const Point2 d2 = Add(p2, Scale(n, Dot(Sub(loc, p2), n)));
    const double measurement = std::fabs(Dot(Sub(p2, p1), u));
    if (!(measurement > kTiny)) return Made::Fail("The two points have no distance in that direction");

    BlockBuilder b(s);
    // Extension lines from near the measured points to a little past the line.
    for (const auto& [p, q] : {std::pair{p1, d1}, std::pair{p2, d2}}) {
        const Point2 dir = Dist(p, q) > kTiny ? Normalized(Sub(q, p)) : n;
        const double along = Dot(Sub(q, p), dir);
        const double off = std::min(b.Scaled(s.extOffset), std::max(0.0, along));
        b.Line(Add(p, Scale(dir, off)), Add(q, Scale(dir, b.Scaled(s.extExtension))));
    }
    b.Line(d1, d2);
    const Point2 u12 = Normalized(Sub(d2, d1));
    b.Arrow(d1, Scale(u12, -1));
    b.Arrow(d2, u12);
    // The text above the line, read from below or from the right.
    const double angle = std::atan2(u12.y, u12.x);
    double readDeg = NormalizeDeg(angle / kDeg);
    Point2 up = {-u12.y, u12.x};
    if (readDeg > 90.0001 && readDeg <= 270.0001) up = Scale(up, -1);
    const Point2 textAt = Add(Mid(d1, d2), Scale(up, b.Scaled(s.textGap + s.textHeight / 2)));
    b.Text(textAt, angle, FormatMeasurement(measurement, s.decimals));

    DimensionGeom g;
    g.type = (aligned ? 1 : 0) | kBlockOnlyForThis;
    g.definitionPoint = P3(d2);
    g.textMidpoint = P3(textAt);
    g.point13 = P3(p1);
    g.point14 = P3(p2);
    g.measurement = measurement;
    g.rotation = aligned ? 0 : NormalizeDeg(rotationDeg);
    return b.Finish(d, std::move(g));
}

Made Radial(const Drawing& d, Point2 c, double r, Point2 at, bool diameter, const DimStyle& s) {
    if (!Valid(s)) return Made::Fail("The dimension style has sizes that are no sizes");
    if (!Finite(c) || !Finite(at)) return Made::Fail("A point is not a number");
    if (!std::isfinite(r) || !(r > kTiny)) return Made::Fail("The radius must be greater than 0");
    const Point2 dir = Dist(at, c) > kTiny ? Normalized(Sub(at, c)) : Point2{1, 0};
    const Point2 onCircle = Add(c, Scale(dir, r));
    const Point2 opposite = Sub(c, Scale(dir, r));
    BlockBuilder b(s);
    const double angle = std::atan2(dir.y, dir.x);
    Point2 up = {-dir.y, dir.x};
    const double readDeg = NormalizeDeg(angle / kDeg);
    if (readDeg > 90.0001 && readDeg <= 270.0001) up = Scale(up, -1);
    const double lift = b.Scaled(s.textGap + s.textHeight / 2);
    DimensionGeom g;
    if (diameter) {
        b.Line(opposite, onCircle);
        b.Arrow(onCircle, dir);
        b.Arrow(opposite, Scale(dir, -1));
        const Point2 textAt = Add(c, Scale(up, lift));
        b.Text(textAt, angle, "\xC3\x98" + FormatMeasurement(2 * r, s.decimals));  // Ø
        g.type = 3 | kBlockOnlyForThis;
        g.definitionPoint = P3(opposite);
        g.point15 = P3(onCircle);
        g.textMidpoint = P3(textAt);
        g.measurement = 2 * r;
    } else {
        b.Line(c, onCircle);
        b.Arrow(onCircle, dir);
        const Point2 textAt = Add(Mid(c, onCircle), Scale(up, lift));
        b.Text(textAt, angle, "R" + FormatMeasurement(r, s.decimals));
        g.type = 4 | kBlockOnlyForThis;
        g.definitionPoint = P3(c);
        g.point15 = P3(onCircle);
        g.textMidpoint = P3(textAt);
        g.measurement = r;
    }
    return b.Finish(d, std::move(g));
}

}  // namespace

std::string FormatMeasurement(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 8);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

std::string NextDimensionBlockName(const Drawing& d) {
    for (unsigned long n = 1;; ++n) {
        const std::string name = "*D" + std::to_string(n);
        if (!d.FindBlock(name) &&
            std::none_of(d.blocks.begin(), d.blocks.end(), [&](const Block& b) { return b.name == name; }))
            return name;
    }
}

Made LinearDimension(const Drawing& d, Point2 p1, Point2 p2, Point2 linePoint, double rotationDeg,
                     const DimStyle& style) {
    if (!std::isfinite(rotationDeg)) return Made::Fail("The angle is not a number");
    const Point2 u = {std::cos(rotationDeg * kDeg), std::sin(rotationDeg * kDeg)};
    return LinearLike(d, p1, p2, linePoint, u, false, rotationDeg, style);
}

Made LinearDimensionAuto(const Drawing& d, Point2 p1, Point2 p2, Point2 linePoint, const DimStyle& style) {
    const double minX = std::min(p1.x, p2.x), maxX = std::max(p1.x, p2.x);
    const double minY = std::min(p1.y, p2.y), maxY = std::max(p1.y, p2.y);
    const bool besideX = linePoint.x < minX || linePoint.x > maxX;
    const bool besideY = linePoint.y < minY || linePoint.y > maxY;
    // Beside (left or right) and not above or below: vertical. Otherwise horizontal,
    // unless the points lie one above the other.
    bool vertical = besideX && !besideY;
    if (besideX == besideY) vertical = (maxX - minX) < (maxY - minY) && besideX;
    if (!(maxX - minX > kTiny)) vertical = true;
    if (!(maxY - minY > kTiny)) vertical = false;
    return LinearDimension(d, p1, p2, linePoint, vertical ? 90 : 0, style);
}

Made AlignedDimension(const Drawing& d, Point2 p1, Point2 p2, Point2 linePoint, const DimStyle& style) {
    if (!(Dist(p1, p2) > kTiny)) return Made::Fail("The two points must differ");
    return LinearLike(d, p1, p2, linePoint, Normalized(Sub(p2, p1)), true, 0, style);
}

Made RadiusDimension(const Drawing& d, Point2 c, double r, Point2 at, const DimStyle& style) {
    return Radial(d, c, r, at, false, style);
}

Made DiameterDimension(const Drawing& d, Point2 c, double r, Point2 at, const DimStyle& style) {
    return Radial(d, c, r, at, true, style);
}

Made AngularDimension(const Drawing& d, Point2 v, Point2 p1, Point2 p2, Point2 arcPoint, const DimStyle& s) {
    if (!Valid(s)) return Made::Fail("The dimension style has sizes that are no sizes");
    if (!Finite(v) || !Finite(p1) || !Finite(p2) || !Finite(arcPoint))
        return Made::Fail("A point is not a number");
    if (!(Dist(v, p1) > kTiny) || !(Dist(v, p2) > kTiny))
        return Made::Fail("The points must differ from the vertex");
    const double r = Dist(v, arcPoint);
    if (!(r > kTiny)) return Made::Fail("The arc's point must differ from the vertex");
    double a1 = Angle(v, p1), a2 = Angle(v, p2);
    const double sweep12 = NormalizeRad(a2 - a1);
    if (!(sweep12 > 1e-9) || !(std::fabs(sweep12 - 2 * kPi) > 1e-9))
        return Made::Fail("The two rays are in line");
    // The side of the arc point: from ray 1 counter-clockwise to ray 2, or the other
    // way round; the arc runs counter-clockwise from `first` to `second`.
    const bool inFirst = NormalizeRad(Angle(v, arcPoint) - a1) <= sweep12;
    Point2 first = p1, second = p2;
    if (!inFirst) {
        std::swap(first, second);
        std::swap(a1, a2);
    }
    const double sweep = NormalizeRad(a2 - a1);
    BlockBuilder b(s);
    b.Arc(v, r, a1, a2);
    const Point2 e1 = Add(v, Scale(Point2{std::cos(a1), std::sin(a1)}, r));
    const Point2 e2 = Add(v, Scale(Point2{std::cos(a2), std::sin(a2)}, r));
    // Extension lines where the arc lies beyond the measured points.
    for (const auto& [p, e] : {std::pair{first, e1}, std::pair{second, e2}}) {
        const double dp = Dist(v, p);
        if (r > dp + b.Scaled(s.extOffset)) {
            const Point2 dir = Normalized(Sub(e, v));
            b.Line(Add(p, Scale(dir, b.Scaled(s.extOffset))), Add(e, Scale(dir, b.Scaled(s.extExtension))));
        }
    }
    // Arrowheads along the arc's tangents, pointing outwards from the middle.
    b.Arrow(e1, {std::sin(a1), -std::cos(a1)});
    b.Arrow(e2, {-std::sin(a2), std::cos(a2)});
    const double am = a1 + sweep / 2;
    const Point2 radial = {std::cos(am), std::sin(am)};
    const Point2 textAt = Add(v, Scale(radial, r + b.Scaled(s.textGap + s.textHeight / 2)));
    b.Text(textAt, am - kPi / 2, FormatMeasurement(sweep / kDeg, s.decimals) + "\xC2\xB0");  // °

    DimensionGeom g;
    g.type = 5 | kBlockOnlyForThis;
    g.definitionPoint = P3(Add(v, Scale(radial, r)));
    g.point13 = P3(first);
    g.point14 = P3(second);
    g.point15 = P3(v);
    g.textMidpoint = P3(textAt);
    g.measurement = sweep;  // radians, as DXF keeps angles of dimensions
    return b.Finish(d, std::move(g));
}

Made AngularDimensionLines(const Drawing& d, const LineGeom& a, const LineGeom& b, Point2 arcPoint,
                           const DimStyle& style) {
    const Point2 a0 = P2(a.start), a1 = P2(a.end), b0 = P2(b.start), b1 = P2(b.end);
    Point2 v;
    if (!LineLine(a0, Sub(a1, a0), b0, Sub(b1, b0), v)) return Made::Fail("The two lines are parallel");
    // Each line's ray from the vertex towards the arc point's side of it.
    auto ray = [&](Point2 p, Point2 q) {
        const Point2 dir = Normalized(Sub(Dist(q, v) > Dist(p, v) ? q : p, v));
        return Dot(dir, Sub(arcPoint, v)) >= 0 ? Add(v, dir) : Sub(v, dir);
    };
    return AngularDimension(d, v, ray(a0, a1), ray(b0, b1), arcPoint, style);
}

}  // namespace cadctl::edit
