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
// the file has them, owners, subclass markers).
class EntityWriter {
  public:
    EntityWriter(Emitter& em, const Drawing& d, bool r12, bool handles)
        : em_(em), d_(d), r12_(r12), handles_(handles) {}

    // False for kinds it cannot write from fields.
    bool Write(const Entity& e, uint64_t handle) {
        const char* type = nullptr;
        const char* subclass = nullptr;
        switch (e.kind) {
            case EntityKind::kLine:
                type = "LINE";
                subclass = "AcDbLine";
                break;
            case EntityKind::kText:
                type = "TEXT";
                subclass = "AcDbText";
                break;
            case EntityKind::kCircle:
                type = "CIRCLE";
                subclass = "AcDbCircle";
                break;
            case EntityKind::kArc:
                type = "ARC";
                subclass = "AcDbCircle";
                break;
            case EntityKind::kPoint:
                type = "POINT";
                subclass = "AcDbPoint";
                break;
            default:
                return false;
        }
        em_.Str(0, type);
        if (handles_ && handle) em_.Handle(5, handle);
        if (!r12_) {
            const uint64_t owner = e.owner ? e.owner : d_.source.modelSpaceRecord;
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
        if (!r12_) em_.Str(100, subclass);
        if (e.thickness != 0) em_.Num(39, e.thickness);
        if (const auto* l = e.As<LineGeom>()) {
            em_.Point(10, l->start);
            em_.Point(11, l->end);
        } else if (const auto* t = e.As<TextGeom>()) {
            em_.Point(10, t->insert);
            em_.Num(40, t->height);
            em_.Str(1, dxf::EncodeText(t->text, Utf8()));
            if (t->rotation != 0) em_.Num(50, t->rotation);
            if (t->widthFactor != 1) em_.Num(41, t->widthFactor);
            if (t->oblique != 0) em_.Num(51, t->oblique);
            if (t->style != "STANDARD" && d_.FindStyle(t->style)) em_.Str(7, Name(t->style));
            if (t->generation != 0) em_.Int(71, t->generation);
            const bool justified = t->hAlign != 0 || t->vAlign != 0;
            if (t->hAlign != 0) em_.Int(72, t->hAlign);
            if (justified) em_.Point(11, t->hasAlign ? t->align : t->insert);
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
        } else {
            return false;  // the kind and its geometry disagree
        }
        if (e.extrusion.x != 0 || e.extrusion.y != 0 || e.extrusion.z != 1) em_.Point(210, e.extrusion);
        return true;
    }

  private:
    bool Utf8() const { return d_.header.Utf8Texts(); }
    std::string Name(const std::string& s) const { return dxf::EncodeText(s, Utf8()); }

    Emitter& em_;
    const Drawing& d_;
    bool r12_, handles_;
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

// The largest handle (groups 5 and 105) a file gives out.
uint64_t MaxHandle(std::string_view bytes) {
    dxf::GroupReader gr(bytes);
    dxf::Group g;
    uint64_t m = 0;
    bool seed = false;  // the value of $HANDSEED is a group 5 too
    while (gr.Next(g)) {
        if ((g.code == 5 || g.code == 105) && !seed) m = std::max(m, dxf::GroupHandle(g));
        seed = g.code == 9 && dxf::Trim(g.value) == "$HANDSEED";
    }
    return m;
}

// The first handle for `count` added entities: $HANDSEED when it lies above every
// handle of the file and leaves room for them, otherwise just above the largest handle
// (a stale seed would give out handles that tables or objects already own). False when
// the handles would run out: 64 bits past the largest, with the next seed to write.
bool FirstFreeHandle(uint64_t seed, uint64_t largest, size_t count, uint64_t& first) {
    const uint64_t kLast = std::numeric_limits<uint64_t>::max();
    // The entities take [first, first + count) and the seed written is first + count.
    auto fits = [&](uint64_t from) { return from != 0 && from <= kLast - count; };
    if (seed > largest && fits(seed)) {
        first = seed;
        return true;
    }
    if (largest < kLast && fits(largest + 1)) {
        first = largest + 1;
        return true;
    }
    return false;
}

bool WriteOver(const Drawing& d, std::string& out, std::string& why) {
    const std::string& src = *d.source.bytes;
    const int version = d.header.VersionNumber();
    const bool r12 = version != 0 && version <= 1009;
    const bool handles = !r12 || d.source.handles;

    size_t added = 0;
    for (const auto* list : {&d.entities, &d.paperEntities})
        for (const Entity& e : *list) added += NeedsWriting(e) ? 1 : 0;

    size_t freshCount = 0;
    for (const auto* list : {&d.entities, &d.paperEntities})
        for (const Entity& e : *list) freshCount += e.source.length ? 0 : 1;
    uint64_t firstHandle = d.header.handseed;
    if (handles && freshCount &&
        !FirstFreeHandle(d.header.handseed, MaxHandle(src), freshCount, firstHandle)) {
        why = "the file's handles have run out (its largest handle leaves no room for " +
              std::to_string(freshCount) + " new entities)";
        return false;
    }
    uint64_t next = firstHandle;

    const char* eol = "\n";
    if (!d.source.binary) {
        const size_t nl = src.find('\n');
        if (dxf::LineEndOf(src) == '\r')
            eol = "\r";
        else if (nl != std::string::npos && nl > 0 && src[nl - 1] == '\r')
            eol = "\r\n";
    }
    out.clear();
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
    next = firstHandle + fresh.size();  // the $HANDSEED written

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
    return true;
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

bool WriteDxf(const Drawing& d, std::string& out, std::string& why) {
    if (d.source.bytes) return WriteOver(d, out, why);
    out = WriteFresh(d);
    return true;
}

std::string WriteDxf(const Drawing& d) {
    std::string out, why;
    if (!WriteDxf(d, out, why)) return std::string();
    return out;
}

}  // namespace cadctl
