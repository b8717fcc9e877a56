/*
 * Finds the entities of a drawing by position. EntityBox gives the box of an entity,
 * PickIndex::Build sorts these boxes into a grid, Near collects the candidates whose boxes meet a
 * query box, and Pick and Window run the exact tests EntityDistance and EntityInWindow on those.
 * Block references go through their blocks: boxes by way of BlockBoxes, distances by taking the
 * point into the block's coordinates and recursing. The index knows entities by their position in
 * d.entities, so it has to be built before a query and renewed by Update or Build after a change.
 */
#include "Pick.h"

#include <algorithm>
#include <cmath>

#include "render/Text.h"

namespace cadctl::edit {

namespace {

constexpr double kDeg = render::kPi / 180;

// Adds the ends of the pieces and, for arcs, the quadrant points they pass, as these can lie
// outside the box of the ends. An arc of radius 5 about the origin from 45 to 135 degrees has both
// ends at y = 3.54; only the point at 90 degrees brings the top to 5.
void AddPieces(Box& b, const std::vector<Piece>& pcs) {
    for (const Piece& p : pcs) {
        b.Add(p.a);
        b.Add(p.b);
        if (!p.arc) continue;
        // The quadrant points the arc passes.
        for (int q = 0; q < 4; ++q) {
            const double ang = q * render::kPi / 2;
            if (p.Project({p.c.x + std::cos(ang), p.c.y + std::sin(ang)}) >= 0 &&
                p.Project({p.c.x + std::cos(ang), p.c.y + std::sin(ang)}) <= 1)
                b.Add(Vec2{p.c.x + p.r * std::cos(ang), p.c.y + p.r * std::sin(ang)});
        }
    }
}

// The four corners of a text's estimated box.
void TextCorners(const TextGeom& t, Vec2 out[4]) {
    const Point3& at = t.hasAlign && (t.hAlign != 0 || t.vAlign != 0) ? t.align : t.insert;
    const double w = render::TextAdvance(t.text) * t.height * t.widthFactor;
    const double h = t.height;
    double x0 = 0;
    if (t.hAlign == 1 || t.hAlign == 4) x0 = -w / 2;
    if (t.hAlign == 2) x0 = -w;
    if (t.hAlign == 3 || t.hAlign == 5) x0 = 0;  // between the points: from the first
    // Unless vAlign moves it, the box reaches a quarter of the height below the base point to
    // leave room for descenders, and is 1.25 heights tall: -0.5 to 2 for height 2.
    double y0 = -0.25 * h;
    if (t.vAlign == 2) y0 = -h / 2;
    if (t.vAlign == 3) y0 = -h;
    const Vec2 base = t.hAlign == 3 || t.hAlign == 5 ? Vec2{t.insert.x, t.insert.y} : Vec2{at.x, at.y};
    const double r = t.rotation * kDeg, cs = std::cos(r), sn = std::sin(r);
    const double k[4][2] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + 1.25 * h}, {x0, y0 + 1.25 * h}};
    for (int i = 0; i < 4; ++i)
        out[i] = {base.x + k[i][0] * cs - k[i][1] * sn, base.y + k[i][0] * sn + k[i][1] * cs};
}

void MTextCorners(const MTextGeom& m, Vec2 out[4]) {
    // Lines by the paragraph breaks; the width the wrapping one or the longest line's.
    int lines = 1;
    size_t longest = 0, cur = 0;
    for (size_t i = 0; i < m.text.size(); ++i) {
        // The break is two characters long, so i steps once more to keep its second one out of the
        // next line's count.
        if (m.text.compare(i, 2, "\\P") == 0) {
            ++lines;
            longest = std::max(longest, cur);
            cur = 0;
            ++i;
        } else {
            ++cur;
        }
    }
    // The last line has no break after it and is compared here.
    longest = std::max(longest, cur);
    // Without a set width, a character is taken as 0.6 of the height wide: 10 characters of height
    // 2 give 12.
    const double w = m.refWidth > 0 ? m.refWidth : 0.6 * m.height * static_cast<double>(longest);
    const double h = m.height * (1 + 1.67 * (lines - 1));
    // Attachments 1 to 9 run along three rows of three from the top left. For 5, col and row are
    // both 1 and the box is centred on the insertion point; for 9 both are 2, so the box ends at
    // the point on the right and stands on it.
    const int col = (m.attachment - 1) % 3, row = (m.attachment - 1) / 3;
    const double x0 = -w * col / 2.0, y0 = -h + h * row / 2.0;
    double r = m.rotation * kDeg;
    if (m.hasDirection) r = std::atan2(m.xDirection.y, m.xDirection.x);
    const double cs = std::cos(r), sn = std::sin(r);
    const double k[4][2] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
    for (int i = 0; i < 4; ++i)
        out[i] = {m.insert.x + k[i][0] * cs - k[i][1] * sn, m.insert.y + k[i][0] * sn + k[i][1] * cs};
}

