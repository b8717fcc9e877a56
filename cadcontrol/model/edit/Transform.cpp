/*
 * Builds the matrices of the modify commands and applies one to a single entity. TransformEntity
 * checks that the matrix is a similarity and that the entity lies in the drawing plane, then
 * breaks the matrix down into a Sim, whose scale, turn and mirror flag serve values that are not
 * points, such as radii and angles. It changes a copy, branching on the geometry held, and writes
 * it back only at the end, so a refusal halfway leaves the entity as it was.
 */
#include "Transform.h"

#include "Dxf.h"

#include <cmath>

namespace cadctl::edit {

namespace {

constexpr double kDeg = render::kPi / 180.0;

// TransformEntity reads scale, theta and mirror off m, and they must agree with it: points go
// through m, while lengths and angles use the other three.
struct Sim {
    Affine m;
    double scale = 1;
    double theta = 0;  // radians: the image of the +x direction
    bool mirror = false;

    Vec2 P(Vec2 p) const { return m.Apply(p); }
    Point3 P3(const Point3& p) const {
        const Vec2 q = m.Apply({p.x, p.y});
        return {q.x, q.y, p.z};
    }
    Point2 P2(const Point2& p) const {
        const Vec2 q = m.Apply({p.x, p.y});
        return {q.x, q.y};
    }
    Point3 V3(const Point3& v) const {
        const Vec2 q = m.ApplyVector({v.x, v.y});
        return {q.x, q.y, v.z};
    }
    Point2 V2(const Point2& v) const {
        const Vec2 q = m.ApplyVector({v.x, v.y});
        return {q.x, q.y};
    }
    // A direction (degrees) mapped.
    double Deg(double d) const {
        // A mirror reverses the sense in which angles run. Across the y axis theta is 180, so 30
        // becomes 150; a plain turn by 50 makes 30 into 80.
        const double t = theta / kDeg;
        return Norm(mirror ? t - d : t + d);
    }
    static double Norm(double d) {
        d = std::fmod(d, 360.0);
        if (d < 0) d += 360.0;
        return d;
    }
};

bool PlanExtrusion(const Entity& e) { return e.extrusion.x == 0 && e.extrusion.y == 0 && e.extrusion.z > 0; }

// A text's placement mirrored: readable (baseline turned half a turn, its alignment
// swapped so that the text covers its mirror image) unless `mirrorText`.
void MirrorTextPlacement(TextGeom& t, double mappedRotation, bool mirrorText) {
    // Bit 2 of generation is the DXF flag for backward text. Toggling it lets a second mirror
    // bring the text back to normal.
    if (mirrorText) {
        t.rotation = Sim::Norm(mappedRotation + 180);
        t.generation ^= 2;
        return;
    }
    // The mirror image's baseline runs along `mappedRotation` with its up side to
    // the right: turned half a turn the text reads forwards but covers the box from
    // the other end, or kept and flipped over its baseline it hangs below.
    const double turned = Sim::Norm(mappedRotation + 180);
    // The direction that points more to the right wins. Level text mirrored across the x axis maps
    // to 0 and keeps its baseline; across the y axis it maps to 180 and is turned back to 0. The
    // 1e-12 sends upright text, whose cosines are both near 0, to the turned case.
    const bool keepBaseline = std::cos(mappedRotation * kDeg) > std::cos(turned * kDeg) + 1e-12;
    const bool simple = t.hAlign <= 2 && t.vAlign <= 3;
    if (!simple) {
        t.rotation = turned;
        return;
    }
    // Left baseline text is placed by insert alone, but the swaps below give it another
    // justification, which needs the second point. TransformText has mapped insert by now, so a
    // copy is enough.
    if (!t.hasAlign) {
        t.align = t.insert;
        t.hasAlign = true;
    }
    if (keepBaseline) {
        t.rotation = Sim::Norm(mappedRotation);
        // Up and down swap: baseline/bottom become top, top becomes baseline.
        if (t.vAlign == 3)
            t.vAlign = 0;
        else if (t.vAlign != 2)
            t.vAlign = 3;
    } else {
        t.rotation = turned;
        if (t.hAlign == 0)
            t.hAlign = 2;
        else if (t.hAlign == 2)
            t.hAlign = 0;
    }
    if (t.hAlign == 0 && t.vAlign == 0) {
        t.insert = t.align;
        t.hasAlign = false;
    } else {
        // A justified text is placed by its second point; the first one follows it.
        t.insert = t.align;
    }
}

void TransformText(TextGeom& t, const Sim& s, bool mirrorText) {
    t.insert = s.P3(t.insert);
    if (t.hasAlign) t.align = s.P3(t.align);
    t.height *= s.scale;
    if (s.mirror)
        MirrorTextPlacement(t, s.Deg(t.rotation), mirrorText);
    else
        t.rotation = s.Deg(t.rotation);
}

void TransformVertices(std::vector<PolyVertex>& vs, const Sim& s) {
    for (PolyVertex& v : vs) {
        v.position = s.P3(v.position);
        v.startWidth *= s.scale;
        v.endWidth *= s.scale;
        // A bulge is the tangent of a quarter of the arc's angle, so scaling leaves it alone. Its
        // sign gives the sense of the arc, which a mirror reverses.
        if (s.mirror) v.bulge = -v.bulge;
    }
}

void TransformEdge(HatchEdge& e, const Sim& s) {
    switch (e.type) {
        case HatchEdgeType::kLine:
            e.p0 = s.P2(e.p0);
            e.p1 = s.P2(e.p1);
            break;
        case HatchEdgeType::kArc: {
            e.p0 = s.P2(e.p0);
            e.radius *= s.scale;
            // Edge angles run in the edge's own sense; a mirror reverses the sense.
            const double a0 = e.counterClockwise ? e.startAngle : -e.startAngle;
            const double a1 = e.counterClockwise ? e.endAngle : -e.endAngle;
            double n0 = s.Deg(a0), n1 = s.Deg(a1);
            // A clockwise edge stores its angles negated. Across the y axis, a counter-clockwise
            // edge from 0 to 90 maps to 180 and 90, now runs clockwise, and is stored as -180 to
            // -90.
            bool ccw = e.counterClockwise != s.mirror;
            if (!ccw) n0 = -n0, n1 = -n1;
            e.startAngle = n0;
            e.endAngle = n1;
            e.counterClockwise = ccw;
            break;
        }
        case HatchEdgeType::kEllipse: {
            e.p0 = s.P2(e.p0);
            e.p1 = s.V2(e.p1);
            if (s.mirror) {
                e.startAngle = -e.startAngle;
                e.endAngle = -e.endAngle;
                e.counterClockwise = !e.counterClockwise;
            }
            break;
        }
        case HatchEdgeType::kSpline:
            for (Point2& p : e.controlPoints) p = s.P2(p);
            for (Point2& p : e.fitPoints) p = s.P2(p);
            e.startTangent = s.V2(e.startTangent);
            e.endTangent = s.V2(e.endTangent);
            break;
    }
}

}  // namespace

Affine MoveBy(Vec2 d) { return Affine::Translate(d.x, d.y); }

// The base goes to the origin, where the turn leaves it fixed, and then back. About (10,0) by 90
// degrees, (12,0) passes through (2,0) and (0,2) to (10,2).
Affine RotateAbout(Vec2 base, double radians) {
    return Affine::Translate(-base.x, -base.y)
        .Then(Affine::Rotation(radians))
        .Then(Affine::Translate(base.x, base.y));
}

// A negative factor is no mirror, as the determinant f * f stays positive: TransformEntity sees a
// half turn with a positive scale. It refuses the matrix of a zero factor.
Affine ScaleAbout(Vec2 base, double f) {
    return Affine::Translate(-base.x, -base.y)
        .Then(Affine::Scaling(f, f))
        .Then(Affine::Translate(base.x, base.y));
}

Affine MirrorAcross(Vec2 a, Vec2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (!(len2 > 0)) return Affine();
    // Reflection across the direction (dx, dy): [[c2, s2], [s2, -c2]] with the double angle.
    const double c2 = (dx * dx - dy * dy) / len2, s2 = 2 * dx * dy / len2;
    // Across the line from (0,0) to (1,1), c2 = 0 and s2 = 1, which swaps x and y.
    const Affine r{c2, s2, s2, -c2, 0, 0};
    return Affine::Translate(-a.x, -a.y).Then(r).Then(Affine::Translate(a.x, a.y));
}

bool Transformable(const Entity& e) {
    // A dimension's picture is a block of its own (moved, it would stay where it is);
    // attributes go with their block reference. The rest as the writer can save it.
    if (e.kind == EntityKind::kDimension || e.kind == EntityKind::kAttrib || e.kind == EntityKind::kAttdef)
        return false;
    // TransformEntity repeats neither this test nor the one on kinds, so a caller that means to
    // save the entity has to ask here first.
    if (!CanWriteEntity(e)) return false;
    return e.extrusion.x == 0 && e.extrusion.y == 0 && e.extrusion.z > 0;
}

bool TransformEntity(Entity& e, const Affine& m, bool mirrorText) {
    const double det = m.Determinant();
    if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
    Sim s;
    s.m = m;
    s.scale = std::sqrt(std::fabs(det));
    s.mirror = det < 0;
    s.theta = std::atan2(m.b, m.a);
    // A similarity's columns are orthogonal and of one length.
    const double tol = 1e-9 * (std::fabs(m.a) + std::fabs(m.b) + std::fabs(m.c) + std::fabs(m.d));
    // (a, b) and (c, d) are the images of the two axes. Their dot product grows with the square of
    // the scale, hence the extra factor on its tolerance. Scaling by 2 in x and 1 in y gives
    // lengths 2 and 1 and is refused.
    if (std::fabs(m.a * m.c + m.b * m.d) > tol * s.scale ||
        std::fabs(std::hypot(m.a, m.b) - std::hypot(m.c, m.d)) > tol)
        return false;
    if (!PlanExtrusion(e)) return false;
    Entity out = e;
    if (auto* l = out.As<LineGeom>()) {
        l->start = s.P3(l->start);
        l->end = s.P3(l->end);
    } else if (auto* r = out.As<RayGeom>()) {
        r->point = s.P3(r->point);
        Point3 d = s.V3(r->direction);
        const double len = std::hypot(d.x, d.y);
        if (len > 0) d.x /= len, d.y /= len;
        r->direction = d;
    } else if (auto* p = out.As<PointGeom>()) {
        p->position = s.P3(p->position);
        p->xAxisAngle = s.Deg(p->xAxisAngle);
    } else if (auto* c = out.As<CircleGeom>()) {
        c->center = s.P3(c->center);
        c->radius *= s.scale;
    } else if (auto* a = out.As<ArcGeom>()) {
        a->center = s.P3(a->center);
        a->radius *= s.scale;
        // Across the y axis, an arc from 0 to 90 maps to 180 and 90, and with its ends swapped it
        // runs from 90 to 180.
        const double a0 = s.Deg(a->startAngle), a1 = s.Deg(a->endAngle);
        // Mirrored, the arc runs the other way round: its ends swap.
        a->startAngle = s.mirror ? a1 : a0;
        a->endAngle = s.mirror ? a0 : a1;
    } else if (auto* el = out.As<EllipseGeom>()) {
        el->center = s.P3(el->center);
        el->majorAxis = s.V3(el->majorAxis);
        if (s.mirror) {
            const double full = 2 * render::kPi;
            const bool whole = std::fabs(el->endParam - el->startParam - full) < 1e-12 ||
                               std::fabs(el->endParam - el->startParam) < 1e-12;
            if (!whole) {
                // Parameters count from the major axis, so a mirror negates them and swaps the
                // ends. 0 to pi/2 becomes -pi/2 to 0; the two added turns let fmod give 3pi/2 and
                // 0, and the last step lifts the end to 2pi.
                const double t0 = -el->endParam, t1 = -el->startParam;
                el->startParam = std::fmod(t0 + 2 * full, full);
                el->endParam = std::fmod(t1 + 2 * full, full);
                if (el->endParam <= el->startParam) el->endParam += full;
            }
        }
    } else if (auto* pl = out.As<PolylineGeom>()) {
        TransformVertices(pl->vertices, s);
        pl->constantWidth *= s.scale;
        pl->defaultStartWidth *= s.scale;
        pl->defaultEndWidth *= s.scale;
    } else if (auto* sp = out.As<SplineGeom>()) {
        for (Point3& q : sp->controlPoints) q = s.P3(q);
        for (Point3& q : sp->fitPoints) q = s.P3(q);
        sp->startTangent = s.V3(sp->startTangent);
        sp->endTangent = s.V3(sp->endTangent);
    } else if (auto* t = out.As<TextGeom>()) {
        TransformText(*t, s, mirrorText);
    } else if (auto* mt = out.As<MTextGeom>()) {
        mt->insert = s.P3(mt->insert);
        mt->height *= s.scale;
        mt->refWidth *= s.scale;
        double dir = mt->hasDirection ? std::atan2(mt->xDirection.y, mt->xDirection.x) / kDeg : mt->rotation;
        dir = s.Deg(dir);
        if (s.mirror) {
            dir = Sim::Norm(dir + 180);
            // The text reads forwards from the other end: left and right attachments swap.
            const int col = (mt->attachment - 1) % 3;
            // Attachments 1 to 9 run in rows of three, so col 0 is left and 2 is right: 1 becomes
            // 3, 6 becomes 4, and the middle column stays.
            if (col != 1) mt->attachment += col == 0 ? 2 : -2;
        }
        if (mt->hasDirection) {
            mt->xDirection = {std::cos(dir * kDeg), std::sin(dir * kDeg), 0};
        } else {
            mt->rotation = dir;
        }
    } else if (auto* ins = out.As<InsertGeom>()) {
        ins->insert = s.P3(ins->insert);
        ins->scale.x *= s.scale;
        ins->scale.y *= s.scale;
        ins->scale.z *= s.scale;
        ins->columnSpacing *= s.scale;
        ins->rowSpacing *= s.scale;
        if (s.mirror) {
            // M R(phi) S = R(theta - phi) diag(1, -1) S: the y scale turns negative.
            ins->rotation = Sim::Norm(s.theta / kDeg - ins->rotation);
            ins->scale.y = -ins->scale.y;
            // Rows are laid out along the block's own y axis, which has just been flipped, so
            // their spacing changes sign with it.
            ins->rowSpacing = -ins->rowSpacing;
        } else {
            ins->rotation = s.Deg(ins->rotation);
        }
        // Attributes hold their own placement in the drawing, so they are mapped along with the
        // reference. One in another plane makes the whole reference fail.
        for (Entity& at : ins->attribs) {
            if (!PlanExtrusion(at)) return false;
            if (auto* tg = at.As<TextGeom>()) TransformText(*tg, s, mirrorText);
            at.edited = true;
        }
    } else if (auto* h = out.As<HatchGeom>()) {
        for (HatchPath& path : h->paths) {
            TransformVertices(path.polyline, s);
            for (HatchEdge& edge : path.edges) TransformEdge(edge, s);
        }
        for (HatchPatternLine& pline : h->patternLines) {
            // Each pattern line has its own angle, base and offset beside the hatch-wide angle and
            // scale, so both sets change together. The offset is a step, not a place, and takes no
            // translation.
            pline.angle = s.Deg(pline.angle);
            pline.base = s.P2(pline.base);
            pline.offset = s.V2(pline.offset);
            for (double& dash : pline.dashes) dash *= s.scale;
        }
        h->patternAngle = s.Deg(h->patternAngle);
        h->patternScale *= s.scale;
        for (Point2& q : h->seeds) q = s.P2(q);
    } else if (auto* f = out.As<FaceGeom>()) {
        for (Point3& q : f->corners) q = s.P3(q);
    } else if (auto* ld = out.As<LeaderGeom>()) {
        for (Point3& q : ld->vertices) q = s.P3(q);
        ld->horizontalDirection = s.V3(ld->horizontalDirection);
        ld->textHeight *= s.scale;
        ld->textWidth *= s.scale;
    } else if (auto* im = out.As<ImageGeom>()) {
        im->insert = s.P3(im->insert);
        // u and v carry the image's size, turn and mirroring, so no separate angle has to change.
        im->u = s.V3(im->u);
        im->v = s.V3(im->v);
    } else {
        return false;
    }
    out.edited = true;
    e = std::move(out);
    return true;
}

}  // namespace cadctl::edit
