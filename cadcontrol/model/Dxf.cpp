/*
 * Converts between the text of a DXF file and a Drawing, in both directions. Reading cuts the
 * bytes into lines, pairs the lines into group code and value, then walks the pairs section by
 * section. Within ENTITIES, LINE and TEXT become editable entities, a fixed list of other types is
 * carried along as raw groups, and the rest are only counted. Writing starts a new R12 file: it
 * collects the layer names first, because the layer table stands ahead of the entities that use
 * it, then emits header, tables, entities and the carried groups.
 */
#include "Dxf.h"

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "Utf.h"

namespace cadctl {

// std::to_chars gives the shortest digits that read back to the same double and ignores the
// locale, so the decimal mark is a point everywhere. A result without point or exponent gets ".0"
// to mark it as a real: 5 becomes "5.0", while 2.5 and 1e+20 stay as they are.
std::string FormatNumber(double v) {
    if (v == 0) return "0.0";  // also turns -0 into 0
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Writes v only on success, so a caller's default survives a failed parse.
bool ParseNumber(std::string_view t, double& v) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    // std::from_chars does not accept a leading plus sign, so it is taken off first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    // The end pointer check refuses trailing characters, as in "12mm". The isfinite test is needed
    // because from_chars also accepts "inf" and "nan".
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(d)) return false;
    v = d;
    return true;
}

namespace {

struct Pair {
    int code;
    std::string value;
};

// Group codes are often padded with blanks on the left, as in "  0", hence the trimming. The range
// check also catches a file whose lines have slipped by one, where a value such as 2500 stands in
// the place of a code.
bool ParseCode(std::string_view t, int& code) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (t.empty()) return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), code);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && code >= -5 && code <= 1071;
}

// Turns the bytes into pairs, two lines to a pair. The views in lines point into bytes, and each
// value is copied into its Pair, so the pairs do not depend on the input buffer.
bool SplitPairs(std::string_view bytes, std::vector<Pair>& pairs, std::string& error) {
    std::vector<std::string_view> lines;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t nl = bytes.find('\n', i);
        std::string_view line =
            bytes.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        // Accepts both LF and CRLF line ends, even mixed within one file.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        i = nl + 1;
    }
    // Blank lines after the last group would upset the even count tested next, so they are dropped
    // first.
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string_view::npos)
        lines.pop_back();
    if (lines.size() % 2 != 0) {
        error = "the file ends in the middle of a group";
        return false;
    }
    for (size_t k = 0; k < lines.size(); k += 2) {
        Pair p;
        if (!ParseCode(lines[k], p.code)) {
            error = "line " + std::to_string(k + 1) + " is not a group code";
            return false;
        }
        p.value.assign(lines[k + 1]);
        pairs.push_back(std::move(p));
    }
    return true;
}

std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Only 0x80 to 0x9F differ from Unicode in this code page; other bytes are their own code point.
// The five positions the code page leaves unassigned map to themselves, so no byte is lost.
char32_t Cp1252(unsigned char c) {
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (c >= 0x80 && c < 0xA0) return high[c - 0x80];
    return c;
}

