/*
 * Turns the tagged groups of one drawing entity into an Entity: common properties such as layer
 * and colour, plus a geometry chosen by the entity's type. ParseEntity picks the parser, which
 * passes groups through Common, reads the rest by code and stores its geometry, if it has one,
 * only after the whole walk has succeeded. Conversions go through Fields, which fills the caller's
 * error. HATCH is read by index because its codes change meaning with their position. ParseVertex
 * adds to a polyline whose head has been parsed already.
 */
#include "EntityParser.h"

#include <algorithm>
#include <cmath>

#include "Text.h"

namespace cadctl::dxf {

namespace {

struct Kind {
    const char* name;
    EntityKind kind;
};

// Names are compared exactly, upper case included. Aliases are resolved in KindOfType, and a name
// found in neither place becomes kOther, which keeps only the common properties.
const Kind kKinds[] = {
    {"LINE", EntityKind::kLine},
    {"TEXT", EntityKind::kText},
    {"XLINE", EntityKind::kXLine},
    {"RAY", EntityKind::kRay},
    {"POINT", EntityKind::kPoint},
    {"CIRCLE", EntityKind::kCircle},
    {"ARC", EntityKind::kArc},
    {"ELLIPSE", EntityKind::kEllipse},
    {"LWPOLYLINE", EntityKind::kLwPolyline},
    {"POLYLINE", EntityKind::kPolyline},
    {"SPLINE", EntityKind::kSpline},
    {"MTEXT", EntityKind::kMText},
    {"INSERT", EntityKind::kInsert},
    {"ATTRIB", EntityKind::kAttrib},
    {"ATTDEF", EntityKind::kAttdef},
    {"DIMENSION", EntityKind::kDimension},
    {"LEADER", EntityKind::kLeader},
    {"HATCH", EntityKind::kHatch},
    {"SOLID", EntityKind::kSolid},
    {"TRACE", EntityKind::kTrace},
    {"3DFACE", EntityKind::k3DFace},
    {"WIPEOUT", EntityKind::kWipeout},
    {"IMAGE", EntityKind::kImage},
    {"VIEWPORT", EntityKind::kViewport},
};

// Walks an entity's groups with the number conversions and the error they report.
class Fields {
  public:
    // Keeps the pointer and the reference as they are, so the type name and the error must outlive
    // this object. ParseEntity passes the characters of e.typeName itself, hence typeName must not
    // change while the groups are read.
    Fields(const char* type, ParseError& err) : type_(type), err_(err) {}

    bool Num(const Group& g, double& v) {
        if (GroupDouble(g, v)) return true;
        return Fail(g, "holds no valid number");
    }
    // Reads into a wider integer first, so the range is checked before the value is narrowed. v is
    // written only on success. The default range stops at -32768 below but reaches the top of a
    // 32-bit int above; callers with other needs pass their own, such as a lower limit of 0 for
    // counts.
    bool Int(const Group& g, int& v, long long lo = -32768, long long hi = 2147483647LL) {
        long long i = 0;
        if (!GroupInt(g, i)) return Fail(g, "holds no valid integer");
        if (i < lo || i > hi) return Fail(g, "is out of range");
        v = static_cast<int>(i);
        return true;
    }
    // Takes a 16-bit value written either signed or unsigned: both -1 and 65535 pass, and each is
    // kept as read, not folded into the other.
    bool Int16(const Group& g, int& v) { return Int(g, v, -32768, 65535); }
    // Sets the x, y or z of `p` from a group 10..18 / 20..28 / 30..38 (or 210/220/230...).
    bool Coord(const Group& g, int base, Point3& p) {
        double v;
        if (!Num(g, v)) return false;
        // Code 21 with base 11 gives axis 1, so y. Any quotient other than 0 or 1 ends in z, so
        // callers must first make sure that the code belongs to the base, by IsPointCode or a case
        // label.
        const int axis = (g.code - base) / 10;
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
        return true;
    }
    // The stored location points into the caller's groups, so it can be used only while they
    // exist. The result is always false, which lets a callback report an error and give up in one
    // return statement.
    bool Fail(const Group& g, const char* what) {
        err_.message = std::string("group ") + std::to_string(g.code) + " of a " + type_ + " " + what;
        err_.at = &g;
        return false;
    }

