/*
 * Builds hatch entities from a picked point or from selected boundaries, and rewrites them for
 * drawings saved in an old format. HatchPick flattens the visible curves into FaceFinder, takes
 * the face around the point and adds closed entities inside it as islands; HatchBoundaries uses
 * the selected entities directly. Both end in Finish, which attaches the pattern. HatchForDrawing
 * then works on the finished result and may replace each hatch with a block insertion. Tolerances
 * follow the size of the drawing, from Diagonal.
 */
#include "HatchTool.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "../render/Curves.h"
#include "../render/Hatch.h"
#include "../render/scene/ReferenceBox.h"
#include "EditGeometry.h"

namespace cadctl::edit {

namespace {

// ---- Patterns: lines of the pattern in its own units (angle, base, offset along and
// across the line, dashes), before scale and angle.
struct PatternDef {
    const char* name;
    std::vector<std::vector<double>> lines;  // angle, x, y, dx, dy, dashes...
};

// An entry without lines stands for a solid fill, which Finish relies on. By the usual pattern
// convention a negative dash is a gap and 0 is a dot.
const std::vector<PatternDef>& Patterns() {
    static const std::vector<PatternDef> defs = {
        {"SOLID", {}},
        {"ANSI31", {{45, 0, 0, 0, 3.175}}},
        {"ANSI32", {{45, 0, 0, 0, 9.525}, {45, 4.49013, 0, 0, 9.525}}},
        {"ANSI37", {{45, 0, 0, 0, 3.175}, {135, 0, 0, 0, 3.175}}},
        {"LINE", {{0, 0, 0, 0, 3.175}}},
        {"NET", {{0, 0, 0, 0, 3.175}, {90, 0, 0, 0, 3.175}}},
        {"DOTS", {{0, 0, 0, 0.79375, 1.5875, 0, -1.5875}}},
        {"BRICK", {{0, 0, 0, 0, 6.35}, {90, 0, 0, 6.35, 6.35, 6.35, -6.35}}},
    };
    return defs;
}

// Ignores ASCII case by raising the letters of the given name, so names in the table must be upper
// case to be found. The pointer leads into the static table and stays valid; an unknown name gives
// null.
const PatternDef* FindPattern(const std::string& name) {
    for (const PatternDef& p : Patterns()) {
        const std::string n = p.name;
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return a == ((b >= 'a' && b <= 'z') ? static_cast<char>(b - 'a' + 'A') : b);
            }))
            return &p;
    }
    return nullptr;
}

// ---- Boundaries

struct Outline {
    std::vector<Point2> points;
    bool closed = false;
    // Index into the drawing's entities, so HatchPick can return from flattened points to the
    // exact geometry.
    size_t entity = 0;
};

bool Visible(const Drawing& d, const Entity& e) {
    if (e.paperSpace || e.invisible) return false;
    // The outlines use x and y as stored, which is right for an entity whose normal is exactly 0,
    // 0, 1.
    if (e.extrusion.x != 0 || e.extrusion.y != 0 || e.extrusion.z != 1) return false;
    const Layer* l = d.FindLayer(e.layer);
    // An entity whose layer is not found counts as visible.
    return !l || (l->On() && !l->Frozen());
}

std::vector<Point2> ToPoints(const std::vector<render::Vec2>& v) {
    std::vector<Point2> out;
    out.reserve(v.size());
    for (const render::Vec2& p : v) out.push_back({p.x, p.y});
    return out;
}