// Even-odd test: counts the edges that a ray from p towards larger x crosses, and an odd count is
// inside. An end exactly at p.y counts as below, so a corner shared by two edges is not counted
// twice, and a horizontal edge is skipped before the division by its zero height.
bool InsidePolygon(const Vec2* pts, size_t n, Vec2 p) {
    bool in = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        if ((pts[i].y > p.y) != (pts[j].y > p.y) &&
            p.x < (pts[j].x - pts[i].x) * (p.y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
            in = !in;
    }
    return in;
}

// Distance to the outline, lowered to `inside` for a point within it. Passing 0 makes the whole
// area a direct hit; a huge value leaves the outline alone to count.
double PolygonDistance(const Vec2* pts, size_t n, Vec2 p, double inside) {
    double best = 1e300;
    for (size_t i = 0; i < n; ++i)
        best = std::min(best, DistanceToPiece(Piece::Line(pts[i], pts[(i + 1) % n]), p));
    if (InsidePolygon(pts, n, p)) best = std::min(best, inside);
    return best;
}

std::vector<Piece> HatchPieces(const HatchGeom& h) {
    std::vector<Piece> out;
    for (const HatchPath& path : h.paths) {
        if (path.isPolyline) {
            Entity tmp;
            PolylineGeom g;
            g.vertices = path.polyline;
            if (path.closed) g.flags = kPolyClosed;
            tmp.geometry = g;
            for (const Piece& p : PiecesOf(tmp)) out.push_back(p);
            continue;
        }
        for (const HatchEdge& e : path.edges) {
            if (e.type == HatchEdgeType::kLine) {
                out.push_back(Piece::Line({e.p0.x, e.p0.y}, {e.p1.x, e.p1.y}));
            } else if (e.type == HatchEdgeType::kArc) {
                double a0 = e.startAngle, a1 = e.endAngle;
                // Clockwise arcs have their angles mirrored, which makes the sweep negative.
                // Clockwise from 10 to 80 becomes -10 to -80, a sweep of -70. The loops below
                // bring the sweep to the right sign, and equal angles become a full turn.
                if (!e.counterClockwise) a0 = -a0, a1 = -a1;
                double sw = a1 - a0;
                if (e.counterClockwise) {
                    while (sw <= 0) sw += 360;
                } else {
                    while (sw >= 0) sw -= 360;
                }
                out.push_back(Piece::Arc({e.p0.x, e.p0.y}, e.radius, a0 * kDeg,
                                         std::fmax(-360, std::fmin(360, sw)) * kDeg));
            } else {
                // Ellipses and splines: their extreme points as a polygon is enough to pick.
                Box b;
                if (e.type == HatchEdgeType::kEllipse) {
                    const double r = std::hypot(e.p1.x, e.p1.y);
                    b.Add(Vec2{e.p0.x - r, e.p0.y - r});
                    b.Add(Vec2{e.p0.x + r, e.p0.y + r});
                } else {
                    for (const Point2& q : e.controlPoints) b.Add(Vec2{q.x, q.y});
                }
                if (!b.Empty()) out.push_back(Piece::Line({b.minX, b.minY}, {b.maxX, b.maxY}));
            }
        }
    }
    return out;
}

// A loop of points from pieces (for inside tests of closed boundaries).
std::vector<Vec2> Loop(const std::vector<Piece>& pcs) {
    std::vector<Vec2> pts;
    for (const Piece& p : pcs) {
        if (!p.arc) {
            pts.push_back(p.a);
            continue;
        }
        // One point for each 11.25 degrees, at least two, so a quarter circle gives 8. The end
        // point is left out because the next piece starts there.
        const int n = std::max(2, static_cast<int>(std::fabs(p.sweep) / (render::kPi / 16)));
        for (int i = 0; i < n; ++i) pts.push_back(p.At(static_cast<double>(i) / n));
    }
    return pts;
}

bool SegmentMeetsBox(Vec2 a, Vec2 b, const Box& w) {
    // Liang-Barsky.
    double t0 = 0, t1 = 1;
    // Cuts the parameter range 0 to 1 of the segment at the four sides; what remains is the part
    // inside. From (0,0) to (10,0) against a box with x from 4 to 6 around y = 0, the left side
    // raises t0 to 0.4 and the right side lowers t1 to 0.6, so they meet.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - w.minX, w.maxX - a.x, a.y - w.minY, w.maxY - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side, so there is no crossing to compute: the segment is either beyond
        // the side or not limited by it. A segment of zero length takes this path for all four
        // sides and becomes a point-in-box test.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            if (t0 > t1) return false;
        }
    }
    return true;
}

