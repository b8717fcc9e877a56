// Reading a DXF file into the drawing model: the section structure, the header
// variables, the tables, the blocks and the entities. Sections the control does
// not use (CLASSES, OBJECTS, THUMBNAILIMAGE, ...) are passed over; they stay in the
// file's bytes the drawing keeps for saving.
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Dxf.h"
#include "EntityParser.h"
#include "Groups.h"
#include "MultiLeader.h"
#include "ProxyGraphic.h"
#include "Text.h"

namespace cadctl {

namespace {

using dxf::Group;
using dxf::Trim;

// Compares in ASCII without regard to case; upper must already be in capitals. Both strings have
// to end together, so "*Model_Space" equals "*MODEL_SPACE" but "*Model_Space1" does not: the loop
// stops at upper's end while a still has a character left. Bytes outside a to z are compared as
// they are.
bool EqualsUpper(std::string_view a, const char* upper) {
    size_t i = 0;
    for (; i < a.size() && upper[i]; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return i == a.size() && !upper[i];
}

// A recursive reader with one group of lookahead: cur_ is the group not yet consumed, and Advance
// replaces it. Run picks a handler by section name. Each handler starts at the first group after
// the name and returns true with cur_ on the section's ENDSEC, which Run then steps over. Tables,
// blocks and entities gather the groups of one item with Collect before they interpret them. The
// sections are taken in file order, so what HEADER sets (cp_) and TABLES fills (layers, linetypes)
// is there for the sections that follow.
class Reader {
  public:
    // options and error are held by reference and must outlive the reader. The bytes are shared:
    // the drawing gets the same pointer in Run, so the offsets stored in its source refer to
    // exactly the bytes that were parsed.
    Reader(std::shared_ptr<const std::string> bytes, const DxfReadOptions& options, DxfError& error)
        : bytes_(std::move(bytes)), gr_(*bytes_), options_(options), error_(error) {}

    // Returns false with error_ filled in. A false from Advance has two meanings, told apart by
    // error_.message: a text there means a read error or a cancelled read, an empty one that the
    // data simply ended. That is why each failed Advance here looks at the message before it
    // decides.
    bool Run(Drawing& d) {
        drawing_ = &d;
        d.source.bytes = bytes_;
        d.source.binary = gr_.Binary();
        d.source.shortCodes = gr_.ShortCodes();
        if (bytes_->empty()) return Fail(DxfError::Kind::kEmpty, nullptr, "the file is empty");
        if (!Advance()) {
            if (!error_.message.empty()) return false;
            return Fail(DxfError::Kind::kEmpty, nullptr, "the file holds no DXF groups");
        }
        bool sawEof = false, sawSection = false;
        while (have_) {
            if (IsZero("EOF")) {
                sawEof = true;
                break;
            }
            if (!IsZero("SECTION")) {
                // Before the first section a foreign group means the file is something else, so
                // the read ends at once instead of scanning all of it.
                if (!sawSection)
                    return Fail(DxfError::Kind::kNotDxf, &cur_, "expected a SECTION: this is not a DXF file");
                // Groups between sections (some writers close a section early and go on):
                // passed over, and kept in the file's bytes.
                if (!Advance()) {
                    if (!error_.message.empty()) return false;
                    break;
                }
                continue;
            }
            sawSection = true;
            const Group sectionGroup = cur_;
            if (!Advance()) return FailEnd("a SECTION without a name");
            if (cur_.code != 2) return Fail(DxfError::Kind::kStructure, &cur_, "a SECTION without a name");
            // Copied before the next Advance, which overwrites cur_. It is also set this early so
            // that an error raised by that Advance already names the section.
            section_.assign(Trim(cur_.value));
            if (!Advance()) return FailEnd("section " + section_ + " is not closed");
            bool ok;
            if (section_ == "HEADER") {
                ok = Header(d);
            } else if (section_ == "TABLES") {
                ok = Tables(d);
            } else if (section_ == "BLOCKS") {
                ok = Blocks(d);
            } else if (section_ == "ENTITIES") {
                // The span runs from the first group after the section's name to its ENDSEC, so it
                // holds whole entities without the SECTION and ENDSEC groups. With several
                // ENTITIES sections, entitiesBegin and entitiesEnd describe the last one, and
                // entitySections lists them all.
                d.source.entitiesBegin = cur_.offset;
                ok = EntitiesSection(d);
                if (ok) {
                    d.source.entitiesEnd = cur_.offset;
                    d.source.entitySections.emplace_back(d.source.entitiesBegin, d.source.entitiesEnd);
                }
            } else if (section_ == "OBJECTS") {
                ok = Objects(d);
            } else {
                ok = Skip();
            }
            if (!ok) return false;
            // Cleared so that an error between two sections is not reported as being in the one
            // just finished.
            section_.clear();
            // cur_ is the section's ENDSEC.
            if (!Advance()) {
                if (!error_.message.empty()) return false;
                break;  // a file that ends after its last section without EOF
            }
            (void)sectionGroup;
        }
        section_.clear();
        if (!sawSection)
            return Fail(DxfError::Kind::kNotDxf, nullptr, "the file has no sections: not a DXF file");
        // A missing EOF is accepted once there is something to show, an ENTITIES section or at
        // least one block. A file cut off before either counts as truncated.
        if (!sawEof && d.source.entitiesBegin == SIZE_MAX && d.blocks.empty())
            return Fail(DxfError::Kind::kTruncated, nullptr, "the file ends without EOF (truncated?)");
        // With an EOF group this is the offset of that group, so that inserted text comes before
        // it; otherwise it is the end of the bytes.
        d.source.insertAt = sawEof ? cur_.offset : bytes_->size();
        d.header.codePage = d.header.codePage.empty() ? "ANSI_1252" : d.header.codePage;
        // The generated blocks join the list only now. Until here they had to stay out of it,
        // because UseProxyGraphics searches d.blocks for the file's own blocks and the truncation
        // test above asks whether the file had any. They must be in before the columns are linked
        // and the tables indexed.
        for (Block& b : proxyBlocks_) d.blocks.push_back(std::move(b));
        LinkColumns(d.entities);
        for (Block& b : d.blocks) LinkColumns(b.entities);
        d.IndexTables();
        return true;
    }

  private:
    // Moves cur_ to the next group. On false have_ is false too, which ends the callers' loops.
    // error_ is written for a reader failure or a cancelled read, but not for a plain end of data,
    // which the caller has to judge.
    bool Advance() {
        if (!gr_.Next(cur_)) {
            have_ = false;
            if (gr_.Failed()) {
                // The kind is taken from the wording of the group reader's message, so a change to
                // that text changes which kind is reported.
                const bool truncated = gr_.Error().find("ends in the middle") != std::string::npos;
                error_.kind = truncated ? DxfError::Kind::kTruncated : DxfError::Kind::kNotDxf;
                error_.line = gr_.ErrorLine();
                error_.offset = gr_.ErrorOffset();
                error_.section = section_;
                error_.message = gr_.Error();
                if (!section_.empty()) error_.message += " (section " + section_ + ")";
            }
            return false;
        }
        have_ = true;
        // nextReport_ starts at 0, so the first group reports at once; after that a report comes
        // when a group lies at least 1 MiB beyond the last one reported. After a report at offset
        // 5 the next is due from 1048581 on. A callback that returns false ends the read.
        if (options_.progress && cur_.offset >= nextReport_) {
            nextReport_ = cur_.offset + (1u << 20);
            if (!options_.progress(cur_.offset, bytes_->size())) {
                have_ = false;
                Fail(DxfError::Kind::kCancelled, nullptr, "reading was cancelled");
                return false;
            }
        }
        return true;
    }

    // False once the data has ended, so loops can test for a closing group without looking at
    // have_ first.
    bool IsZero(const char* name) const { return have_ && cur_.code == 0 && Trim(cur_.value) == name; }

    std::string Where(const Group* g) const {
        std::string s;
        if (g && g->line)
            s = "line " + std::to_string(g->line);
        else if (g)
            s = "byte " + std::to_string(g->offset);
        std::string inner;
        if (g) inner = "group " + std::to_string(g->code);
        if (!section_.empty()) inner += (inner.empty() ? "" : ", ") + std::string("section ") + section_;
        if (!inner.empty()) s += (s.empty() ? "" : " ") + ("(" + inner + ")");
        return s;
    }

    // Fills in all of error_ and returns false, so callers can write "return Fail(...)". Without a
    // group, line and offset are 0 and group is -1. It overwrites an earlier error; FailEnd is the
    // one that keeps it.
    bool Fail(DxfError::Kind kind, const Group* g, const std::string& what) {
        error_.kind = kind;
        error_.section = section_;
        error_.line = g ? g->line : 0;
        error_.offset = g ? g->offset : 0;
        error_.group = g ? g->code : -1;
        const std::string where = Where(g);
        error_.message = where.empty() ? what : where + ": " + what;
        return false;
    }
    // For loops that ended because Advance returned false. If Advance has already stored a read
    // error or the cancellation, that message stays, since "the file ends there" would hide the
    // real cause.
    bool FailEnd(const std::string& what) {
        if (!error_.message.empty()) return false;
        return Fail(DxfError::Kind::kTruncated, nullptr, what + " (the file ends there)");
    }
    bool FailParse(const dxf::ParseError& pe) {
        return Fail(DxfError::Kind::kBadValue, pe.at,
                    pe.message + (pe.at ? ": \"" + Shown(*pe.at) + "\"" : ""));
    }
    // Makes a value fit for a message: at most 40 bytes of it, with control characters turned into
    // spaces so that the message stays on one line. Binary numbers have no text to show.
    static std::string Shown(const Group& g) {
        if (g.binaryNumber) return "binary value";
        std::string v(g.value.substr(0, 40));
        for (char& c : v)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        return v;
    }

    // Appends the groups from cur_ up to (not including) the next 0 group.
    bool Collect(std::vector<Group>& out) {
        out.push_back(cur_);
        while (Advance()) {
            if (cur_.code == 0) return true;
            out.push_back(cur_);
        }
        return FailEnd("section " + section_ + " is not closed");
    }

    // The objects the drawing needs (WIPEOUTVARIABLES: whether wipeouts show their
    // frames); the others are passed over, as the whole section is kept in the bytes.
    bool Objects(Drawing& d) {
        bool wipeoutVars = false;
        while (have_) {
            if (IsZero("ENDSEC")) return true;
            if (IsZero("EOF") || IsZero("SECTION"))
                return Fail(DxfError::Kind::kStructure, &cur_, "section " + section_ + " is not closed");
            if (cur_.code == 0) {
                // Each 0 group starts a new object, so the flag is worked out afresh and a 70 of
                // some other object is not taken for this one.
                wipeoutVars = Trim(cur_.value) == "WIPEOUTVARIABLES";
            } else if (wipeoutVars && cur_.code == 70) {
                long long v = 0;
                // A value that is no integer is ignored and the header keeps its setting; it does
                // not fail the whole file.
                if (dxf::GroupInt(cur_, v)) d.header.wipeoutFrame = v != 0;
                // Only the first 70 of the object counts.
                wipeoutVars = false;
            }
            if (!Advance()) break;
        }
        return FailEnd("section " + section_ + " is not closed");
    }

    // Passes over groups up to the section's ENDSEC.
    bool Skip() {
        while (have_) {
            if (IsZero("ENDSEC")) return true;
            if (IsZero("EOF") || IsZero("SECTION"))
                return Fail(DxfError::Kind::kStructure, &cur_, "section " + section_ + " is not closed");
            if (!Advance()) break;
        }
        return FailEnd("section " + section_ + " is not closed");
    }

    bool Number(const Group& g, double& v) {
        if (dxf::GroupDouble(g, v)) return true;
        return Fail(DxfError::Kind::kBadValue, &g, "no valid number: \"" + Shown(g) + "\"");
    }
    // Accepts signed and unsigned 32-bit values, from -2147483648 to 4294967295. Those above
    // 2147483647 wrap to negative ones with the same bits: 4294967295 becomes -1. Anything outside
    // the range is a kBadValue error, and v keeps its old value.
    bool Integer(const Group& g, int& v) {
        long long i;
        if (!dxf::GroupInt(g, i) || i < -2147483647LL - 1 || i > 4294967295LL)
            return Fail(DxfError::Kind::kBadValue, &g, "no valid integer: \"" + Shown(g) + "\"");
        v = static_cast<int>(i);
        return true;
    }
    // The axis follows from the distance to base: with base 10, code 10 gives 0 (x), 20 gives 1
    // (y) and 30 gives 2 (z). Any other axis number would also land in z, so callers pass just the
    // codes of the point. A bad number leaves p as it was.
    bool Coord(const Group& g, int base, Point3& p) {
        double v;
        if (!Number(g, v)) return false;
        const int axis = (g.code - base) / 10;
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
        return true;
    }

    // Decodes with cp_, which holds the file's code page once Header has finished, and 1252 until
    // then.
    std::string Name(const Group& g) const {
        return dxf::DecodeText(Trim(g.value), cp_, dxf::TextKind::kName);
    }

    // Reads pairs of a 9 group (the variable's name, kept in var) and the value groups after it. A
    // value is used if both name and code match; other variables are passed over. Besides the
    // values it records where some of them lie in the bytes, for saving.
    bool Header(Drawing& d) {
        std::string var;
        bool hasMin = false, hasMax = false;
        // The variable whose coordinate groups are being spanned ($EXTMIN/$EXTMAX).
        size_t* spanBegin = nullptr;
        size_t* spanEnd = nullptr;
        // Ends the span of the variable before, at the offset of the next 9 group or of ENDSEC. If
        // no value group came, both ends are set to that offset: an empty span that still marks
        // where the coordinates would go.
        auto closeSpan = [&](size_t at) {
            if (spanBegin) {
                if (*spanBegin == SIZE_MAX) *spanBegin = at;  // a variable without coordinates
                if (*spanEnd == SIZE_MAX) *spanEnd = at;
            }
            spanBegin = spanEnd = nullptr;
        };
        while (have_) {
            if (cur_.code == 0) {
                if (IsZero("ENDSEC")) {
                    closeSpan(cur_.offset);
                    if (d.source.headerEnd == SIZE_MAX) d.source.headerEnd = cur_.offset;
                    break;
                }
                return Fail(DxfError::Kind::kStructure, &cur_, "section HEADER is not closed");
            }
            const Group& g = cur_;
            // The first value group after the name opens the span. With the $EXTMIN name at offset
            // 100, its group 10 at 112 and the next 9 group at 160, the span is 112 up to 160: the
            // coordinates without the name.
            if (g.code != 9 && spanBegin && *spanBegin == SIZE_MAX) *spanBegin = g.offset;
            if (g.code == 9) {
                closeSpan(g.offset);
                var.assign(Trim(g.value));
                // Only the first of each is kept (a repeated variable stays as it is).
                if (var == "$EXTMIN" && d.source.extMinBegin == SIZE_MAX) {
                    spanBegin = &d.source.extMinBegin;
                    spanEnd = &d.source.extMinEnd;
                } else if (var == "$EXTMAX" && d.source.extMaxBegin == SIZE_MAX) {
                    spanBegin = &d.source.extMaxBegin;
                    spanEnd = &d.source.extMaxEnd;
                }
            } else if (var == "$ACADVER" && g.code == 1) {
                d.header.version.assign(Trim(g.value));
            } else if (var == "$DWGCODEPAGE" && g.code == 3) {
                d.header.codePage.assign(Trim(g.value));
            } else if (var == "$HANDSEED" && g.code == 5) {
                d.header.handseed = dxf::GroupHandle(g);
                // g.value is a view into the file's bytes, so subtracting the start of the bytes
                // gives its offset. The span covers the value as the group reader returned it, not
                // trimmed, so that it can be replaced in place.
                d.source.handseedBegin = static_cast<size_t>(g.value.data() - bytes_->data());
                d.source.handseedEnd = d.source.handseedBegin + g.value.size();
            } else if (var == "$LTSCALE" && g.code == 40) {
                if (!Number(g, d.header.ltscale)) return false;
            } else if (var == "$CELTSCALE" && g.code == 40) {
                if (!Number(g, d.header.celtscale)) return false;
            } else if (var == "$EXTMIN" && g.code >= 10 && g.code <= 30 && g.code % 10 == 0) {
                if (!Coord(g, 10, d.header.extMin)) return false;
                hasMin = true;
            } else if (var == "$EXTMAX" && g.code >= 10 && g.code <= 30 && g.code % 10 == 0) {
                if (!Coord(g, 10, d.header.extMax)) return false;
                hasMax = true;
            } else if (var == "$LIMMIN" && g.code >= 10 && g.code <= 30 && g.code % 10 == 0) {
                if (!Coord(g, 10, d.header.limMin)) return false;
            } else if (var == "$LIMMAX" && g.code >= 10 && g.code <= 30 && g.code % 10 == 0) {
                if (!Coord(g, 10, d.header.limMax)) return false;
            } else if (var == "$INSBASE" && g.code >= 10 && g.code <= 30 && g.code % 10 == 0) {
                if (!Coord(g, 10, d.header.insBase)) return false;
            } else if (var == "$INSUNITS" && g.code == 70) {
                if (!Integer(g, d.header.insUnits)) return false;
            } else if (var == "$MEASUREMENT" && g.code == 70) {
                if (!Integer(g, d.header.measurement)) return false;
            } else if (var == "$PDMODE" && g.code == 70) {
                if (!Integer(g, d.header.pdmode)) return false;
            } else if (var == "$PDSIZE" && g.code == 40) {
                if (!Number(g, d.header.pdsize)) return false;
            } else if (var == "$LWDISPLAY" && g.code == 290) {
                int v = 0;
                if (!Integer(g, v)) return false;
                d.header.lwdisplay = v != 0;
            } else if (var == "$MIRRTEXT" && g.code == 70) {
                int v = 0;
                if (!Integer(g, v)) return false;
                d.header.mirrtext = v != 0;
            } else if (var == "$ANGBASE" && g.code == 50) {
                if (!Number(g, d.header.angbase)) return false;
            } else if (var == "$ANGDIR" && g.code == 70) {
                int v = 0;
                if (!Integer(g, v)) return false;
                // Angles run clockwise only for the value 1; any other integer means
                // counterclockwise.
                d.header.angdirClockwise = v == 1;
            } else if (var == "$TEXTSIZE" && g.code == 40) {
                if (!Number(g, d.header.textSize)) return false;
            } else if (var == "$TEXTSTYLE" && g.code == 7) {
                d.header.textStyle.assign(Trim(g.value));
            } else if (var == "$CLAYER" && g.code == 8) {
                d.header.currentLayer = Name(g);
            } else if (var == "$DIMSCALE" && g.code == 40) {
                if (!Number(g, d.header.dimscale)) return false;
            }
            if (!Advance()) return FailEnd("section HEADER is not closed");
        }
        // Extents count only if both corners were given and are in order in x and y; z is not
        // checked. An inverted box, such as a minimum of 1e20 with a maximum of -1e20, therefore
        // gives false.
        d.header.hasExtents = hasMin && hasMax && d.header.extMin.x <= d.header.extMax.x &&
                              d.header.extMin.y <= d.header.extMax.y;
        // Done after the loop because it needs both the version and the code page, which may come
        // in either order. 0 stands for UTF-8. All names and texts decoded after this section
        // depend on it.
        cp_ = d.header.Utf8Texts() ? 0 : dxf::CodePageFromName(d.header.codePage);
        return true;
    }

    // Reads each table as a head (TABLE up to its first entry), entries, and ENDTAB with its
    // groups. Collect leaves cur_ on a 0 group each time, so the inner loop sees either an entry's
    // start or a closing group.
    bool Tables(Drawing& d) {
        std::vector<Group> groups;
        while (have_) {
            if (IsZero("ENDSEC")) return true;
            if (!IsZero("TABLE")) {
                if (IsZero("EOF") || IsZero("SECTION"))
                    return Fail(DxfError::Kind::kStructure, &cur_, "section TABLES is not closed");
                // Stray groups between tables: passed over.
                if (!Advance()) break;
                continue;
            }
            groups.clear();
            if (!Collect(groups)) return false;
            std::string table;
            // The first group 2 of the head is the table's name; it decides in TableEntry how the
            // entries are read.
            for (const Group& g : groups)
                if (g.code == 2) {
                    table.assign(Trim(g.value));
                    break;
                }
            uint64_t tableHandle = 0;
            for (const Group& g : groups)
                if (g.code == 5) tableHandle = dxf::GroupHandle(g);
            while (have_ && !IsZero("ENDTAB")) {
                if (IsZero("ENDSEC") || IsZero("EOF") || IsZero("SECTION") || IsZero("TABLE"))
                    return Fail(DxfError::Kind::kStructure, &cur_, "table " + table + " is not closed");
                const size_t entryBegin = cur_.offset;
                groups.clear();
                if (!Collect(groups)) return false;
                // TableEntry does not say what it added, so a grown layer list shows that this
                // entry was a layer. Its span runs from the entry's 0 group to the next 0 group,
                // so it covers the whole entry.
                const size_t layers = d.layers.size();
                if (!TableEntry(d, table, groups)) return false;
                if (d.layers.size() > layers)
                    d.layers.back().source = SourceSpan{entryBegin, Here() - entryBegin};
            }
            if (!have_) return FailEnd("table " + table + " is not closed");
            // The offset of ENDTAB is where a further entry would be inserted. Only the first
            // table of each name is recorded, along with its handle, the owner of its entries.
            if (table == "LAYER" && d.source.layerTableEnd == SIZE_MAX) {
                d.source.layerTableEnd = cur_.offset;
                d.source.layerTable = tableHandle;
            } else if (table == "BLOCK_RECORD" && d.source.blockRecordTableEnd == SIZE_MAX) {
                d.source.blockRecordTableEnd = cur_.offset;
                d.source.blockRecordTable = tableHandle;
            }
            groups.clear();
            if (!Collect(groups)) return false;  // ENDTAB and its groups
        }
        return FailEnd("section TABLES is not closed");
    }

    // An entry is used only if its own type matches the table it stands in; other entries and
    // other tables return true without adding anything. False means that a number could not be
    // read, and error_ is set. groups[0] is the entry's 0 group, which Collect guarantees.
    bool TableEntry(Drawing& d, const std::string& table, const std::vector<Group>& groups) {
        const std::string_view type = Trim(groups[0].value);
        if (table == "LAYER" && type == "LAYER") {
            Layer l;
            for (const Group* own : OwnGroups(groups)) {
                const Group& g = *own;
                int v = 0;
                switch (g.code) {
                    case 2:
                        l.name = Name(g);
                        break;
                    case 62:
                        // The sign is kept: DXF marks a layer that is switched off with a negative
                        // colour number.
                        if (!Integer(g, l.color)) return false;
                        break;
                    case 420:
                        if (!Integer(g, v)) return false;
                        // Keeps the low 24 bits, the 0xRRGGBB colour. A value with the high byte
                        // set, such as 3271491584 (0xC2FF0000), is negative after Integer, and the
                        // mask still gives 0xFF0000.
                        l.trueColor = v & 0xFFFFFF;
                        break;
                    case 70:
                        if (!Integer(g, l.flags)) return false;
                        break;
                    case 6:
                        l.linetype = Name(g);
                        break;
                    case 370:
                        if (!Integer(g, l.lineweight)) return false;
                        break;
                    case 290:
                        if (!Integer(g, v)) return false;
                        l.plot = v != 0;
                        break;
                    default:
                        break;
                }
            }
            d.layers.push_back(std::move(l));
        } else if (table == "LTYPE" && type == "LTYPE") {
            Linetype t;
            // The dash the following groups belong to: each 49 starts a new one. It points into
            // t.elements and is taken again after every emplace_back, as the vector may have
            // moved. Until the first 49 it is null, and the element groups are ignored.
            LinetypeElement* el = nullptr;
            for (const Group* own : OwnGroups(groups)) {
                const Group& g = *own;
                switch (g.code) {
                    case 2:
                        t.name = Name(g);
                        break;
                    case 3:
                        // Not trimmed, unlike a name, so leading spaces of the description
                        // survive.
                        t.description = dxf::DecodeText(g.value, cp_, dxf::TextKind::kName);
                        break;
                    case 40:
                        if (!Number(g, t.patternLength)) return false;
                        break;
                    case 49:
                        t.elements.emplace_back();
                        el = &t.elements.back();
                        if (!Number(g, el->length)) return false;
                        break;
                    case 74:
                        if (el && !Integer(g, el->type)) return false;
                        break;
                    case 75:
                        if (el && !Integer(g, el->shape)) return false;
                        break;
                    case 340:
                        if (el) el->styleHandle = dxf::GroupHandle(g);
                        break;
                    case 46:
                        if (el && !Number(g, el->scale)) return false;
                        break;
                    case 50:
                        if (el && !Number(g, el->rotation)) return false;
                        break;
                    case 44:
                        if (el && !Number(g, el->offset.x)) return false;
                        break;
                    case 45:
                        if (el && !Number(g, el->offset.y)) return false;
                        break;
                    case 9:
                        if (el) el->text = dxf::DecodeText(g.value, cp_, dxf::TextKind::kSingle);
                        break;
                    default:
                        break;
                }
            }
            d.linetypes.push_back(std::move(t));
        } else if (table == "STYLE" && type == "STYLE") {
            TextStyle s;
            bool acadData = false;
            // Walks the full list instead of OwnGroups because the font family comes from the
            // entry's extended data (1001 and 1000). It starts at 1 to leave out the 0 group.
            for (size_t i = 1; i < groups.size(); ++i) {
                const Group& g = groups[i];
                switch (g.code) {
                    case 2:
                        s.name = Name(g);
                        break;
                    case 5:
                        s.handle = dxf::GroupHandle(g);
                        break;
                    case 70:
                        if (!Integer(g, s.flags)) return false;
                        break;
                    case 40:
                        if (!Number(g, s.height)) return false;
                        break;
                    case 41:
                        if (!Number(g, s.widthFactor)) return false;
                        break;
                    case 50:
                        if (!Number(g, s.oblique)) return false;
                        break;
                    case 71:
                        if (!Integer(g, s.generation)) return false;
                        break;
                    case 3:
                        s.font = Name(g);
                        break;
                    case 4:
                        s.bigFont = Name(g);
                        break;
                    case 1001:
                        // Each 1001 starts the data of another application, so the flag follows
                        // the latest one and strings of other applications are not taken for a
                        // font family.
                        acadData = Trim(g.value) == "ACAD";
                        break;
                    case 1000:
                        // The first string that is not empty wins; later ones under ACAD are
                        // ignored.
                        if (acadData && s.fontFamily.empty()) s.fontFamily = Name(g);
                        break;
                    default:
                        break;
                }
            }
            // Written as "not greater than 0" so that zero, negative and NaN factors all become 1;
            // text of width 0 or less could not be drawn.
            if (!(s.widthFactor > 0)) s.widthFactor = 1;
            d.styles.push_back(std::move(s));
        } else if (table == "BLOCK_RECORD" && type == "BLOCK_RECORD") {
            BlockRecord r;
            for (const Group* own : OwnGroups(groups)) {
                const Group& g = *own;
                switch (g.code) {
                    case 2:
                        r.name = Name(g);
                        break;
                    case 5:
                        r.handle = dxf::GroupHandle(g);
                        break;
                    case 340:
                        r.layout = dxf::GroupHandle(g);
                        break;
                    case 70:
                        if (!Integer(g, r.insertUnits)) return false;
                        break;
                    default:
                        break;
                }
            }
            // Compared without case because files write both *Model_Space and *MODEL_SPACE.
            if (EqualsUpper(r.name, "*MODEL_SPACE")) d.source.modelSpaceRecord = r.handle;
            d.blockRecords.push_back(std::move(r));
        }
        return true;
    }

    // Reads BLOCK, its entities and ENDBLK as one Block. A block is added to the drawing once it
    // is complete, so a failure inside one leaves no half-read block in the list.
    bool Blocks(Drawing& d) {
        std::vector<Group> groups;
        while (have_) {
            if (IsZero("ENDSEC")) {
                if (d.source.blocksEnd == SIZE_MAX) d.source.blocksEnd = cur_.offset;
                return true;
            }
            if (IsZero("EOF") || IsZero("SECTION"))
                return Fail(DxfError::Kind::kStructure, &cur_, "section BLOCKS is not closed");
            if (!IsZero("BLOCK")) {
                // An entity outside any block, or a stray group: passed over.
                if (cur_.code == 0) {
                    groups.clear();
                    if (!Collect(groups)) return false;
                } else if (!Advance()) {
                    break;
                }
                continue;
            }
            Block b;
            groups.clear();
            if (!Collect(groups)) return false;
            if (!BlockHead(groups, b)) return false;
            while (have_ && !IsZero("ENDBLK")) {
                if (IsZero("ENDSEC") || IsZero("EOF") || IsZero("SECTION") || IsZero("BLOCK"))
                    return Fail(DxfError::Kind::kStructure, &cur_, "block " + b.name + " is not closed");
                // No paper list is passed, so an entity stays in its block's list even if it is
                // flagged as paper space.
                if (!ReadEntity(b.entities, nullptr)) return false;
            }
            if (!have_) return FailEnd("block " + b.name + " is not closed");
            groups.clear();
            if (!Collect(groups)) return false;  // ENDBLK
            d.blocks.push_back(std::move(b));
        }
        return FailEnd("section BLOCKS is not closed");
    }

    // The name comes from group 2; group 3 serves only when there is none. The order does not
    // matter: a 2 overwrites an earlier 3, and named stops a later 3 from replacing it.
    bool BlockHead(const std::vector<Group>& groups, Block& b) {
        bool named = false;
        for (const Group* own : OwnGroups(groups)) {
            const Group& g = *own;
            switch (g.code) {
                case 2:
                    b.name = Name(g);
                    named = true;
                    break;
                case 3:
                    if (!named) b.name = Name(g);
                    break;
                case 1:
                    b.xrefPath = dxf::DecodeText(g.value, cp_, dxf::TextKind::kName);
                    break;
                case 5:
                    b.handle = dxf::GroupHandle(g);
                    break;
                case 8:
                    b.layer = Name(g);
                    break;
                case 70:
                    if (!Integer(g, b.flags)) return false;
                    break;
                case 10:
                case 20:
                case 30:
                    if (!Coord(g, 10, b.base)) return false;
                    break;
                default:
                    break;
            }
        }
        return true;
    }

    // Sends the entities to the model or the paper list. Every item has to start with a 0 group,
    // and ReadEntity leaves cur_ on the next one. The existing size is part of the reserve because
    // a file may have more than one ENTITIES section.
    bool EntitiesSection(Drawing& d) {
        // Room for all of them at once: a growing vector would need a large drawing's
        // entities twice over while it moves them.
        d.entities.reserve(d.entities.size() + CountEntities());
        while (have_) {
            if (IsZero("ENDSEC")) return true;
            if (IsZero("EOF") || IsZero("SECTION"))
                return Fail(DxfError::Kind::kStructure, &cur_, "section ENTITIES is not closed");
            if (cur_.code != 0) return Fail(DxfError::Kind::kStructure, &cur_, "expected an entity");
            if (!ReadEntity(d.entities, &d.paperEntities)) return false;
        }
        return FailEnd("section ENTITIES is not closed");
    }

    // Where the item just read ends: the offset of the group after it, or the end of the bytes
    // when nothing follows.
    size_t Here() const { return have_ ? cur_.offset : bytes_->size(); }

    // The entities from cur_ to the section's end (VERTEX, ATTRIB and SEQEND belong to
    // the entity before them), by a quick pass over the groups.
    size_t CountEntities() const {
        auto counts = [](std::string_view type) {
            return type != "VERTEX" && type != "SEQEND" && type != "ATTRIB";
        };
        size_t n = 0;
        if (gr_.Binary()) {
            dxf::GroupReader scan(std::string_view(*bytes_).substr(0, bytes_->size()));
            scan.SkipTo(cur_.offset);
            Group g;
            while (scan.Next(g)) {
                if (g.code != 0) continue;
                if (g.value == "ENDSEC") break;
                n += counts(g.value) ? 1 : 0;
            }
            return n;
        }
        const char* p = bytes_->data() + cur_.offset;
        const char* end = bytes_->data() + bytes_->size();
        const char eol = gr_.LineEnd();
        // Gives the next line without its line end and moves p past it. The line end is the one
        // the group reader found; a '\r' left before it, as in files with CR LF, is cut off. It
        // returns false for a last line without a line end, which the count can do without.
        auto line = [&](std::string_view& out) {
            const char* nl = static_cast<const char*>(std::memchr(p, eol, static_cast<size_t>(end - p)));
            if (!nl) return false;
            out = std::string_view(p, static_cast<size_t>(nl - p));
            if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
            p = nl + 1;
            return true;
        };
        std::string_view code, value;
        // Always takes two lines, code and value, so the two stay in step and a value that reads
        // "0" is not mistaken for a code. p must start on a code line, which is where the offset
        // of cur_ points.
        while (line(code) && line(value)) {
            if (Trim(code) != "0") continue;
            value = Trim(value);
            if (value == "ENDSEC") break;
            n += counts(value) ? 1 : 0;
        }
        return n;
    }

    // One entity starting at cur_ (a 0 group), with the VERTEX/ATTRIB entities and the
    // SEQEND that belong to it.
    bool ReadEntity(std::vector<Entity>& model, std::vector<Entity>* paper) {
        const size_t start = cur_.offset;
        groups_.clear();
        if (!Collect(groups_)) return false;
        Entity e;
        dxf::ParseError pe;
        if (!dxf::ParseEntity(groups_, cp_, e, pe)) return FailParse(pe);
        // Must run before the next Collect, since it reads the entity's own groups from groups_.
        // It may turn e into an insert, which the test for attributes below then sees.
        UseProxyGraphics(e);
        // The kind is checked as well, because only a kPolyline has its vertices in VERTEX
        // entities of their own.
        if (auto* poly = e.As<PolylineGeom>(); poly && e.kind == EntityKind::kPolyline) {
            while (IsZero("VERTEX")) {
                groups_.clear();
                if (!Collect(groups_)) return false;
                if (!dxf::ParseVertex(groups_, *poly, pe)) return FailParse(pe);
            }
            if (IsZero("SEQEND")) {
                groups_.clear();
                if (!Collect(groups_)) return false;
            }
        } else if (auto* ins = e.As<InsertGeom>()) {
            bool any = false;
            while (IsZero("ATTRIB")) {
                any = true;
                groups_.clear();
                if (!Collect(groups_)) return false;
                Entity a;
                if (!dxf::ParseEntity(groups_, cp_, a, pe)) return FailParse(pe);
                ins->attribs.push_back(std::move(a));
            }
            // A SEQEND belongs to the insert only if attributes came before it, whereas a polyline
            // takes one even without vertices.
            if (any && IsZero("SEQEND")) {
                groups_.clear();
                if (!Collect(groups_)) return false;
            }
        }
        // The span covers the entity with its vertices or attributes and the SEQEND. An entity
        // that starts at 5000 and is followed by the next at 5600 gets the length 600.
        e.source.offset = start;
        e.source.length = Here() - start;
        if (paper && e.paperSpace)
            paper->push_back(std::move(e));
        else
            model.push_back(std::move(e));
        return true;
    }

    // An entity the control has no drawing of its own for (MULTILEADER, ACAD_PROXY_ENTITY,
    // custom entities, 3DSOLID...), or an ACAD_TABLE whose *T block the file lacks, is
    // drawn from its proxy graphics, a MULTILEADER without them from its own data: the
    // entities become an anonymous block (kept apart from the file's blocks, never
    // saved) that the entity refers to.
    void UseProxyGraphics(Entity& e) {
        const bool table = e.typeName == "ACAD_TABLE";
        if (e.kind != EntityKind::kOther && !table) return;
        if (e.typeName == "OLE2FRAME" || e.typeName == "OLEFRAME") return;  // 310 holds the OLE object
        if (table) {
            // A table whose block has been read is drawn from that block like any insert, so
            // nothing is generated for it.
            const auto* ins = e.As<InsertGeom>();
            if (!ins) return;
            for (const Block& b : drawing_->blocks)
                if (b.name == ins->block) return;
        }
        const std::string bytes = dxf::ProxyGraphicBytes(groups_);
        Block b;
        if (!bytes.empty()) {
            // Filled on first use and then kept, since the drawing commands refer to layers and
            // linetypes by their index in these lists. The order must stay that of the tables, and
            // the tables have to be read before.
            if (names_.layers.empty() && names_.linetypes.empty()) {
                for (const Layer& l : drawing_->layers) names_.layers.push_back(l.name);
                for (const Linetype& t : drawing_->linetypes) names_.linetypes.push_back(t.name);
                names_.codePage = cp_;
            }
            b.entities = dxf::ProxyGraphicEntities(bytes, names_);
        } else if (e.typeName == "MULTILEADER" || e.typeName == "MLEADER") {
            // No proxy graphics: the multileader's own data.
            b.entities = dxf::MultiLeaderEntities(groups_, cp_, *drawing_);
        }
        // Nothing to draw: e is left as it was parsed, without an empty block being made for it.
        if (b.entities.empty()) return;
        // Numbered from 1 by the blocks made so far, so each gets a name of its own: the first is
        // "*<proxy graphics 1>".
        b.name = "*<proxy graphics " + std::to_string(proxyBlocks_.size() + 1) + ">";
        // Bit 1 of the block flags marks an anonymous block.
        b.flags = 1;
        b.proxyGraphics = true;
        InsertGeom ins;
        if (const auto* old = e.As<InsertGeom>()) ins = *old;
        ins.block = b.name;
        // The entities are already in world coordinates. A table's own insertion point and
        // rotation, copied with *old, would move them a second time.
        ins.insert = {0, 0, 0};
        ins.rotation = 0;
        e.geometry = std::move(ins);
        e.kind = EntityKind::kInsert;
        proxyBlocks_.push_back(std::move(b));
    }

    // AutoCAD 2007 to 2013 write each further column of an MTEXT as an MTEXT of its own
    // whose width is that of all the columns: it wraps at the column width of the first.
    static void LinkColumns(std::vector<Entity>& list) {
        std::unordered_map<uint64_t, MTextGeom*> byHandle;
        for (Entity& e : list)
            if (auto* m = e.As<MTextGeom>(); m && e.handle) byHandle[e.handle] = m;
        for (Entity& e : list) {
            const auto* m = e.As<MTextGeom>();
            if (!m || m->linkedColumns.empty() || !(m->columnWidth > 0)) continue;
            for (uint64_t h : m->linkedColumns) {
                auto it = byHandle.find(h);
                // A handle that is not in this list, or that names the MTEXT itself, is passed
                // over.
                if (it == byHandle.end() || it->second == m) continue;
                // With a column width of 50 and a stored total width of 160, the further column
                // gets a refWidth of 50. The height is passed on only to a column that has none of
                // its own.
                it->second->refWidth = m->columnWidth;
                if (m->definedHeight > 0 && !(it->second->definedHeight > 0))
                    it->second->definedHeight = m->definedHeight;
            }
        }
    }

    // Must stay declared before gr_: members are initialised in the order of declaration, and gr_
    // is built from *bytes_.
    std::shared_ptr<const std::string> bytes_;
    Drawing* drawing_ = nullptr;
    std::vector<Block> proxyBlocks_;
    dxf::ProxyGraphicNames names_;
    dxf::GroupReader gr_;
    const DxfReadOptions& options_;
    DxfError& error_;
    // Holds the current group only while have_ is true; after a failed Advance it is not to be
    // used.
    Group cur_;
    bool have_ = false;
    std::string section_;
    int cp_ = 1252;
    size_t nextReport_ = 0;
    // The groups of the entity, vertex or attribute being read. One buffer serves them all, so its
    // memory is reused, and each Collect into it replaces what the last one left.
    std::vector<Group> groups_;
};

// Parses into a drawing of its own and moves that to out at the very end, so on failure out keeps
// what it had. A failure always leaves a message and a kind other than kNone, as the two defaults
// below fill any gap.
bool Read(std::shared_ptr<const std::string> bytes, Drawing& out, DxfError& error,
          const DxfReadOptions& options) {
    error = DxfError();
    Drawing d;
    Reader r(std::move(bytes), options, error);
    if (!r.Run(d)) {
        if (error.message.empty()) error.message = "the file is not a readable DXF drawing";
        if (error.kind == DxfError::Kind::kNone) error.kind = DxfError::Kind::kNotDxf;
        return false;
    }
    d.AssignIds();
    for (const Entity& e : d.entities)
        if (e.handle) {
            d.source.handles = true;
            break;
        }
    // These belong to the caller's drawing and not to the file's contents, so they are carried
    // over before the assignment replaces out.
    d.name = std::move(out.name);
    d.path = std::move(out.path);
    out = std::move(d);
    return true;
}

}  // namespace

// Copies the bytes, as the drawing keeps them after the caller's view may be gone. If there is no
// memory for the copy, the result is kTooLarge and out is untouched.
bool ReadDxf(std::string_view bytes, Drawing& out, DxfError& error, const DxfReadOptions& options) {
    std::shared_ptr<const std::string> copy;
    try {
        copy = std::make_shared<const std::string>(bytes);
    } catch (const std::bad_alloc&) {
        error = DxfError();
        error.kind = DxfError::Kind::kTooLarge;
        error.message = "the drawing needs more memory than this program has";
        return false;
    }
    return Read(std::move(copy), out, error, options);
}

// Takes over the caller's string and so avoids holding a large file twice. The string is moved
// from even when reading fails, so the caller must not count on its contents afterwards.
bool ReadDxfTakingBytes(std::string&& bytes, Drawing& out, DxfError& error, const DxfReadOptions& options) {
    return Read(std::make_shared<const std::string>(std::move(bytes)), out, error, options);
}

// For callers that want just a text. The DxfError argument selects the fuller overload, with
// default options; error is written on failure and left alone on success.
bool ReadDxf(std::string_view bytes, Drawing& out, std::string& error) {
    DxfError e;
    if (ReadDxf(bytes, out, e)) return true;
    error = e.message;
    return false;
}

}  // namespace cadctl