// The entity as points (curves flattened within `tol`); false for kinds that bound
// nothing.
bool OutlineOf(const Entity& e, double tol, Outline& out) {
    std::vector<render::Vec2> v;
    out.closed = false;
    if (const auto* l = e.As<LineGeom>()) {
        out.points = {P2(l->start), P2(l->end)};
        return true;
    }
    if (const auto* c = e.As<CircleGeom>()) {
        render::AppendCircle(v, {c->center.x, c->center.y}, c->radius, tol);
        // Closed outlines are kept without a repeated first point; the area, inside and segment
        // code join last to first themselves.
        if (v.size() > 1) v.pop_back();
        out.points = ToPoints(v);
        out.closed = true;
        return out.points.size() >= 3;
    }
    if (const auto* a = e.As<ArcGeom>()) {
        render::AppendArc(v, {a->center.x, a->center.y}, a->radius, a->startAngle * kDeg, a->endAngle * kDeg,
                          tol);
        out.points = ToPoints(v);
        return out.points.size() >= 2;
    }
    if (const auto* el = e.As<EllipseGeom>()) {
        render::AppendEllipse(v, {el->center.x, el->center.y}, {el->majorAxis.x, el->majorAxis.y}, el->ratio,
                              el->startParam, el->endParam, tol);
        // Parameters are in radians, so a difference of 2 pi in either direction is a whole
        // ellipse; anything less is an open arc.
        const bool whole = std::fabs(std::fabs(el->endParam - el->startParam) - 2 * kPi) < 1e-9;
        if (whole && v.size() > 1) v.pop_back();
        out.points = ToPoints(v);
        out.closed = whole;
        return out.points.size() >= 2;
    }
    if (const auto* p = e.As<PolylineGeom>()) {
        if (p->flags & (kPolyMesh | kPolyface)) return false;
        out.points = FlattenPolyline(p->vertices, p->Closed(), tol);
        out.closed = p->Closed() && out.points.size() >= 3;
        return out.points.size() >= 2;
    }
    if (const auto* s = e.As<SplineGeom>()) {
        render::Nurbs n;
        n.degree = s->degree;
        for (const Point3& q : s->controlPoints) n.control.push_back({q.x, q.y});
        n.knots = s->knots;
        n.weights = s->weights;
        for (const Point3& q : s->fitPoints) n.fit.push_back({q.x, q.y});
        out.points = ToPoints(render::EvaluateNurbs(n, tol));
        // A spline carries no closed mark into this code, so it counts as closed when its ends
        // meet within the tolerance, and the duplicate end is dropped.
        if (out.points.size() > 2 && Dist(out.points.front(), out.points.back()) <= tol) {
            out.points.pop_back();
            out.closed = true;
        }
        return out.points.size() >= 2;
    }
    return false;
}

// The exact boundary path of a closed entity (polylines with their bulges, circles
// and ellipses as edges); others by their points.
HatchPath PathOf(const Entity& e, const Outline& o) {
    // Callers pass closed entities, which is why ellipses can be written as a full 0 to 360
    // without reading their parameters.
    HatchPath path;
    if (const auto* p = e.As<PolylineGeom>(); p && p->Closed()) {
        path.isPolyline = true;
        // In the DXF boundary flags 2 marks a polyline path; callers add further bits to it.
        path.flags = 2;
        // Each vertex is copied so that its height and widths can be cleared for the hatch while
        // the bulge stays.
        for (PolyVertex v : p->vertices) {
            v.position.z = 0;
            v.startWidth = v.endWidth = 0;
            path.polyline.push_back(v);
        }
        return path;
    }
    if (const auto* c = e.As<CircleGeom>()) {
        HatchEdge edge;
        edge.type = HatchEdgeType::kArc;
        edge.p0 = {c->center.x, c->center.y};
        edge.radius = c->radius;
        edge.startAngle = 0;
        edge.endAngle = 360;
        path.edges.push_back(edge);
        return path;
    }
    if (const auto* el = e.As<EllipseGeom>()) {
        HatchEdge edge;
        edge.type = HatchEdgeType::kEllipse;
        edge.p0 = {el->center.x, el->center.y};
        edge.p1 = {el->majorAxis.x, el->majorAxis.y};
        edge.ratio = el->ratio;
        edge.startAngle = 0;
        edge.endAngle = 360;
        path.edges.push_back(edge);
        return path;
    }
    path.isPolyline = true;
    path.flags = 2;
    // Reached by closed splines, which become straight pieces as fine as the flattening tolerance.
    for (Point2 q : o.points) {
        PolyVertex v;
        v.position = P3(q);
        path.polyline.push_back(v);
    }
    return path;
}

HatchPath RingPath(const std::vector<Point2>& ring) {
    HatchPath path;
    path.isPolyline = true;
    path.flags = 2;
    for (Point2 q : ring) {
        PolyVertex v;
        v.position = P3(q);
        path.polyline.push_back(v);
    }
    return path;
}

// Gives the length that tolerances are multiplied from. An empty or degenerate drawing gives 1, so
// that no tolerance becomes 0.
double Diagonal(const Drawing& d) {
    const render::Box ex = render::ReferenceBox(d);
    if (ex.Empty()) return 1;
    const double diag = std::hypot(ex.Width(), ex.Height());
    return diag > 0 && std::isfinite(diag) ? diag : 1;
}