bool PiecesMeetBox(const std::vector<Piece>& pcs, const Box& w) {
    for (const Piece& p : pcs) {
        if (!p.arc) {
            if (SegmentMeetsBox(p.a, p.b, w)) return true;
            continue;
        }
        // Arcs are tested as chords of at most about 2.8 degrees, or a quarter of the sweep if
        // that is shorter; a quarter circle takes 32.
        const int n = std::max(4, static_cast<int>(std::fabs(p.sweep) / (render::kPi / 64)));
        Vec2 prev = p.At(0);
        for (int i = 1; i <= n; ++i) {
            const Vec2 q = p.At(static_cast<double>(i) / n);
            if (SegmentMeetsBox(prev, q, w)) return true;
            prev = q;
        }
    }
    return false;
}

bool Contains(const Box& w, const Box& b) {
    return !b.Empty() && b.minX >= w.minX && b.maxX <= w.maxX && b.minY >= w.minY && b.maxY <= w.maxY;
}

}  // namespace

Box BlockBoxes::Of(const Block& b) {
    auto it = boxes_.find(&b);
    if (it != boxes_.end()) return it->second;
    // A block that is reached again while its own box is being found contributes nothing, which
    // ends the recursion of blocks that contain themselves.
    if (busy_[&b]) return Box();
    busy_[&b] = true;
    Box box;
    for (const Entity& e : b.entities)
        if (e.kind != EntityKind::kAttdef) box.Add(EntityBox(e, *this));
    busy_[&b] = false;
    return boxes_[&b] = box;
}

