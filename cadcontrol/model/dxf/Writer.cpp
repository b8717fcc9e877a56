// Writing a drawing as DXF. A drawing read from a file is written back from that
// file's bytes: everything outside the ENTITIES section as it was (with $HANDSEED
// moved past the handles given to new entities and, when entities were added or
// edited, $EXTMIN/$EXTMAX set to the drawing's extents), unchanged entities byte for byte,
// edited and added ones from their fields in the file's version and format. A
// drawing that never came from a file is written as a small R12 file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "Dxf.h"
#include "Groups.h"
#include "Text.h"
#include "render/Scene.h"

namespace cadctl {

namespace {

// Groups in ASCII (code right-aligned in three columns, as AutoCAD writes them) or
// binary form.
class Emitter {
  public:
    Emitter(std::string& out, bool binary, bool shortCodes, const char* eol)
        : out_(out), binary_(binary), shortCodes_(shortCodes), eol_(eol) {}

    void Str(int code, std::string_view v) {
        Code(code);
        if (binary_) {
            out_.append(v);
            out_ += '\0';
        } else {
            Line(v);
        }
    }
    void Num(int code, double v) {
        Code(code);
        if (binary_) {
            char b[8];
            std::memcpy(b, &v, 8);
            out_.append(b, 8);
        } else {
            Line(FormatNumber(v));
        }
    }
    void Int(int code, long long v) {
        Code(code);
        if (!binary_) {
            Line(std::to_string(v));
            return;
        }
        switch (dxf::TypeOfCode(code)) {
            case dxf::ValueType::kBool:
                out_ += static_cast<char>(v & 0xFF);
                break;
            case dxf::ValueType::kInt32:
                for (int i = 0; i < 4; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
                break;
            case dxf::ValueType::kInt64:
                for (int i = 0; i < 8; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
                break;
            default:
                for (int i = 0; i < 2; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
                break;
        }
    }
    void Handle(int code, uint64_t h) {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
        Str(code, buf);
    }
    void Point(int code, const Point3& p, bool z = true) {
        Num(code, p.x);
        Num(code + 10, p.y);
        if (z) Num(code + 20, p.z);
    }

  private:
    void Code(int code) {
        if (binary_) {
            if (shortCodes_) {
                if (code >= 255) {
                    out_ += static_cast<char>(255);
                    out_ += static_cast<char>(code & 0xFF);
                    out_ += static_cast<char>((code >> 8) & 0xFF);
                } else {
                    out_ += static_cast<char>(code);
                }
            } else {
                out_ += static_cast<char>(code & 0xFF);
                out_ += static_cast<char>((code >> 8) & 0xFF);
            }
            return;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "%3d", code);
        Line(buf);
    }
    void Line(std::string_view v) {
        out_.append(v);
        out_ += eol_;
    }

    std::string& out_;
    bool binary_, shortCodes_;
    const char* eol_;
};

// An entity from its fields. `r12` leaves out what R12 does not know (handles unless
// the file has them, owners, subclass markers). Entities that are written with
// entities of their own (a POLYLINE's VERTEXes, an INSERT's ATTRIBs, the SEQEND after
// them) take handles for those from `subHandles`.
class EntityWriter {
  public:
    EntityWriter(Emitter& em, const Drawing& d, bool r12, bool handles)
        : em_(em), d_(d), r12_(r12), handles_(handles) {}

    void SetSubHandles(uint64_t* next) { subHandles_ = next; }

    // How many handles of its own an entity needs besides its own one when written.
    static size_t SubHandles(const Entity& e, bool r12) {
        if (const auto* pl = e.As<PolylineGeom>()) {
            if (e.kind == EntityKind::kPolyline || r12) return pl->vertices.size() + 1;
            return 0;
        }
        if (const auto* ins = e.As<InsertGeom>()) {
            size_t n = 0;
            for (const Entity& a : ins->attribs) n += a.handle ? 0 : 1;
            return ins->attribs.empty() ? 0 : n + 1;
        }
        return 0;
    }

    // False for kinds it cannot write from fields (nothing is written then).
    bool Write(const Entity& e, uint64_t handle) {
        if (!Writable(e)) return false;
        const char* type = nullptr;
        const char* subclass = nullptr;
        switch (e.kind) {
            case EntityKind::kLine:
                type = "LINE", subclass = "AcDbLine";
                break;
            case EntityKind::kText:
                type = "TEXT", subclass = "AcDbText";
                break;
            case EntityKind::kCircle:
                type = "CIRCLE", subclass = "AcDbCircle";
                break;
            case EntityKind::kArc:
                type = "ARC", subclass = "AcDbCircle";
                break;
            case EntityKind::kPoint:
                type = "POINT", subclass = "AcDbPoint";
                break;
            case EntityKind::kEllipse:
                type = "ELLIPSE", subclass = "AcDbEllipse";
                break;
            case EntityKind::kLwPolyline:
                if (r12_) return WritePolyline(e, handle);
                type = "LWPOLYLINE", subclass = "AcDbPolyline";
                break;
            case EntityKind::kPolyline:
                return WritePolyline(e, handle);
            case EntityKind::kSpline:
                type = "SPLINE", subclass = "AcDbSpline";
                break;
            case EntityKind::kMText:
                type = "MTEXT", subclass = "AcDbMText";
                break;
            case EntityKind::kInsert:
                type = "INSERT", subclass = "AcDbBlockReference";
                break;
            case EntityKind::kSolid:
                type = "SOLID", subclass = "AcDbTrace";
                break;
            case EntityKind::kTrace:
                type = "TRACE", subclass = "AcDbTrace";
                break;
            case EntityKind::k3DFace:
                type = "3DFACE", subclass = "AcDbFace";
                break;
            case EntityKind::kXLine:
                type = "XLINE", subclass = "AcDbXline";
                break;
            case EntityKind::kRay:
                type = "RAY", subclass = "AcDbRay";
                break;
            default:
                return false;
        }
        Head(e, type, handle, 0);
        if (!r12_) em_.Str(100, subclass);
        if (e.thickness != 0 && e.kind != EntityKind::kEllipse && e.kind != EntityKind::kSpline &&
            e.kind != EntityKind::kMText && e.kind != EntityKind::kInsert)
            em_.Num(39, e.thickness);
        bool extrusion = true;
        if (const auto* l = e.As<LineGeom>()) {
            em_.Point(10, l->start);
            em_.Point(11, l->end);
        } else if (const auto* r = e.As<RayGeom>()) {
            em_.Point(10, r->point);
            em_.Point(11, r->direction);
            extrusion = false;
        } else if (const auto* t = e.As<TextGeom>()) {
            TextBody(*t);
            if (!r12_) em_.Str(100, "AcDbText");
            if (t->vAlign != 0) em_.Int(73, t->vAlign);
        } else if (const auto* c = e.As<CircleGeom>()) {
            em_.Point(10, c->center);
            em_.Num(40, c->radius);
        } else if (const auto* a = e.As<ArcGeom>()) {
            em_.Point(10, a->center);
            em_.Num(40, a->radius);
            if (!r12_) em_.Str(100, "AcDbArc");
            em_.Num(50, a->startAngle);
            em_.Num(51, a->endAngle);
        } else if (const auto* p = e.As<PointGeom>()) {
            em_.Point(10, p->position);
            if (p->xAxisAngle != 0) em_.Num(50, p->xAxisAngle);
        } else if (const auto* el = e.As<EllipseGeom>()) {
            em_.Point(10, el->center);
            em_.Point(11, el->majorAxis);
            Extrusion(e);
            extrusion = false;
            em_.Num(40, el->ratio);
            em_.Num(41, el->startParam);
            em_.Num(42, el->endParam);
        } else if (const auto* pl = e.As<PolylineGeom>()) {
            em_.Int(90, static_cast<long long>(pl->vertices.size()));
            em_.Int(70, pl->flags & (kPolyClosed | kPolyPlinegen));
            if (pl->constantWidth != 0) em_.Num(43, pl->constantWidth);
            const double elevation = pl->vertices.empty() ? pl->elevation : pl->vertices[0].position.z;
            if (elevation != 0) em_.Num(38, elevation);
            for (const PolyVertex& v : pl->vertices) {
                em_.Num(10, v.position.x);
                em_.Num(20, v.position.y);
                if (pl->constantWidth == 0 && (v.startWidth != 0 || v.endWidth != 0)) {
                    em_.Num(40, v.startWidth);
                    em_.Num(41, v.endWidth);
                }
                if (v.bulge != 0) em_.Num(42, v.bulge);
            }
        } else if (const auto* sp = e.As<SplineGeom>()) {
            if (sp->normal.x != 0 || sp->normal.y != 0 || sp->normal.z != 0) em_.Point(210, sp->normal);
            em_.Int(70, sp->flags);
            em_.Int(71, sp->degree);
            em_.Int(72, static_cast<long long>(sp->knots.size()));
            em_.Int(73, static_cast<long long>(sp->controlPoints.size()));
            em_.Int(74, static_cast<long long>(sp->fitPoints.size()));
            em_.Num(42, sp->knotTolerance);
            em_.Num(43, sp->controlTolerance);
            if (!sp->fitPoints.empty()) em_.Num(44, sp->fitTolerance);
            if (sp->hasStartTangent) em_.Point(12, sp->startTangent);
            if (sp->hasEndTangent) em_.Point(13, sp->endTangent);
            for (double k : sp->knots) em_.Num(40, k);
            if (sp->weights.size() == sp->controlPoints.size())
                for (double w : sp->weights) em_.Num(41, w);
            for (const Point3& q : sp->controlPoints) em_.Point(10, q);
            for (const Point3& q : sp->fitPoints) em_.Point(11, q);
            extrusion = false;
        } else if (const auto* mt = e.As<MTextGeom>()) {
            em_.Point(10, mt->insert);
            em_.Num(40, mt->height);
            em_.Num(41, mt->refWidth);
            em_.Int(71, mt->attachment);
            em_.Int(72, mt->drawingDirection);
            // The text in pieces of at most 250 bytes, never inside a character.
            const std::string text = dxf::EncodeText(mt->text, Utf8());
            size_t pos = 0;
            while (text.size() - pos > 250) {
                size_t cut = pos + 250;
                while (cut > pos && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
                em_.Str(3, std::string_view(text).substr(pos, cut - pos));
                pos = cut;
            }
            em_.Str(1, std::string_view(text).substr(pos));
            if (mt->style != "STANDARD" && d_.FindStyle(mt->style)) em_.Str(7, Name(mt->style));
            Extrusion(e);
            extrusion = false;
            if (mt->hasDirection)
                em_.Point(11, mt->xDirection);
            else if (mt->rotation != 0)
                em_.Num(50, mt->rotation);
            em_.Int(73, mt->lineSpacingStyle);
            em_.Num(44, mt->lineSpacingFactor);
            if (mt->backgroundFlags) {
                em_.Int(90, mt->backgroundFlags);
                em_.Int(63, mt->backgroundColor);
                em_.Num(45, mt->backgroundScale);
            }
        } else if (const auto* ins = e.As<InsertGeom>()) {
            if (!ins->attribs.empty()) em_.Int(66, 1);
            em_.Str(2, Name(ins->block));
            em_.Point(10, ins->insert);
            if (ins->scale.x != 1) em_.Num(41, ins->scale.x);
            if (ins->scale.y != 1) em_.Num(42, ins->scale.y);
            if (ins->scale.z != 1) em_.Num(43, ins->scale.z);
            if (ins->rotation != 0) em_.Num(50, ins->rotation);
            if (ins->columns > 1) em_.Int(70, ins->columns);
            if (ins->rows > 1) em_.Int(71, ins->rows);
            if (ins->columnSpacing != 0) em_.Num(44, ins->columnSpacing);
            if (ins->rowSpacing != 0) em_.Num(45, ins->rowSpacing);
            Extrusion(e);
            if (!ins->attribs.empty()) {
                for (const Entity& a : ins->attribs) WriteAttrib(a, handle);
                Seqend(e, handle);
            }
            return true;
        } else if (const auto* f = e.As<FaceGeom>()) {
            for (int i = 0; i < 4; ++i) em_.Point(10 + i, f->corners[i]);
            if (e.kind == EntityKind::k3DFace) {
                if (f->invisibleEdges) em_.Int(70, f->invisibleEdges);
                extrusion = false;
            }
        } else {
            return false;  // the kind and its geometry disagree
        }
        if (extrusion) Extrusion(e);
        return true;
    }

    // True when Write can write `e` in this file's version.
    bool Writable(const Entity& e) const {
        switch (e.kind) {
            case EntityKind::kLine:
            case EntityKind::kText:
            case EntityKind::kCircle:
            case EntityKind::kArc:
            case EntityKind::kPoint:
            case EntityKind::kSolid:
            case EntityKind::kTrace:
            case EntityKind::k3DFace:
            case EntityKind::kLwPolyline:
                return true;
            case EntityKind::kInsert:
                for (const Entity& a : e.As<InsertGeom>() ? e.As<InsertGeom>()->attribs : std::vector<Entity>())
                    if (!a.As<TextGeom>()) return false;
                return e.As<InsertGeom>() != nullptr;
            case EntityKind::kPolyline: {
                const auto* pl = e.As<PolylineGeom>();
                return pl && !(pl->flags & (kPolyMesh | kPolyface));
            }
            case EntityKind::kEllipse:
            case EntityKind::kSpline:
            case EntityKind::kMText:
            case EntityKind::kXLine:
            case EntityKind::kRay:
                return !r12_;
            default:
                return false;
        }
    }

  private:
    bool Utf8() const { return d_.header.Utf8Texts(); }
    std::string Name(const std::string& s) const { return dxf::EncodeText(s, Utf8()); }

    uint64_t NextSub() { return subHandles_ ? (*subHandles_)++ : 0; }

    // The type, handle, owner and common properties.
    void Head(const Entity& e, const char* type, uint64_t handle, uint64_t ownerOverride) {
        em_.Str(0, type);
        if (handles_ && handle) em_.Handle(5, handle);
        if (!r12_) {
            const uint64_t owner = ownerOverride ? ownerOverride : e.owner ? e.owner : d_.source.modelSpaceRecord;
            if (owner) em_.Handle(330, owner);
            em_.Str(100, "AcDbEntity");
        }
        if (e.paperSpace) em_.Int(67, 1);
        em_.Str(8, Name(e.layer.empty() ? std::string("0") : e.layer));
        if (!e.linetype.empty()) em_.Str(6, Name(e.linetype));
        if (e.color != 256) em_.Int(62, e.color);
        if (!r12_ && e.lineweight != -1) em_.Int(370, e.lineweight);
        if (!r12_ && e.trueColor >= 0) em_.Int(420, e.trueColor);
        if (e.linetypeScale != 1) em_.Num(48, e.linetypeScale);
        if (e.invisible) em_.Int(60, 1);
    }

    void Extrusion(const Entity& e) {
        if (e.extrusion.x != 0 || e.extrusion.y != 0 || e.extrusion.z != 1) em_.Point(210, e.extrusion);
    }

    void TextBody(const TextGeom& t) {
        em_.Point(10, t.insert);
        em_.Num(40, t.height);
        em_.Str(1, dxf::EncodeText(t.text, Utf8()));
        if (t.rotation != 0) em_.Num(50, t.rotation);
        if (t.widthFactor != 1) em_.Num(41, t.widthFactor);
        if (t.oblique != 0) em_.Num(51, t.oblique);
        if (t.style != "STANDARD" && d_.FindStyle(t.style)) em_.Str(7, Name(t.style));
        if (t.generation != 0) em_.Int(71, t.generation);
        const bool justified = t.hAlign != 0 || t.vAlign != 0;
        if (t.hAlign != 0) em_.Int(72, t.hAlign);
        if (justified) em_.Point(11, t.hasAlign ? t.align : t.insert);
    }

    void WriteAttrib(const Entity& a, uint64_t owner) {
        const TextGeom& t = *a.As<TextGeom>();
        const uint64_t h = a.handle ? a.handle : NextSub();
        Head(a, "ATTRIB", h, owner);
        if (!r12_) em_.Str(100, "AcDbText");
        TextBody(t);
        if (!r12_) em_.Str(100, "AcDbAttribute");
        em_.Str(2, Name(t.tag));
        em_.Int(70, t.attribFlags);
        if (t.vAlign != 0) em_.Int(74, t.vAlign);
        Extrusion(a);
    }

    void Seqend(const Entity& parent, uint64_t owner) {
        Entity s;
        s.layer = parent.layer;
        s.paperSpace = parent.paperSpace;
        Head(s, "SEQEND", NextSub(), owner);
    }

    // POLYLINE with VERTEX entities and a SEQEND (also an LWPOLYLINE in an R12 file).
    bool WritePolyline(const Entity& e, uint64_t handle) {
        const auto* pl = e.As<PolylineGeom>();
        if (!pl || (pl->flags & (kPolyMesh | kPolyface))) return false;
        const bool is3d = (pl->flags & kPoly3D) != 0;
        Head(e, "POLYLINE", handle, 0);
        if (!r12_) em_.Str(100, is3d ? "AcDb3dPolyline" : "AcDb2dPolyline");
        em_.Int(66, 1);
        const double elevation = pl->vertices.empty() || is3d ? pl->elevation : pl->vertices[0].position.z;
        em_.Point(10, Point3{0, 0, is3d ? 0 : elevation});
        if (e.thickness != 0) em_.Num(39, e.thickness);
        const int flags = e.kind == EntityKind::kLwPolyline ? (pl->flags & (kPolyClosed | kPolyPlinegen)) : pl->flags;
        em_.Int(70, flags);
        const double w0 = e.kind == EntityKind::kLwPolyline ? pl->constantWidth : pl->defaultStartWidth;
        const double w1 = e.kind == EntityKind::kLwPolyline ? pl->constantWidth : pl->defaultEndWidth;
        if (w0 != 0) em_.Num(40, w0);
        if (w1 != 0) em_.Num(41, w1);
        Extrusion(e);
        for (const PolyVertex& v : pl->vertices) {
            Entity ve;
            ve.layer = e.layer;
            ve.paperSpace = e.paperSpace;
            Head(ve, "VERTEX", NextSub(), handle);
            if (!r12_) {
                em_.Str(100, "AcDbVertex");
                em_.Str(100, is3d ? "AcDb3dPolylineVertex" : "AcDb2dVertex");
            }
            em_.Point(10, is3d ? v.position : Point3{v.position.x, v.position.y, elevation});
            const bool own = e.kind == EntityKind::kPolyline || pl->constantWidth == 0;
            if (own && (v.startWidth != 0 || v.endWidth != 0)) {
                em_.Num(40, v.startWidth);
                em_.Num(41, v.endWidth);
            }
            if (v.bulge != 0) em_.Num(42, v.bulge);
            em_.Int(70, is3d ? (v.flags | 32) : v.flags);
        }
        Seqend(e, handle);
        return true;
    }

    Emitter& em_;
    const Drawing& d_;
    bool r12_, handles_;
    uint64_t* subHandles_ = nullptr;
};

bool NeedsWriting(const Entity& e) { return e.source.length == 0 || e.edited; }

// Bytes of the source file replaced on saving: [begin, end) becomes `text`
// (begin == end inserts it).
struct Patch {
    size_t begin, end;
    std::string text;
};

bool Plausible(double v) { return std::isfinite(v) && std::fabs(v) < 1e19; }

// The z range of the extents: the file's own one (when it holds real values) and
// the entities written from their fields, the only ones that may have moved it.
void ZRange(const Drawing& d, double& zMin, double& zMax) {
    zMin = std::numeric_limits<double>::infinity();
    zMax = -zMin;
    auto add = [&](double z) {
        if (!Plausible(z)) return;
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    };
    if (d.header.hasExtents && Plausible(d.header.extMin.z) && Plausible(d.header.extMax.z) &&
        d.header.extMin.z <= d.header.extMax.z) {
        add(d.header.extMin.z);
        add(d.header.extMax.z);
    }
    for (const Entity& e : d.entities) {
        if (!NeedsWriting(e)) continue;
        if (const auto* l = e.As<LineGeom>()) {
            add(l->start.z);
            add(l->end.z);
        } else if (const auto* t = e.As<TextGeom>()) {
            add(t->insert.z);
        } else if (const auto* c = e.As<CircleGeom>()) {
            add(c->center.z);
        } else if (const auto* a = e.As<ArcGeom>()) {
            add(a->center.z);
        } else if (const auto* p = e.As<PointGeom>()) {
            add(p->position.z);
        }
    }
    if (zMin > zMax) zMin = zMax = 0;
}

// $EXTMIN and $EXTMAX of the drawing as drawn (model space, blocks expanded, curves
// by their extreme points, texts by their estimated boxes) in place of the file's values, or added
// at the end of a HEADER that has none. Nothing when model space draws nothing or
// the file has no HEADER.
void AddExtentsPatches(const Drawing& d, const char* eol, std::vector<Patch>& patches) {
    const render::Box box = render::DrawnExtents(d);
    if (box.Empty()) return;
    double zMin, zMax;
    ZRange(d, zMin, zMax);
    const struct {
        const char* name;
        size_t begin, end;
        Point3 p;
    } vars[2] = {{"$EXTMIN", d.source.extMinBegin, d.source.extMinEnd, Point3{box.minX, box.minY, zMin}},
                 {"$EXTMAX", d.source.extMaxBegin, d.source.extMaxEnd, Point3{box.maxX, box.maxY, zMax}}};
    for (const auto& v : vars) {
        std::string text;
        Emitter em(text, d.source.binary, d.source.shortCodes, eol);
        if (v.begin != SIZE_MAX) {
            em.Point(10, v.p);
            patches.push_back({v.begin, v.end, std::move(text)});
        } else if (d.source.headerEnd != SIZE_MAX) {
            em.Str(9, v.name);
            em.Point(10, v.p);
            patches.push_back({d.source.headerEnd, d.source.headerEnd, std::move(text)});
        }
    }
}

// The largest handle (groups 5 and 105) in a file, for files without $HANDSEED.
uint64_t MaxHandle(std::string_view bytes) {
    dxf::GroupReader gr(bytes);
    dxf::Group g;
    uint64_t m = 0;
    while (gr.Next(g))
        if (g.code == 5 || g.code == 105) m = std::max(m, dxf::GroupHandle(g));
    return m;
}

std::string WriteOver(const Drawing& d) {
    const std::string& src = *d.source.bytes;
    const int version = d.header.VersionNumber();
    const bool r12 = version != 0 && version <= 1009;
    const bool handles = !r12 || d.source.handles;

    size_t added = 0;
    for (const auto* list : {&d.entities, &d.paperEntities})
        for (const Entity& e : *list) added += NeedsWriting(e) ? 1 : 0;

    uint64_t next = d.header.handseed;
    if (handles && added && next == 0) next = MaxHandle(src) + 1;
    const uint64_t firstHandle = next;

    const char* eol = "\n";
    if (!d.source.binary) {
        const size_t nl = src.find('\n');
        if (nl != std::string::npos && nl > 0 && src[nl - 1] == '\r') eol = "\r\n";
    }
    std::string out;
    out.reserve(src.size() + added * 200);
    Emitter em(out, d.source.binary, d.source.shortCodes, eol);
    EntityWriter writer(em, d, r12, handles);

    // Handles of the entities written from their fields: edited ones keep theirs.
    std::vector<const Entity*> sourced;
    for (const auto* list : {&d.entities, &d.paperEntities})
        for (const Entity& e : *list)
            if (e.source.length) sourced.push_back(&e);
    std::sort(sourced.begin(), sourced.end(),
              [](const Entity* a, const Entity* b) { return a->source.offset < b->source.offset; });
    std::vector<const Entity*> fresh;
    for (const auto* list : {&d.entities, &d.paperEntities})
        for (const Entity& e : *list)
            if (!e.source.length) fresh.push_back(&e);
    // Handles of VERTEX, ATTRIB and SEQEND entities written with an entity from its
    // fields come after those of the new entities.
    uint64_t subNext = firstHandle + fresh.size();
    if (handles) writer.SetSubHandles(&subNext);
    size_t subCount = 0;
    for (const auto* list : {&d.entities, &d.paperEntities})
        for (const Entity& e : *list)
            if (NeedsWriting(e) && writer.Writable(e)) subCount += EntityWriter::SubHandles(e, r12);
    next = firstHandle + fresh.size() + (handles ? subCount : 0);  // the $HANDSEED written

    // What the HEADER gets in place of its old bytes: the new $HANDSEED and, when
    // entities were added or edited, the drawing's extents.
    std::vector<Patch> patches;
    const size_t hb = d.source.handseedBegin, he = d.source.handseedEnd;
    if (handles && added && hb != SIZE_MAX) {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(next));
        patches.push_back({hb, he, buf});
    }
    if (added) AddExtentsPatches(d, eol, patches);
    std::stable_sort(patches.begin(), patches.end(),
                     [](const Patch& a, const Patch& b) { return a.begin < b.begin; });

    // Copies src[from, to) with the patches that lie inside it.
    auto copy = [&](size_t from, size_t to) {
        size_t pos = from;
        for (const Patch& p : patches) {
            if (p.begin < pos || p.end > to) continue;
            out.append(src, pos, p.begin - pos);
            out += p.text;
            pos = p.end;
        }
        out.append(src, pos, to - pos);
    };

    // The entities of one ENTITIES section [begin, end), in file order; the added
    // ones go at the end of the last section.
    size_t nextSourced = 0;
    auto writeEntities = [&](size_t begin, size_t end, bool last) {
        while (nextSourced < sourced.size() && sourced[nextSourced]->source.offset < end) {
            const Entity* e = sourced[nextSourced++];
            if (e->source.offset < begin) continue;  // outside every section: cannot happen
            if (e->edited && writer.Write(*e, e->handle)) continue;
            out.append(src, e->source.offset, e->source.length);
        }
        if (!last) return;
        uint64_t h = firstHandle;
        for (const Entity* e : fresh) writer.Write(*e, handles ? h++ : 0);
    };

    const auto& sections = d.source.entitySections;
    if (!sections.empty()) {
        size_t pos = 0;
        for (size_t i = 0; i < sections.size(); ++i) {
            copy(pos, sections[i].first);
            writeEntities(sections[i].first, sections[i].second, i + 1 == sections.size());
            pos = sections[i].second;
        }
        copy(pos, src.size());
    } else {
        const size_t at = std::min(d.source.insertAt, src.size());
        copy(0, at);
        if (!fresh.empty()) {
            em.Str(0, "SECTION");
            em.Str(2, "ENTITIES");
            writeEntities(0, 0, true);
            em.Str(0, "ENDSEC");
        }
        copy(at, src.size());
    }
    return out;
}

std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// A drawing that never came from a file: an R12 file that any DXF reader accepts.
std::string WriteFresh(const Drawing& d) {
    std::string s;
    Emitter em(s, false, false, "\n");
    std::set<std::string> layers = {"0"};
    for (const Entity& e : d.entities) layers.insert(e.layer.empty() ? std::string("0") : Trimmed(e.layer));
    Extents ex = d.Bounds();

    em.Str(0, "SECTION");
    em.Str(2, "HEADER");
    em.Str(9, "$ACADVER");
    em.Str(1, "AC1009");
    em.Str(9, "$DWGCODEPAGE");
    em.Str(3, "ANSI_1252");
    em.Str(9, "$INSBASE");
    em.Point(10, Point3());
    em.Str(9, "$EXTMIN");
    em.Point(10, ex.empty ? Point3() : Point3{ex.minX, ex.minY, 0});
    em.Str(9, "$EXTMAX");
    em.Point(10, ex.empty ? Point3() : Point3{ex.maxX, ex.maxY, 0});
    em.Str(0, "ENDSEC");

    em.Str(0, "SECTION");
    em.Str(2, "TABLES");
    em.Str(0, "TABLE");
    em.Str(2, "LTYPE");
    em.Int(70, 1);
    em.Str(0, "LTYPE");
    em.Str(2, "CONTINUOUS");
    em.Int(70, 0);
    em.Str(3, "Solid line");
    em.Int(72, 65);
    em.Int(73, 0);
    em.Num(40, 0);
    em.Str(0, "ENDTAB");
    em.Str(0, "TABLE");
    em.Str(2, "LAYER");
    em.Int(70, static_cast<long long>(layers.size()));
    for (const std::string& l : layers) {
        em.Str(0, "LAYER");
        em.Str(2, dxf::EncodeText(l, false));
        em.Int(70, 0);
        em.Int(62, 7);
        em.Str(6, "CONTINUOUS");
    }
    em.Str(0, "ENDTAB");
    em.Str(0, "TABLE");
    em.Str(2, "STYLE");
    em.Int(70, 1);
    em.Str(0, "STYLE");
    em.Str(2, "STANDARD");
    em.Int(70, 0);
    em.Num(40, 0);
    em.Num(41, 1);
    em.Num(50, 0);
    em.Int(71, 0);
    em.Num(42, 1);
    em.Str(3, "txt");
    em.Str(4, "");
    em.Str(0, "ENDTAB");
    em.Str(0, "ENDSEC");

    em.Str(0, "SECTION");
    em.Str(2, "BLOCKS");
    em.Str(0, "ENDSEC");

    em.Str(0, "SECTION");
    em.Str(2, "ENTITIES");
    EntityWriter writer(em, d, true, false);
    for (const Entity& e : d.entities) writer.Write(e, 0);
    em.Str(0, "ENDSEC");
    em.Str(0, "EOF");
    return s;
}

}  // namespace

std::string WriteDxf(const Drawing& d) {
    if (d.source.bytes) return WriteOver(d);
    return WriteFresh(d);
}

}  // namespace cadctl