// A DXF text value as UTF-8: raw bytes (UTF-8 when valid, else code page 1252),
// \U+XXXX escapes and the %%d %%p %%c %%% control codes decoded.
std::string DecodeText(const std::string& raw) {
    std::string bytes;
    // The choice is made for the whole value, not per character: one invalid sequence makes every
    // byte be read as code page 1252.
    if (IsValidUtf8(raw)) {
        bytes = raw;
    } else {
        for (unsigned char c : raw) AppendUtf8(bytes, Cp1252(c));
    }
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        // The escape is seven characters long, so i + 6 must still be a valid index. "\U+00B0"
        // gives v = 0xB0 and moves i on by 7. If one of the four digits is not hexadecimal,
        // nothing is consumed here and the backslash is copied as ordinary text.
        if (bytes[i] == '\\' && i + 6 < bytes.size() && (bytes[i + 1] == 'U' || bytes[i + 1] == 'u') &&
            bytes[i + 2] == '+') {
            char32_t v = 0;
            bool ok = true;
            for (size_t k = 3; k < 7; ++k) {
                char c = bytes[i + k];
                int d = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
                if (d < 0) {
                    ok = false;
                    break;
                }
                v = v * 16 + d;
            }
            if (ok) {
                AppendUtf8(out, v);
                i += 7;
                continue;
            }
        }
        // An unknown letter after the two percent signs leaves rep null. The first percent sign is
        // then copied as it stands and scanning goes on from the second.
        if (bytes[i] == '%' && i + 2 < bytes.size() && bytes[i + 1] == '%') {
            char c = bytes[i + 2];
            const char* rep = nullptr;
            if (c == 'd' || c == 'D')
                rep = "\xC2\xB0";
            else if (c == 'p' || c == 'P')
                rep = "\xC2\xB1";
            else if (c == 'c' || c == 'C')
                rep = "\xE2\x8C\x80";
            else if (c == '%')
                rep = "%";
            if (rep) {
                out += rep;
                i += 3;
                continue;
            }
        }
        out += bytes[i++];
    }
    return out;
}

// The counterpart of DecodeText for writing. The result is pure ASCII, so it reads the same
// whatever code page the reader assumes.
std::string EncodeText(const std::string& utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        // A sequence that does not decode turns into a question mark, and the rest of the text is
        // still written.
        if (!NextUtf8(utf8, i, cp)) {
            ++i;
            cp = '?';
        }
        if (cp < 0x20 || cp == 0x7F) {  // control characters (line ends, NUL) cannot stand in a DXF value
            out += ' ';
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            char buf[8];
            static const char* hex = "0123456789ABCDEF";
            // Takes the code point four bits at a time, highest first: 0x2300 gives 2, 3, 0, 0 and
            // so "\U+2300".
            buf[0] = hex[(cp >> 12) & 15];
            buf[1] = hex[(cp >> 8) & 15];
            buf[2] = hex[(cp >> 4) & 15];
            buf[3] = hex[cp & 15];
            out += "\\U+";
            out.append(buf, 4);
        } else {
            // The escape has room for four hex digits only, so code points from 0x10000 up cannot
            // be expressed.
            out += '?';
        }
    }
    return out;
}

struct EntityReader {
    bool Number(const Pair& p, double& v, std::string& error) {
        if (!ParseNumber(p.value, v)) {
            error = "group " + std::to_string(p.code) + " holds no valid number";
            return false;
        }
        return true;
    }
    // 16-bit integer groups (colour, justification).
    bool Int(const Pair& p, int& v, std::string& error) {
        // Goes through a double so that integer groups written as "7.0" are accepted; a fraction
        // is cut off toward zero. The range test has to come before the cast, since converting a
        // double that does not fit in an int is undefined.
        double d = 0;
        if (!Number(p, d, error)) return false;
        if (d < -32768 || d > 32767) {
            error = "group " + std::to_string(p.code) + " is out of range";
            return false;
        }
        v = static_cast<int>(d);
        return true;
    }
};

// Entities of R12 that stand on their own (no table or block they refer to beyond
// the layer) and are written back as read.
bool KeepsAsIs(const std::string& type) {
    static const char* const kinds[] = {"POINT",  "CIRCLE",   "ARC",    "SOLID", "TRACE",
                                        "3DFACE", "POLYLINE", "VERTEX", "SEQEND"};
    for (const char* k : kinds)
        if (type == k) return true;
    return false;
}