Box EntityBox(const Entity& e, BlockBoxes& blocks) {
    Box b;
    if (const auto* p = e.As<PointGeom>()) {
        b.Add(Vec2{p->position.x, p->position.y});
    } else if (const auto* r = e.As<RayGeom>()) {
        b.Add(Vec2{r->point.x, r->point.y});
    } else if (const auto* t = e.As<TextGeom>()) {
        Vec2 c[4];
        TextCorners(*t, c);
        for (const Vec2& q : c) b.Add(q);
    } else if (const auto* m = e.As<MTextGeom>()) {
        Vec2 c[4];
        MTextCorners(*m, c);
        for (const Vec2& q : c) b.Add(q);
    } else if (const auto* ins = e.As<InsertGeom>()) {
        // The block's box through the reference's placement (first and last of an array).
        const Block* blk = blocks.Source().FindBlock(ins->block);
        const Box bb = blk ? blocks.Of(*blk) : Box();
        if (bb.Empty()) {
            b.Add(Vec2{ins->insert.x, ins->insert.y});
        } else {
            const double r = ins->rotation * kDeg;
            // The outermost rows and columns bound the whole array, so the copies between them
            // need no look. Counts of 0 or less are taken as 1.
            for (int row : {0, std::max(1, ins->rows) - 1})
                for (int col : {0, std::max(1, ins->columns) - 1}) {
                    // The order matters: the base point goes to the origin first, spacing is added
                    // after the scale so that it is not scaled, and before the rotation so that
                    // the grid turns with the reference.
                    const render::Affine place =
                        render::Affine::Translate(-blk->base.x, -blk->base.y)
                            .Then(render::Affine::Scaling(ins->scale.x, ins->scale.y))
                            .Then(render::Affine::Translate(col * ins->columnSpacing, row * ins->rowSpacing))
                            .Then(render::Affine::Rotation(r))
                            .Then(render::Affine::Translate(ins->insert.x, ins->insert.y));
                    for (Vec2 q : {Vec2{bb.minX, bb.minY}, Vec2{bb.maxX, bb.minY}, Vec2{bb.maxX, bb.maxY},
                                   Vec2{bb.minX, bb.maxY}})
                        b.Add(place.Apply(q));
                }
        }
        // Attributes carry their own position in the drawing, so they do not go through the
        // placement.
        for (const Entity& a : ins->attribs) b.Add(EntityBox(a, blocks));
    } else if (const auto* dim = e.As<DimensionGeom>()) {
        const Block* blk = blocks.Source().FindBlock(dim->block);
        if (blk) b.Add(blocks.Of(*blk));
        b.Add(Vec2{dim->definitionPoint.x, dim->definitionPoint.y});
    } else if (const auto* h = e.As<HatchGeom>()) {
        AddPieces(b, HatchPieces(*h));
    } else if (const auto* f = e.As<FaceGeom>()) {
        for (const Point3& q : f->corners) b.Add(Vec2{q.x, q.y});
    } else if (const auto* ld = e.As<LeaderGeom>()) {
        for (const Point3& q : ld->vertices) b.Add(Vec2{q.x, q.y});
    } else if (const auto* im = e.As<ImageGeom>()) {
        const Vec2 o{im->insert.x, im->insert.y};
        const Vec2 u{im->u.x * im->size.x, im->u.y * im->size.x},
            v{im->v.x * im->size.y, im->v.y * im->size.y};
        b.Add(o);
        b.Add(o + u);
        b.Add(o + v);
        b.Add(o + u + v);
    } else if (const auto* pl = e.As<PolylineGeom>(); pl && (pl->flags & (kPolyMesh | kPolyface))) {
        for (const PolyVertex& v : pl->vertices) b.Add(Vec2{v.position.x, v.position.y});
    } else {
        AddPieces(b, PiecesOf(e));
    }
    return b;
}

