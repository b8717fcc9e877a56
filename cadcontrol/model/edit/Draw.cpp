#include "Draw.h"

#include <algorithm>
#include <cmath>

#include "../render/Text.h"
#include "EditGeometry.h"

namespace cadctl::edit {

namespace {

Entity Base(EntityKind kind, const char* type) {
    Entity e;
    e.kind = kind;
    e.typeName = type;
    return e;
}

Entity CircleEntity(Point2 c, double r) {
    Entity e = Base(EntityKind::kCircle, "CIRCLE");
    e.geometry = CircleGeom{P3(c), r};
    return e;
}

Made CheckedCircle(Point2 c, double r) {
    if (!Finite(c) || !std::isfinite(r) || !(r > kTiny))
        return Made::Fail("The radius must be greater than 0");
    return Made::One(CircleEntity(c, r));
}

// The circle through three points; false when they are (nearly) in line.
bool CircleThrough(Point2 a, Point2 b, Point2 c, Point2& center, double& radius) {
    const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const double scale = std::max({Dist(a, b), Dist(b, c), Dist(a, c)});
    if (!(scale > kTiny) || std::fabs(d) <= 1e-12 * scale * scale) return false;
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    center = {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
              (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
    radius = Dist(center, a);
    return Finite(center) && std::isfinite(radius);
}

Entity Polyline(std::vector<PolyVertex> v, bool closed) {
    Entity e = Base(EntityKind::kLwPolyline, "LWPOLYLINE");
    PolylineGeom g;
    g.flags = closed ? kPolyClosed : 0;
    g.vertices = std::move(v);
    e.geometry = std::move(g);
    return e;
}

PolyVertex Vertex(Point2 p, double bulge = 0) {
    PolyVertex v;
    v.position = P3(p);
    v.bulge = bulge;
    return v;
}

bool AllFinite(const std::vector<Point2>& pts) {
    return std::all_of(pts.begin(), pts.end(), [](Point2 p) { return Finite(p); });
}

}  // namespace

Made Lines(const std::vector<Point2>& points, bool closed) {
    if (points.size() < 2) return Made::Fail("A line needs two points");
    if (!AllFinite(points)) return Made::Fail("A point is not a number");
    Made m;
    const size_t n = points.size();
    const size_t segments = closed && n > 2 ? n : n - 1;
    for (size_t i = 0; i < segments; ++i)
        m.entities.push_back(Entity::MakeLine(P3(points[i]), P3(points[(i + 1) % n])));
    return m;
}

// ---- Polyline

void PolylineBuilder::Start(Point2 p) {
    vertices_.clear();
    PolyVertex v = Vertex(p);
    v.startWidth = startWidth_;
    v.endWidth = endWidth_;
    vertices_.push_back(v);
}

Point2 PolylineBuilder::Last() const { return vertices_.empty() ? Point2{} : P2(vertices_.back().position); }

void PolylineBuilder::SetWidth(double startWidth, double endWidth) {
    startWidth_ = std::isfinite(startWidth) && startWidth > 0 ? startWidth : 0;
    endWidth_ = std::isfinite(endWidth) && endWidth > 0 ? endWidth : 0;
    if (!vertices_.empty()) {
        vertices_.back().startWidth = startWidth_;
        vertices_.back().endWidth = endWidth_;
    }
}

Point2 PolylineBuilder::EndDirection() const {
    if (vertices_.size() < 2) return {1, 0};
    const PolyVertex& a = vertices_[vertices_.size() - 2];
    const Point2 p0 = P2(a.position), p1 = P2(vertices_.back().position);
    Point2 chord = Sub(p1, p0);
    const double len = Len(chord);
    if (!(len > kTiny)) return {1, 0};
    chord = Scale(chord, 1 / len);
    // The tangent at the end of an arc is the chord turned by half the included angle.
    const double half = 2 * std::atan(a.bulge);
    return Rotate(chord, half);
}

void PolylineBuilder::LineTo(Point2 p) {
    if (vertices_.empty()) return Start(p);
    PolyVertex v = Vertex(p);
    v.startWidth = endWidth_;
    v.endWidth = endWidth_;
    vertices_.push_back(v);
}

void PolylineBuilder::ArcTo(Point2 p) {
    if (vertices_.empty()) return Start(p);
    const Point2 from = Last();
    const Point2 chord = Sub(p, from);
    if (!(Len(chord) > kTiny)) return;
    // The chord makes angle phi with the tangent; the arc's included angle is 2*phi.
    const Point2 t = EndDirection();
    const double phi = std::atan2(Cross(t, chord), Dot(t, chord));
    vertices_.back().bulge = std::tan(phi / 2);
    LineTo(p);
}

bool PolylineBuilder::ArcThrough(Point2 mid, Point2 p) {
    if (vertices_.empty()) return false;
    Point2 c;
    double r;
    const Point2 from = Last();
    if (!CircleThrough(from, mid, p, c, r)) return false;
    // Included angle from `from` to `p` passing `mid`.
    const double sweep = SweepThrough(from, mid, p, c);
    vertices_.back().bulge = std::tan(sweep / 4);
    LineTo(p);
    return true;
}

bool PolylineBuilder::Undo() {
    if (vertices_.empty()) return false;
    vertices_.pop_back();
    if (!vertices_.empty()) vertices_.back().bulge = 0;
    return !vertices_.empty();
}

Made PolylineBuilder::Build(bool close) const {
    if (vertices_.size() < 2) return Made::Fail("A polyline needs two points");
    for (const PolyVertex& v : vertices_)
        if (!Finite(P2(v.position)) || !std::isfinite(v.bulge)) return Made::Fail("A point is not a number");
    std::vector<PolyVertex> v = vertices_;
    if (close) {
        // A last point on the first one is the closing point, not a vertex of its own.
        if (v.size() > 2 && Dist(P2(v.front().position), P2(v.back().position)) <= kTiny) v.pop_back();
        if (v.size() < 2) return Made::Fail("A closed polyline needs two points");
    } else {
        v.back().bulge = 0;
    }
    if (!close) {
        v.back().startWidth = v.back().endWidth = 0;
    }
    return Made::One(Polyline(std::move(v), close));
}

// ---- Rectangle and polygon

Made Rectangle(Point2 a, Point2 b) {
    if (!Finite(a) || !Finite(b)) return Made::Fail("A point is not a number");
    if (!(std::fabs(a.x - b.x) > kTiny) || !(std::fabs(a.y - b.y) > kTiny))
        return Made::Fail("A rectangle needs a width and a height");
    std::vector<PolyVertex> v = {Vertex(a), Vertex({b.x, a.y}), Vertex(b), Vertex({a.x, b.y})};
    return Made::One(Polyline(std::move(v), true));
}

Made Polygon(Point2 center, double radius, int sides, bool inscribed, double angleDeg) {
    if (sides < 3 || sides > 1024) return Made::Fail("A polygon has 3 to 1024 sides");
    if (!Finite(center) || !std::isfinite(radius) || !(radius > kTiny) || !std::isfinite(angleDeg))
        return Made::Fail("The radius must be greater than 0");
    const double step = 2 * kPi / sides;
    // Circumscribed: the edges touch the circle, so the corners lie farther out and
    // half a step round from the given angle.
    const double r = inscribed ? radius : radius / std::cos(step / 2);
    const double a0 = angleDeg * kDeg + (inscribed ? 0 : step / 2);
    std::vector<PolyVertex> v;
    for (int i = 0; i < sides; ++i)
        v.push_back(Vertex({center.x + r * std::cos(a0 + i * step), center.y + r * std::sin(a0 + i * step)}));
    return Made::One(Polyline(std::move(v), true));
}

Made PolygonByEdge(Point2 a, Point2 b, int sides) {
    if (sides < 3 || sides > 1024) return Made::Fail("A polygon has 3 to 1024 sides");
    if (!Finite(a) || !Finite(b) || !(Dist(a, b) > kTiny)) return Made::Fail("The edge needs two points");
    const double step = 2 * kPi / sides;
    std::vector<PolyVertex> v = {Vertex(a)};
    Point2 p = b, dir = Sub(b, a);
    for (int i = 1; i < sides; ++i) {
        v.push_back(Vertex(p));
        dir = Rotate(dir, step);
        p = Add(p, dir);
    }
    return Made::One(Polyline(std::move(v), true));
}

// ---- Circles

Made CircleCenterRadius(Point2 c, double r) { return CheckedCircle(c, r); }
Made CircleCenterDiameter(Point2 c, double d) { return CheckedCircle(c, d / 2); }

Made Circle2P(Point2 a, Point2 b) {
    if (!Finite(a) || !Finite(b) || !(Dist(a, b) > kTiny)) return Made::Fail("The two points must differ");
    return CheckedCircle(Mid(a, b), Dist(a, b) / 2);
}

Made Circle3P(Point2 a, Point2 b, Point2 c) {
    Point2 center;
    double r;
    if (!AllFinite({a, b, c}) || !CircleThrough(a, b, c, center, r))
        return Made::Fail("The three points are in line: no circle passes through them");
    return CheckedCircle(center, r);
}

bool TangentTargetOf(const Entity& e, Point2 pick, TangentTarget& out) {
    out = TangentTarget();
    out.pick = pick;
    if (const auto* l = e.As<LineGeom>()) {
        out.a = P2(l->start);
        out.b = P2(l->end);
        return Dist(out.a, out.b) > kTiny;
    }
    if (const auto* c = e.As<CircleGeom>()) {
        out.isCircle = true;
        out.center = P2(c->center);
        out.radius = c->radius;
        return c->radius > kTiny;
    }
    if (const auto* a = e.As<ArcGeom>()) {
        out.isCircle = true;
        out.center = P2(a->center);
        out.radius = a->radius;
        return a->radius > kTiny;
    }
    if (const auto* p = e.As<PolylineGeom>()) {
        const size_t n = p->vertices.size();
        double best = 1e300;
        bool found = false;
        for (size_t i = 0; i + 1 < n || (p->Closed() && i < n && n > 2); ++i) {
            const Point2 a = P2(p->vertices[i].position), b = P2(p->vertices[(i + 1) % n].position);
            if (p->vertices[i].bulge != 0 || !(Dist(a, b) > kTiny)) continue;
            const double d = DistToSegment(pick, a, b);
            if (d < best) {
                best = d;
                out.a = a;
                out.b = b;
                found = true;
            }
            if (i + 1 >= n) break;
        }
        return found;
    }
    return false;
}

namespace {

// Where the centre of a circle of radius r touching `t` may lie: two lines parallel
// to a line, or circles around a circle's centre.
struct Locus {
    bool isCircle = false;
    Point2 a, dir;  // line a + s*dir
    Point2 center;
    double radius = 0;
};

std::vector<Locus> LociOf(const TangentTarget& t, double r) {
    std::vector<Locus> out;
    if (t.isCircle) {
        for (double rr : {t.radius + r, std::fabs(t.radius - r)}) {
            if (!(rr > kTiny)) continue;
            Locus l;
            l.isCircle = true;
            l.center = t.center;
            l.radius = rr;
            out.push_back(l);
        }
    } else {
        const Point2 dir = Normalized(Sub(t.b, t.a));
        const Point2 n = {-dir.y, dir.x};
        for (double s : {r, -r}) {
            Locus l;
            l.a = Add(t.a, Scale(n, s));
            l.dir = dir;
            out.push_back(l);
        }
    }
    return out;
}

void Intersect(const Locus& p, const Locus& q, std::vector<Point2>& out) {
    if (!p.isCircle && !q.isCircle) {
        Point2 x;
        if (LineLine(p.a, p.dir, q.a, q.dir, x)) out.push_back(x);
    } else if (p.isCircle && q.isCircle) {
        CircleCircle(p.center, p.radius, q.center, q.radius, out);
    } else {
        const Locus& l = p.isCircle ? q : p;
        const Locus& c = p.isCircle ? p : q;
        LineCircle(l.a, l.dir, c.center, c.radius, out);
    }
}

Point2 TangentPoint(const TangentTarget& t, Point2 center) {
    if (t.isCircle) {
        const Point2 d = Sub(center, t.center);
        const double len = Len(d);
        if (!(len > kTiny)) return t.center;
        return Add(t.center, Scale(d, t.radius / len));
    }
    return ProjectToLine(center, t.a, Sub(t.b, t.a));
}

}  // namespace

Made CircleTTR(const TangentTarget& t1, const TangentTarget& t2, double radius) {
    if (!std::isfinite(radius) || !(radius > kTiny)) return Made::Fail("The radius must be greater than 0");
    std::vector<Point2> candidates;
    for (const Locus& p : LociOf(t1, radius))
        for (const Locus& q : LociOf(t2, radius)) Intersect(p, q, candidates);
    double best = 1e300;
    Point2 center;
    bool found = false;
    for (Point2 c : candidates) {
        if (!Finite(c)) continue;
        const double d = Dist(TangentPoint(t1, c), t1.pick) + Dist(TangentPoint(t2, c), t2.pick);
        if (d < best) {
            best = d;
            center = c;
            found = true;
        }
    }
    if (!found) return Made::Fail("No circle of that radius touches both");
    return CheckedCircle(center, radius);
}

// ---- Arcs

namespace {

Made ArcEntity(Point2 c, double r, double a0, double a1) {
    if (!Finite(c) || !std::isfinite(r) || !(r > kTiny))
        return Made::Fail("The radius must be greater than 0");
    Entity e = Base(EntityKind::kArc, "ARC");
    ArcGeom g;
    g.center = P3(c);
    g.radius = r;
    g.startAngle = NormalizeDeg(a0 / kDeg);
    g.endAngle = NormalizeDeg(a1 / kDeg);
    e.geometry = g;
    return Made::One(std::move(e));
}

}  // namespace

Made Arc3P(Point2 s, Point2 m, Point2 e) {
    Point2 c;
    double r;
    if (!AllFinite({s, m, e}) || !CircleThrough(s, m, e, c, r))
        return Made::Fail("The three points are in line: no arc passes through them");
    const double a0 = Angle(c, s), a1 = Angle(c, e);
    // Counter-clockwise in DXF: an arc drawn clockwise is the same arc from its end.
    if (SweepThrough(s, m, e, c) > 0) return ArcEntity(c, r, a0, a1);
    return ArcEntity(c, r, a1, a0);
}

Made ArcStartCenterEnd(Point2 s, Point2 c, Point2 e) {
    if (!AllFinite({s, c, e}) || !(Dist(s, c) > kTiny) || !(Dist(e, c) > kTiny))
        return Made::Fail("The start and the end must differ from the centre");
    return ArcEntity(c, Dist(s, c), Angle(c, s), Angle(c, e));
}

// ---- Ellipses

Made EllipseCenter(Point2 c, Point2 axisEnd, double other) {
    if (!Finite(c) || !Finite(axisEnd) || !std::isfinite(other)) return Made::Fail("A point is not a number");
    Point2 major = Sub(axisEnd, c);
    const double len = Len(major);
    other = std::fabs(other);
    if (!(len > kTiny) || !(other > kTiny)) return Made::Fail("Both axes of an ellipse must have a length");
    double ratio = other / len;
    if (ratio > 1) {
        // The given axis is the minor one: the major axis is at right angles to it.
        major = Scale(Point2{-major.y, major.x}, other / len);
        ratio = len / other;
    }
    Entity e = Base(EntityKind::kEllipse, "ELLIPSE");
    EllipseGeom g;
    g.center = P3(c);
    g.majorAxis = P3(major);
    g.ratio = std::min(1.0, ratio);
    e.geometry = g;
    return Made::One(std::move(e));
}

Made EllipseAxis(Point2 a, Point2 b, double other) { return EllipseCenter(Mid(a, b), b, other); }

// ---- Spline

Made SplineFit(const std::vector<Point2>& fit, bool closed) {
    if (fit.size() < 2) return Made::Fail("A spline needs two fit points");
    if (fit.size() > 2048) return Made::Fail("A spline has at most 2048 fit points");
    if (!AllFinite(fit)) return Made::Fail("A point is not a number");
    std::vector<Point2> pts;
    for (Point2 p : fit)
        if (pts.empty() || Dist(pts.back(), p) > kTiny) pts.push_back(p);
    if (closed && pts.size() > 2 && Dist(pts.front(), pts.back()) > kTiny) pts.push_back(pts.front());
    if (pts.size() < 2) return Made::Fail("The fit points must differ");

    SplineGeom g;
    std::vector<Point2> control;
    if (!InterpolateCubic(pts, g.degree, g.knots, control))
        return Made::Fail("The fit points give no spline");
    for (Point2 p : control) g.controlPoints.push_back(P3(p));
    for (Point2 p : pts) g.fitPoints.push_back(P3(p));
    g.flags = 8 | (closed ? 1 : 0);  // planar
    g.normal = {0, 0, 1};
    g.knotTolerance = 1e-10;
    g.fitTolerance = 1e-10;
    Entity e = Base(EntityKind::kSpline, "SPLINE");
    e.geometry = std::move(g);
    return Made::One(std::move(e));
}

Made PointAt(Point2 p) {
    if (!Finite(p)) return Made::Fail("A point is not a number");
    Entity e = Base(EntityKind::kPoint, "POINT");
    e.geometry = PointGeom{P3(p), 0};
    return Made::One(std::move(e));
}

// ---- Texts

Made SingleLineText(Point2 at, double height, double rotationDeg, const std::string& text,
                    const std::string& style) {
    if (!Finite(at) || !std::isfinite(rotationDeg)) return Made::Fail("A point is not a number");
    if (!std::isfinite(height) || !(height > kTiny))
        return Made::Fail("The text height must be greater than 0");
    if (text.empty()) return Made::Fail("The text is empty");
    Entity e = Entity::MakeText(P3(at), height, text, NormalizeDeg(rotationDeg));
    e.As<TextGeom>()->style = style.empty() ? std::string("STANDARD") : style;
    return Made::One(std::move(e));
}

namespace {

std::string MTextContent(const std::string& text) {
    // Line breaks become paragraph codes; a backslash stands for itself (\\), braces
    // are escaped, so that typed text never turns into formatting codes.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\P";
        } else if (c == '\n') {
            out += "\\P";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Made MText(Point2 at, double height, double width, const std::string& text, int attachment,
           double rotationDeg, const std::string& style) {
    if (!Finite(at) || !std::isfinite(rotationDeg)) return Made::Fail("A point is not a number");
    if (!std::isfinite(height) || !(height > kTiny))
        return Made::Fail("The text height must be greater than 0");
    if (!std::isfinite(width) || width < 0) return Made::Fail("The width must not be negative");
    if (attachment < 1 || attachment > 9) return Made::Fail("The attachment is 1 to 9");
    if (text.empty()) return Made::Fail("The text is empty");
    Entity e = Base(EntityKind::kMText, "MTEXT");
    MTextGeom g;
    g.insert = P3(at);
    g.height = height;
    g.refWidth = width;
    g.attachment = attachment;
    g.rotation = NormalizeDeg(rotationDeg);
    g.style = style.empty() ? std::string("STANDARD") : style;
    g.text = MTextContent(text);
    e.geometry = std::move(g);
    return Made::One(std::move(e));
}

Made Leader(const std::vector<Point2>& points, const std::string& text, double textHeight) {
    if (points.size() < 2) return Made::Fail("A leader needs two points");
    if (!AllFinite(points)) return Made::Fail("A point is not a number");
    if (!(Dist(points[0], points[1]) > kTiny)) return Made::Fail("The leader's first segment has no length");
    Made m;
    Entity e = Base(EntityKind::kLeader, "LEADER");
    LeaderGeom g;
    for (Point2 p : points) g.vertices.push_back(P3(p));
    g.arrowhead = true;
    g.creation = text.empty() ? 3 : 0;
    e.geometry = std::move(g);
    m.entities.push_back(std::move(e));
    if (!text.empty()) {
        const Point2 end = points.back(), before = points[points.size() - 2];
        const bool right = end.x >= before.x;
        const double h = std::isfinite(textHeight) && textHeight > kTiny ? textHeight : 2.5;
        const Point2 at = {end.x + (right ? h / 2 : -h / 2), end.y};
        Made t = MText(at, h, 0, text, right ? 4 : 6);  // middle left / middle right
        if (!t.Ok()) return t;
        LeaderGeom* lg = m.entities[0].As<LeaderGeom>();
        lg->textHeight = h;
        lg->textWidth = h * render::TextAdvance(text);
        m.entities.push_back(std::move(t.entities[0]));
    }
    return m;
}

// ---- Revision cloud

Made RevisionCloud(const std::vector<Point2>& outline, double arcLength) {
    if (outline.size() < 3) return Made::Fail("A revision cloud needs three corners");
    if (!AllFinite(outline)) return Made::Fail("A point is not a number");
    if (!std::isfinite(arcLength) || !(arcLength > kTiny))
        return Made::Fail("The arc length must be greater than 0");
    double area = 0, perimeter = 0;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        area += Cross(outline[i], outline[(i + 1) % n]);
        perimeter += Dist(outline[i], outline[(i + 1) % n]);
    }
    if (!(std::fabs(area) > kTiny * perimeter)) return Made::Fail("The outline encloses no area");
    if (perimeter / arcLength > 100000) return Made::Fail("The arcs are too short for that outline");
    // Arcs of 120 degrees bulging outwards: a positive bulge (counter-clockwise arc)
    // bulges to the right of its chord, outside a counter-clockwise outline.
    const double bulge = (area > 0 ? 1 : -1) * std::tan(120 * kDeg / 4);
    std::vector<PolyVertex> v;
    for (size_t i = 0; i < n; ++i) {
        const Point2 a = outline[i], b = outline[(i + 1) % n];
        const double len = Dist(a, b);
        if (!(len > kTiny)) continue;
        const int pieces = std::max(1, static_cast<int>(std::lround(len / arcLength)));
        for (int k = 0; k < pieces; ++k)
            v.push_back(Vertex(Lerp(a, b, static_cast<double>(k) / pieces), bulge));
    }
    if (v.size() < 2) return Made::Fail("The outline encloses no area");
    return Made::One(Polyline(std::move(v), true));
}

Made RevisionCloudRect(Point2 a, Point2 b, double arcLength) {
    if (!(std::fabs(a.x - b.x) > kTiny) || !(std::fabs(a.y - b.y) > kTiny))
        return Made::Fail("A rectangle needs a width and a height");
    return RevisionCloud({a, {b.x, a.y}, b, {a.x, b.y}}, arcLength);
}

// ---- Blocks

Made InsertBlock(const Drawing& d, const std::string& block, Point2 at, double scale, double rotationDeg) {
    const Block* b = d.FindBlock(block);
    if (!b || block.empty() || block[0] == '*')
        return Made::Fail("The drawing has no block \"" + block + "\"");
    if (!Finite(at) || !std::isfinite(rotationDeg)) return Made::Fail("A point is not a number");
    if (!std::isfinite(scale) || !(std::fabs(scale) > kTiny)) return Made::Fail("The scale must not be 0");
    Entity e = Base(EntityKind::kInsert, "INSERT");
    InsertGeom g;
    g.block = b->name;
    g.insert = P3(at);
    g.scale = {scale, scale, scale};
    g.rotation = NormalizeDeg(rotationDeg);
    e.geometry = std::move(g);
    return Made::One(std::move(e));
}

std::string CheckBlockName(const std::string& name) {
    if (name.empty()) return "A block needs a name";
    if (name.size() > 255) return "A block name has at most 255 characters";
    if (name[0] == '*') return "A block name must not start with '*'";
    for (char c : name)
        if (std::string_view("<>/\\\":;?*|,=`").find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 32)
            return std::string("A block name must not contain '") + c + "'";
    if (name.front() == ' ' || name.back() == ' ') return "A block name must not start or end with a blank";
    return {};
}

Made MakeBlock(const Drawing& d, const std::vector<size_t>& indexes, const std::string& name, Point2 base) {
    if (std::string why = CheckBlockName(name); !why.empty()) return Made::Fail(why);
    if (d.FindBlock(name)) return Made::Fail("The drawing already has a block \"" + name + "\"");
    if (indexes.empty()) return Made::Fail("Select the entities of the block first");
    if (!Finite(base)) return Made::Fail("A point is not a number");
    std::vector<size_t> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.back() >= d.entities.size())
        return Made::Fail("A selected entity is no longer in the drawing");
    Made m;
    Block b;
    b.name = name;
    b.base = P3(base);
    for (size_t i : sorted) {
        Entity e = d.entities[i];
        e.handle = 0;  // given new ones on saving
        e.owner = 0;
        e.source = SourceSpan();
        e.edited = false;
        if (e.kind == EntityKind::kAttdef) b.flags |= 2;
        b.entities.push_back(std::move(e));
    }
    m.blocks.push_back(std::move(b));
    Entity ins = Base(EntityKind::kInsert, "INSERT");
    InsertGeom g;
    g.block = name;
    g.insert = P3(base);
    ins.geometry = std::move(g);
    m.entities.push_back(std::move(ins));
    return m;
}

}  // namespace cadctl::edit
