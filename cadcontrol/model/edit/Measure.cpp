/*
 * Computes distances, angles, areas and radii from drawing geometry and formats them as text for
 * display. The numeric functions work in the XY plane and ignore Z, except that an ellipse's major
 * axis length includes it. Those that can refuse return false, and the area functions also give a
 * reason in a string. Area work goes through AreaOfEntity, which picks a closed formula, the bulge
 * sum of PolylineArea or a flattened ring, depending on the geometry. ListEntity reuses these
 * results for its listing, and every number in the texts passes through Fixed, so they all round
 * and trim alike.
 */
#include "Measure.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "../render/Curves.h"
#include "EditGeometry.h"
#include "Layers.h"

namespace cadctl::edit {

namespace {

// Rounds to at most 10 decimals, then drops what carries no information: 2.500 becomes "2.5" and
// 3.000 becomes "3".
std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 10), v);
    std::string s = buf;
    // Zeros are stripped only behind a decimal point; without this test 100 at 0 decimals would
    // shrink to "1". The point itself also stops the loop.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative value such as -0.0001 at 2 decimals rounds to "-0.00" and is trimmed to
    // "-0", so the sign is removed here.
    if (s == "-0") s = "0";
    return s;
}

// Area and length of a polyline with bulges: the polygon of its vertices plus the
// circular segment of every arc.
void PolylineArea(const std::vector<PolyVertex>& v, double& signedArea, double& length) {
    // The sum always runs from the last vertex back to the first, so callers must pass only closed
    // outlines. The area is positive for a counterclockwise ring and negative for a clockwise one;
    // callers take the absolute value. Two vertices (0,0) and (2,0), both with bulge 1, give no
    // polygon area but two half discs of radius 1: area pi, length 2 pi.
    signedArea = 0;
    length = 0;
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        const Point2 a = P2(v[i].position), b = P2(v[(i + 1) % n].position);
        signedArea += Cross(a, b) / 2;
        const double chord = Dist(a, b);
        const double bulge = v[i].bulge;
        // A zero bulge would divide by sin(0) below, so straight segments leave here with just
        // their chord. The negated test also catches a chord that is not a number.
        if (bulge == 0 || !(chord > 0)) {
            length += chord;
            continue;
        }
        // The bulge is the tangent of a quarter of the included angle, so bulge 1 gives pi, a half
        // circle.
        const double theta = 4 * std::atan(bulge);  // included angle, signed
        // Follows from chord = 2 r sin(theta / 2); the absolute angle keeps the radius positive
        // for either bulge sign.
        const double r = chord / (2 * std::sin(std::fabs(theta) / 2));
        // theta - sin(theta) takes the sign of the bulge, so an arc adds its segment when it bows
        // out of a counterclockwise ring and subtracts it when it bows in.
        signedArea += r * r / 2 * (theta - std::sin(theta));
        length += r * std::fabs(theta);
    }
}

// Takes the two semi-axes, not the full widths. With a == b, h is 0 and the result is exactly the
// circle's 2 pi a.
double EllipsePerimeter(double a, double b) {
    // Ramanujan's second approximation: within 1e-9 relative for ratios above 0.1.
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return kPi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
}

}  // namespace

DistanceResult MeasureDistance(Point2 a, Point2 b) {
    DistanceResult r;
    r.dx = b.x - a.x;
    r.dy = b.y - a.y;
    r.distance = std::hypot(r.dx, r.dy);
    // Coincident points have no direction, so their angle is reported as 0.
    r.angleDeg = r.distance > 0 ? NormalizeDeg(std::atan2(r.dy, r.dx) / kDeg) : 0;
    return r;
}

std::string DistanceText(const DistanceResult& r, int decimals) {
    return "Distance = " + Fixed(r.distance, decimals) +
           ", Angle in XY plane = " + Fixed(r.angleDeg, decimals) + ", Delta X = " + Fixed(r.dx, decimals) +
           ", Delta Y = " + Fixed(r.dy, decimals);
}