  private:
    const char* type_;
    ParseError& err_;
};

bool IsPointCode(int code, int first) { return code == first || code == first + 10 || code == first + 20; }

// The common properties; true when the group was one of them.
bool Common(const Group& g, Entity& e, int cp, Fields& f, bool& failed) {
    // A bad value is reported through failed and not through the result, which stays true because
    // the group was still recognised. Callers therefore return !failed after a true result.
    // Whatever is claimed here does not reach the switch of a parser that calls Common first, so a
    // code added to this list is taken away from those parsers.
    int v = 0;
    switch (g.code) {
        case 5:
            e.handle = GroupHandle(g);
            return true;
        case 330:
            // Once an owner is set, later 330 groups are claimed but change nothing.
            if (!e.owner) e.owner = GroupHandle(g);
            return true;
        case 8:
            e.layer = DecodeText(Trim(g.value), cp, TextKind::kName);
            return true;
        case 6:
            e.linetype = DecodeText(Trim(g.value), cp, TextKind::kName);
            return true;
        case 62:
            if (!f.Int(g, v, -32768, 32767)) failed = true;
            e.color = v;
            return true;
        case 420:
            // The range covers a 32-bit value written signed or unsigned; 4278190335 and -16776961
            // carry the same bits, and the mask reduces both to 255.
            if (!f.Int(g, v, -2147483647LL - 1, 4294967295LL)) failed = true;
            e.trueColor = v & 0xFFFFFF;
            return true;
        case 370:
            if (!f.Int(g, v)) failed = true;
            e.lineweight = v;
            return true;
        case 48:
            if (!f.Num(g, e.linetypeScale)) failed = true;
            return true;
        case 60:
            if (!f.Int(g, v)) failed = true;
            e.invisible = v != 0;
            return true;
        case 67:
            if (!f.Int(g, v)) failed = true;
            e.paperSpace = v != 0;
            return true;
        case 39:
            if (!f.Num(g, e.thickness)) failed = true;
            return true;
        case 210:
        case 220:
        case 230:
            if (!f.Coord(g, 210, e.extrusion)) failed = true;
            return true;
        default:
            return false;
    }
}

// The entity's own groups (see ForEachOwnGroup).
template <typename Fn>
bool ForEach(const std::vector<Group>& groups, Fn fn) {
    return ForEachOwnGroup(groups, fn);
}

bool ParseSimple(const std::vector<Group>& groups, int cp, Entity& e, Fields& f, ParseError& err) {
    bool failed = false;
    const EntityKind k = e.kind;
    // One object of each geometry stands ready for a single walk; the kind decides which one
    // receives the groups and which one is stored at the end. The others are thrown away.
    LineGeom line;
    RayGeom ray;
    PointGeom point;
    CircleGeom circle;
    ArcGeom arc;
    EllipseGeom ellipse;
    FaceGeom face;
    bool faceHas[4] = {false, false, false, false};
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (Common(g, e, cp, f, failed)) return !failed;
        const int c = g.code;
        switch (k) {
            case EntityKind::kLine:
                if (IsPointCode(c, 10)) return f.Coord(g, 10, line.start);
                if (IsPointCode(c, 11)) return f.Coord(g, 11, line.end);
                break;
            case EntityKind::kXLine:
            case EntityKind::kRay:
                if (IsPointCode(c, 10)) return f.Coord(g, 10, ray.point);
                if (IsPointCode(c, 11)) return f.Coord(g, 11, ray.direction);
                break;
            case EntityKind::kPoint:
                if (IsPointCode(c, 10)) return f.Coord(g, 10, point.position);
                if (c == 50) return f.Num(g, point.xAxisAngle);
                break;
            case EntityKind::kCircle:
                if (IsPointCode(c, 10)) return f.Coord(g, 10, circle.center);
                if (c == 40) return f.Num(g, circle.radius);
                break;
            case EntityKind::kArc:
                if (IsPointCode(c, 10)) return f.Coord(g, 10, arc.center);
                if (c == 40) return f.Num(g, arc.radius);
                if (c == 50) return f.Num(g, arc.startAngle);
                if (c == 51) return f.Num(g, arc.endAngle);
                break;
            case EntityKind::kEllipse:
                if (IsPointCode(c, 10)) return f.Coord(g, 10, ellipse.center);
                if (IsPointCode(c, 11)) return f.Coord(g, 11, ellipse.majorAxis);
                if (c == 40) return f.Num(g, ellipse.ratio);
                if (c == 41) return f.Num(g, ellipse.startParam);
                if (c == 42) return f.Num(g, ellipse.endParam);
                break;
            case EntityKind::kSolid:
            case EntityKind::kTrace:
            case EntityKind::k3DFace:
                for (int n = 0; n < 4; ++n)
                    if (IsPointCode(c, 10 + n)) {
                        faceHas[n] = true;
                        return f.Coord(g, 10 + n, face.corners[static_cast<size_t>(n)]);
                    }
                if (c == 70) return f.Int(g, face.invisibleEdges);
                break;
            default:
                break;
        }
        return true;
    });
    if (!ok || failed) return false;
    (void)err;
    switch (k) {
        case EntityKind::kLine:
            e.geometry = line;
            break;
        case EntityKind::kXLine:
        case EntityKind::kRay:
            e.geometry = ray;
            break;
        case EntityKind::kPoint:
            e.geometry = point;
            break;
        case EntityKind::kCircle:
            e.geometry = circle;
            break;
        case EntityKind::kArc:
            e.geometry = arc;
            break;
        case EntityKind::kEllipse:
            e.geometry = ellipse;
            break;
        // SOLID, TRACE and 3DFACE end here, the only remaining kinds that ParseEntity sends to
        // this function. A new kind routed here without its own case would be stored as a face.
        default:
            // A triangle may leave out its fourth corner: it is the third again.
            if (!faceHas[3]) face.corners[3] = face.corners[2];
            e.geometry = face;
            break;
    }
    return true;
}

bool ParseText(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    TextGeom t;
    const bool attrib = e.kind == EntityKind::kAttrib || e.kind == EntityKind::kAttdef;
    // The text is decoded after the walk. Until then it is a view into the group's value, so it
    // depends on the groups staying in place; if group 1 occurs twice, the last one counts.
    std::string_view raw;
    // ATTRIB and ATTDEF carry their vertical alignment in 74 (73 is the field length).
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (Common(g, e, cp, f, failed)) return !failed;
        const int c = g.code;
        if (IsPointCode(c, 10)) return f.Coord(g, 10, t.insert);
        if (IsPointCode(c, 11)) {
            t.hasAlign = true;
            return f.Coord(g, 11, t.align);
        }
        switch (c) {
            case 1:
                raw = g.value;
                return true;
            case 2:
                if (attrib) t.tag = DecodeText(Trim(g.value), cp, TextKind::kName);
                return true;
            case 3:
                if (e.kind == EntityKind::kAttdef) t.prompt = DecodeText(g.value, cp, TextKind::kSingle);
                return true;
            case 7:
                t.style = DecodeText(Trim(g.value), cp, TextKind::kName);
                return true;
            case 40:
                return f.Num(g, t.height);
            case 41:
                return f.Num(g, t.widthFactor);
            case 50:
                return f.Num(g, t.rotation);
            case 51:
                return f.Num(g, t.oblique);
            case 70:
                // For a plain TEXT this is true before the number is read, so an unusable group 70
                // cannot fail the entity. Groups 73 and 74 use the same device to let vAlign come
                // from one code or the other, never from both.
                return !attrib || f.Int(g, t.attribFlags);
            case 71:
                return f.Int(g, t.generation);
            case 72:
                return f.Int(g, t.hAlign);
            case 73:
                return attrib || f.Int(g, t.vAlign);
            case 74:
                return !attrib || f.Int(g, t.vAlign);
            default:
                return true;
        }
    });
    if (!ok || failed) return false;
    t.text = DecodeText(raw, cp, TextKind::kSingle, &t.marks);
    // Written as a negated comparison so that zero, negative values and NaN all fall back to 1, as
    // with the width factor below.
    if (!(t.height > 0)) t.height = 1;
    if (!(t.widthFactor > 0)) t.widthFactor = 1;
    e.geometry = std::move(t);
    return true;
}