double EntityDistance(const Drawing& d, const Entity& e, Vec2 p, double inside) {
    if (const auto* pt = e.As<PointGeom>()) return render::Length(p - Vec2{pt->position.x, pt->position.y});
    if (const auto* r = e.As<RayGeom>()) {
        const Vec2 a{r->point.x, r->point.y}, dir{r->direction.x, r->direction.y};
        // Position of the foot of the perpendicular along the direction. The lower bound on the
        // divisor keeps a zero direction from dividing by zero, and a ray, unlike an infinite
        // line, is cut off at its start.
        double t = render::Dot(p - a, dir) / std::max(1e-300, render::Dot(dir, dir));
        if (e.kind == EntityKind::kRay && t < 0) t = 0;
        return render::Length(p - (a + dir * t));
    }
    if (const auto* t = e.As<TextGeom>()) {
        Vec2 c[4];
        TextCorners(*t, c);
        return PolygonDistance(c, 4, p, 0);  // a text is picked anywhere on it
    }
    if (const auto* m = e.As<MTextGeom>()) {
        Vec2 c[4];
        MTextCorners(*m, c);
        return PolygonDistance(c, 4, p, 0);
    }
    if (const auto* f = e.As<FaceGeom>()) {
        Vec2 c[4];
        for (int i = 0; i < 4; ++i) c[i] = {f->corners[i].x, f->corners[i].y};
        if (e.kind != EntityKind::k3DFace) std::swap(c[2], c[3]);  // SOLID order 0 1 3 2
        // The inside of a 3D face gets a distance beyond reach, so only its edges can be picked.
        return PolygonDistance(c, 4, p, e.kind == EntityKind::k3DFace ? 1e300 : inside);
    }
    if (const auto* h = e.As<HatchGeom>()) {
        const std::vector<Piece> pcs = HatchPieces(*h);
        double best = 1e300;
        for (const Piece& pc : pcs) best = std::min(best, DistanceToPiece(pc, p));
        const std::vector<Vec2> loop = Loop(pcs);
        if (loop.size() >= 3 && InsidePolygon(loop.data(), loop.size(), p)) best = std::min(best, inside);
        return best;
    }
    if (const auto* ins = e.As<InsertGeom>()) {
        // The block's entities, with the point taken into the block's coordinates.
        const Block* blk = d.FindBlock(ins->block);
        double best = 1e300;
        for (const Entity& a : ins->attribs) best = std::min(best, EntityDistance(d, a, p, inside));
        const double sx = ins->scale.x, sy = ins->scale.y;
        // The path below divides by the scales and handles a single copy only; arrays, zero scales
        // and missing blocks are measured against their box instead.
        if (!blk || sx == 0 || sy == 0 || ins->rows > 1 || ins->columns > 1) {
            BlockBoxes bb(d);
            const Box b = EntityBox(e, bb);
            const Vec2 c[4] = {{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}};
            return std::min(best, PolygonDistance(c, 4, p, inside));
        }
        static thread_local int depth = 0;
        // Bounds the nesting, so references that lead back to their own block come to an end.
        if (depth > 8) return best;
        ++depth;
        const double r = ins->rotation * kDeg, cs = std::cos(r), sn = std::sin(r);
        const double dx = p.x - ins->insert.x, dy = p.y - ins->insert.y;
        // Undoes the placement in reverse: move back, rotate by the negative angle, divide by the
        // scale, add the base point.
        const Vec2 local{(dx * cs + dy * sn) / sx + blk->base.x, (-dx * sn + dy * cs) / sy + blk->base.y};
        // With unequal scales a local distance has no single size outside, and the smaller scale
        // gives a value never above the true one: scales 2 and 1 give 1. `inside` is divided by
        // the scale so that it comes out unchanged after the multiplication.
        const double scale = std::min(std::fabs(sx), std::fabs(sy));
        for (const Entity& be : blk->entities) {
            if (be.kind == EntityKind::kAttdef) continue;
            best = std::min(best, EntityDistance(d, be, local, inside / scale) * scale);
        }
        --depth;
        return best;
    }
    if (const auto* dim = e.As<DimensionGeom>()) {
        const Block* blk = d.FindBlock(dim->block);
        double best = render::Length(p - Vec2{dim->definitionPoint.x, dim->definitionPoint.y});
        if (blk)
            for (const Entity& be : blk->entities) best = std::min(best, EntityDistance(d, be, p, inside));
        return best;
    }
    if (const auto* im = e.As<ImageGeom>()) {
        const Vec2 o{im->insert.x, im->insert.y};
        const Vec2 u{im->u.x * im->size.x, im->u.y * im->size.x},
            v{im->v.x * im->size.y, im->v.y * im->size.y};
        const Vec2 c[4] = {o, o + u, o + u + v, o + v};
        return PolygonDistance(c, 4, p, inside);
    }
    if (const auto* ld = e.As<LeaderGeom>()) {
        double best = 1e300;
        for (size_t i = 1; i < ld->vertices.size(); ++i)
            best = std::min(best, DistanceToPiece(Piece::Line({ld->vertices[i - 1].x, ld->vertices[i - 1].y},
                                                              {ld->vertices[i].x, ld->vertices[i].y}),
                                                  p));
        return best;
    }
    if (const auto* pl = e.As<PolylineGeom>(); pl && (pl->flags & (kPolyMesh | kPolyface))) {
        double best = 1e300;
        for (const PolyVertex& v : pl->vertices)
            best = std::min(best, render::Length(p - Vec2{v.position.x, v.position.y}));
        return best;
    }
    const std::vector<Piece> pcs = PiecesOf(e);
    double best = 1e300;
    for (const Piece& pc : pcs) best = std::min(best, DistanceToPiece(pc, p));
    return best;
}

bool EntityInWindow(const Drawing& d, const Entity& e, const Box& box, const Box& w, bool crossing) {
    (void)d;
    // Infinite lines and rays have an empty box in the index, so a window does not select them.
    if (box.Empty()) return false;
    if (Contains(w, box)) return true;
    if (!crossing || !box.Intersects(w)) return false;
    if (e.As<LineGeom>() || e.As<ArcGeom>() || e.As<CircleGeom>() || e.As<EllipseGeom>() ||
        e.As<SplineGeom>() ||
        (e.As<PolylineGeom>() && !(e.As<PolylineGeom>()->flags & (kPolyMesh | kPolyface)))) {
        return PiecesMeetBox(PiecesOf(e), w);
    }
    if (const auto* ld = e.As<LeaderGeom>()) {
        for (size_t i = 1; i < ld->vertices.size(); ++i)
            if (SegmentMeetsBox({ld->vertices[i - 1].x, ld->vertices[i - 1].y},
                                {ld->vertices[i].x, ld->vertices[i].y}, w))
                return true;
        return false;
    }
    if (const auto* h = e.As<HatchGeom>()) {
        const std::vector<Piece> pcs = HatchPieces(*h);
        if (PiecesMeetBox(pcs, w)) return true;
        // No boundary meets the window here, so the window is wholly inside or wholly outside the
        // hatch and one corner decides.
        const std::vector<Vec2> loop = Loop(pcs);
        return loop.size() >= 3 && InsidePolygon(loop.data(), loop.size(), {w.minX, w.minY});
    }
    return true;  // texts, blocks and the rest: their box meets the window
}