Made Finish(const std::vector<HatchPath>& paths, const HatchSpec& spec, const std::vector<Point2>& seeds) {
    HatchGeom h;
    const PatternDef* def = FindPattern(spec.pattern);
    if (!def) return Made::Fail("The pattern \"" + spec.pattern + "\" is not known");
    // Takes the table's spelling, so "ansi31" is stored as ANSI31.
    h.pattern = def->name;
    h.solid = def->lines.empty();
    h.patternType = 1;
    h.patternScale = spec.scale;
    h.patternAngle = NormalizeDeg(spec.angleDeg);
    // A solid fill skips this call, so its scale is not checked.
    if (!h.solid && !HatchPatternLines(h.pattern, spec.scale, spec.angleDeg, h.patternLines))
        return Made::Fail("The pattern's scale must be greater than 0");
    h.paths = paths;
    h.seeds = seeds;
    Entity e;
    e.kind = EntityKind::kHatch;
    e.typeName = "HATCH";
    e.geometry = std::move(h);
    return Made::One(std::move(e));
}

// ---- The planar graph of every boundary piece, to find the face around a point.

class FaceFinder {
  public:
    // Points within about this distance are merged. Add every polyline before the first
    // FaceAround, because the graph is built once and later segments would not enter it.
    explicit FaceFinder(double eps) : eps_(eps) {}

    void AddPolyline(const std::vector<Point2>& pts, bool closed) {
        for (size_t i = 0; i + 1 < pts.size(); ++i) AddSegment(pts[i], pts[i + 1]);
        if (closed && pts.size() > 2) AddSegment(pts.back(), pts.front());
    }
    size_t SegmentCount() const { return segs_.size(); }