// The groups of a kept entity that an R12 file can hold: handles, owners, subclass
// markers, reactor groups and extended data are left out.
std::vector<std::pair<int, std::string>> KeptGroups(const std::vector<Pair>& pairs, size_t begin,
                                                    size_t end) {
    std::vector<std::pair<int, std::string>> out;
    bool inGroup = false;
    for (size_t k = begin; k < end; ++k) {
        const Pair& p = pairs[k];
        // Group 102 brackets application data: a value starting with "{" opens it and another
        // value closes it. While inGroup is set everything is dropped, and the 102 lines
        // themselves are dropped too.
        if (p.code == 102) {
            inGroup = !Trimmed(p.value).empty() && Trimmed(p.value)[0] == '{';
            continue;
        }
        if (inGroup || p.code == 5 || p.code == 105 || p.code == 100 || p.code == 330 || p.code == 360 ||
            p.code >= 1000)
            continue;
        // begin is the entity's own group 0, so the type name is the first group of the result and
        // WriteDxf can emit the list without adding anything. The name is trimmed; other values
        // keep their blanks.
        out.emplace_back(p.code, p.code == 0 ? Trimmed(p.value) : p.value);
    }
    return out;
}

}  // namespace

// Everything is gathered in local variables and moved into out only after EOF was seen, so no
// early return can leave a half-filled drawing. Only the entities, the kept groups and the skipped
// count are assigned.
bool ReadDxf(std::string_view bytes, Drawing& out, std::string& error) {
    // Tested before the search for NUL bytes, because a binary DXF contains those as well and
    // would otherwise get the less helpful message.
    if (bytes.substr(0, 18) == "AutoCAD Binary DXF") {
        error = "binary DXF files are not supported";
        return false;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        error = "the file is not a text file";
        return false;
    }
    std::vector<Pair> pairs;
    if (!SplitPairs(bytes, pairs, error)) return false;
    if (pairs.empty()) {
        error = "the file is empty";
        return false;
    }

    std::vector<Entity> entities;
    std::vector<std::vector<std::pair<int, std::string>>> kept;
    int skipped = 0;
    bool sawEof = false;
    size_t i = 0;
    const size_t n = pairs.size();
    auto isZero = [&](size_t k, const char* v) { return pairs[k].code == 0 && Trimmed(pairs[k].value) == v; };

    // At the top of this loop i stands on a SECTION or on EOF. Each branch below must leave it
    // just past an ENDSEC for that to hold.
    while (i < n) {
        if (isZero(i, "EOF")) {
            sawEof = true;
            break;
        }
        if (!isZero(i, "SECTION")) {
            error = "expected a SECTION at group " + std::to_string(i + 1);
            return false;
        }
        ++i;
        if (i >= n || pairs[i].code != 2) {
            error = "a SECTION without a name";
            return false;
        }
        const std::string section = Trimmed(pairs[i].value);
        ++i;
        // Other sections are passed over without interpreting their groups. Meeting EOF or a new
        // SECTION before ENDSEC means the section was cut short, which is reported instead of
        // silently swallowing the next one.
        if (section != "ENTITIES") {
            while (i < n && !isZero(i, "ENDSEC")) {
                if (isZero(i, "EOF") || isZero(i, "SECTION")) {
                    error = "section " + section + " is not closed";
                    return false;
                }
                ++i;
            }
            if (i >= n) {
                error = "section " + section + " is not closed";
                return false;
            }
            ++i;
            continue;
        }
        // ENTITIES
        while (true) {
            if (i >= n) {
                error = "the ENTITIES section is not closed";
                return false;
            }
            if (pairs[i].code != 0) {
                error = "expected an entity at group " + std::to_string(i + 1);
                return false;
            }
            const std::string type = Trimmed(pairs[i].value);
            if (type == "ENDSEC") {
                ++i;
                break;
            }
            if (type == "EOF" || type == "SECTION") {
                error = "the ENTITIES section is not closed";
                return false;
            }
            // An entity reaches up to the next group 0, so its groups are those from i + 1 to end
            // - 1.
            size_t end = i + 1;
            while (end < n && pairs[end].code != 0) ++end;
            if (type == "LINE" || type == "TEXT") {
                Entity e;
                e.kind = type == "LINE" ? EntityKind::kLine : EntityKind::kText;
                e.typeName = type;
                Point3 p0, p1;
                // Stands in for a TEXT that carries no height or rotation group.
                double height = 1, rotation = 0;
                std::string text;
                bool hasAlign = false;
                int h72 = 0, v73 = 0;
                EntityReader r;
                for (size_t k = i + 1; k < end; ++k) {
                    const Pair& p = pairs[k];
                    switch (p.code) {
                        case 8:
                            e.layer = Trimmed(p.value);
                            break;
                        case 62:
                            if (!r.Int(p, e.color, error)) return false;
                            break;
                        case 10:
                            if (!r.Number(p, p0.x, error)) return false;
                            break;
                        case 20:
                            if (!r.Number(p, p0.y, error)) return false;
                            break;
                        case 30:
                            if (!r.Number(p, p0.z, error)) return false;
                            break;
                        // Groups 11, 21 and 31 are the end point of a LINE but the alignment point
                        // of a TEXT. Both go to p1, and the kind decides after the loop how it is
                        // used.
                        case 11:
                            if (!r.Number(p, p1.x, error)) return false;
                            hasAlign = true;
                            break;
                        case 21:
                            if (!r.Number(p, p1.y, error)) return false;
                            break;
                        case 31:
                            if (!r.Number(p, p1.z, error)) return false;
                            break;
                        case 40:
                            if (!r.Number(p, height, error)) return false;
                            break;
                        case 50:
                            if (!r.Number(p, rotation, error)) return false;
                            break;
                        case 1:
                            text = DecodeText(p.value);
                            break;
                        case 72:
                            if (!r.Int(p, h72, error)) return false;
                            break;
                        case 73:
                            if (!r.Int(p, v73, error)) return false;
                            break;
                        // Other groups of a LINE or TEXT, such as handles and subclass markers,
                        // are passed over. The same code given twice keeps the last value.
                        default:
                            break;
                    }
                }
                if (e.kind == EntityKind::kText) {
                    TextGeom t;
                    t.insert = p0;
                    t.align = p1;
                    t.hasAlign = hasAlign;
                    t.hAlign = h72;
                    t.vAlign = v73;
                    // A zero or negative height is replaced by 1 and does not fail the whole file.
                    t.height = height > 0 ? height : 1;
                    t.rotation = rotation;
                    t.text = std::move(text);
                    e.geometry = std::move(t);
                } else {
                    e.geometry = LineGeom{p0, p1};
                }
                entities.push_back(std::move(e));
            } else if (KeepsAsIs(type)) {
                kept.push_back(KeptGroups(pairs, i, end));
            } else {
                // Counted so that the caller can learn how many entities were left out of the
                // drawing.
                ++skipped;
            }
            i = end;
        }
    }
    // A file cut exactly between two sections has complete pairs and closed sections, so the
    // missing EOF is the only sign of it.
    if (!sawEof) {
        error = "the file ends without EOF (truncated?)";
        return false;
    }
    out.entities = std::move(entities);
    out.kept = std::move(kept);
    out.skippedEntities = skipped;
    return true;
}