// Treats the points as a ring that closes itself, so the first point must not be repeated at the
// end. On refusal `out` is left as it was and only `error` is set.
bool AreaOfPoints(const std::vector<Point2>& points, AreaResult& out, std::string& error) {
    if (points.size() < 3) {
        error = "An area needs three points";
        return false;
    }
    for (Point2 p : points)
        if (!Finite(p)) {
            error = "A point is not a number";
            return false;
        }
    out.area = std::fabs(SignedArea(points));
    out.perimeter = 0;
    // The modulo adds the closing side from the last point to the first. The corners of a 3 by 4
    // rectangle give 14.
    for (size_t i = 0; i < points.size(); ++i)
        out.perimeter += Dist(points[i], points[(i + 1) % points.size()]);
    return true;
}

bool AreaOfEntity(const Entity& e, AreaResult& out, std::string& error) {
    // Cleared first, so a refused entity leaves default values rather than those of an earlier
    // call.
    out = AreaResult();
    if (const auto* c = e.As<CircleGeom>()) {
        out.area = kPi * c->radius * c->radius;
        out.perimeter = 2 * kPi * c->radius;
        return true;
    }
    if (const auto* el = e.As<EllipseGeom>()) {
        const double a = std::hypot(el->majorAxis.x, el->majorAxis.y, el->majorAxis.z), b = a * el->ratio;
        // Only a full turn counts as closed, in either direction, with 1e-9 radians allowed for
        // rounding of the stored parameters.
        if (std::fabs(std::fabs(el->endParam - el->startParam) - 2 * kPi) > 1e-9) {
            error = "The elliptic arc is not closed";
            return false;
        }
        out.area = kPi * a * b;
        out.perimeter = EllipsePerimeter(a, b);
        return true;
    }
    if (const auto* p = e.As<PolylineGeom>()) {
        // Two vertices are enough here, unlike in AreaOfPoints, because two bulged segments can
        // already enclose an area. Meshes and polyfaces are refused since their vertices do not
        // form a single outline.
        if (!p->Closed() || p->vertices.size() < 2 || (p->flags & (kPolyMesh | kPolyface))) {
            error = "The polyline is not closed";
            return false;
        }
        double a, len;
        PolylineArea(p->vertices, a, len);
        out.area = std::fabs(a);
        out.perimeter = len;
        return true;
    }
    if (const auto* s = e.As<SplineGeom>()) {
        render::Nurbs n;
        n.degree = s->degree;
        for (const Point3& q : s->controlPoints) n.control.push_back({q.x, q.y});
        n.knots = s->knots;
        n.weights = s->weights;
        for (const Point3& q : s->fitPoints) n.fit.push_back({q.x, q.y});
        render::Box box;
        // Control points set the size when there are some, otherwise the fit points do. Both the
        // flattening tolerance and the closing gap scale with it, so the result does not depend on
        // drawing units.
        for (const auto& q : n.control.empty() ? n.fit : n.control) box.Add(q);
        const double size = std::hypot(box.Width(), box.Height());
        std::vector<Point2> pts;
        for (const auto& q : render::EvaluateNurbs(n, size * 1e-6)) pts.push_back({q.x, q.y});
        if (pts.size() < 3 || Dist(pts.front(), pts.back()) > size * 1e-6) {
            error = "The spline is not closed";
            return false;
        }
        // The last point coincides with the first within the tolerance, and AreaOfPoints closes
        // the ring itself. If only two points remain, it refuses them.
        pts.pop_back();
        return AreaOfPoints(pts, out, error);
    }
    if (const auto* h = e.As<HatchGeom>()) {
        // Even-odd: the outermost path counts, islands inside it subtract.
        double total = 0, perimeter = 0;
        bool first = true;
        for (const HatchPath& path : h->paths) {
            double a = 0, len = 0;
            if (path.isPolyline) {
                PolylineArea(path.polyline, a, len);
            } else {
                std::vector<render::Vec2> v;
                for (const HatchEdge& edge : path.edges) {
                    if (edge.type == HatchEdgeType::kLine) {
                        // A line adds its start only when it opens the path; after that, the end
                        // of the previous edge serves as its start.
                        if (v.empty()) v.push_back({edge.p0.x, edge.p0.y});
                        v.push_back({edge.p1.x, edge.p1.y});
                    } else if (edge.type == HatchEdgeType::kArc) {
                        render::AppendArc(v, {edge.p0.x, edge.p0.y}, edge.radius, edge.startAngle * kDeg,
                                          edge.endAngle * kDeg, edge.radius * 1e-7);
                    } else if (edge.type == HatchEdgeType::kEllipse) {
                        render::AppendEllipse(v, {edge.p0.x, edge.p0.y}, {edge.p1.x, edge.p1.y}, edge.ratio,
                                              edge.startAngle * kDeg, edge.endAngle * kDeg,
                                              std::hypot(edge.p1.x, edge.p1.y) * 1e-7);
                    }
                }
                std::vector<Point2> ring;
                for (const auto& q : v) ring.push_back({q.x, q.y});
                a = SignedArea(ring);
                // No closing side is added, as the edges are expected to return to their start
                // themselves.
                for (size_t i = 0; i + 1 < ring.size(); ++i) len += Dist(ring[i], ring[i + 1]);
            }
            // Absolute values make each path's winding direction irrelevant. A first path of 100
            // and a second of 30 give 70, while the perimeter adds up the lengths of both.
            total += first ? std::fabs(a) : -std::fabs(a);
            perimeter += len;
            first = false;
        }
        // Still true only when the hatch has no paths at all.
        if (first) {
            error = "The hatch has no boundary";
            return false;
        }
        out.area = std::fabs(total);
        out.perimeter = perimeter;
        return true;
    }
    error = "A " + e.typeName + " encloses no area";
    return false;
}