    // The counter-clockwise ring of the smallest face around `p`; false when `p`
    // lies in no closed face.
    bool FaceAround(Point2 p, std::vector<Point2>& ring) {
        Build();
        // Crossings of the ray from p towards +x, nearest first.
        std::vector<std::pair<double, size_t>> hits;
        for (size_t i = 0; i < edges_.size(); ++i) {
            const Point2 a = nodes_[edges_[i].a].p, b = nodes_[edges_[i].b].p;
            // Passes edges with one end above the ray and one not above it, so level edges drop
            // out and the division below has a non-zero height.
            if ((a.y > p.y) == (b.y > p.y)) continue;
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x > p.x) hits.push_back({x, i});
        }
        std::sort(hits.begin(), hits.end());
        // An island between p and its boundary is hit first. Its outer side traces clockwise and
        // its far side gives a face without p, so both are rejected and the search goes on
        // outwards. The limit bounds the work when many islands lie in the way.
        const size_t tries = std::min<size_t>(hits.size(), 64);
        for (size_t k = 0; k < tries; ++k) {
            const Edge& e = edges_[hits[k].second];
            // Directed upwards, p lies on its left.
            int from = e.a, to = e.b;
            // Trace follows the face on the left of the direction of travel, and p is to the left
            // of an upward edge on its right.
            if (nodes_[from].p.y > nodes_[to].p.y) std::swap(from, to);
            std::vector<Point2> face;
            if (!Trace(from, to, face)) continue;
            if (SignedArea(face) > 0 && Inside(face, p)) {
                // The splitting in Build leaves extra points along straight sides, which are
                // removed here.
                ring = Simplified(face);
                return ring.size() >= 3;
            }
        }
        return false;
    }

  private:
    struct Node {
        Point2 p;
        // Sorted by angle at the end of Build; Trace depends on that order to choose its turn.
        std::vector<std::pair<double, int>> out;  // angle, other node
    };
    struct Edge {
        // An edge is stored once without direction, and is listed at both of its nodes.
        int a, b;
    };

    void AddSegment(Point2 a, Point2 b) {
        // Leaving out very short pieces also keeps the lengths that Cross divides by above 0.
        if (Dist(a, b) > eps_) segs_.push_back({a, b});
    }

    int NodeAt(Point2 p) {
        // Cells are 4 eps wide and nodes merge within 2 eps, so a matching node is in this cell or
        // one of its eight neighbours.
        const long long cx = static_cast<long long>(std::floor(p.x / eps_ / 4));
        const long long cy = static_cast<long long>(std::floor(p.y / eps_ / 4));
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                auto it = grid_.find(Key(cx + dx, cy + dy));
                if (it == grid_.end()) continue;
                for (int n : it->second)
                    if (Dist(nodes_[n].p, p) <= 2 * eps_) return n;
            }
        nodes_.push_back({p, {}});
        const int id = static_cast<int>(nodes_.size() - 1);
        grid_[Key(cx, cy)].push_back(id);
        return id;
    }
    // Two cells may share a key; that costs extra comparisons but merges nothing, since NodeAt
    // checks the real distance.
    static long long Key(long long x, long long y) { return x * 73856093LL ^ y * 19349663LL; }

    // Runs in a fixed order: cut the segments, turn the pieces into nodes and edges, strip the
    // loose ends, then list the neighbours of each node.
    void Build() {
        if (built_) return;
        built_ = true;
        // Split every segment where others cross or touch it (a sweep along x).
        std::vector<std::vector<double>> cuts(segs_.size());
        std::vector<size_t> order(segs_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto minX = [&](size_t i) { return std::min(segs_[i].first.x, segs_[i].second.x); };
        auto maxX = [&](size_t i) { return std::max(segs_[i].first.x, segs_[i].second.x); };
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return minX(a) < minX(b); });
        for (size_t oi = 0; oi < order.size(); ++oi) {
            const size_t i = order[oi];
            const double reach = maxX(i) + eps_;
            // The order is by smallest x, so once a segment starts beyond the reach all later ones
            // do too. Starting at oi + 1 tests each pair once.
            for (size_t oj = oi + 1; oj < order.size() && minX(order[oj]) <= reach; ++oj)
                Cross(i, order[oj], cuts);
        }
        std::map<std::pair<int, int>, bool> seen;
        for (size_t i = 0; i < segs_.size(); ++i) {
            std::vector<double>& t = cuts[i];
            // The segment's own ends join the cuts, so a segment cut at 0.5 has the values 0, 0.5
            // and 1 and yields two edges.
            t.push_back(0);
            t.push_back(1);
            std::sort(t.begin(), t.end());
            int prev = -1;
            for (double u : t) {
                const int n = NodeAt(Lerp(segs_[i].first, segs_[i].second, u));
                // Cuts that fall on the same node make no edge, which absorbs duplicates and near
                // duplicates.
                if (prev >= 0 && n != prev) {
                    // The sorted pair makes an edge the same in both directions, so overlapping
                    // segments add it once. The pair holds references to prev and n and must be
                    // used before prev changes.
                    const auto key = std::minmax(prev, n);
                    if (!seen[{key.first, key.second}]) {
                        seen[{key.first, key.second}] = true;
                        edges_.push_back({prev, n});
                    }
                }
                prev = n;
            }
        }
        // Spurs (edges with a free end) bound nothing: take them away, repeatedly.
        std::vector<int> degree(nodes_.size(), 0);
        for (const Edge& e : edges_) ++degree[e.a], ++degree[e.b];
        std::vector<bool> alive(edges_.size(), true);
        bool changed = true;
        while (changed) {
            changed = false;
            for (size_t i = 0; i < edges_.size(); ++i) {
                // Removing an edge can leave its neighbour with a free end, hence the repeated
                // passes: a tail of three pieces disappears entirely, while a closed loop keeps
                // two edges at each node.
                if (!alive[i] || (degree[edges_[i].a] > 1 && degree[edges_[i].b] > 1)) continue;
                alive[i] = false;
                --degree[edges_[i].a];
                --degree[edges_[i].b];
                changed = true;
            }
        }
        std::vector<Edge> kept;
        for (size_t i = 0; i < edges_.size(); ++i)
            if (alive[i]) kept.push_back(edges_[i]);
        edges_ = std::move(kept);
        // Neighbours are listed after the stripping, so Trace does not walk into a dead end.
        for (const Edge& e : edges_) {
            const Point2 a = nodes_[e.a].p, b = nodes_[e.b].p;
            nodes_[e.a].out.push_back({Angle(a, b), e.b});
            nodes_[e.b].out.push_back({Angle(b, a), e.a});
        }
        for (Node& n : nodes_) std::sort(n.out.begin(), n.out.end());
    }

    // Records where two segments meet as fractions of each one's length. The name hides the free
    // function, so calls to that one are qualified with edit.
    void Cross(size_t i, size_t j, std::vector<std::vector<double>>& cuts) {
        const Point2 a = segs_[i].first, b = segs_[i].second, c = segs_[j].first, d = segs_[j].second;
        // Checks the y ranges; the sweep in Build has already compared the x ranges.
        if (std::max(a.y, b.y) + eps_ < std::min(c.y, d.y) || std::max(c.y, d.y) + eps_ < std::min(a.y, b.y))
            return;
        const Point2 r = Sub(b, a), s = Sub(d, c);
        const double den = edit::Cross(r, s);
        const double lr = Len(r), ls = Len(s);
        auto along = [](Point2 p, Point2 o, Point2 dir, double len) {
            return Dot(Sub(p, o), dir) / (len * len);
        };
        if (std::fabs(den) > 1e-12 * lr * ls) {
            // For (0,0)-(4,0) against (1,-1)-(1,1) the divisor is 8, t is 2/8 = 0.25 and u is 4/8
            // = 0.5.
            const double t = edit::Cross(Sub(c, a), s) / den;
            const double u = edit::Cross(Sub(c, a), r) / den;
            // Turns the distance eps into a fraction of each length, so a segment that stops just
            // short still joins. The clamp then puts the cut on the end itself.
            const double ti = eps_ / lr, ui = eps_ / ls;
            if (t < -ti || t > 1 + ti || u < -ui || u > 1 + ui) return;
            cuts[i].push_back(std::clamp(t, 0.0, 1.0));
            cuts[j].push_back(std::clamp(u, 0.0, 1.0));
            return;
        }
        // Parallel: overlapping pieces of one line share their end points.
        if (std::fabs(edit::Cross(Sub(c, a), r)) > eps_ * lr) return;
        // Just ends strictly inside the other segment become cuts, as 0 and 1 are added in Build.
        for (Point2 q : {c, d}) {
            const double t = along(q, a, r, lr);
            if (t > 0 && t < 1) cuts[i].push_back(t);
        }
        for (Point2 q : {a, b}) {
            const double u = along(q, c, s, ls);
            if (u > 0 && u < 1) cuts[j].push_back(u);
        }
    }

    bool Trace(int from, int to, std::vector<Point2>& face) const {
        const int startFrom = from, startTo = to;
        // Each edge can be walked once in each direction, so a longer walk cannot be a face.
        const size_t limit = 2 * edges_.size() + 2;
        for (size_t step = 0; step < limit; ++step) {
            face.push_back(nodes_[from].p);
            const Node& n = nodes_[to];
            if (n.out.empty()) return false;
            // Next edge: the first one clockwise from the way back.
            const double back = Angle(n.p, nodes_[from].p);
            int next = -1;
            // Searches from the largest angle down. Arriving eastward at a four-way crossing, the
            // way back is 180 degrees and the next angle below is 90, a left turn, which keeps to
            // the smallest face on the left.
            for (auto it = n.out.rbegin(); it != n.out.rend(); ++it)
                if (it->first < back - 1e-12) {
                    next = it->second;
                    break;
                }
            if (next < 0) next = n.out.back().second;  // wrap round to the largest angle
            from = to;
            to = next;
            // Compares the directed edge and not the node, because a face may pass through one
            // node twice.
            if (from == startFrom && to == startTo) return true;
        }
        return false;
    }

    // Points in line with their neighbours left out.
    std::vector<Point2> Simplified(const std::vector<Point2>& ring) const {
        std::vector<Point2> out;
        const size_t n = ring.size();
        for (size_t i = 0; i < n; ++i) {
            const Point2 a = ring[(i + n - 1) % n], b = ring[i], c = ring[(i + 1) % n];
            const double len = Dist(a, c);
            // The cross product over the length is the distance of b from the line through its
            // neighbours. The dot test keeps the tip of a spike, where the path turns back on
            // itself.
            if (len > 0 && std::fabs(edit::Cross(Sub(b, a), Sub(c, a))) / len <= eps_ &&
                Dot(Sub(b, a), Sub(c, b)) > 0)
                continue;
            out.push_back(b);
        }
        return out;
    }

    double eps_;
    bool built_ = false;
    std::vector<std::pair<Point2, Point2>> segs_;
    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    std::unordered_map<long long, std::vector<int>> grid_;
};