std::string WriteDxf(const Drawing& d) {
    std::string s;
    // Writes one group as two lines. A value must hold no line end, or every later group would be
    // read out of step.
    auto pair = [&s](int code, const std::string& value) {
        s += std::to_string(code);
        s += '\n';
        s += value;
        s += '\n';
    };
    auto num = [&](int code, double v) { pair(code, FormatNumber(v)); };

    // The set removes duplicates and fixes the order, and layer "0" is there from the start.
    // Entities on "Walls", "Walls" and "" give "0" and "Walls", so the table count is 2. An empty
    // name is taken as "0" here exactly as in the entity loop below; the two must agree.
    std::set<std::string> layers = {"0"};
    for (const Entity& e : d.entities) layers.insert(e.layer.empty() ? std::string("0") : e.layer);
    for (const auto& groups : d.kept)
        for (const auto& g : groups)
            if (g.first == 8 && !Trimmed(g.second).empty()) layers.insert(Trimmed(g.second));
    Extents ex = d.Bounds();

    pair(0, "SECTION");
    pair(2, "HEADER");
    pair(9, "$ACADVER");
    pair(1, "AC1009");
    pair(9, "$DWGCODEPAGE");
    pair(3, "ANSI_1252");
    pair(9, "$INSBASE");
    num(10, 0);
    num(20, 0);
    num(30, 0);
    pair(9, "$EXTMIN");
    // An empty drawing has no bounds to give, so zeros are written in their place.
    num(10, ex.empty ? 0 : ex.minX);
    num(20, ex.empty ? 0 : ex.minY);
    num(30, 0);
    pair(9, "$EXTMAX");
    num(10, ex.empty ? 0 : ex.maxX);
    num(20, ex.empty ? 0 : ex.maxY);
    num(30, 0);
    pair(0, "ENDSEC");

    pair(0, "SECTION");
    pair(2, "TABLES");
    pair(0, "TABLE");
    pair(2, "LTYPE");
    pair(70, "1");
    // Defined here because each layer below names CONTINUOUS as its line type.
    pair(0, "LTYPE");
    pair(2, "CONTINUOUS");
    pair(70, "0");
    pair(3, "Solid line");
    pair(72, "65");
    pair(73, "0");
    num(40, 0);
    pair(0, "ENDTAB");
    pair(0, "TABLE");
    pair(2, "LAYER");
    pair(70, std::to_string(layers.size()));
    for (const std::string& l : layers) {
        pair(0, "LAYER");
        pair(2, l);
        pair(70, "0");
        pair(62, "7");
        pair(6, "CONTINUOUS");
    }
    pair(0, "ENDTAB");
    pair(0, "TABLE");
    pair(2, "STYLE");
    pair(70, "1");
    pair(0, "STYLE");
    pair(2, "STANDARD");
    pair(70, "0");
    num(40, 0);
    num(41, 1);
    num(50, 0);
    pair(71, "0");
    num(42, 1);
    pair(3, "txt");
    pair(4, "");
    pair(0, "ENDTAB");
    pair(0, "ENDSEC");

    pair(0, "SECTION");
    pair(2, "BLOCKS");
    pair(0, "ENDSEC");

    pair(0, "SECTION");
    pair(2, "ENTITIES");
    for (const Entity& e : d.entities) {
        const auto* line = e.As<LineGeom>();
        const auto* text = e.As<TextGeom>();
        // Entities with other geometry have no form here and are left out.
        if (!line && !text) continue;
        pair(0, line ? "LINE" : "TEXT");
        pair(8, e.layer.empty() ? std::string("0") : e.layer);
        // 256 is the DXF colour "by layer", which a reader also assumes when group 62 is absent.
        if (e.color != 256) pair(62, std::to_string(e.color));
        const Point3& p0 = line ? line->start : text->insert;
        num(10, p0.x);
        num(20, p0.y);
        num(30, p0.z);
        if (line) {
            num(11, line->end.x);
            num(21, line->end.y);
            num(31, line->end.z);
        } else {
            num(40, text->height);
            pair(1, EncodeText(text->text));
            if (text->rotation != 0) num(50, text->rotation);
            // The alignment point has a meaning only for justified text, so it is tied to the
            // codes and not to hasAlign. With hAlign 1 and vAlign 0 the output has group 72 and
            // the point but no group 73, whose default is 0.
            if (text->hAlign != 0 || text->vAlign != 0) {
                if (text->hAlign != 0) pair(72, std::to_string(text->hAlign));
                num(11, text->align.x);
                num(21, text->align.y);
                num(31, text->align.z);
                if (text->vAlign != 0) pair(73, std::to_string(text->vAlign));
            }
        }
    }
    // Kept entities follow all lines and texts, in the order they were read. That holds each
    // polyline together, though their order relative to lines and texts is not preserved.
    for (const auto& groups : d.kept) {
        for (const auto& g : groups) {
            std::string value = g.second;
            // SplitPairs removes a carriage return only at the end of a line, so one may remain
            // inside a value. It is blanked here because a reader could take it for a line end.
            for (char& c : value)
                if (c == '\n' || c == '\r' || c == '\0') c = ' ';
            pair(g.first, value);
        }
    }
    pair(0, "ENDSEC");
    pair(0, "EOF");
    return s;
}

}  // namespace cadctl