// The column settings of an MTEXT: the embedded object of AutoCAD 2018 files (71 type,
// 72 count, 44 width, 45 gutter, 73 auto height, 74 flow reversed, 46 heights) or the
// ACAD_MTEXT_COLUMN_INFO pairs of its extended data (1070 code, then its value).
bool MTextColumns(const std::vector<Group>& groups, MTextGeom& m, Fields& f) {
    const GroupRange emb = EmbeddedObject(groups);
    if (emb.begin < emb.end) {
        // An embedded object settles the matter: the extended data below is not looked at when
        // there is one, and a malformed number in a group read here fails the whole entity.
        m.columnsInText = true;
        int flag = 0;
        for (size_t i = emb.begin; i < emb.end; ++i) {
            const Group& g = groups[i];
            bool ok = true;
            switch (g.code) {
                case 71:
                    ok = f.Int(g, m.columnType);
                    break;
                case 72:
                    ok = f.Int(g, m.columnCount);
                    break;
                case 44:
                    ok = f.Num(g, m.columnWidth);
                    break;
                case 45:
                    ok = f.Num(g, m.columnGutter);
                    break;
                case 73:
                    ok = f.Int(g, flag);
                    m.columnAutoHeight = flag != 0;
                    break;
                case 74:
                    ok = f.Int(g, flag);
                    m.columnFlowReversed = flag != 0;
                    break;
                case 46: {
                    double h = 0;
                    ok = f.Num(g, h);
                    // Heights beyond the first 1000 are still checked as numbers but no longer
                    // stored, which bounds the memory a file can claim.
                    if (m.columnHeights.size() < 1000) m.columnHeights.push_back(h);
                    break;
                }
                default:
                    break;
            }
            if (!ok) return false;
        }
        return true;
    }
    // Extended data: find ACAD_MTEXT_COLUMN_INFO_BEGIN in the ACAD application's part.
    size_t i = 1;
    while (i < groups.size() && groups[i].code != 1001) ++i;
    // A group 1001 names the application that the following extended data belongs to. The flag
    // switches with each one, so the same marker strings under another application are ignored.
    bool acad = false;
    for (; i < groups.size(); ++i) {
        const Group& g = groups[i];
        if (g.code == 1001) acad = Trim(g.value) == "ACAD";
        if (acad && g.code == 1000 && Trim(g.value) == "ACAD_MTEXT_COLUMNS_BEGIN") {
            // A count (1070 47, 1070 n), then the handles of the further columns' MTEXTs.
            for (size_t k = i + 1; k < groups.size() && groups[k].code != 1000 && groups[k].code != 1001; ++k)
                if (groups[k].code == 1005 && m.linkedColumns.size() < 1000)
                    m.linkedColumns.push_back(GroupHandle(groups[k]));
            continue;
        }
        if (!acad || g.code != 1000 || Trim(g.value) != "ACAD_MTEXT_COLUMN_INFO_BEGIN") continue;
        // Reads any group as a double, so the one helper serves the 1070 codes, their values and
        // the 1040 heights. A number that cannot be read ends the list quietly and keeps what came
        // before, unlike in the embedded object.
        auto value = [&](size_t k, double& v) { return k < groups.size() && GroupDouble(groups[k], v); };
        // k stands on a code and k + 1 on its value, hence the step of two. The first group that
        // is not 1070, such as a closing marker, ends the list.
        for (size_t k = i + 1; k + 1 < groups.size() && groups[k].code == 1070; k += 2) {
            double code = 0, v = 0;
            if (!value(k, code) || !value(k + 1, v)) break;
            const int c = static_cast<int>(code);
            if (c == 75) m.columnType = static_cast<int>(v);
            if (c == 79) m.columnAutoHeight = v != 0;
            if (c == 76) m.columnCount = static_cast<int>(v);
            if (c == 78) m.columnFlowReversed = v != 0;
            if (c == 48) m.columnWidth = v;
            if (c == 49) m.columnGutter = v;
            if (c == 50) {  // a count, then that many heights
                const int n = static_cast<int>(std::clamp(v, 0.0, 1000.0));
                // The heights start at k + 2, after the code 50 and its count. Each one moves k on
                // by one: with three heights k ends three further, and the loop's own step of two
                // then lands just behind the last height.
                for (int q = 0; q < n && k + 2 < groups.size() && groups[k + 2].code == 1040; ++q) {
                    double h = 0;
                    if (!value(k + 2, h)) break;
                    m.columnHeights.push_back(h);
                    ++k;
                }
            }
        }
    }
    return true;
}

bool ParseMText(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    MTextGeom m;
    // A long text comes as chunks in group 3 and a final part in group 1. The final part is held
    // back and appended after the walk, so its position among the groups does not matter. Decoding
    // waits for the joined bytes, so a character or format code cut by a chunk boundary is whole
    // again.
    std::string raw;
    std::string_view last;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (Common(g, e, cp, f, failed)) return !failed;
        const int c = g.code;
        if (IsPointCode(c, 10)) return f.Coord(g, 10, m.insert);
        if (IsPointCode(c, 11)) {
            m.hasDirection = true;
            return f.Coord(g, 11, m.xDirection);
        }
        switch (c) {
            case 3:
                raw.append(g.value);
                return true;
            case 1:
                last = g.value;
                return true;
            case 7:
                m.style = DecodeText(Trim(g.value), cp, TextKind::kName);
                return true;
            case 40:
                return f.Num(g, m.height);
            case 41:
                return f.Num(g, m.refWidth);
            case 44:
                return f.Num(g, m.lineSpacingFactor);
            case 45:
                return f.Num(g, m.backgroundScale);
            case 46:
                return f.Num(g, m.definedHeight);
            case 50:
                return f.Num(g, m.rotation);
            case 63:
                return f.Int(g, m.backgroundColor);
            case 71:
                return f.Int(g, m.attachment);
            case 72:
                return f.Int(g, m.drawingDirection);
            case 73:
                return f.Int(g, m.lineSpacingStyle);
            case 90:
                return f.Int(g, m.backgroundFlags);
            default:
                return true;
        }
    });
    if (!ok || failed) return false;
    // Columns are read separately since the same codes mean something else there: 71 is the
    // attachment in the entity's own groups but the column type in the embedded object.
    if (!MTextColumns(groups, m, f)) return false;
    raw.append(last);
    m.text = DecodeText(raw, cp, TextKind::kMText);
    if (m.hasDirection && m.xDirection.x == 0 && m.xDirection.y == 0 && m.xDirection.z == 0)
        m.hasDirection = false;
    if (!(m.height > 0)) m.height = 1;
    if (m.attachment < 1 || m.attachment > 9) m.attachment = 1;
    e.geometry = std::move(m);
    return true;
}