std::string AreaText(const AreaResult& r, int decimals) {
    return "Area = " + Fixed(r.area, decimals) + ", Perimeter = " + Fixed(r.perimeter, decimals);
}

// Angle at `v` between the arms to `a` and `b`, from 0 to 180 degrees whichever arm comes first.
// An arm of zero length gives 0.
double MeasureAngle(Point2 v, Point2 a, Point2 b) {
    const Point2 u = Sub(a, v), w = Sub(b, v);
    if (!(Len(u) > 0) || !(Len(w) > 0)) return 0;
    // atan2 of cross and dot needs no normalised arms and stays accurate near 0 and 180 degrees,
    // where an arccosine would lose digits.
    return std::fabs(std::atan2(Cross(u, w), Dot(u, w))) / kDeg;
}

bool AngleBetweenLines(const LineGeom& a, const LineGeom& b, double& degrees) {
    const Point2 u = Sub(P2(a.end), P2(a.start)), w = Sub(P2(b.end), P2(b.start));
    if (!(Len(u) > 0) || !(Len(w) > 0)) return false;
    double deg = std::fabs(std::atan2(Cross(u, w), Dot(u, w))) / kDeg;
    // Swapping a line's ends must not change the answer, so the angle is folded into 0 to 90: 135
    // becomes 45.
    if (deg > 90) deg = 180 - deg;
    degrees = deg;
    return true;
}

// `pick` matters only for polylines, where the arc segment nearest to it decides; straight
// segments are skipped even when they lie closer. `radius` is untouched when false is returned.
bool RadiusOf(const Entity& e, Point2 pick, double& radius) {
    if (const auto* c = e.As<CircleGeom>()) return (radius = c->radius), true;
    if (const auto* a = e.As<ArcGeom>()) return (radius = a->radius), true;
    if (const auto* p = e.As<PolylineGeom>()) {
        const size_t n = p->vertices.size();
        double best = 1e300;
        bool found = false;
        // An open polyline has one segment fewer than vertices; the test for zero keeps the
        // unsigned subtraction from wrapping around.
        const size_t segments = p->Closed() ? n : (n ? n - 1 : 0);
        for (size_t i = 0; i < segments; ++i) {
            const PolyVertex& v = p->vertices[i];
            const Point2 a = P2(v.position), b = P2(p->vertices[(i + 1) % n].position);
            const double chord = Dist(a, b);
            if (v.bulge == 0 || !(chord > 0)) continue;
            // The flattened points serve only to rank segments by distance, so a coarse tolerance
            // is enough; the radius comes from chord and bulge.
            std::vector<Point2> pts = FlattenPolyline({v, p->vertices[(i + 1) % n]}, false, chord * 1e-3);
            double d = 1e300;
            for (size_t k = 0; k + 1 < pts.size(); ++k)
                d = std::min(d, DistToSegment(pick, pts[k], pts[k + 1]));
            if (d < best) {
                best = d;
                const double theta = 4 * std::atan(v.bulge);
                radius = chord / (2 * std::sin(std::fabs(theta) / 2));
                found = true;
            }
        }
        return found;
    }
    return false;
}

