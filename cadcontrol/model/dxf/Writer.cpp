// Writing a drawing as DXF. A drawing read from a file is written back from that
// file's bytes: everything outside the ENTITIES section as it was (with $HANDSEED
// moved past the handles given to new entities and, when entities were added or
// edited, $EXTMIN/$EXTMAX set to the drawing's extents), unchanged entities byte for byte,
// edited and added ones from their fields in the file's version and format, new
// blocks at the end of the BLOCKS section (with their BLOCK_RECORD entries), new
// layers at the end of the LAYER table and changed ones in their place. A drawing
// that never came from a file is written as a small R12 file, or as R2000 when it
// holds what R12 cannot.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "Dxf.h"
#include "Groups.h"
#include "Text.h"
#include "render/Curves.h"
#include "render/Scene.h"

namespace cadctl {

namespace {

// Groups in ASCII (code right-aligned in three columns, as AutoCAD writes them) or
// binary form.
class Emitter {
  public:
    // The emitter appends to the caller's string and keeps a reference to it, and it keeps `eol`
    // as a bare pointer, so both must outlive it. Several emitters may write into separate strings
    // that are joined later, because no state is carried from one group to the next. `eol` is used
    // in ASCII form only, and `shortCodes` in binary form only.
    Emitter(std::string& out, bool binary, bool shortCodes, const char* eol)
        : out_(out), binary_(binary), shortCodes_(shortCodes), eol_(eol) {}