bool ParseLwPolyline(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    PolylineGeom p;
    // Points at the vertex being filled. Growing the vector may move its elements, so the pointer
    // is taken afresh right after each emplace_back and must not be kept past the next one.
    PolyVertex* cur = nullptr;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (Common(g, e, cp, f, failed)) return !failed;
        switch (g.code) {
            case 10:
                p.vertices.emplace_back();
                cur = &p.vertices.back();
                return f.Num(g, cur->position.x);
            case 20:
                // A y without a preceding x is an error, yet widths and bulges before the first
                // vertex are passed over without one and without being converted.
                if (!cur) return f.Fail(g, "comes before its vertex's x");
                return f.Num(g, cur->position.y);
            case 40:
                if (!cur) return true;
                return f.Num(g, cur->startWidth);
            case 41:
                if (!cur) return true;
                return f.Num(g, cur->endWidth);
            case 42:
                if (!cur) return true;
                return f.Num(g, cur->bulge);
            case 38:
                return f.Num(g, p.elevation);
            case 43:
                return f.Num(g, p.constantWidth);
            case 70:
                return f.Int(g, p.flags);
            default:
                return true;
        }
    });
    if (!ok || failed) return false;
    // Done after the walk because groups 38 and 43 apply to all vertices wherever they occur. With
    // a constant width of 2 a vertex with widths 0 and 0 gets 2 and 2, while one with 1 and 0
    // keeps its taper.
    for (PolyVertex& v : p.vertices) {
        v.position.z = p.elevation;
        if (p.constantWidth != 0 && v.startWidth == 0 && v.endWidth == 0)
            v.startWidth = v.endWidth = p.constantWidth;
    }
    e.geometry = std::move(p);
    return true;
}

// Reads just the head of a POLYLINE. Its vertices are entities of their own and are added by
// ParseVertex, which consults the flags and default widths stored here, so the head has to come
// first. Of the head's point only z is kept, as the elevation.
bool ParsePolylineHead(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    PolylineGeom p;
    Point3 elevation;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (Common(g, e, cp, f, failed)) return !failed;
        const int c = g.code;
        if (IsPointCode(c, 10)) return f.Coord(g, 10, elevation);
        switch (c) {
            case 70:
                return f.Int16(g, p.flags);
            case 71:
                return f.Int16(g, p.meshM);
            case 72:
                return f.Int16(g, p.meshN);
            case 75:
                return f.Int(g, p.smoothType);
            case 40:
                return f.Num(g, p.defaultStartWidth);
            case 41:
                return f.Num(g, p.defaultEndWidth);
            default:
                return true;
        }
    });
    if (!ok || failed) return false;
    p.elevation = elevation.z;
    e.geometry = std::move(p);
    return true;
}

bool ParseSpline(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    SplineGeom s;
    Point3 normal;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        // Tested before Common, which would otherwise claim these codes and write the normal into
        // e.extrusion.
        if (g.code == 210 || g.code == 220 || g.code == 230) return f.Coord(g, 210, normal);
        if (Common(g, e, cp, f, failed)) return !failed;
        double v;
        switch (g.code) {
            case 70:
                return f.Int(g, s.flags);
            case 71:
                return f.Int(g, s.degree);
            case 40:
                // Each 40 adds a knot and each 41 a weight, in file order. Announced counts are
                // not read here and the list lengths are not compared, so users of the geometry
                // must not assume that knots, weights and points match.
                if (!f.Num(g, v)) return false;
                s.knots.push_back(v);
                return true;
            case 41:
                if (!f.Num(g, v)) return false;
                s.weights.push_back(v);
                return true;
            case 42:
                return f.Num(g, s.knotTolerance);
            case 43:
                return f.Num(g, s.controlTolerance);
            case 44:
                return f.Num(g, s.fitTolerance);
            // The x opens a new point; 20 and 30 then complete the latest one. They are refused
            // while the list is empty, since back() on an empty vector is undefined. Fit points
            // follow the same scheme.
            case 10:
                s.controlPoints.emplace_back();
                return f.Num(g, s.controlPoints.back().x);
            case 20:
            case 30:
                if (s.controlPoints.empty()) return f.Fail(g, "comes before its control point's x");
                return f.Coord(g, 10, s.controlPoints.back());
            case 11:
                s.fitPoints.emplace_back();
                return f.Num(g, s.fitPoints.back().x);
            case 21:
            case 31:
                if (s.fitPoints.empty()) return f.Fail(g, "comes before its fit point's x");
                return f.Coord(g, 11, s.fitPoints.back());
            case 12:
            case 22:
            case 32:
                s.hasStartTangent = true;
                return f.Coord(g, 12, s.startTangent);
            case 13:
            case 23:
            case 33:
                s.hasEndTangent = true;
                return f.Coord(g, 13, s.endTangent);
            default:
                return true;
        }
    });
    if (!ok || failed) return false;
    s.normal = normal;
    e.extrusion = Point3{0, 0, 1};  // a spline's points are in world coordinates
    e.geometry = std::move(s);
    return true;
}