std::string IdText(const Point3& p, int decimals) {
    return "X = " + Fixed(p.x, decimals) + "  Y = " + Fixed(p.y, decimals) + "  Z = " + Fixed(p.z, decimals);
}

std::string ListEntity(const Drawing& d, const Entity& e, int decimals) {
    std::ostringstream s;
    auto pt = [&](const Point3& p) { return "(" + Fixed(p.x, decimals) + ", " + Fixed(p.y, decimals) + ")"; };
    // An empty layer name is listed as "0", and below an empty linetype as ByLayer.
    s << e.typeName << "  Layer: \"" << (e.layer.empty() ? "0" : e.layer) << "\"\n";
    s << "Space: " << (e.paperSpace ? "paper space" : "model space") << "\n";
    // Handle 0 means the entity has none, so the line is left out; others print in uppercase
    // hexadecimal.
    if (e.handle) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(e.handle));
        s << "Handle = " << buf << "\n";
    }
    s << "Color: " << ColorText(e.color, e.trueColor)
      << "  Linetype: " << (e.linetype.empty() ? "ByLayer" : e.linetype)
      << "  Lineweight: " << LineweightText(e.lineweight) << "\n";
    if (const auto* l = e.As<LineGeom>()) {
        const DistanceResult r = MeasureDistance(P2(l->start), P2(l->end));
        s << "from point " << pt(l->start) << "\nto point " << pt(l->end)
          << "\nLength = " << Fixed(r.distance, decimals)
          << ", Angle in XY plane = " << Fixed(r.angleDeg, decimals) << "\n";
    } else if (const auto* c = e.As<CircleGeom>()) {
        s << "center point " << pt(c->center) << "\nradius " << Fixed(c->radius, decimals)
          << "\ncircumference " << Fixed(2 * kPi * c->radius, decimals) << "\narea "
          << Fixed(kPi * c->radius * c->radius, decimals) << "\n";
    } else if (const auto* a = e.As<ArcGeom>()) {
        s << "center point " << pt(a->center) << "\nradius " << Fixed(a->radius, decimals) << "\nstart angle "
          << Fixed(a->startAngle, decimals) << "\nend angle " << Fixed(a->endAngle, decimals) << "\n";
    } else if (const auto* t = e.As<TextGeom>()) {
        s << "Style = \"" << t->style << "\"\nstart point " << pt(t->insert) << "\nheight "
          << Fixed(t->height, decimals) << "\ntext " << t->text << "\nrotation angle "
          << Fixed(t->rotation, decimals) << "\n";
    } else if (const auto* m = e.As<MTextGeom>()) {
        s << "Style = \"" << m->style << "\"\nlocation " << pt(m->insert) << "\nheight "
          << Fixed(m->height, decimals) << "\ncontents " << m->text << "\n";
    } else if (const auto* p = e.As<PointGeom>()) {
        s << "at point " << pt(p->position) << "\n";
    } else if (const auto* pl = e.As<PolylineGeom>()) {
        s << (pl->Closed() ? "Closed" : "Open") << "\n";
        AreaResult ar;
        std::string why;
        // An open polyline or a refused area just omits these lines; the reason in `why` is not
        // shown.
        if (pl->Closed() && AreaOfEntity(e, ar, why))
            s << "area " << Fixed(ar.area, decimals) << "\nperimeter " << Fixed(ar.perimeter, decimals)
              << "\n";
        for (const PolyVertex& v : pl->vertices) s << "at point " << pt(v.position) << "\n";
    } else if (const auto* ins = e.As<InsertGeom>()) {
        s << "Block Name: \"" << ins->block << "\"\nat point " << pt(ins->insert) << "\nX scale factor "
          << Fixed(ins->scale.x, decimals) << "\nrotation angle " << Fixed(ins->rotation, decimals) << "\n";
    } else if (const auto* dim = e.As<DimensionGeom>()) {
        s << "measurement " << Fixed(dim->measurement, decimals) << "\nblock " << dim->block << "\n";
    } else {
        // Kinds without their own branch, such as ellipses, splines and hatches, still list area
        // and perimeter when AreaOfEntity accepts them.
        AreaResult ar;
        std::string why;
        if (AreaOfEntity(e, ar, why))
            s << "area " << Fixed(ar.area, decimals) << "\nperimeter " << Fixed(ar.perimeter, decimals)
              << "\n";
    }
    (void)d;
    return s.str();
}

}  // namespace cadctl::edit