    // Strings end with a NUL in binary form and with the line end in ASCII form. The text goes out
    // as it is, so a caller has to pass it through EncodeText first: a line break inside `v` would
    // be read as the start of a new group.
    void Str(int code, std::string_view v) {
        Code(code);
        if (binary_) {
            out_.append(v);
            out_ += '\0';
        } else {
            Line(v);
        }
    }
    // In binary form the eight bytes are copied in the machine's own order, which matches the
    // little-endian layout of binary DXF on a little-endian host. The value always takes eight
    // bytes, so `code` has to be one that readers take as a real number.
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
    // In ASCII form the width of an integer does not matter, but in binary form it is fixed by the
    // group code, and a wrong width would shift every group after it. TypeOfCode therefore decides
    // how many bytes go out, low byte first.
    void Int(int code, long long v) {
        Code(code);
        if (!binary_) {
            Line(std::to_string(v));
            return;
        }
        // The width comes from the code and not from the value, so a value too large for its group
        // loses its high bytes. Codes that are neither boolean, 32-bit nor 64-bit take two bytes:
        // 300 under such a code becomes the bytes 2C 01.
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
    // Handles are text in both forms: upper-case hexadecimal without a prefix or leading zeros, so
    // 32 goes out as "20". Sixteen digits and the NUL are the longest case, which fits the 20-byte
    // buffer.
    void Handle(int code, uint64_t h) {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
        Str(code, buf);
    }
    // The axes of a DXF point lie ten codes apart: Point(11, p) writes groups 11, 21 and 31, and
    // Point(210, p) writes 210, 220 and 230. `z` is false where the entity keeps its height
    // elsewhere, as LWPOLYLINE does with group 38.
    void Point(int code, const Point3& p, bool z = true) {
        Num(code, p.x);
        Num(code + 10, p.y);
        if (z) Num(code + 20, p.z);
    }

  private:
    void Code(int code) {
        if (binary_) {
            // Short codes take one byte, with 255 as the mark that a two-byte code follows, low
            // byte first. So 62 is the single byte 3E, while 420 (hex 1A4) becomes FF A4 01. The
            // test is `>=` because 255 itself would otherwise be read as the mark. Without short
            // codes, each code takes two bytes.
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

// Hands out handles for what saving writes new: entities, their vertices and
// attributes, blocks, table entries.
class Handles {
  public:
    // One object is shared by everything written in a save, which is what keeps the handles apart.
    // When disabled, for R12 output without handles, Take gives 0 and does not count, and the
    // writers leave out group 5 when handles are disabled.
    Handles(bool enabled, uint64_t first) : enabled_(enabled), next_(first) {}
    uint64_t Take() { return enabled_ ? next_++ : 0; }
    // The value for $HANDSEED: one past the last handle taken. It is final only after the last
    // Take, so the header value has to be worked out after all the new entities, blocks and table
    // entries have their handles.
    uint64_t Next() const { return next_; }
    bool Enabled() const { return enabled_; }

  private:
    bool enabled_;
    uint64_t next_;
};

// An entity from its fields. `r12` leaves out what R12 does not know (handles unless
// the file has them, owners, subclass markers) and writes the kinds R12 lacks as
// R12 entities (LWPOLYLINE as POLYLINE, MTEXT as TEXT lines, ELLIPSE, SPLINE and
// LEADER as polylines).
class EntityWriter {
  public:
    // The emitter, the drawing and the handle source are held by reference and must outlive the
    // writer. The writer can be used for many entities in a row, since Write sets `owner_` anew
    // each time.
    EntityWriter(Emitter& em, const Drawing& d, bool r12, Handles& handles)
        : em_(em), d_(d), r12_(r12), handles_(handles) {}

    // False for kinds it cannot write from fields (nothing is written then).
    bool Write(const Entity& e, uint64_t handle, uint64_t owner = 0) {
        // This check comes before anything is emitted, so that a refused entity leaves no
        // half-written groups behind. It also proves that the geometry matches the kind, which is
        // why the cases below use the result of As without a null test.
        if (!CanWriteEntity(e)) return false;
        // An owner given by the caller wins, as for entities inside a block; then the one the
        // entity carries, and last the record of model space. If all three are 0, Head leaves out
        // the owner group.
        owner_ = owner ? owner : (e.owner ? e.owner : d_.source.modelSpaceRecord);
        // Kinds that R12 lacks are turned into other entities here and return at once, so the
        // second switch sees them only for later versions. Kinds that R12 shares fall through, and
        // there `r12_` merely suppresses groups such as subclass markers.
        if (r12_) {
            switch (e.kind) {
                case EntityKind::kLwPolyline:
                    return WritePolyline(e, *e.As<PolylineGeom>(), handle);
                case EntityKind::kMText:
                    return WriteMTextAsTexts(e, handle);
                case EntityKind::kEllipse:
                case EntityKind::kSpline:
                case EntityKind::kLeader:
                    return WriteFlattened(e, handle);
                default:
                    break;
            }
        }
        // Each case writes Head first and its own groups after it. Cases that `break` get the
        // extrusion group at the end; cases that return have either written it already, because
        // further entities follow the main one, or have no such group.
        switch (e.kind) {
            case EntityKind::kLine:
                Head(e, "LINE", handle, "AcDbLine");
                em_.Point(10, e.As<LineGeom>()->start);
                em_.Point(11, e.As<LineGeom>()->end);
                break;
            case EntityKind::kText:
                Head(e, "TEXT", handle, "AcDbText");
                TextBody(*e.As<TextGeom>(), "AcDbText");
                break;
            case EntityKind::kCircle:
                Head(e, "CIRCLE", handle, "AcDbCircle");
                em_.Point(10, e.As<CircleGeom>()->center);
                em_.Num(40, e.As<CircleGeom>()->radius);
                break;
            case EntityKind::kArc: {
                const ArcGeom* a = e.As<ArcGeom>();
                // An arc is a circle with angles added: centre and radius stand under the
                // AcDbCircle marker, and the angles must follow the AcDbArc marker. In R12 both
                // markers disappear and the same groups form one plain run.
                Head(e, "ARC", handle, "AcDbCircle");
                em_.Point(10, a->center);
                em_.Num(40, a->radius);
                Sub("AcDbArc");
                em_.Num(50, a->startAngle);
                em_.Num(51, a->endAngle);
                break;
            }
            case EntityKind::kPoint:
                Head(e, "POINT", handle, "AcDbPoint");
                em_.Point(10, e.As<PointGeom>()->position);
                if (e.As<PointGeom>()->xAxisAngle != 0) em_.Num(50, e.As<PointGeom>()->xAxisAngle);
                break;
            case EntityKind::kLwPolyline:
                WriteLwPolyline(e, handle);
                break;
            case EntityKind::kPolyline:
                // Returned directly, without the extrusion step at the end: WritePolyline ends
                // with SEQEND, and a group 210 written after that would belong to SEQEND instead
                // of the polyline.
                return WritePolyline(e, *e.As<PolylineGeom>(), handle);
            case EntityKind::kEllipse: {
                const EllipseGeom* g = e.As<EllipseGeom>();
                Head(e, "ELLIPSE", handle, "AcDbEllipse");
                em_.Point(10, g->center);
                em_.Point(11, g->majorAxis);
                em_.Num(40, g->ratio);
                em_.Num(41, g->startParam);
                em_.Num(42, g->endParam);
                break;
            }
            case EntityKind::kSpline:
                WriteSpline(e, handle);
                break;
            case EntityKind::kMText:
                WriteMText(e, handle);
                break;
            case EntityKind::kHatch:
                WriteHatch(e, handle);
                break;
            case EntityKind::kDimension:
                WriteDimension(e, handle);
                break;
            case EntityKind::kLeader:
                WriteLeader(e, handle);
                break;
            case EntityKind::kInsert:
                WriteInsert(e, handle);
                return true;  // with its own extrusion group
            case EntityKind::kSolid:
            case EntityKind::kTrace:
            case EntityKind::k3DFace: {
                const FaceGeom* f = e.As<FaceGeom>();
                const bool face = e.kind == EntityKind::k3DFace;
                Head(e, face ? "3DFACE" : (e.kind == EntityKind::kSolid ? "SOLID" : "TRACE"), handle,
                     face ? "AcDbFace" : "AcDbTrace");
                // The corners take the codes 10 to 13, so corner 2 goes out as groups 12, 22 and
                // 32. All four are written, whatever the shape.
                for (int i = 0; i < 4; ++i) em_.Point(10 + i, f->corners[static_cast<size_t>(i)]);
                if (face && f->invisibleEdges) em_.Int(70, f->invisibleEdges);
                break;
            }
            case EntityKind::kXLine:
            case EntityKind::kRay: {
                // Not in R12 files (nothing read from one is of these kinds).
                if (r12_) return false;
                const RayGeom* r = e.As<RayGeom>();
                const bool x = e.kind == EntityKind::kXLine;
                Head(e, x ? "XLINE" : "RAY", handle, x ? "AcDbXline" : "AcDbRay");
                em_.Point(10, r->point);
                em_.Point(11, r->direction);
                return true;  // no extrusion group
            }
            default:
                return false;
        }
        // This must stay the last group of the entity. It is reached only by kinds that are a
        // single DXF entity, so the group still belongs to the entity that Head opened.
        Extrusion(e);
        return true;
    }

  private:
    bool Utf8() const { return d_.header.Utf8Texts(); }
    std::string Name(const std::string& s) const { return dxf::EncodeText(s, Utf8()); }
    // Subclass markers exist only after R12. Since the test is made here, the body writers can
    // call Sub without looking at the version themselves.
    void Sub(const char* subclass) {
        if (!r12_) em_.Str(100, subclass);
    }
    void Extrusion(const Entity& e) {
        // The direction (0, 0, 1) is the default of the format and is left out, so flat drawings
        // carry no group 210. The comparison is exact: the slightest tilt writes the group.
        if (e.extrusion.x != 0 || e.extrusion.y != 0 || e.extrusion.z != 1) em_.Point(210, e.extrusion);
    }

    // The groups every entity starts with; `subclass` the first of its own.
    void Head(const Entity& e, const char* type, uint64_t handle, const char* subclass) {
        // The type group opens the entity, and every group up to the next code 0 belongs to it.
        // Handle and owner must stand before the AcDbEntity marker, the common properties after
        // it, and the entity's own subclass marker after those.
        em_.Str(0, type);
        // Two conditions are needed: the file must use handles, and this entity must have one. An
        // entity from a source without a handle is written without group 5 instead of with the
        // value 0.
        if (handles_.Enabled() && handle) em_.Handle(5, handle);
        if (!r12_) {
            if (owner_) em_.Handle(330, owner_);
            em_.Str(100, "AcDbEntity");
        }
        if (e.paperSpace) em_.Int(67, 1);
        // The layer group is always written, with "0" for an empty name. The properties after it
        // are left out at their defaults: 256 is the colour "by layer", -1 the lineweight "by
        // layer", and a negative true colour means there is none.
        em_.Str(8, Name(e.layer.empty() ? std::string("0") : e.layer));
        if (!e.linetype.empty()) em_.Str(6, Name(e.linetype));
        if (e.color != 256) em_.Int(62, e.color);
        if (!r12_ && e.lineweight != -1) em_.Int(370, e.lineweight);
        if (!r12_ && e.trueColor >= 0) em_.Int(420, e.trueColor);
        if (e.linetypeScale != 1) em_.Num(48, e.linetypeScale);
        if (e.invisible) em_.Int(60, 1);
        // Null for SEQEND, which has no subclass of its own and stops after the common groups.
        if (subclass) Sub(subclass);
        if (e.thickness != 0) em_.Num(39, e.thickness);
    }

    void TextBody(const TextGeom& t, const char* secondSubclass) {
        em_.Point(10, t.insert);
        em_.Num(40, t.height);
        em_.Str(1, dxf::EncodeText(t.text, Utf8()));
        if (t.rotation != 0) em_.Num(50, t.rotation);
        if (t.widthFactor != 1) em_.Num(41, t.widthFactor);
        if (t.oblique != 0) em_.Num(51, t.oblique);
        // The style is named only if the drawing has it, so that a text does not point to a
        // missing table entry. "STANDARD" is left out because readers assume it when group 7 is
        // absent.
        if (t.style != "STANDARD" && d_.FindStyle(t.style)) em_.Str(7, Name(t.style));
        if (t.generation != 0) em_.Int(71, t.generation);
        // With any alignment other than left on the baseline, readers place the text by group 11
        // and not by group 10. The second point therefore has to be present, and the insertion
        // point stands in for it when the text has none of its own.
        const bool justified = t.hAlign != 0 || t.vAlign != 0;
        if (t.hAlign != 0) em_.Int(72, t.hAlign);
        if (justified) em_.Point(11, t.hasAlign ? t.align : t.insert);
        // A TEXT entity carries its subclass marker twice, and the vertical alignment comes under
        // the second one. An attribute passes null here because its caller writes a different
        // marker afterwards.
        if (secondSubclass) Sub(secondSubclass);
        if (t.vAlign != 0) em_.Int(73, t.vAlign);
    }

    void WriteLwPolyline(const Entity& e, uint64_t handle) {
        const PolylineGeom& p = *e.As<PolylineGeom>();
        Head(e, "LWPOLYLINE", handle, "AcDbPolyline");
        // The vertex count has to equal the number of group 10 points that follow, since readers
        // rely on it. All the vertices are written, so the size of the list can be used as it is.
        em_.Int(90, static_cast<long long>(p.vertices.size()));
        // Only the closed and linetype-generation bits mean anything in an LWPOLYLINE. The other
        // bits belong to the older POLYLINE and are masked out.
        em_.Int(70, p.flags & (kPolyClosed | kPolyPlinegen));
        if (p.constantWidth != 0) em_.Num(43, p.constantWidth);
        if (p.elevation != 0) em_.Num(38, p.elevation);
        for (const PolyVertex& v : p.vertices) {
            // Each point starts a new vertex, so its widths and bulge have to follow it and come
            // before the next group 10. Two zero widths are left out together; if either is set,
            // both are written, so that a taper to zero is kept.
            em_.Point(10, v.position, false);
            if (v.startWidth != 0 || v.endWidth != 0) {
                em_.Num(40, v.startWidth);
                em_.Num(41, v.endWidth);
            }
            if (v.bulge != 0) em_.Num(42, v.bulge);
        }
    }

    // POLYLINE with its VERTEX entities and SEQEND (2D and 3D; not meshes).
    bool WritePolyline(const Entity& e, const PolylineGeom& p, uint64_t handle) {
        // Refused before anything is written. Meshes need vertex flags and face records that this
        // method does not produce.
        if (p.flags & (kPolyMesh | kPolyface)) return false;
        const bool is3d = (p.flags & kPoly3D) != 0;
        Head(e, "POLYLINE", handle, is3d ? "AcDb3dPolyline" : "AcDb2dPolyline");
        em_.Int(66, 1);
        // The point of a POLYLINE is a carrier for the elevation: x and y are 0 and z holds the
        // height. Group 66 before it announces that vertices follow.
        em_.Point(10, Point3{0, 0, p.elevation});
        em_.Int(70, p.flags);
        if (p.defaultStartWidth != 0) em_.Num(40, p.defaultStartWidth);
        if (p.defaultEndWidth != 0) em_.Num(41, p.defaultEndWidth);
        // An LWPOLYLINE has one width for the whole line, which POLYLINE does not know, so it is
        // handed down to the vertices. For other kinds, flattened curves included, it is 0.
        const double constant = e.kind == EntityKind::kLwPolyline ? p.constantWidth : 0;
        // Must come before the first VERTEX. From there on, groups belong to the vertices and no
        // longer to the polyline.
        Extrusion(e);
        const uint64_t polylineHandle = handle;
        for (const PolyVertex& v : p.vertices) {
            // Vertices repeat the common properties of the polyline, such as layer and colour, so
            // a copy of the entity serves as their head. The geometry is dropped because Head
            // reads only the common fields.
            Entity ve = e;
            ve.geometry = std::monostate();
            const uint64_t saved = owner_;
            // Vertices belong to the polyline and not to the space around it, so the owner is
            // switched for the length of Head and put back afterwards. Without a polyline handle
            // the outer owner stays.
            owner_ = polylineHandle ? polylineHandle : owner_;
            Head(ve, "VERTEX", handles_.Take(), "AcDbVertex");
            owner_ = saved;
            Sub(is3d ? "AcDb3dPolylineVertex" : "AcDb2dVertex");
            em_.Point(10, is3d ? v.position : Point3{v.position.x, v.position.y, p.elevation});
            // A vertex with a width of its own keeps both its values; one with none takes the
            // constant width. With a constant of 2, a vertex with 0 and 0 gets 2 and 2, while one
            // with 1 and 0 stays a taper from 1 to 0.
            const double sw = v.startWidth != 0 || v.endWidth != 0 ? v.startWidth : constant;
            const double ew = v.startWidth != 0 || v.endWidth != 0 ? v.endWidth : constant;
            if (sw != 0) em_.Num(40, sw);
            if (ew != 0) em_.Num(41, ew);
            if (v.bulge != 0) em_.Num(42, v.bulge);
            // Bit 32 marks a vertex of a 3D polyline. Readers tell the vertex kinds apart by this
            // flag, so it is added even when the stored flags lack it.
            em_.Int(70, is3d ? (v.flags | 32) : v.flags);
        }
        Entity se = e;
        se.geometry = std::monostate();
        const uint64_t saved = owner_;
        owner_ = polylineHandle ? polylineHandle : owner_;
        // SEQEND closes the vertex list that group 66 announced. It takes a handle of its own and
        // has the polyline as its owner, like the vertices.
        Head(se, "SEQEND", handles_.Take(), nullptr);
        owner_ = saved;
        return true;
    }

    void WriteSpline(const Entity& e, uint64_t handle) {
        const SplineGeom& s = *e.As<SplineGeom>();
        Head(e, "SPLINE", handle, "AcDbSpline");
        if (s.normal.x != 0 || s.normal.y != 0 || s.normal.z != 0) em_.Point(210, s.normal);
        em_.Int(70, s.flags);
        em_.Int(71, s.degree);
        // The three counts come before the lists they describe and are taken from the lists
        // themselves, so they agree with the knots, control points and fit points written below.
        em_.Int(72, static_cast<long long>(s.knots.size()));
        em_.Int(73, static_cast<long long>(s.controlPoints.size()));
        em_.Int(74, static_cast<long long>(s.fitPoints.size()));
        em_.Num(42, s.knotTolerance);
        em_.Num(43, s.controlTolerance);
        if (!s.fitPoints.empty()) em_.Num(44, s.fitTolerance);
        if (s.hasStartTangent) em_.Point(12, s.startTangent);
        if (s.hasEndTangent) em_.Point(13, s.endTangent);
        for (double k : s.knots) em_.Num(40, k);
        // Weights are matched to control points by position, so they are written only when there
        // is exactly one for each point. Otherwise they are left out as a whole, and readers take
        // all the weights as 1.
        if (s.weights.size() == s.controlPoints.size())
            for (double w : s.weights) em_.Num(41, w);
        for (const Point3& p : s.controlPoints) em_.Point(10, p);
        for (const Point3& p : s.fitPoints) em_.Point(11, p);
    }

    void WriteMText(const Entity& e, uint64_t handle) {
        const MTextGeom& m = *e.As<MTextGeom>();
        Head(e, "MTEXT", handle, "AcDbMText");
        em_.Point(10, m.insert);
        em_.Num(40, m.height);
        em_.Num(41, m.refWidth);
        em_.Int(71, m.attachment);
        em_.Int(72, m.drawingDirection);
        // The text in pieces of at most 250 bytes (3 for all but the last, 1), never
        // cut inside a character or an escape.
        const std::string text = dxf::EncodeText(m.text, Utf8());
        // `pos` is the start of the unwritten rest. The loop runs while more than 250 bytes
        // remain, so a text of exactly 250 goes out as a single group 1, and one of 600 plain
        // letters as pieces of 250, 250 and 100.
        size_t pos = 0;
        while (text.size() - pos > 250) {
            size_t cut = pos + 250;
            while (cut > pos && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            // A backslash less than eight bytes before the cut may start an escape that reaches
            // across it, so the cut moves back to the backslash. With one at 245 and a cut at 250,
            // the piece ends at 245 and the escape opens the next. An eight-byte \M+nXXXX starting
            // at 242 just ends at 250 and stays. The test `slash > pos` makes sure that each turn
            // moves forward.
            const size_t slash = text.rfind('\\', cut - 1);
            if (slash != std::string::npos && slash > pos && cut - slash < 8) cut = slash;
            em_.Str(3, std::string_view(text).substr(pos, cut - pos));
            pos = cut;
        }
        // The last piece is written even when it is empty, since group 1 is what ends the run of
        // group 3 pieces.
        em_.Str(1, std::string_view(text).substr(pos));
        if (m.style != "STANDARD" && d_.FindStyle(m.style)) em_.Str(7, Name(m.style));
        if (m.hasDirection)
            em_.Point(11, m.xDirection);
        else if (m.rotation != 0)
            em_.Num(50, m.rotation);
        em_.Int(73, m.lineSpacingStyle);
        em_.Num(44, m.lineSpacingFactor);
    }

    // R12: each line of the paragraph text as a TEXT, from the top down.
    bool WriteMTextAsTexts(const Entity& e, uint64_t handle) {
        const MTextGeom& m = *e.As<MTextGeom>();
        // Starts with one empty line, so that `lines.back()` is valid from the first character and
        // an empty text still produces one TEXT. Each \P opens another line: `a\Pb\\c` gives "a"
        // and "b\c". Bare braces only group formatting and are dropped, while escaped ones are
        // kept as characters.
        std::vector<std::string> lines(1);
        for (size_t i = 0; i < m.text.size(); ++i) {
            if (m.text[i] == '\\' && i + 1 < m.text.size()) {
                const char c = m.text[i + 1];
                if (c == 'P') {
                    lines.emplace_back();
                } else if (c == '\\' || c == '{' || c == '}') {
                    lines.back() += c;
                }
                // Steps over the character after the backslash, which has been dealt with above.
                // Without this, the second half of an escaped backslash would be taken as the
                // start of another escape.
                ++i;
                continue;
            }
            if (m.text[i] != '{' && m.text[i] != '}') lines.back() += m.text[i];
        }
        const double rot = m.rotation * 3.14159265358979323846 / 180;
        // The distance between baselines is the text height times 1.6667 and the spacing factor: a
        // height of 2.5 with factor 1 gives about 4.17.
        const double step = m.height * 1.6667 * m.lineSpacingFactor;
        // Attachment points run from 1 to 9 in rows of three, so the remainder gives the column: 4
        // is left (0), 5 centre (1) and 6 right (2). These numbers are also the horizontal
        // alignment codes of TEXT.
        const int col = (m.attachment - 1) % 3;
        for (size_t i = 0; i < lines.size(); ++i) {
            // A TEXT sits on its baseline, so the first line lies one text height below the
            // insertion point and each further one a step lower. With height 2.5 and factor 1,
            // `dy` is -2.5 and then about -6.67.
            const double dy = -m.height - static_cast<double>(i) * step;
            TextGeom t;
            // The offset is turned with the text. At 0 degrees it moves straight down; at 90
            // degrees a `dy` of -2.5 moves the line by 2.5 along x, which is "below" for text that
            // runs upwards.
            t.insert = {m.insert.x - std::sin(rot) * dy, m.insert.y + std::cos(rot) * dy, m.insert.z};
            t.align = t.insert;
            t.hasAlign = col != 0;
            t.hAlign = col;
            t.height = m.height;
            t.rotation = m.rotation;
            t.style = m.style;
            t.text = lines[i];
            // The first line keeps the handle of the paragraph, so references to it still find
            // something; further lines take new handles.
            Head(e, "TEXT", i == 0 ? handle : handles_.Take(), "AcDbText");
            TextBody(t, "AcDbText");
        }
        return true;
    }

    // R12: curves it lacks as 2D polylines of their points.
    bool WriteFlattened(const Entity& e, uint64_t handle) {
        std::vector<render::Vec2> pts;
        const double tol = 1e-3;
        if (const auto* el = e.As<EllipseGeom>()) {
            // The tolerance follows the size of the curve, so that small and large curves look
            // equally smooth: a half axis of 100 gives 0.1. The floor of 1e-9 keeps it above zero
            // for a degenerate ellipse.
            const double size = std::hypot(el->majorAxis.x, el->majorAxis.y);
            render::AppendEllipse(pts, {el->center.x, el->center.y}, {el->majorAxis.x, el->majorAxis.y},
                                  el->ratio, el->startParam, el->endParam, std::max(size * tol, 1e-9));
        } else if (const auto* s = e.As<SplineGeom>()) {
            render::Nurbs n;
            n.degree = s->degree;
            for (const Point3& p : s->controlPoints) n.control.push_back({p.x, p.y});
            n.knots = s->knots;
            n.weights = s->weights;
            for (const Point3& p : s->fitPoints) n.fit.push_back({p.x, p.y});
            render::Box box;
            // The box only serves to scale the tolerance. The control points are used if there are
            // any, otherwise the fit points; a diagonal of 100 gives a tolerance of 0.01.
            for (const render::Vec2& q : n.control.empty() ? n.fit : n.control) box.Add(q);
            pts = render::EvaluateNurbs(n, std::max(std::hypot(box.Width(), box.Height()) * 1e-4, 1e-9));
        } else if (const auto* l = e.As<LeaderGeom>()) {
            for (const Point3& p : l->vertices) pts.push_back({p.x, p.y});
        }
        // Fewer than two points draw no line, so the entity is refused before any output.
        // CanWriteEntity does not foresee this, so a caller has to look at the result of Write as
        // well.
        if (pts.size() < 2) return false;
        PolylineGeom p;
        for (const render::Vec2& q : pts) {
            PolyVertex v;
            v.position = {q.x, q.y, 0};
            p.vertices.push_back(v);
        }
        return WritePolyline(e, p, handle);
    }

    void WriteHatch(const Entity& e, uint64_t handle) {
        const HatchGeom& h = *e.As<HatchGeom>();
        Head(e, "HATCH", handle, "AcDbHatch");
        em_.Point(10, Point3{0, 0, h.elevation});
        em_.Point(210, e.extrusion);
        // The pattern name must not be empty, so a hatch without one is called SOLID or USER,
        // depending on its fill.
        em_.Str(2, Name(h.pattern.empty() ? std::string(h.solid ? "SOLID" : "USER") : h.pattern));
        em_.Int(70, h.solid ? 1 : 0);
        em_.Int(71, h.associative ? 1 : 0);
        em_.Int(91, static_cast<long long>(h.paths.size()));
        for (const HatchPath& path : h.paths) {
            // A boundary path has one of two forms, and bit 2 of its flags tells readers which one
            // follows. The bit is set or cleared to fit the data: flags 1 become 3 for a polyline
            // path, and flags 3 become 1 for a list of edges.
            if (path.isPolyline) {
                em_.Int(92, path.flags | 2);
                // Group 72 tells readers whether each vertex is followed by a bulge. It holds for
                // the whole path, so as soon as one vertex is curved, all of them write group 42,
                // zeros included.
                const bool bulges = std::any_of(path.polyline.begin(), path.polyline.end(),
                                                [](const PolyVertex& v) { return v.bulge != 0; });
                em_.Int(72, bulges ? 1 : 0);
                em_.Int(73, path.closed ? 1 : 0);
                em_.Int(93, static_cast<long long>(path.polyline.size()));
                for (const PolyVertex& v : path.polyline) {
                    em_.Num(10, v.position.x);
                    em_.Num(20, v.position.y);
                    if (bulges) em_.Num(42, v.bulge);
                }
            } else {
                em_.Int(92, path.flags & ~2);
                em_.Int(93, static_cast<long long>(path.edges.size()));
                for (const HatchEdge& edge : path.edges) WriteEdge(edge);
            }
            // No source objects are listed for the path, so the count is 0 and no handles follow
            // it.
            em_.Int(97, 0);
        }
        em_.Int(75, h.islandStyle);
        em_.Int(76, h.patternType);
        // Solid fills have no angle, scale or line definitions, and readers do not expect these
        // groups when group 70 is 1. For patterns, the count in group 78 comes first, and each
        // line then gives its own number of dashes before the dashes.
        if (!h.solid) {
            em_.Num(52, h.patternAngle);
            em_.Num(41, h.patternScale);
            em_.Int(77, h.patternDouble ? 1 : 0);
            em_.Int(78, static_cast<long long>(h.patternLines.size()));
            for (const HatchPatternLine& l : h.patternLines) {
                em_.Num(53, l.angle);
                em_.Num(43, l.base.x);
                em_.Num(44, l.base.y);
                em_.Num(45, l.offset.x);
                em_.Num(46, l.offset.y);
                em_.Int(79, static_cast<long long>(l.dashes.size()));
                for (double dash : l.dashes) em_.Num(49, dash);
            }
        }
        // The seed count is written even when it is 0. Seeds reuse the codes 10 and 20, so readers
        // can tell them from boundary points only by their place after this count.
        em_.Int(98, static_cast<long long>(h.seeds.size()));
        for (const Point2& s : h.seeds) {
            em_.Num(10, s.x);
            em_.Num(20, s.y);
        }
    }

    // Hatch boundaries are flat, so their points have no third coordinate; Emitter::Point would
    // need its `z` argument switched off for each of them.
    void Num2(int code, Point2 p) {
        em_.Num(code, p.x);
        em_.Num(code + 10, p.y);
    }

    void WriteEdge(const HatchEdge& edge) {
        // The enumerator's number goes into the file as it stands, so the values of HatchEdgeType
        // have to be the edge type numbers of the format. Reordering them would change what is
        // written.
        em_.Int(72, static_cast<int>(edge.type));
        switch (edge.type) {
            case HatchEdgeType::kLine:
                Num2(10, edge.p0);
                Num2(11, edge.p1);
                break;
            case HatchEdgeType::kArc:
                Num2(10, edge.p0);
                em_.Num(40, edge.radius);
                em_.Num(50, edge.startAngle);
                em_.Num(51, edge.endAngle);
                em_.Int(73, edge.counterClockwise ? 1 : 0);
                break;
            case HatchEdgeType::kEllipse:
                Num2(10, edge.p0);
                Num2(11, edge.p1);
                em_.Num(40, edge.ratio);
                em_.Num(50, edge.startAngle);
                em_.Num(51, edge.endAngle);
                em_.Int(73, edge.counterClockwise ? 1 : 0);
                break;
            case HatchEdgeType::kSpline: {
                // The edge counts as rational only if every control point has a weight. The flag
                // in group 73 and the weights below use the same test, so readers never wait for
                // weights that are not there.
                const bool weighted = edge.rational && edge.weights.size() == edge.controlPoints.size();
                em_.Int(94, edge.degree);
                em_.Int(73, weighted ? 1 : 0);
                em_.Int(74, edge.periodic ? 1 : 0);
                em_.Int(95, static_cast<long long>(edge.knots.size()));
                em_.Int(96, static_cast<long long>(edge.controlPoints.size()));
                for (double k : edge.knots) em_.Num(40, k);
                for (size_t i = 0; i < edge.controlPoints.size(); ++i) {
                    Num2(10, edge.controlPoints[i]);
                    if (weighted) em_.Num(42, edge.weights[i]);
                }
                break;
            }
        }
    }

    void WriteDimension(const Entity& e, uint64_t handle) {
        const DimensionGeom& g = *e.As<DimensionGeom>();
        Head(e, "DIMENSION", handle, "AcDbDimension");
        em_.Str(2, Name(g.block));
        em_.Point(10, g.definitionPoint);
        em_.Point(11, g.textMidpoint);
        // Groups 12, 53 and the override text are left out when they hold nothing. An empty text
        // means that the measured value is shown, so leaving out group 1 keeps that behaviour.
        if (g.insert.x != 0 || g.insert.y != 0 || g.insert.z != 0) em_.Point(12, g.insert);
        em_.Int(70, g.type);
        if (!r12_) em_.Int(71, g.attachment);
        if (!r12_) em_.Num(42, g.measurement);
        if (!g.text.empty()) em_.Str(1, dxf::EncodeText(g.text, Utf8()));
        if (g.textRotation != 0) em_.Num(53, g.textRotation);
        // A drawing made from scratch always names a style, with "STANDARD" in place of an empty
        // one. One read from a file does so only if the dimension has a style, so that no name is
        // brought in that the file may not contain.
        if (d_.source.bytes == nullptr || !g.style.empty())
            em_.Str(3, Name(g.style.empty() ? "STANDARD" : g.style));
        // The low three bits hold the kind of dimension and the higher ones are flags, so a type
        // of 33 is handled as 1 (aligned) and 160 as 0 (rotated). Group 70 above still carries the
        // full value.
        switch (g.type & 7) {
            case 0:
            case 1:
                Sub("AcDbAlignedDimension");
                em_.Point(13, g.point13);
                em_.Point(14, g.point14);
                // A rotated dimension is written as an aligned one with an angle and a second
                // marker behind it, so both kinds share the points 13 and 14. In R12 an angle of 0
                // is left out as the default.
                if ((g.type & 7) == 0) {
                    if (g.rotation != 0 || !r12_) em_.Num(50, g.rotation);
                    Sub("AcDbRotatedDimension");
                }
                break;
            case 2:
                Sub("AcDb2LineAngularDimension");
                em_.Point(13, g.point13);
                em_.Point(14, g.point14);
                em_.Point(15, g.point15);
                em_.Point(16, g.point16);
                break;
            case 3:
                Sub("AcDbDiametricDimension");
                em_.Point(15, g.point15);
                em_.Num(40, 0);
                break;
            case 4:
                Sub("AcDbRadialDimension");
                em_.Point(15, g.point15);
                em_.Num(40, 0);
                break;
            case 5:
                Sub("AcDb3PointAngularDimension");
                em_.Point(13, g.point13);
                em_.Point(14, g.point14);
                em_.Point(15, g.point15);
                break;
            default:
                Sub("AcDbOrdinateDimension");
                em_.Point(13, g.point13);
                em_.Point(14, g.point14);
                break;
        }
    }

    void WriteLeader(const Entity& e, uint64_t handle) {
        const LeaderGeom& l = *e.As<LeaderGeom>();
        Head(e, "LEADER", handle, "AcDbLeader");
        em_.Str(3, Name(l.style.empty() ? std::string("STANDARD") : l.style));
        em_.Int(71, l.arrowhead ? 1 : 0);
        em_.Int(72, l.pathType);
        em_.Int(73, l.creation);
        em_.Int(74, 1);
        em_.Int(75, 0);
        em_.Num(40, l.textHeight);
        em_.Num(41, l.textWidth);
        // The count has to match the group 10 points that follow directly. Both come from the same
        // list, so it holds even for a leader without vertices.
        em_.Int(76, static_cast<long long>(l.vertices.size()));
        for (const Point3& p : l.vertices) em_.Point(10, p);
        em_.Point(210, l.normal);
        em_.Point(211, l.horizontalDirection);
    }

    void WriteInsert(const Entity& e, uint64_t handle) {
        const InsertGeom& g = *e.As<InsertGeom>();
        Head(e, "INSERT", handle, "AcDbBlockReference");
        // Announces that attributes follow. Once it is written, readers go on until SEQEND, which
        // is why the two depend on the same condition.
        if (!g.attribs.empty()) em_.Int(66, 1);
        em_.Str(2, Name(g.block));
        em_.Point(10, g.insert);
        // Scale, rotation and array groups are left out at their defaults: scale 1, rotation 0,
        // one row and one column, spacing 0. A simple reference therefore carries only the block
        // name and the point.
        if (g.scale.x != 1) em_.Num(41, g.scale.x);
        if (g.scale.y != 1) em_.Num(42, g.scale.y);
        if (g.scale.z != 1) em_.Num(43, g.scale.z);
        if (g.rotation != 0) em_.Num(50, g.rotation);
        if (g.columns != 1) em_.Int(70, g.columns);
        if (g.rows != 1) em_.Int(71, g.rows);
        if (g.columnSpacing != 0) em_.Num(44, g.columnSpacing);
        if (g.rowSpacing != 0) em_.Num(45, g.rowSpacing);
        // Placed before the attributes, because after the first ATTRIB the group would belong to
        // that entity. Write returns without adding it again.
        Extrusion(e);
        if (g.attribs.empty()) return;
        const uint64_t saved = owner_;
        // Attributes and SEQEND are owned by the reference, not by the space it stands in. Unlike
        // in WritePolyline, the owner stays switched for the whole list and is put back once at
        // the end.
        if (handle) owner_ = handle;
        for (const Entity& a : g.attribs) {
            const TextGeom* t = a.As<TextGeom>();
            // An attribute without text geometry is passed over. SEQEND still follows, so the
            // sequence stays closed even if all of them are skipped.
            if (!t) continue;
            Head(a, "ATTRIB", handles_.Take(), "AcDbText");
            TextBody(*t, nullptr);
            Sub("AcDbAttribute");
            em_.Str(2, Name(t->tag));
            em_.Int(70, t->attribFlags);
            Extrusion(a);
        }
        Entity se = e;
        se.geometry = std::monostate();
        Head(se, "SEQEND", handles_.Take(), nullptr);
        owner_ = saved;
    }

    Emitter& em_;
    const Drawing& d_;
    bool r12_;
    Handles& handles_;
    uint64_t owner_ = 0;
};

// A block as the BLOCKS section keeps it: BLOCK, its entities, ENDBLK.
void WriteBlock(Emitter& em, const Drawing& d, const Block& b, bool r12, Handles& handles, uint64_t record,
                EntityWriter& writer) {
    const bool utf8 = d.header.Utf8Texts();
    // The handles are taken in the order BLOCK, entities, ENDBLK. Together with a block record
    // that makes three for each block besides its entities, which is the number WriteOver
    // reserves.
    em.Str(0, "BLOCK");
    if (handles.Enabled()) em.Handle(5, handles.Take());
    if (!r12) {
        // `record` is the handle of the BLOCK_RECORD entry, which owns the block's two end marks
        // and its entities. It is 0 when the file has no such table, and the owner group is then
        // left out.
        if (record) em.Handle(330, record);
        em.Str(100, "AcDbEntity");
    }
    em.Str(8, dxf::EncodeText(b.layer.empty() ? std::string("0") : b.layer, utf8));
    if (!r12) em.Str(100, "AcDbBlockBegin");
    em.Str(2, dxf::EncodeText(b.name, utf8));
    em.Int(70, b.flags);
    em.Point(10, b.base);
    em.Str(3, dxf::EncodeText(b.name, utf8));
    em.Str(1, "");
    // The result of Write is not needed here: an entity that is refused leaves no output, and its
    // handle simply stays unused. Handles need not be consecutive.
    for (const Entity& e : b.entities) writer.Write(e, handles.Take(), record);
    em.Str(0, "ENDBLK");
    if (handles.Enabled()) em.Handle(5, handles.Take());
    if (!r12) {
        if (record) em.Handle(330, record);
        em.Str(100, "AcDbEntity");
    }
    em.Str(8, dxf::EncodeText(b.layer.empty() ? std::string("0") : b.layer, utf8));
    if (!r12) em.Str(100, "AcDbBlockEnd");
}

void WriteBlockRecord(Emitter& em, const Drawing& d, const std::string& name, uint64_t handle,
                      uint64_t table) {
    // Used only for output later than R12, where each entry has a handle, so group 5 is written
    // without a test. The entry is left open at the end: a caller may add groups to it until the
    // next group 0, as WriteFresh does with the layout link.
    em.Str(0, "BLOCK_RECORD");
    em.Handle(5, handle);
    if (table) em.Handle(330, table);
    em.Str(100, "AcDbSymbolTableRecord");
    em.Str(100, "AcDbBlockTableRecord");
    em.Str(2, dxf::EncodeText(name, d.header.Utf8Texts()));
    em.Int(70, 0);
    em.Int(280, 1);
    em.Int(281, 0);
}

// A layer's colour group: negative when the layer is off.
int LayerColor(const Layer& l) {
    // Colour 0 means "by block", which makes no sense for a layer, so 7 is written in its place.
    // Other values pass through unchanged.
    const int c = l.color == 0 ? 7 : l.color;
    return c;
}

// Writes a complete new entry. For a layer that already stands in the file, RewriteLayer is used
// instead, as this one would lose the groups that the drawing does not model.
void WriteLayer(Emitter& em, const Drawing& d, const Layer& l, bool r12, uint64_t handle, uint64_t table) {
    const bool utf8 = d.header.Utf8Texts();
    em.Str(0, "LAYER");
    if (!r12) {
        if (handle) em.Handle(5, handle);
        if (table) em.Handle(330, table);
        em.Str(100, "AcDbSymbolTableRecord");
        em.Str(100, "AcDbLayerTableRecord");
    }
    em.Str(2, dxf::EncodeText(l.name, utf8));
    em.Int(70, l.flags);
    em.Int(62, LayerColor(l));
    if (!r12 && l.trueColor >= 0) em.Int(420, l.trueColor);
    em.Str(6, dxf::EncodeText(l.linetype.empty() ? std::string("CONTINUOUS") : l.linetype, utf8));
    if (!r12) {
        // Group 290 is written only for layers that are not plotted, since its absence means that
        // a layer is.
        if (!l.plot) em.Int(290, 0);
        em.Int(370, l.lineweight);
    }
}

// A layer entry of the file rewritten with the layer's fields: the groups it had, in
// their order, with name, flags, colour, true colour, linetype, lineweight and plot
// flag replaced (and added after the colour when missing); everything else (handle,
// owner, plot style, extended data) as it was.
std::string RewriteLayer(const Drawing& d, const Layer& l, const char* eol) {
    // Needs a drawing read from a file and a layer with a source span there. Replaced groups use
    // the file's form and line end; the others are copied as bytes, so their number format and
    // spacing stay as they were.
    const std::string& src = *d.source.bytes;
    const bool r12 = d.header.VersionNumber() != 0 && d.header.VersionNumber() <= 1009;
    const bool utf8 = d.header.Utf8Texts();
    std::string out;
    Emitter em(out, d.source.binary, d.source.shortCodes, eol);
    // Read from the whole file (a binary one's sentinel is not inside the span).
    dxf::GroupReader whole(src);
    whole.SkipTo(l.source.offset);
    dxf::Group g;
    bool wroteTrue = false, wroteWeight = false, inXdata = false;
    size_t pos = l.source.offset;
    const size_t end = l.source.offset + l.source.length;
    // Puts the true colour right behind the colour. It marks the value as done even if the layer
    // has none, so a group 420 found later in the entry is dropped: that is how a removed true
    // colour disappears from the file.
    auto extras = [&]() {
        if (r12) return;
        if (!wroteTrue && l.trueColor >= 0) em.Int(420, l.trueColor);
        wroteTrue = true;
    };
    while (whole.Offset() < end && whole.Next(g)) {
        const size_t next = whole.Offset();
        // The bytes from the end of the previous group to the end of this one, code and value
        // together. `pos` moves on for replaced groups too, so that none of their bytes ends up in
        // the next copy.
        const std::string_view raw(src.data() + pos, next - pos);
        pos = next;
        // Extended data has codes from 1000 on and must stand at the end of an entry. The
        // lineweight, if it has not appeared yet, is put in before the first of these groups, and
        // the rest is then copied without a look at the codes.
        if (g.code >= 1000) inXdata = true;
        if (inXdata) {
            if (!wroteWeight && !r12) {
                em.Int(370, l.lineweight);
                wroteWeight = true;
            }
            out.append(raw);
            continue;
        }
        switch (g.code) {
            case 2:
                em.Str(2, dxf::EncodeText(l.name, utf8));
                break;
            case 70:
                em.Int(70, l.flags);
                break;
            case 62:
                em.Int(62, LayerColor(l));
                extras();
                break;
            case 420:
                // Reached with `wroteTrue` still false only if the true colour stands before the
                // colour. It is then written here, and the later call of `extras` adds nothing, so
                // the entry holds it once.
                if (!wroteTrue && l.trueColor >= 0) em.Int(420, l.trueColor);
                wroteTrue = true;
                break;
            case 6:
                em.Str(6, dxf::EncodeText(l.linetype.empty() ? std::string("CONTINUOUS") : l.linetype, utf8));
                break;
            case 370:
                if (!wroteWeight) em.Int(370, l.lineweight);
                wroteWeight = true;
                break;
            case 290:
                em.Int(290, l.plot ? 1 : 0);
                break;
            default:
                out.append(raw);
                break;
        }
    }
    if (!r12 && !wroteWeight) em.Int(370, l.lineweight);
    if (!wroteTrue && !r12 && l.trueColor >= 0) em.Int(420, l.trueColor);
    return out;
}

// A zero-length source span means that the entity did not come from the file. Edited ones keep
// their span, because it tells where their new text belongs.
bool NeedsWriting(const Entity& e) { return e.source.length == 0 || e.edited; }

// Bytes of the source file replaced on saving: [begin, end) becomes `text`
// (begin == end inserts it).
struct Patch {
    // Offsets count bytes of the original file, not of the output, so patches can be collected in
    // any order and do not move each other. They are sorted before they are used.
    size_t begin, end;
    std::string text;
};

// Filters out NaN, infinities and huge numbers such as the 1e20 that files use for empty extents.
// A single value of that kind would otherwise swallow the real range.
bool Plausible(double v) { return std::isfinite(v) && std::fabs(v) < 1e19; }

// The z range of the extents: the file's own one (when it holds real values) and
// the entities written from their fields, the only ones that may have moved it.
void ZRange(const Drawing& d, double& zMin, double& zMax) {
    // The range starts inside out, from plus to minus infinity, so the first value sets both ends.
    // If it is still inverted at the end, nothing was added, and both become 0.
    zMin = std::numeric_limits<double>::infinity();
    zMax = -zMin;
    auto add = [&](double z) {
        if (!Plausible(z)) return;
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    };
    // The file's range is kept and only widened. With 0 to 5 in the file and a new line from z -2
    // to 3, the result is -2 to 5.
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
    // An empty box ends the step before any patch is made, so the file keeps the extents it has.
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
        // SIZE_MAX means that the variable was not found. If it exists, only the three coordinate
        // groups are replaced and its name stays; if not, name and point are inserted at the end
        // of the header. Both insertions then share one position, where the order in which they
        // were added puts $EXTMIN first.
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
        // Set anew on each group, so that only the group directly after the name is passed over. A
        // seed of FFFF therefore does not push the maximum up, while a group 5 anywhere else
        // counts.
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
    // With a largest handle of 4F, a seed of 50 and three entities, the handles are 50 to 52 and
    // the next seed is 53. With a largest handle of 8F, the same seed is stale and counting starts
    // at 90.
    if (seed > largest && fits(seed)) {
        first = seed;
        return true;
    }
    // The first test keeps `largest + 1` from wrapping to 0 when the largest handle is already the
    // last one possible.
    if (largest < kLast && fits(largest + 1)) {
        first = largest + 1;
        return true;
    }
    return false;
}

bool WriteOver(const Drawing& d, std::string& out, std::string& why) {
    // Works in two steps: first all new text is produced and collected as patches, then the source
    // is copied with the patches put in. Both failure returns lie in the first step, so `out`
    // keeps its old content when the result is false.
    const std::string& src = *d.source.bytes;
    const int version = d.header.VersionNumber();
    // Version number 1009 and below is treated as R12. A number of 0 does not count as old, so
    // such a file is written with the groups of later versions. In R12 files handles are optional,
    // and new ones are given only if the file already uses them.
    const bool r12 = version != 0 && version <= 1009;
    const bool handles = !r12 || d.source.handles;

    // Counts edited entities as well as new ones, because either can change the extents. It also
    // makes `fresh` true for edits alone: an edited polyline writes its vertices anew and takes
    // handles for them, so the seed has to move.
    size_t added = 0;
    for (const auto* list : {&d.entities, &d.paperEntities})
        for (const Entity& e : *list) added += NeedsWriting(e) ? 1 : 0;
    std::vector<const Block*> newBlocks;
    for (const Block& b : d.blocks)
        if (b.added) newBlocks.push_back(&b);
    std::vector<const Layer*> newLayers, editedLayers;
    for (const Layer& l : d.layers) {
        if (l.source.length == 0)
            newLayers.push_back(&l);
        else if (l.edited)
            editedLayers.push_back(&l);
    }
    const bool fresh = added || !newBlocks.empty() || !newLayers.empty();

    // Entities, their vertices and attributes, blocks and layers take handles: at
    // least one for each of them.
    size_t freshCount = newBlocks.size() * 3 + newLayers.size();
    for (const auto* list : {&d.entities, &d.paperEntities})
        for (const Entity& e : *list) freshCount += e.source.length ? 0 : 1;
    for (const Block* b : newBlocks) freshCount += b->entities.size();
    uint64_t first = d.header.handseed;
    if (handles && freshCount && !FirstFreeHandle(d.header.handseed, MaxHandle(src), freshCount, first)) {
        why = "the file's handles have run out (its largest handle leaves no room for " +
              std::to_string(freshCount) + " new entities)";
        return false;
    }
    Handles handleSource(handles, first);

    // New lines have to end like those of the file. A file that does not use CR alone is judged by
    // its first LF: with a CR before it the ending is CR LF, otherwise LF. Binary files have no
    // line ends, so the value is not used there.
    const char* eol = "\n";
    if (!d.source.binary) {
        const size_t nl = src.find('\n');
        if (dxf::LineEndOf(src) == '\r')
            eol = "\r";
        else if (nl != std::string::npos && nl > 0 && src[nl - 1] == '\r')
            eol = "\r\n";
    }

    // Everything written from fields is written first, so that the handles it takes
    // are known for $HANDSEED: the added entities in order (their handles follow
    // each other from $HANDSEED on), the edited ones, then blocks and table entries.
    std::vector<const Entity*> sourced, freshEntities;
    for (const auto* list : {&d.entities, &d.paperEntities})
        for (const Entity& e : *list) (e.source.length ? sourced : freshEntities).push_back(&e);
    // Model and paper space are kept in two lists, while the file may mix them. Sorting by offset
    // restores the file's order, which the section loop needs because it walks this list only
    // once.
    std::sort(sourced.begin(), sourced.end(),
              [](const Entity* a, const Entity* b) { return a->source.offset < b->source.offset; });
    std::vector<uint64_t> freshHandles;
    // The handles of all added entities are taken before any of them is written. With two new
    // polylines starting at 50, the polylines get 50 and 51, and their vertices begin at 52.
    for (size_t i = 0; i < freshEntities.size(); ++i) freshHandles.push_back(handleSource.Take());

    std::string freshText;
    {
        Emitter em(freshText, d.source.binary, d.source.shortCodes, eol);
        EntityWriter writer(em, d, r12, handleSource);
        for (size_t i = 0; i < freshEntities.size(); ++i) writer.Write(*freshEntities[i], freshHandles[i]);
    }
    // Runs parallel to `sourced`: entry i belongs to entity i. An edited entity keeps its handle,
    // so that other objects still find it; if it cannot be written from its fields, `editedOk`
    // stays false and its original bytes are used.
    std::vector<std::string> editedText(sourced.size());
    std::vector<bool> editedOk(sourced.size(), false);
    for (size_t i = 0; i < sourced.size(); ++i) {
        if (!sourced[i]->edited) continue;
        Emitter em(editedText[i], d.source.binary, d.source.shortCodes, eol);
        EntityWriter writer(em, d, r12, handleSource);
        editedOk[i] = writer.Write(*sourced[i], sourced[i]->handle);
    }

    std::vector<Patch> patches;
    if (!newBlocks.empty() && d.source.blocksEnd != SIZE_MAX) {
        std::string records, blocks;
        Emitter er(records, d.source.binary, d.source.shortCodes, eol);
        Emitter eb(blocks, d.source.binary, d.source.shortCodes, eol);
        EntityWriter writer(eb, d, r12, handleSource);
        // Block records exist only after R12 and need the table in the file. Without it, `record`
        // stays 0 and the blocks are written without that owner.
        const bool withRecords = !r12 && d.source.blockRecordTableEnd != SIZE_MAX;
        for (const Block* b : newBlocks) {
            uint64_t record = 0;
            if (withRecords) {
                // The record's handle is taken first, because the block and its entities name it
                // as their owner. Records and blocks go into two strings, since they belong to
                // different sections of the file.
                record = handleSource.Take();
                WriteBlockRecord(er, d, b->name, record, d.source.blockRecordTable);
            }
            WriteBlock(eb, d, *b, r12, handleSource, record, writer);
        }
        if (withRecords)
            patches.push_back(
                {d.source.blockRecordTableEnd, d.source.blockRecordTableEnd, std::move(records)});
        patches.push_back({d.source.blocksEnd, d.source.blocksEnd, std::move(blocks)});
    }
    if (!newLayers.empty() && d.source.layerTableEnd != SIZE_MAX) {
        std::string text;
        Emitter em(text, d.source.binary, d.source.shortCodes, eol);
        for (const Layer* l : newLayers) WriteLayer(em, d, *l, r12, handleSource.Take(), d.source.layerTable);
        patches.push_back({d.source.layerTableEnd, d.source.layerTableEnd, std::move(text)});
    }
    for (const Layer* l : editedLayers)
        patches.push_back({l->source.offset, l->source.offset + l->source.length, RewriteLayer(d, *l, eol)});
    // A removed entry is a patch with empty text. The span is checked against the file size, so
    // that one reaching past the end is left alone.
    for (const SourceSpan& removed : d.source.removedEntries)
        if (removed.length && removed.offset + removed.length <= src.size())
            patches.push_back({removed.offset, removed.offset + removed.length, std::string()});

    // The HEADER: the new $HANDSEED and, when entities were added or edited, the
    // drawing's extents.
    if (handles && handleSource.Next() < first) {
        why = "the file's handles have run out";
        return false;
    }
    const size_t hb = d.source.handseedBegin, he = d.source.handseedEnd;
    if (handles && fresh && hb != SIZE_MAX) {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(handleSource.Next()));
        // Only the digits of the seed are replaced. The text has neither a group code nor a line
        // end, so the span has to cover exactly the value's characters.
        patches.push_back({hb, he, buf});
    }
    if (added) AddExtentsPatches(d, eol, patches);
    // The sort must be stable: several insertions can share one position, such as the two extents
    // at the end of a header, and they have to keep the order in which they were added.
    std::stable_sort(patches.begin(), patches.end(),
                     [](const Patch& a, const Patch& b) { return a.begin < b.begin; });

    out.clear();
    out.reserve(src.size() + freshText.size() + 256);
    Emitter em(out, d.source.binary, d.source.shortCodes, eol);

    // Copies src[from, to) with the patches that lie inside it.
    auto copy = [&](size_t from, size_t to) {
        // With a patch for bytes 200 to 210 and a range from 0 to 1000, this writes bytes 0 to
        // 199, the patch text, and then 210 to 999. Patches that start before the current position
        // or end beyond the range are passed over, which is why the list must be sorted.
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
        // The section is put together again from the drawing's entities and not copied as a block,
        // so an entity that was deleted from the drawing is simply missing here. `nextSourced`
        // goes on from one section to the next.
        while (nextSourced < sourced.size() && sourced[nextSourced]->source.offset < end) {
            const size_t i = nextSourced++;
            const Entity* e = sourced[i];
            if (e->source.offset < begin) continue;  // outside every section: cannot happen
            if (editedOk[i]) {
                out += editedText[i];
                continue;
            }
            out.append(src, e->source.offset, e->source.length);
        }
        if (last) out += freshText;
    };

    const auto& sections = d.source.entitySections;
    if (!sections.empty()) {
        size_t pos = 0;
        for (size_t i = 0; i < sections.size(); ++i) {
            // Copies what lies before the section, and after the first turn what lies between two
            // sections. The bytes inside a section are left to writeEntities.
            copy(pos, sections[i].first);
            writeEntities(sections[i].first, sections[i].second, i + 1 == sections.size());
            pos = sections[i].second;
        }
        copy(pos, src.size());
    } else {
        // The file has no ENTITIES section, so one is made at the stored place, limited to the
        // file's size. Without new entities the two copies together give back the whole file with
        // its patches.
        const size_t at = std::min(d.source.insertAt, src.size());
        copy(0, at);
        // A file that ends without EOF may end without a line end too: the new section
        // starts on a line of its own.
        // (Its own line end: CR alone in a file of old Mac programs.)
        if (!freshEntities.empty() && !d.source.binary && !out.empty() &&
            out.back() != eol[std::strlen(eol) - 1])
            out += eol;
        if (!freshEntities.empty()) {
            em.Str(0, "SECTION");
            em.Str(2, "ENTITIES");
            // The empty range matches no entity from the file, as no offset is below 0, so only
            // the text of the added ones is written.
            writeEntities(0, 0, true);
            em.Str(0, "ENDSEC");
        }
        copy(at, src.size());
    }
    return true;
}

// Strips blanks and tabs at both ends. A string of nothing else gives an empty one, which callers
// treat like a missing name.
std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// True when R12 holds the entity as it is (the kinds R12 has, no true colour or
// lineweight).
bool FitsR12(const Entity& e) {
    // Checked before the kind, since a true colour or a lineweight of its own rules out R12 for
    // any entity. Negative values mean that none is set.
    if (e.trueColor >= 0 || e.lineweight >= 0) return false;
    switch (e.kind) {
        case EntityKind::kLine:
        case EntityKind::kText:
        case EntityKind::kCircle:
        case EntityKind::kArc:
        case EntityKind::kPoint:
        case EntityKind::kInsert:
        case EntityKind::kDimension:
        case EntityKind::kSolid:
        case EntityKind::kTrace:
        case EntityKind::k3DFace:
            return true;
        case EntityKind::kLwPolyline:
            // Allowed although R12 has no LWPOLYLINE, because EntityWriter turns it into a
            // POLYLINE. One with a constant width makes the drawing use the later version, where
            // the width can be kept as a single value.
            return e.As<PolylineGeom>()->constantWidth == 0;
        default:
            return false;
    }
}

// The layers a fresh file lists: the drawing's own, then any other an entity names.
std::vector<Layer> FreshLayers(const Drawing& d) {
    std::vector<Layer> layers;
    std::set<std::string> names;
    // Layer names are compared without regard to ASCII case, so "Walls" and "WALLS" are one layer.
    // Other letters are compared as they are. The first spelling added is the one that is listed.
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    auto add = [&](const Layer& l) {
        if (names.insert(upper(l.name)).second) layers.push_back(l);
    };
    // Layer "0" must exist in every drawing, so it goes in first, with the drawing's own settings
    // if it has them. When the loop below meets it again, the name is already taken and nothing is
    // added.
    Layer zero;
    zero.name = "0";
    if (const Layer* l = d.FindLayer("0")) zero = *l;
    add(zero);
    for (const Layer& l : d.layers) add(l);
    // Gives a default layer to each name that an entity uses without an entry in the drawing. The
    // table then has an entry for it, and names already listed are left alone.
    auto named = [&](const std::string& name) {
        Layer l;
        l.name = name.empty() ? std::string("0") : Trimmed(name);
        add(l);
    };
    for (const Entity& e : d.entities) named(e.layer);
    for (const Block& b : d.blocks)
        for (const Entity& e : b.entities) named(e.layer);
    return layers;
}

// A drawing that never came from a file: an R12 file that any DXF reader accepts,
// unless it holds what R12 cannot (hatches, paragraph texts, ellipses, splines,
// leaders, true colours, lineweights): then an R2013 file (texts in UTF-8) with the
// tables, blocks and objects that version needs.
std::string WriteFresh(const Drawing& d) {
    // A single entity or layer that does not fit moves the whole drawing to the later version. For
    // layers that means a true colour, a lineweight other than -3 (the default) or a layer that is
    // not plotted.
    bool r12 = true;
    for (const Entity& e : d.entities) r12 = r12 && FitsR12(e);
    for (const Block& b : d.blocks)
        for (const Entity& e : b.entities) r12 = r12 && FitsR12(e);
    for (const Layer& l : d.layers) r12 = r12 && l.trueColor < 0 && l.lineweight == -3 && l.plot;

    Drawing doc = d;  // the version decides how texts are written
    doc.header.version = r12 ? "AC1009" : "AC1027";
    doc.header.codePage = "ANSI_1252";
    // Run on the copy before its layers, styles and linetypes are looked up by name further down.
    doc.IndexTables();
    const std::vector<Layer> layers = FreshLayers(doc);

    std::string s;
    Emitter em(s, false, false, "\n");
    // Counting starts at hex 20, so VPORT gets 20, the BLOCK_RECORD table 28, model space 29 and
    // the first block of the drawing 30. In R12 every Take gives 0, and the same code runs without
    // handles.
    Handles h(!r12, 0x20);
    const render::Box ex = render::DrawnExtents(d);

    // Handles fixed up front: the tables, the two layout blocks and the objects.
    const uint64_t hVport = h.Take(), hLtype = h.Take(), hLayer = h.Take(), hStyle = h.Take(),
                   hView = h.Take(), hUcs = h.Take(), hAppid = h.Take(), hDimstyle = h.Take(),
                   hBlockRecord = h.Take();
    const uint64_t hModel = h.Take(), hPaper = h.Take();
    const uint64_t hRoot = h.Take(), hGroups = h.Take(), hLayouts = h.Take(), hModelLayout = h.Take(),
                   hPaperLayout = h.Take();
    std::vector<uint64_t> blockRecords;
    // Block records get their handles before the blocks are written, since each block names its
    // record as its owner, while the table with the records comes out much later.
    for (size_t i = 0; i < doc.blocks.size(); ++i) blockRecords.push_back(h.Take());

    // Entities and blocks first, into their own texts, so that $HANDSEED is known.
    std::string entities, blocks;
    {
        Emitter ee(entities, false, false, "\n");
        EntityWriter writer(ee, doc, r12, h);
        // Entities go into a string of their own because the header stands before them in the file
        // but needs the seed that results from writing them. The same holds for the blocks below.
        for (const Entity& e : doc.entities) writer.Write(e, h.Take(), hModel);
    }
    {
        Emitter eb(blocks, false, false, "\n");
        EntityWriter writer(eb, doc, r12, h);
        // Later versions need a block for model space and one for paper space, even when they are
        // empty. The entities of model space stay in the ENTITIES section and are tied to it by
        // their owner handle.
        if (!r12) {
            Block model, paper;
            model.name = "*Model_Space";
            paper.name = "*Paper_Space";
            WriteBlock(eb, doc, model, r12, h, hModel, writer);
            WriteBlock(eb, doc, paper, r12, h, hPaper, writer);
        }
        for (size_t i = 0; i < doc.blocks.size(); ++i)
            WriteBlock(eb, doc, doc.blocks[i], r12, h, r12 ? 0 : blockRecords[i], writer);
    }
    std::vector<uint64_t> layerHandles;
    for (size_t i = 0; i < layers.size(); ++i) layerHandles.push_back(h.Take());
    // The last handles to be taken. The header is written next with the seed, so anything added to
    // the file that needs a handle has to take it above this point.
    const uint64_t hLtByBlock = h.Take(), hLtByLayer = h.Take(), hLtCont = h.Take(), hStd = h.Take(),
                   hAcad = h.Take(), hDimStd = h.Take();

    em.Str(0, "SECTION");
    em.Str(2, "HEADER");
    em.Str(9, "$ACADVER");
    em.Str(1, doc.header.version);
    em.Str(9, "$DWGCODEPAGE");
    em.Str(3, "ANSI_1252");
    em.Str(9, "$INSBASE");
    em.Point(10, Point3());
    em.Str(9, "$EXTMIN");
    // An empty drawing gets the origin for both corners, since the bounds of an empty box are not
    // usable coordinates.
    em.Point(10, ex.Empty() ? Point3() : Point3{ex.minX, ex.minY, 0});
    em.Str(9, "$EXTMAX");
    em.Point(10, ex.Empty() ? Point3() : Point3{ex.maxX, ex.maxY, 0});
    if (!r12) {
        em.Str(9, "$HANDSEED");
        em.Handle(5, h.Next());
    }
    em.Str(0, "ENDSEC");

    if (!r12) {
        em.Str(0, "SECTION");
        em.Str(2, "CLASSES");
        em.Str(0, "ENDSEC");
    }

    // Opens a table and leaves it open for its entries; `endtab` has to follow. The owner 0 stands
    // for the document itself.
    auto table = [&](const char* name, uint64_t handle, int count) {
        em.Str(0, "TABLE");
        em.Str(2, name);
        if (!r12) {
            em.Handle(5, handle);
            em.Str(330, "0");
            em.Str(100, "AcDbSymbolTable");
        }
        em.Int(70, count);
    };
    // Writes the start of an entry, up to its subclass marker. In R12 that is the type alone, and
    // the caller's groups follow directly, so the same lines serve both versions.
    auto record = [&](const char* type, uint64_t handle, uint64_t owner, const char* subclass) {
        em.Str(0, type);
        if (r12) return;
        em.Handle(5, handle);
        em.Handle(330, owner);
        em.Str(100, "AcDbSymbolTableRecord");
        em.Str(100, subclass);
    };
    auto endtab = [&]() { em.Str(0, "ENDTAB"); };

    em.Str(0, "SECTION");
    em.Str(2, "TABLES");
    if (!r12) {
        table("VPORT", hVport, 0);
        endtab();
    }
    // Later versions list ByBlock and ByLayer as linetypes of their own before Continuous, hence
    // three entries; R12 has only the last one.
    table("LTYPE", hLtype, r12 ? 1 : 3);
    if (!r12) {
        for (const auto& [name, handle] :
             {std::pair{"ByBlock", hLtByBlock}, std::pair{"ByLayer", hLtByLayer}}) {
            record("LTYPE", handle, hLtype, "AcDbLinetypeTableRecord");
            em.Str(2, name);
            em.Int(70, 0);
            em.Str(3, "");
            em.Int(72, 65);
            em.Int(73, 0);
            em.Num(40, 0);
        }
    }
    record("LTYPE", hLtCont, hLtype, "AcDbLinetypeTableRecord");
    em.Str(2, r12 ? "CONTINUOUS" : "Continuous");
    em.Int(70, 0);
    em.Str(3, "Solid line");
    em.Int(72, 65);
    em.Int(73, 0);
    em.Num(40, 0);
    endtab();

    table("LAYER", hLayer, static_cast<int>(layers.size()));
    for (size_t i = 0; i < layers.size(); ++i) {
        // Works on a copy, so the list stays as it was. A layer whose linetype is blank or has no
        // entry in the drawing goes out with the continuous one, which the table above holds.
        Layer l = layers[i];
        if (Trimmed(l.linetype).empty() || doc.FindLinetype(l.linetype) == nullptr)
            l.linetype = r12 ? "CONTINUOUS" : "Continuous";
        WriteLayer(em, doc, l, r12, layerHandles[i], hLayer);
    }
    endtab();

    table("STYLE", hStyle, 1);
    record("STYLE", hStd, hStyle, "AcDbTextStyleTableRecord");
    // The same name that TextBody leaves out as the default, so texts without a style group are
    // drawn with this entry.
    em.Str(2, "STANDARD");
    em.Int(70, 0);
    em.Num(40, 0);
    em.Num(41, 1);
    em.Num(50, 0);
    em.Int(71, 0);
    em.Num(42, 1);
    em.Str(3, "txt");
    em.Str(4, "");
    endtab();

    if (!r12) {
        table("VIEW", hView, 0);
        endtab();
        table("UCS", hUcs, 0);
        endtab();
        table("APPID", hAppid, 1);
        record("APPID", hAcad, hAppid, "AcDbRegAppTableRecord");
        em.Str(2, "ACAD");
        em.Int(70, 0);
        endtab();
        // Written out by hand because DIMSTYLE differs from the other tables: it has an extra
        // marker after the count, and its entries keep their handle in group 105 instead of 5, so
        // `table` and `record` do not fit.
        em.Str(0, "TABLE");
        em.Str(2, "DIMSTYLE");
        em.Handle(5, hDimstyle);
        em.Str(330, "0");
        em.Str(100, "AcDbSymbolTable");
        em.Int(70, 1);
        em.Str(100, "AcDbDimStyleTable");
        em.Str(0, "DIMSTYLE");
        em.Handle(105, hDimStd);
        em.Handle(330, hDimstyle);
        em.Str(100, "AcDbSymbolTableRecord");
        em.Str(100, "AcDbDimStyleTableRecord");
        em.Str(2, "STANDARD");
        em.Int(70, 0);
        endtab();
        // The two extra entries are the records of model and paper space, which are not among the
        // drawing's own blocks.
        table("BLOCK_RECORD", hBlockRecord, static_cast<int>(doc.blocks.size() + 2));
        for (const auto& [name, handle, layout] : {std::tuple{"*Model_Space", hModel, hModelLayout},
                                                   std::tuple{"*Paper_Space", hPaper, hPaperLayout}}) {
            WriteBlockRecord(em, doc, name, handle, hBlockRecord);
            // Still part of the record just written, since no group 0 has come in between. It
            // points to the layout of this space, and the layout points back in its last group;
            // the two have to agree.
            em.Handle(340, layout);
        }
        for (size_t i = 0; i < doc.blocks.size(); ++i)
            WriteBlockRecord(em, doc, doc.blocks[i].name, blockRecords[i], hBlockRecord);
        endtab();
    }
    em.Str(0, "ENDSEC");

    em.Str(0, "SECTION");
    em.Str(2, "BLOCKS");
    // The emitter writes into this same string and keeps nothing back, so the prepared text can be
    // appended directly between two groups.
    s += blocks;
    em.Str(0, "ENDSEC");

    em.Str(0, "SECTION");
    em.Str(2, "ENTITIES");
    s += entities;
    em.Str(0, "ENDSEC");

    if (!r12) {
        em.Str(0, "SECTION");
        em.Str(2, "OBJECTS");
        // Writes a dictionary as pairs of name and handle. The handles were fixed at the start, so
        // a dictionary can name objects that come later in the file.
        auto dictionary = [&](uint64_t handle, uint64_t owner,
                              std::initializer_list<std::pair<const char*, uint64_t>> items) {
            em.Str(0, "DICTIONARY");
            em.Handle(5, handle);
            if (owner)
                em.Handle(330, owner);
            else
                em.Str(330, "0");
            em.Str(100, "AcDbDictionary");
            em.Int(281, 1);
            for (const auto& [key, value] : items) {
                em.Str(3, key);
                em.Handle(350, value);
            }
        };
        // The root dictionary has to be the first object, because readers take the first one as
        // the root. The group and layout dictionaries hang below it, and both layouts are reached
        // through the latter.
        dictionary(hRoot, 0, {{"ACAD_GROUP", hGroups}, {"ACAD_LAYOUT", hLayouts}});
        dictionary(hGroups, hRoot, {});
        dictionary(hLayouts, hRoot, {{"Layout1", hPaperLayout}, {"Model", hModelLayout}});
        for (const auto& [name, handle, block, order] :
             {std::tuple{"Model", hModelLayout, hModel, 0}, std::tuple{"Layout1", hPaperLayout, hPaper, 1}}) {
            em.Str(0, "LAYOUT");
            em.Handle(5, handle);
            em.Handle(330, hLayouts);
            em.Str(100, "AcDbPlotSettings");
            em.Str(1, "");
            em.Str(2, "none_device");
            em.Str(4, "");
            em.Str(6, "");
            em.Num(40, 0);
            em.Num(41, 0);
            em.Num(42, 0);
            em.Num(43, 0);
            em.Num(44, 0);
            em.Num(45, 0);
            em.Num(46, 0);
            em.Num(47, 0);
            em.Num(48, 0);
            em.Num(49, 0);
            em.Num(140, 0);
            em.Num(141, 0);
            em.Num(142, 1);
            em.Num(143, 1);
            em.Int(70, 688);
            em.Int(72, 0);
            em.Int(73, 0);
            em.Int(74, 5);
            em.Str(7, "");
            em.Int(75, 16);
            em.Num(147, 1);
            em.Num(148, 0);
            em.Num(149, 0);
            em.Str(100, "AcDbLayout");
            em.Str(1, name);
            em.Int(70, 1);
            em.Int(71, order);
            em.Num(10, 0);
            em.Num(20, 0);
            em.Num(11, 420);
            em.Num(21, 297);
            em.Point(12, Point3());
            em.Point(14, Point3());
            em.Point(15, Point3());
            em.Num(146, 0);
            em.Point(13, Point3());
            em.Point(16, Point3{1, 0, 0});
            em.Point(17, Point3{0, 1, 0});
            em.Int(76, 0);
            // The second group 330 of this object. The first names the owner; this one, after the
            // AcDbLayout marker, names the block record whose contents the layout shows. Their
            // place relative to the markers is what tells them apart.
            em.Handle(330, block);
        }
        em.Str(0, "ENDSEC");
    }
    em.Str(0, "EOF");
    return s;
}

}  // namespace

// Tests that the geometry held by the entity is the one its kind calls for, which Write relies on
// when it uses the pointers. True does not promise output: in R12 an XLINE or RAY is still
// refused, and so is a curve that gives fewer than two points.
bool CanWriteEntity(const Entity& e) {
    switch (e.kind) {
        case EntityKind::kLine:
            return e.As<LineGeom>() != nullptr;
        case EntityKind::kText:
            return e.As<TextGeom>() != nullptr;
        case EntityKind::kCircle:
            return e.As<CircleGeom>() != nullptr;
        case EntityKind::kArc:
            return e.As<ArcGeom>() != nullptr;
        case EntityKind::kPoint:
            return e.As<PointGeom>() != nullptr;
        case EntityKind::kLwPolyline:
            return e.As<PolylineGeom>() != nullptr;
        case EntityKind::kPolyline: {
            const auto* p = e.As<PolylineGeom>();
            // Meshes and polyface meshes share the kind with ordinary polylines and are told apart
            // only by their flags. WritePolyline makes the same test, and the two have to stay
            // alike.
            return p && !(p->flags & (kPolyMesh | kPolyface));
        }
        case EntityKind::kEllipse:
            return e.As<EllipseGeom>() != nullptr;
        case EntityKind::kSpline:
            return e.As<SplineGeom>() != nullptr;
        case EntityKind::kMText:
            return e.As<MTextGeom>() != nullptr;
        case EntityKind::kHatch:
            return e.As<HatchGeom>() != nullptr;
        case EntityKind::kDimension:
            return e.As<DimensionGeom>() != nullptr;
        case EntityKind::kLeader:
            return e.As<LeaderGeom>() != nullptr;
        case EntityKind::kInsert:
            return e.As<InsertGeom>() != nullptr;
        case EntityKind::kSolid:
        case EntityKind::kTrace:
        case EntityKind::k3DFace:
            return e.As<FaceGeom>() != nullptr;
        case EntityKind::kXLine:
        case EntityKind::kRay:
            return e.As<RayGeom>() != nullptr;
        default:
            return false;
    }
}

bool WriteDxf(const Drawing& d, std::string& out, std::string& why) {
    // The presence of source bytes decides between patching the file and building a new one. Only
    // patching can fail, by running out of handles; `why` is set in that case and otherwise left
    // as it was.
    if (d.source.bytes) return WriteOver(d, out, why);
    out = WriteFresh(d);
    return true;
}

// A shorter form for callers that do not need the reason: an empty string means failure, as a
// written drawing is never empty when made from scratch.
std::string WriteDxf(const Drawing& d) {
    std::string out, why;
    if (!WriteDxf(d, out, why)) return std::string();
    return out;
}

}  // namespace cadctl