// Bounds the input of FaceFinder, whose splitting step compares pairs of segments.
constexpr size_t kMaxSegments = 200000;

}  // namespace

const std::vector<std::string>& HatchPatternNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const PatternDef& p : Patterns()) n.push_back(p.name);
        return n;
    }();
    return names;
}

// Clears the output before any check, so a failure leaves it empty. SOLID succeeds with no lines.
bool HatchPatternLines(const std::string& name, double scale, double angleDeg,
                       std::vector<HatchPatternLine>& out) {
    out.clear();
    const PatternDef* def = FindPattern(name);
    if (!def || !std::isfinite(scale) || !(scale > 0) || !std::isfinite(angleDeg)) return false;
    const double turn = angleDeg * kDeg;
    for (const std::vector<double>& l : def->lines) {
        HatchPatternLine pl;
        pl.angle = NormalizeDeg(l[0] + angleDeg);
        // The base point turns with the pattern angle alone, while the line's direction and offset
        // also include its own angle.
        pl.base = Rotate(Point2{l[1] * scale, l[2] * scale}, turn);
        // The offset is given along and across the line; the file keeps it absolute.
        pl.offset = Rotate(Point2{l[3] * scale, l[4] * scale}, (l[0] + angleDeg) * kDeg);
        for (size_t i = 5; i < l.size(); ++i) pl.dashes.push_back(l[i] * scale);
        out.push_back(pl);
    }
    return true;
}