bool ParseInsert(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    InsertGeom ins;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (Common(g, e, cp, f, failed)) return !failed;
        const int c = g.code;
        if (IsPointCode(c, 10)) return f.Coord(g, 10, ins.insert);
        switch (c) {
            case 2:
                ins.block = DecodeText(Trim(g.value), cp, TextKind::kName);
                return true;
            case 41:
                return f.Num(g, ins.scale.x);
            case 42:
                return f.Num(g, ins.scale.y);
            case 43:
                return f.Num(g, ins.scale.z);
            case 50:
                return f.Num(g, ins.rotation);
            case 70:
                return f.Int16(g, ins.columns);
            case 71:
                return f.Int16(g, ins.rows);
            case 44:
                return f.Num(g, ins.columnSpacing);
            case 45:
                return f.Num(g, ins.rowSpacing);
            default:
                return true;
        }
    });
    if (!ok || failed) return false;
    // A zero or negative count becomes 1, so the grid has at least one cell.
    if (ins.columns < 1) ins.columns = 1;
    if (ins.rows < 1) ins.rows = 1;
    e.geometry = std::move(ins);
    return true;
}

// ACAD_TABLE: drawn as a reference of its anonymous block (*T...), which holds the
// table's lines and cell texts relative to the insertion point, turned to the table's
// direction. Only the block reference's groups and the direction are taken: the
// table's own data reuses the codes of INSERT (41, 70, 71...) with other meanings.
bool ParseTable(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    InsertGeom ins;
    Point3 direction{1, 0, 0};
    // Names the section being read, as announced by the last group 100. The insertion point and
    // block name are taken only in the block reference's section and the direction only in the
    // table's, while common properties are accepted in any. The view refers into the groups.
    std::string_view subclass;
    bool haveDirection = false;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (g.code == 100) {
            subclass = Trim(g.value);
            return true;
        }
        if (Common(g, e, cp, f, failed)) return !failed;
        const int c = g.code;
        if (subclass == "AcDbBlockReference") {
            if (IsPointCode(c, 10)) return f.Coord(g, 10, ins.insert);
            if (c == 2 && ins.block.empty()) ins.block = DecodeText(Trim(g.value), cp, TextKind::kName);
        } else if (subclass == "AcDbTable" && IsPointCode(c, 11) && !haveDirection) {
            if (!f.Coord(g, 11, direction)) return false;
            // The direction is complete once its z has been read; from then on further groups 11,
            // 21 and 31 in the table's section are ignored.
            haveDirection = c == 31;
        }
        return true;
    });
    if (!ok || failed) return false;
    // Direction (0, 1) gives 90 degrees. With x and y both zero there is no angle to derive and
    // the rotation keeps its default.
    if (direction.x != 0 || direction.y != 0)
        ins.rotation = std::atan2(direction.y, direction.x) * (180 / 3.14159265358979323846);
    e.geometry = std::move(ins);
    return true;
}

bool ParseDimension(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    // Bases 10 to 16 are told apart by the last digit: code 34 goes to point14 and sets its z.
    // Group 70 is stored whole, flag bits included, so whoever uses d.type must mask it.
    DimensionGeom d;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (Common(g, e, cp, f, failed)) return !failed;
        const int c = g.code;
        if (IsPointCode(c, 10)) return f.Coord(g, 10, d.definitionPoint);
        if (IsPointCode(c, 11)) return f.Coord(g, 11, d.textMidpoint);
        if (IsPointCode(c, 12)) return f.Coord(g, 12, d.insert);
        if (IsPointCode(c, 13)) return f.Coord(g, 13, d.point13);
        if (IsPointCode(c, 14)) return f.Coord(g, 14, d.point14);
        if (IsPointCode(c, 15)) return f.Coord(g, 15, d.point15);
        if (IsPointCode(c, 16)) return f.Coord(g, 16, d.point16);
        switch (c) {
            case 1:
                d.text = DecodeText(g.value, cp, TextKind::kMText);
                return true;
            case 2:
                d.block = DecodeText(Trim(g.value), cp, TextKind::kName);
                return true;
            case 3:
                d.style = DecodeText(Trim(g.value), cp, TextKind::kName);
                return true;
            case 42:
                return f.Num(g, d.measurement);
            case 50:
                return f.Num(g, d.rotation);
            case 53:
                return f.Num(g, d.textRotation);
            case 70:
                return f.Int(g, d.type);
            case 71:
                return f.Int(g, d.attachment);
            default:
                return true;
        }
    });
    if (!ok || failed) return false;
    e.geometry = std::move(d);
    return true;
}

bool ParseLeader(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    LeaderGeom l;
    int flag = 1;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (Common(g, e, cp, f, failed)) return !failed;
        switch (g.code) {
            case 10:
                l.vertices.emplace_back();
                return f.Num(g, l.vertices.back().x);
            case 20:
            case 30:
                if (l.vertices.empty()) return f.Fail(g, "comes before its vertex's x");
                return f.Coord(g, 10, l.vertices.back());
            case 211:
            case 221:
            case 231:
                return f.Coord(g, 211, l.horizontalDirection);
            case 3:
                l.style = DecodeText(Trim(g.value), cp, TextKind::kName);
                return true;
            case 71:
                if (!f.Int(g, flag)) return false;
                l.arrowhead = flag != 0;
                return true;
            case 72:
                return f.Int(g, l.pathType);
            case 73:
                return f.Int(g, l.creation);
            case 40:
                return f.Num(g, l.textHeight);
            case 41:
                return f.Num(g, l.textWidth);
            default:
                return true;
        }
    });
    if (!ok || failed) return false;
    // Common has put group 210 into the extrusion. For a leader it is the normal, so it moves to
    // l.normal before the extrusion is reset; the other order would lose it.
    l.normal = e.extrusion;
    e.extrusion = Point3{0, 0, 1};  // the vertices are in world coordinates
    e.geometry = std::move(l);
    return true;
}