void PickIndex::Clear() {
    moved_.clear();
    movedList_.clear();
    boxes_.clear();
    start_.clear();
    items_.clear();
    big_.clear();
    nx_ = ny_ = 0;
    all_ = Box();
}

// Turns a box into a range of cells, clamped to the grid. Needs a grid from Build with a box that
// is not empty, as it divides by cell_ and clamps to nx_ - 1.
void PickIndex::Cells(const Box& b, int& x0, int& y0, int& x1, int& y1) const {
    x0 = render::ClampToInt((b.minX - all_.minX) / cell_, 0, nx_ - 1);
    y0 = render::ClampToInt((b.minY - all_.minY) / cell_, 0, ny_ - 1);
    x1 = render::ClampToInt((b.maxX - all_.minX) / cell_, 0, nx_ - 1);
    y1 = render::ClampToInt((b.maxY - all_.minY) / cell_, 0, ny_ - 1);
}

void PickIndex::Build(const Drawing& d) {
    Clear();
    BlockBoxes blocks(d);
    boxes_.reserve(d.entities.size());
    for (const Entity& e : d.entities) {
        Box b = EntityBox(e, blocks);
        if (e.kind == EntityKind::kXLine || e.kind == EntityKind::kRay) b = Box();  // tested always
        boxes_.push_back(b);
        all_.Add(b);
    }
    const size_t n = boxes_.size();
    if (all_.Empty()) {
        for (uint32_t i = 0; i < n; ++i) big_.push_back(i);
        nx_ = ny_ = 1;
        start_.assign(2, 0);
        return;
    }
    // About two entities a cell, at most 2048 cells a side.
    const double w = std::max(all_.Width(), 1e-9), h = std::max(all_.Height(), 1e-9);
    // For 1000 entities over 1000 by 500 units this asks for 500 cells, so cell_ is sqrt(500000 /
    // 500) = 31.6 and the grid 32 by 16. The 1e-9 above keeps a drawing that is one straight line
    // from having no area.
    const double cells = std::max<double>(1, static_cast<double>(n) / 2);
    cell_ = std::sqrt(w * h / cells);
    if (!(cell_ > 0)) cell_ = std::max(w, h);
    cell_ = std::max(cell_, std::max(w, h) / 2048);
    nx_ = std::max(1, std::min(2048, static_cast<int>(w / cell_) + 1));
    ny_ = std::max(1, std::min(2048, static_cast<int>(h / cell_) + 1));
    std::vector<uint32_t> count(static_cast<size_t>(nx_) * ny_ + 1, 0);
    auto forCells = [&](uint32_t i, auto&& f) {
        const Box& b = boxes_[i];
        if (b.Empty()) return false;
        int x0, y0, x1, y1;
        Cells(b, x0, y0, x1, y1);
        // An entity over more than 64 cells would fill the grid with copies of itself; false sends
        // it to big_ instead.
        if (static_cast<long long>(x1 - x0 + 1) * (y1 - y0 + 1) > 64) return false;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) f(static_cast<size_t>(y) * nx_ + x);
        return true;
    };
    for (uint32_t i = 0; i < n; ++i)
        if (!forCells(i, [&](size_t c) { ++count[c]; })) {
            // Entities with an empty box that are not infinite lines or rays go nowhere and are
            // not found by a query.
            if (!boxes_[i].Empty() || d.entities[i].kind == EntityKind::kXLine ||
                d.entities[i].kind == EntityKind::kRay)
                big_.push_back(i);
        }
    start_.assign(count.size(), 0);
    uint32_t sum = 0;
    // Running sums turn the counts into ranges of items_: counts 2, 0, 3 give starts 0, 2, 2 and
    // the end 5, so cell c owns start_[c] up to start_[c + 1]. The second pass must visit the same
    // cells as the first, or the ranges would overflow.
    for (size_t c = 0; c + 1 < count.size(); ++c) {
        start_[c] = sum;
        sum += count[c];
    }
    start_.back() = sum;
    items_.resize(sum);
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (uint32_t i = 0; i < n; ++i) forCells(i, [&](size_t c) { items_[fill[c]++] = i; });
    seen_.assign(n, 0);
    stamp_ = 0;
}