Made HatchPick(const Drawing& d, Point2 pick, const HatchSpec& spec) {
    if (!Finite(pick)) return Made::Fail("A point is not a number");
    if (!FindPattern(spec.pattern)) return Made::Fail("The pattern \"" + spec.pattern + "\" is not known");
    const double diag = Diagonal(d);
    // A diagonal of 1000 gives a chord error of 0.1 for the curves and a merge distance of
    // 0.000001 for the graph.
    const double tol = diag * 1e-4;
    FaceFinder finder(diag * 1e-9);
    std::vector<Outline> closed;
    for (size_t i = 0; i < d.entities.size(); ++i) {
        const Entity& e = d.entities[i];
        if (!Visible(d, e)) continue;
        Outline o;
        if (!OutlineOf(e, tol, o)) continue;
        o.entity = i;
        finder.AddPolyline(o.points, o.closed);
        // Tested while collecting, so a huge drawing is refused before the graph is built.
        if (finder.SegmentCount() > kMaxSegments)
            return Made::Fail(
                "The drawing has too many curves to find a boundary in; select the boundaries instead");
        // Open curves take part in finding the face, since several can enclose the point together,
        // but just closed ones can be an exact boundary or an island.
        if (o.closed) closed.push_back(std::move(o));
    }
    std::vector<Point2> ring;
    if (!finder.FaceAround(pick, ring)) return Made::Fail("The point lies in no closed area");
    const double area = SignedArea(ring);

    std::vector<HatchPath> paths;
    // A closed entity that is the boundary by itself gives its exact path.
    HatchPath outer = RingPath(ring);
    for (const Outline& o : closed) {
        const double a = std::fabs(SignedArea(o.points));
        // The entity is the boundary if it holds the point and its area equals that of the face.
        // If another curve cuts through it, the face is smaller and the traced ring is kept.
        if (std::fabs(a - area) <= 1e-6 * area + tol * tol && Inside(o.points, pick)) {
            outer = PathOf(d.entities[o.entity], o);
            break;
        }
    }
    outer.flags |= 1 | 16;  // external, outermost
    paths.push_back(std::move(outer));
    // Islands: closed entities wholly inside the boundary that do not hold the point.
    for (const Outline& o : closed) {
        // A closed entity around the point is the boundary itself or lies outside it, so it is no
        // island.
        if (Inside(o.points, pick)) continue;
        const double a = std::fabs(SignedArea(o.points));
        // Cheap area test first, before each corner is checked against the ring.
        if (!(a > 0) || a >= area) continue;
        const bool within =
            std::all_of(o.points.begin(), o.points.end(), [&](Point2 q) { return Inside(ring, q); });
        if (within) paths.push_back(PathOf(d.entities[o.entity], o));
    }
    return Finish(paths, spec, {pick});
}

// Uses the selected entities as they are, without looking for faces. One that is missing or not
// closed fails the whole request.
Made HatchBoundaries(const Drawing& d, const std::vector<size_t>& indexes, const HatchSpec& spec) {
    if (indexes.empty()) return Made::Fail("Select the boundaries first");
    const double tol = Diagonal(d) * 1e-4;
    std::vector<std::pair<double, HatchPath>> paths;
    for (size_t i : indexes) {
        if (i >= d.entities.size()) return Made::Fail("A selected entity is no longer in the drawing");
        Outline o;
        if (!OutlineOf(d.entities[i], tol, o) || !o.closed)
            return Made::Fail("A " + d.entities[i].typeName + " that is not closed cannot bound a hatch");
        paths.push_back({std::fabs(SignedArea(o.points)), PathOf(d.entities[i], o)});
    }
    // Puts the largest first, to be marked as the outer boundary below; equal areas keep the order
    // of selection.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<HatchPath> out;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i == 0) paths[i].second.flags |= 1 | 16;
        out.push_back(std::move(paths[i].second));
    }
    return Finish(out, spec, {});
}