bool ParseImage(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    ImageGeom im;
    // Width and height arrive as groups 13 and 23 and pass through a Point3 so that Coord can be
    // used; only x and y are kept.
    Point3 size;
    int clipping = 0;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        if (Common(g, e, cp, f, failed)) return !failed;
        const int c = g.code;
        if (IsPointCode(c, 10)) return f.Coord(g, 10, im.insert);
        if (IsPointCode(c, 11)) return f.Coord(g, 11, im.u);
        if (IsPointCode(c, 12)) return f.Coord(g, 12, im.v);
        if (c == 13 || c == 23) return f.Coord(g, 13, size);
        switch (c) {
            case 14:
                im.clip.emplace_back();
                return f.Num(g, im.clip.back().x);
            case 24:
                if (im.clip.empty()) return f.Fail(g, "comes before its vertex's x");
                return f.Num(g, im.clip.back().y);
            case 70:
                return f.Int(g, im.flags);
            case 71:
                return f.Int(g, im.clipType);
            case 280:
                if (!f.Int(g, clipping)) return false;
                im.clipping = clipping != 0;
                return true;
            case 340:
                im.imageDef = GroupHandle(g);
                return true;
            default:
                return true;
        }
    });
    if (!ok || failed) return false;
    im.size = Point2{size.x, size.y};
    e.extrusion = Point3{0, 0, 1};
    e.geometry = std::move(im);
    return true;
}

// HATCH is read in file order: its boundary paths and pattern lines are sequences
// whose groups mean different things in different places.
class HatchParser {
  public:
    HatchParser(const std::vector<Group>& g, int cp, Entity& e, Fields& f) : g_(g), cp_(cp), e_(e), f_(f) {}

    bool Run() {
        HatchGeom h;
        Point3 elevation;
        // Group 0 is the type name. In this loop a case that breaks leaves one group to the ++i at
        // the bottom, while 91, 78 and 98 move i past everything they read and then continue;
        // reaching the ++i as well would lose the group after them.
        size_t i = 1;
        while (i < g_.size()) {
            const Group& g = g_[i];
            if (g.code >= 1000) break;
            if (g.code == 102) {
                i = SkipAppGroup(i);
                continue;
            }
            bool failed = false;
            // Claims the codes that entities share before the hatch's own switch sees them, but
            // only between the sequences: inside a path or a pattern line the helpers read the
            // groups directly.
            if (Common(g, e_, cp_, f_, failed)) {
                if (failed) return false;
                ++i;
                continue;
            }
            switch (g.code) {
                case 10:
                case 20:
                case 30:
                    if (!f_.Coord(g, 10, elevation)) return false;
                    break;
                case 2:
                    h.pattern = DecodeText(Trim(g.value), cp_, TextKind::kName);
                    break;
                case 70: {
                    int v = 0;
                    if (!f_.Int(g, v)) return false;
                    h.solid = v != 0;
                    break;
                }
                case 71: {
                    int v = 0;
                    if (!f_.Int(g, v)) return false;
                    h.associative = v != 0;
                    break;
                }
                case 91: {
                    // The count is only an upper limit. The loop also asks for the group that
                    // opens the next item, so a count larger than the data ends early without an
                    // error. Pattern lines and seeds work alike.
                    int n = 0;
                    if (!f_.Int(g, n, 0)) return false;
                    ++i;
                    // Fewer paths than announced: what is there.
                    for (int k = 0; k < n && At(i, 92); ++k)
                        if (!Path(i, h)) return false;
                    continue;
                }
                case 75:
                    if (!f_.Int(g, h.islandStyle)) return false;
                    break;
                case 76:
                    if (!f_.Int(g, h.patternType)) return false;
                    break;
                case 52:
                    if (!f_.Num(g, h.patternAngle)) return false;
                    break;
                case 41:
                    if (!f_.Num(g, h.patternScale)) return false;
                    break;
                case 77: {
                    int v = 0;
                    if (!f_.Int(g, v)) return false;
                    h.patternDouble = v != 0;
                    break;
                }
                case 78: {
                    int n = 0;
                    if (!f_.Int(g, n, 0)) return false;
                    ++i;
                    for (int k = 0; k < n && At(i, 53); ++k)
                        if (!PatternLine(i, h)) return false;
                    continue;
                }
                case 98: {
                    int n = 0;
                    if (!f_.Int(g, n, 0)) return false;
                    ++i;
                    // Seed points use code 10 as well, which this switch otherwise takes for the
                    // elevation; reading them by position keeps them apart. A seed without a y
                    // keeps the default of Point2.
                    for (int k = 0; k < n && i < g_.size() && g_[i].code == 10; ++k) {
                        Point2 p;
                        if (!f_.Num(g_[i], p.x)) return false;
                        ++i;
                        if (i < g_.size() && g_[i].code == 20) {
                            if (!f_.Num(g_[i], p.y)) return false;
                            ++i;
                        }
                        h.seeds.push_back(p);
                    }
                    continue;
                }
                case 450: {
                    int v = 0;
                    if (!f_.Int(g, v)) return false;
                    h.gradient = v != 0;
                    break;
                }
                case 470:
                    h.gradientName = DecodeText(Trim(g.value), cp_, TextKind::kName);
                    break;
                default:
                    break;
            }
            ++i;
        }
        h.elevation = elevation.z;
        // The pattern name alone makes the hatch solid, even where group 70 says 0.
        if (h.pattern == "SOLID" || h.pattern == "solid") h.solid = true;
        e_.geometry = std::move(h);
        return true;
    }