std::vector<size_t> PickIndex::Near(const Box& q) const {
    std::vector<size_t> out;
    if (boxes_.empty()) return out;
    if (seen_.size() != boxes_.size()) seen_.assign(boxes_.size(), 0);
    // An entity can sit in several cells; a seen_ value equal to the current stamp means it is
    // taken already, which spares clearing the array per query. When the stamp wraps to 0 the old
    // marks are wiped. The members are written although the method is const, so two threads must
    // not query one index at once.
    if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
    auto take = [&](uint32_t i) {
        if (seen_[i] == stamp_) return;
        seen_[i] = stamp_;
        out.push_back(i);
    };
    if (!all_.Empty() && q.Intersects(all_)) {
        int x0, y0, x1, y1;
        Cells(q, x0, y0, x1, y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t c = static_cast<size_t>(y) * nx_ + x;
                for (uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
                    const uint32_t i = items_[k];
                    // A changed entity is left to movedList_, as its cells still belong to its old
                    // box.
                    if (boxes_[i].Intersects(q) && (moved_.empty() || !moved_[i])) take(i);
                }
            }
    }
    for (uint32_t i : big_)
        if (boxes_[i].Empty() || boxes_[i].Intersects(q)) take(i);
    // Outside the test against all_, because a changed entity may now lie beyond the area the grid
    // was built for.
    for (uint32_t i : movedList_)
        if (boxes_[i].Intersects(q)) take(i);
    // Grid order is not drawing order; Pick relies on ascending positions to let the topmost
    // entity win.
    std::sort(out.begin(), out.end());
    return out;
}

bool PickIndex::Update(const Drawing& d, const std::vector<size_t>& changed) {
    if (d.entities.size() != boxes_.size()) return false;
    // Changed entities are tested one by one in each query, so beyond a quarter of the drawing
    // plus 64 a rebuild is cheaper. With 1000 entities the limit is 314.
    if (movedList_.size() + changed.size() > boxes_.size() / 4 + 64) return false;
    if (moved_.size() != boxes_.size()) moved_.assign(boxes_.size(), 0);
    BlockBoxes blocks(d);
    for (size_t i : changed) {
        if (i >= boxes_.size()) return false;
        const Entity& e = d.entities[i];
        boxes_[i] = e.kind == EntityKind::kXLine || e.kind == EntityKind::kRay ? Box() : EntityBox(e, blocks);
        if (!moved_[i]) {
            moved_[i] = 1;
            movedList_.push_back(static_cast<uint32_t>(i));
        }
    }
    return true;
}

size_t PickIndex::Pick(const Drawing& d, Vec2 p, double aperture,
                       const std::function<bool(size_t)>& accept) const {
    Box q;
    q.Add(Vec2{p.x - aperture, p.y - aperture});
    q.Add(Vec2{p.x + aperture, p.y + aperture});
    size_t best = SIZE_MAX;
    double bestD = aperture;
    for (size_t i : Near(q)) {
        if (i >= d.entities.size() || (accept && !accept(i))) continue;
        const double dist = EntityDistance(d, d.entities[i], p, aperture * 0.99);
        if (dist <= bestD) {  // later ones are drawn on top: they win a tie
            bestD = dist;
            best = i;
        }
    }
    return best;
}

std::vector<size_t> PickIndex::Window(const Drawing& d, const Box& w, bool crossing,
                                      const std::function<bool(size_t)>& accept) const {
    std::vector<size_t> out;
    for (size_t i : Near(w)) {
        if (i >= d.entities.size() || (accept && !accept(i))) continue;
        if (EntityInWindow(d, d.entities[i], boxes_[i], w, crossing)) out.push_back(i);
    }
    return out;
}

}  // namespace cadctl::edit