namespace {

std::vector<Point2> FlattenPath(const HatchPath& path, double tol) {
    if (path.isPolyline) return FlattenPolyline(path.polyline, true, tol);
    std::vector<render::Vec2> v;
    for (const HatchEdge& e : path.edges) {
        switch (e.type) {
            case HatchEdgeType::kLine:
                // Later line edges add just their end, taking the end of the edge before as their
                // start.
                if (v.empty()) v.push_back({e.p0.x, e.p0.y});
                v.push_back({e.p1.x, e.p1.y});
                break;
            case HatchEdgeType::kArc: {
                // Angles of a clockwise arc are stored mirrored, so they are negated: 0 to 90 runs
                // from 0 to -90. Such an arc is drawn from t to s and then reversed, so the points
                // follow the direction of the path.
                const double s = (e.counterClockwise ? e.startAngle : -e.startAngle) * kDeg;
                const double t = (e.counterClockwise ? e.endAngle : -e.endAngle) * kDeg;
                if (std::fabs(e.endAngle - e.startAngle) >= 360 - 1e-9)
                    render::AppendCircle(v, {e.p0.x, e.p0.y}, e.radius, tol);
                else if (e.counterClockwise)
                    render::AppendArc(v, {e.p0.x, e.p0.y}, e.radius, s, t, tol);
                else {
                    std::vector<render::Vec2> arc;
                    render::AppendArc(arc, {e.p0.x, e.p0.y}, e.radius, t, s, tol);
                    v.insert(v.end(), arc.rbegin(), arc.rend());
                }
                break;
            }
            case HatchEdgeType::kEllipse:
                render::AppendEllipse(v, {e.p0.x, e.p0.y}, {e.p1.x, e.p1.y}, e.ratio, e.startAngle * kDeg,
                                      e.endAngle * kDeg, tol);
                break;
            case HatchEdgeType::kSpline: {
                render::Nurbs n;
                n.degree = e.degree;
                for (Point2 q : e.controlPoints) n.control.push_back({q.x, q.y});
                n.knots = e.knots;
                n.weights = e.weights;
                for (Point2 q : e.fitPoints) n.fit.push_back({q.x, q.y});
                const auto pts = render::EvaluateNurbs(n, tol);
                v.insert(v.end(), pts.begin(), pts.end());
                break;
            }
        }
    }
    std::vector<Point2> out;
    // Adjoining edges repeat their common point; the second copy is dropped, and so is a last
    // point that returns to the first.
    for (const render::Vec2& q : v)
        if (out.empty() || Dist(out.back(), {q.x, q.y}) > 0) out.push_back({q.x, q.y});
    if (out.size() > 1 && Dist(out.front(), out.back()) <= tol) out.pop_back();
    return out;
}

Entity Solid(Point2 a, Point2 b, Point2 c, Point2 d) {
    Entity e;
    e.kind = EntityKind::kSolid;
    e.typeName = "SOLID";
    FaceGeom f;
    // SOLID corners go 0, 1, 3, 2: a quad a-b-c-d is written a, b, d, c.
    f.corners = {P3(a), P3(b), P3(d), P3(c)};
    e.geometry = f;
    // Colour 0 is BYBLOCK in DXF, so the piece takes the colour of the insertion that
    // HatchForDrawing makes.
    e.color = 0;
    return e;
}

// The even-odd area of the loops as trapezoids between the heights of their corners.
void Trapezoids(const std::vector<std::vector<Point2>>& loops, std::vector<Entity>& out) {
    std::vector<std::pair<Point2, Point2>> edges;
    std::vector<double> ys;
    for (const auto& loop : loops)
        for (size_t i = 0; i < loop.size(); ++i) {
            const Point2 a = loop[i], b = loop[(i + 1) % loop.size()];
            ys.push_back(a.y);
            // Level edges add their height to the bands but have no crossing, and xAt would divide
            // by 0 for them.
            if (a.y != b.y) edges.push_back({a, b});
        }
    std::sort(ys.begin(), ys.end());
    // With each corner height a band limit, no edge starts or ends within a band.
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    auto xAt = [](const std::pair<Point2, Point2>& e, double y) {
        return e.first.x + (y - e.first.y) * (e.second.x - e.first.x) / (e.second.y - e.first.y);
    };
    for (size_t k = 0; k + 1 < ys.size() && out.size() < 100000; ++k) {
        // Crossings are sought at mid-height, away from corners, so an edge clearly crosses the
        // band or does not.
        const double y0 = ys[k], y1 = ys[k + 1], ym = (y0 + y1) / 2;
        std::vector<std::pair<double, size_t>> crossing;
        for (size_t i = 0; i < edges.size(); ++i) {
            const auto& e = edges[i];
            if ((e.first.y > ym) != (e.second.y > ym)) crossing.push_back({xAt(e, ym), i});
        }
        std::sort(crossing.begin(), crossing.end());
        // Sorted crossings pair up as entry and exit. A square from 0 to 10 with a hole from 4 to
        // 6 crosses at 0, 4, 6 and 10 in the middle band, giving two pieces there and one in each
        // other band.
        for (size_t i = 0; i + 1 < crossing.size(); i += 2) {
            const auto& l = edges[crossing[i].second];
            const auto& r = edges[crossing[i + 1].second];
            out.push_back(Solid({xAt(l, y0), y0}, {xAt(r, y0), y0}, {xAt(r, y1), y1}, {xAt(l, y1), y1}));
        }
    }
}

bool SavedAsR12(const Drawing& d) {
    const int v = d.header.VersionNumber();
    // 1009 is the DXF version number of R12. A drawing without source bytes, or with version 0,
    // does not count.
    return d.source.bytes && v != 0 && v <= 1009;
}

}  // namespace