  private:
    // Returns the index behind a block of groups enclosed by 102. With "{ACAD_REACTORS" at 5, a
    // handle at 6 and "}" at 7 the result is 8. A 102 that opens nothing is stepped over alone,
    // and a block that is never closed runs to the end of the groups.
    size_t SkipAppGroup(size_t i) {
        std::string_view v = Trim(g_[i].value);
        ++i;
        if (v.empty() || v.front() != '{') return i;
        while (i < g_.size() &&
               !(g_[i].code == 102 && !Trim(g_[i].value).empty() && Trim(g_[i].value).front() == '}'))
            ++i;
        return i < g_.size() ? i + 1 : i;
    }
    // Reads the group at `i` if it has `code`; false (and no error) otherwise.
    bool At(size_t i, int code) const { return i < g_.size() && g_[i].code == code; }
    // Reads an optional group at a fixed place: if the next group has another code, nothing is
    // consumed and the call succeeds. Calls must therefore follow the order of the groups in the
    // file, because a group met out of turn is not searched for and holds up the reads after it.
    bool Num(size_t& i, int code, double& v) {
        if (!At(i, code)) return true;  // absent: the default stays
        if (!f_.Num(g_[i], v)) return false;
        ++i;
        return true;
    }
    bool Int(size_t& i, int code, int& v) {
        if (!At(i, code)) return true;
        if (!f_.Int(g_[i], v)) return false;
        ++i;
        return true;
    }
    // The y code is the x code plus 10. Either half may be absent on its own, and a z would be
    // left for the next reader.
    bool Pt(size_t& i, int code, Point2& p) { return Num(i, code, p.x) && Num(i, code + 10, p.y); }
    // An absent count is 0, which makes the loop that uses it read nothing. Negative counts and
    // those over ten million are errors.
    bool Count(size_t& i, int code, int& n) {
        n = 0;
        if (!At(i, code)) return true;
        if (!f_.Int(g_[i], n, 0, 10000000)) return false;
        ++i;
        return true;
    }

    bool Path(size_t& i, HatchGeom& h) {
        HatchPath p;
        if (!At(i, 92)) return true;  // fewer paths than announced: what is there
        if (!f_.Int(g_[i], p.flags)) return false;
        ++i;
        // Bit 2 selects the form of the path: one list of vertices with bulges, or a list of
        // separate edges. Both end with the same list of source objects below.
        if (p.flags & 2) {
            p.isPolyline = true;
            int hasBulge = 0, closed = 1, n = 0;
            if (!Int(i, 72, hasBulge) || !Int(i, 73, closed) || !Count(i, 93, n)) return false;
            p.closed = closed != 0;
            for (int k = 0; k < n && At(i, 10); ++k) {
                PolyVertex v;
                Point2 q;
                if (!Pt(i, 10, q) || !Num(i, 42, v.bulge)) return false;
                v.position = Point3{q.x, q.y, 0};
                p.polyline.push_back(v);
            }
        } else {
            int n = 0;
            if (!Count(i, 93, n)) return false;
            for (int k = 0; k < n && At(i, 72); ++k) {
                HatchEdge edge;
                int type = 1;
                if (!Int(i, 72, type)) return false;
                // Checked before the cast, since a value outside 1 to 4 has no case in the switch
                // below. Int has already moved past the group, so the error names the one at i -
                // 1.
                if (type < 1 || type > 4) return f_.Fail(g_[i - 1], "names an unknown boundary edge type");
                edge.type = static_cast<HatchEdgeType>(type);
                int ccw = 1;
                switch (edge.type) {
                    case HatchEdgeType::kLine:
                        if (!Pt(i, 10, edge.p0) || !Pt(i, 11, edge.p1)) return false;
                        break;
                    case HatchEdgeType::kArc:
                        if (!Pt(i, 10, edge.p0) || !Num(i, 40, edge.radius) || !Num(i, 50, edge.startAngle) ||
                            !Num(i, 51, edge.endAngle) || !Int(i, 73, ccw))
                            return false;
                        edge.counterClockwise = ccw != 0;
                        break;
                    case HatchEdgeType::kEllipse:
                        if (!Pt(i, 10, edge.p0) || !Pt(i, 11, edge.p1) || !Num(i, 40, edge.ratio) ||
                            !Num(i, 50, edge.startAngle) || !Num(i, 51, edge.endAngle) || !Int(i, 73, ccw))
                            return false;
                        edge.counterClockwise = ccw != 0;
                        break;
                    case HatchEdgeType::kSpline: {
                        // Counts come first, then the lists they announce. Code 73 means rational
                        // here, though it is the direction in an arc and the closed flag in a
                        // polyline path, so these groups can be told apart only by position, not
                        // by a switch on codes.
                        int rational = 0, periodic = 0, knots = 0, controls = 0, fits = 0;
                        if (!Int(i, 94, edge.degree) || !Int(i, 73, rational) || !Int(i, 74, periodic) ||
                            !Count(i, 95, knots) || !Count(i, 96, controls))
                            return false;
                        edge.rational = rational != 0;
                        edge.periodic = periodic != 0;
                        for (int q = 0; q < knots && At(i, 40); ++q) {
                            double v;
                            if (!Num(i, 40, v)) return false;
                            edge.knots.push_back(v);
                        }
                        for (int q = 0; q < controls && At(i, 10); ++q) {
                            Point2 c;
                            if (!Pt(i, 10, c)) return false;
                            edge.controlPoints.push_back(c);
                            // A weight directly follows its point, if there is one; a spline
                            // without any leaves the list empty.
                            if (At(i, 42)) {
                                double w;
                                if (!Num(i, 42, w)) return false;
                                edge.weights.push_back(w);
                            }
                        }
                        // Code 97 counts fit points here; behind the last edge the same code
                        // counts the path's source objects.
                        if (!Count(i, 97, fits)) return false;
                        for (int q = 0; q < fits && At(i, 11); ++q) {
                            Point2 c;
                            if (!Pt(i, 11, c)) return false;
                            edge.fitPoints.push_back(c);
                        }
                        if (!Pt(i, 12, edge.startTangent) || !Pt(i, 13, edge.endTangent)) return false;
                        break;
                    }
                }
                p.edges.push_back(std::move(edge));
            }
        }
        // The boundary objects the path came from.
        int sources = 0;
        if (!Count(i, 97, sources)) return false;
        // The source handles are stepped over here so that Run does not hand them to Common, which
        // could take a 330 for the owner.
        for (int k = 0; k < sources && At(i, 330); ++k) ++i;
        h.paths.push_back(std::move(p));
        return true;
    }

    bool PatternLine(size_t& i, HatchGeom& h) {
        if (!At(i, 53)) return true;
        HatchPatternLine l;
        int dashes = 0;
        // These calls mirror the fixed order of the groups: angle, base point, offset, then the
        // number of dashes and the dashes. Reordering them would leave values at their defaults.
        if (!Num(i, 53, l.angle) || !Num(i, 43, l.base.x) || !Num(i, 44, l.base.y) ||
            !Num(i, 45, l.offset.x) || !Num(i, 46, l.offset.y) || !Count(i, 79, dashes))
            return false;
        for (int k = 0; k < dashes && At(i, 49); ++k) {
            double v;
            if (!Num(i, 49, v)) return false;
            l.dashes.push_back(v);
        }
        h.patternLines.push_back(std::move(l));
        return true;
    }

    const std::vector<Group>& g_;
    int cp_;
    Entity& e_;
    Fields& f_;
};

// Fills just the common properties and leaves e.geometry untouched; the result of Common is
// ignored because unclaimed groups are of no interest. Viewports and unknown types end here, and a
// malformed common property still fails them.
bool ParseOther(const std::vector<Group>& groups, int cp, Entity& e, Fields& f) {
    bool failed = false;
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        Common(g, e, cp, f, failed);
        return !failed;
    });
    return ok && !failed;
}

}  // namespace

// Tries the table first, then the names that share a kind with another type. By kind alone MINSERT
// and ACAD_TABLE cannot be told from INSERT; ParseEntity separates the table again by its name.
EntityKind KindOfType(std::string_view type) {
    for (const Kind& k : kKinds)
        if (type == k.name) return k.kind;
    if (type == "MINSERT" || type == "ACAD_TABLE") return EntityKind::kInsert;
    // Dimensions of AutoCAD 2004 and later with their own type names, drawn from their
    // geometry blocks as DIMENSION is.
    if (type == "ARC_DIMENSION" || type == "LARGE_RADIAL_DIMENSION") return EntityKind::kDimension;
    return EntityKind::kOther;
}

bool ParseEntity(const std::vector<Group>& groups, int cp, Entity& e, ParseError& error) {
    // An empty list gives an empty type name and so kOther. When the result is false, e may
    // already hold its type and some common properties but has received no geometry.
    const std::string_view type = groups.empty() ? std::string_view() : Trim(groups[0].value);
    e.typeName.assign(type);
    e.kind = KindOfType(type);
    Fields f(e.typeName.c_str(), error);
    switch (e.kind) {
        case EntityKind::kLine:
        case EntityKind::kXLine:
        case EntityKind::kRay:
        case EntityKind::kPoint:
        case EntityKind::kCircle:
        case EntityKind::kArc:
        case EntityKind::kEllipse:
        case EntityKind::kSolid:
        case EntityKind::kTrace:
        case EntityKind::k3DFace:
            return ParseSimple(groups, cp, e, f, error);
        case EntityKind::kText:
        case EntityKind::kAttrib:
        case EntityKind::kAttdef:
            return ParseText(groups, cp, e, f);
        case EntityKind::kMText:
            return ParseMText(groups, cp, e, f);
        case EntityKind::kLwPolyline:
            return ParseLwPolyline(groups, cp, e, f);
        case EntityKind::kPolyline:
            return ParsePolylineHead(groups, cp, e, f);
        case EntityKind::kSpline:
            return ParseSpline(groups, cp, e, f);
        case EntityKind::kInsert:
            // Both types share kInsert, but a table uses INSERT's codes for other data, so it
            // needs the parser that watches the subclass.
            return type == "ACAD_TABLE" ? ParseTable(groups, cp, e, f) : ParseInsert(groups, cp, e, f);
        case EntityKind::kDimension:
            return ParseDimension(groups, cp, e, f);
        case EntityKind::kLeader:
            return ParseLeader(groups, cp, e, f);
        case EntityKind::kHatch:
            return HatchParser(groups, cp, e, f).Run();
        case EntityKind::kWipeout:
        case EntityKind::kImage:
            return ParseImage(groups, cp, e, f);
        case EntityKind::kViewport:
        case EntityKind::kOther:
            return ParseOther(groups, cp, e, f);
    }
    return ParseOther(groups, cp, e, f);
}

bool ParseVertex(const std::vector<Group>& groups, PolylineGeom& poly, ParseError& error) {
    // Common is not called: a vertex's layer, colour and handle are dropped, and only its geometry
    // is added to poly.
    Fields f("VERTEX", error);
    PolyVertex v;
    // Codes 71 to 74 fill places 0 to 3. Places without a group stay 0, so a triangle ends in 0;
    // negative indexes pass through unchanged.
    std::array<int, 4> face = {0, 0, 0, 0};
    bool ok = ForEach(groups, [&](size_t, const Group& g) {
        const int c = g.code;
        if (IsPointCode(c, 10)) return f.Coord(g, 10, v.position);
        switch (c) {
            case 40:
                return f.Num(g, v.startWidth);
            case 41:
                return f.Num(g, v.endWidth);
            case 42:
                return f.Num(g, v.bulge);
            case 70:
                return f.Int16(g, v.flags);
            case 71:
            case 72:
            case 73:
            case 74:
                return f.Int(g, face[static_cast<size_t>(c - 71)]);
            default:
                return true;
        }
    });
    if (!ok) return false;
    // A polyface face record: flag 128 without 64.
    if ((v.flags & 128) && !(v.flags & 64) && (poly.flags & kPolyface)) {
        // In a polyface, flags of 128 give a face and 192, which is 128 + 64, gives a vertex.
        // Under a head without kPolyface even a 128 goes to the vertices.
        poly.faces.push_back(face);
    } else {
        // A 2D vertex with both widths zero inherits the head's defaults. 3D polylines, meshes and
        // polyfaces are left out, and a vertex with just one width set keeps its own pair, so a
        // taper to a point survives.
        if (v.startWidth == 0 && v.endWidth == 0 && !(poly.flags & (kPoly3D | kPolyMesh | kPolyface))) {
            v.startWidth = poly.defaultStartWidth;
            v.endWidth = poly.defaultEndWidth;
        }
        poly.vertices.push_back(v);
    }
    return true;
}

}  // namespace cadctl::dxf