// R12 has no HATCH entity, so each hatch becomes an insertion of a new block holding its lines or
// solid pieces. A failed result and newer drawings pass through unchanged.
Made HatchForDrawing(const Drawing& d, Made m) {
    if (!m.Ok() || !SavedAsR12(d)) return m;
    const double tol = Diagonal(d) * 1e-4;
    // Names given out in this call; the drawing does not hold these blocks yet, so FindBlock
    // cannot report them.
    std::vector<std::string> taken;
    for (Entity& e : m.entities) {
        const HatchGeom* h = e.As<HatchGeom>();
        if (!h) continue;
        std::vector<std::vector<Point2>> loops;
        for (const HatchPath& p : h->paths) {
            std::vector<Point2> loop = FlattenPath(p, tol);
            // Loops of fewer than three points enclose nothing and are left out.
            if (loop.size() >= 3) loops.push_back(std::move(loop));
        }
        Block b;
        // In DXF flag 1 marks an anonymous block, which goes with a name starting with *X.
        b.flags = 1;
        b.added = true;
        for (unsigned long n = 1;; ++n) {
            b.name = "*X" + std::to_string(n);
            if (!d.FindBlock(b.name) && std::find(taken.begin(), taken.end(), b.name) == taken.end()) break;
        }
        taken.push_back(b.name);
        if (h->solid) {
            Trapezoids(loops, b.entities);
        } else {
            std::vector<render::Loop> rl;
            for (const auto& loop : loops) {
                render::Loop l;
                for (Point2 q : loop) l.push_back({q.x, q.y});
                rl.push_back(std::move(l));
            }
            std::vector<render::PatternLine> lines;
            for (const HatchPatternLine& pl : h->patternLines)
                lines.push_back(
                    {pl.angle * kDeg, {pl.base.x, pl.base.y}, {pl.offset.x, pl.offset.y}, pl.dashes});
            bool truncated = false;
            // The lines are clipped to the loops and kept in drawing coordinates, so the insertion
            // below sets no position.
            for (const render::Segment& s : render::PatternSegments(rl, lines, 200000, &truncated)) {
                Entity line = Entity::MakeLine({s.a.x, s.a.y, 0}, {s.b.x, s.b.y, 0});
                line.color = 0;
                b.entities.push_back(std::move(line));
            }
            // Fails the whole request rather than return a partly filled area.
            if (truncated) return Made::Fail("The pattern is too fine for that area; choose a larger scale");
        }
        Entity ins;
        ins.kind = EntityKind::kInsert;
        ins.typeName = "INSERT";
        // Layer and colours are taken over before e is replaced, and the BYBLOCK pieces show them.
        ins.layer = e.layer;
        ins.color = e.color;
        ins.trueColor = e.trueColor;
        InsertGeom g;
        g.block = b.name;
        ins.geometry = std::move(g);
        // Replaces the hatch in place, so the entity keeps its position in the result. h points
        // into the old geometry and must not be used after this.
        e = std::move(ins);
        m.blocks.push_back(std::move(b));
    }
    return m;
}

}  // namespace cadctl::edit
