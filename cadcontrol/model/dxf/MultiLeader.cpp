/*
 * Turns a multileader's groups into plain polylines, lines, solids, block references and an MTEXT.
 * One walk over the groups fills a Context and a few local settings, with flags tracking which
 * nested section is open, because the same code means different things at different depths. Only
 * after the walk are entities built, since arrow block, line type and colours come after the
 * context data yet apply to all leaders. Each leader gives its lines with their arrowheads, then
 * its dogleg; text and block content follow.
 */
#include "MultiLeader.h"

#include <cmath>

#include "Drawing.h"
#include "Text.h"

namespace cadctl::dxf {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One LEADER{ section. The landing point is used only with hasLanding, but the dogleg starts from
// it whatever that flag says.
struct Leader {
    Point3 landing;          // the last point of its lines, where the landing starts
    Point3 dogleg{1, 0, 0};  // the landing's direction
    double doglegLength = 0;
    bool hasLanding = false, hasDogleg = false;
    std::vector<std::vector<Point3>> lines;  // each from its arrowhead towards the landing
};

// The initial values are the defaults for groups that are absent or unreadable, since the number
// readers leave their target alone on failure.
struct Context {
    double scale = 1;
    double arrowSize = 0;
    bool hasText = false, hasBlock = false;
    std::string text;
    Point3 textLocation, textDirection{1, 0, 0};
    double textHeight = 0, textWidth = 0, lineSpacing = 1;
    int attachment = 1;
    int32_t textColor = -1;  // raw colour value; -1: none given
    uint64_t textStyle = 0;
    uint64_t block = 0;
    Point3 blockPosition, blockScale{1, 1, 1};
    double blockRotation = 0;  // radians
    std::vector<Leader> leaders;
};

// A colour value of AutoCAD's raw form: the method in the high byte.
void ApplyColor(int32_t raw, Entity& e) {
    // Unsigned, so that the shift leaves just the method byte. The file's -1023410171 is
    // 0xC3000005: method 0xC3, colour index 5.
    const uint32_t v = static_cast<uint32_t>(raw);
    switch (v >> 24) {
        case 0xC0:
            e.color = 256;
            break;
        case 0xC1:
            e.color = 0;
            break;
        case 0xC2:
            e.trueColor = static_cast<int32_t>(v & 0xFFFFFF);
            break;
        case 0xC3:
            e.color = static_cast<int>(v & 0xFF);
            break;
        // With an unknown method the entity keeps the colour it was created with.
        default:
            break;
    }
}

double Len(const Point3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Folds ASCII letters only; other bytes must match exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::vector<Entity> MultiLeaderEntities(const std::vector<Group>& groups, int cp, const Drawing& d) {
    Context c;
    bool inContext = false, inLeader = false, inLine = false, sawContext = false;
    // Method 0xC1 becomes colour 0 in ApplyColor, so lines and block content take the colour of
    // the enclosing block unless the file gives another.
    int32_t lineColor = static_cast<int32_t>(0xC1000000u), blockColor = static_cast<int32_t>(0xC1000000u);
    int lineType = 1;
    bool doglegEnabled = true;
    uint64_t arrowBlock = 0;
    double outerArrowSize = 0;
    int lineweight = -2;
    // Points into the newest leader's lines while a line section is open and is null otherwise;
    // each new section sets it afresh after the vector has grown.
    std::vector<Point3>* line = nullptr;
    auto num = [](const Group& g, double& v) { return GroupDouble(g, v); };
    auto integer = [](const Group& g, long long& v) { return GroupInt(g, v); };
    auto coord = [&](const Group& g, int base, Point3& p) {
        double v;
        if (!num(g, v)) return;
        // The axis comes from the distance to the first code: with base 12, code 12 gives 0 (x),
        // 22 gives 1 (y) and 32 gives 2 (z).
        const int axis = (g.code - base) / 10;
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
    };
    auto isPoint = [](int code, int first) {
        return code == first || code == first + 10 || code == first + 20;
    };
    // The section marks are tested before the contents, and inner sections before outer ones. That
    // order matters for code 304, which opens a line inside a leader but carries the text directly
    // in the context, and for code 10, which is a line point or the landing.
    ForEachOwnGroup(groups, [&](size_t, const Group& g) {
        const int code = g.code;
        const std::string_view v = Trim(g.value);
        long long i = 0;
        double x = 0;
        if (code == 300 && v == "CONTEXT_DATA{") {
            inContext = sawContext = true;
            return true;
        }
        if (inContext && code == 301) {
            inContext = false;
            return true;
        }
        if (inContext && code == 302 && v == "LEADER{") {
            inLeader = true;
            c.leaders.emplace_back();
            return true;
        }
        if (inLeader && code == 303) {
            inLeader = false;
            return true;
        }
        if (inLeader && code == 304 && v == "LEADER_LINE{") {
            inLine = true;
            c.leaders.back().lines.emplace_back();
            line = &c.leaders.back().lines.back();
            return true;
        }
        if (inLine && code == 305) {
            inLine = false;
            line = nullptr;
            return true;
        }
        if (inLine) {
            // Code 10 starts a new point, and 20 and 30 complete it. A 20 or 30 before any 10 has
            // no point to go to and is dropped.
            if (code == 10) line->emplace_back();
            if (isPoint(code, 10) && !line->empty()) coord(g, 10, line->back());
            return true;
        }
        if (inLeader) {
            Leader& l = c.leaders.back();
            if (isPoint(code, 10)) coord(g, 10, l.landing);
            if (isPoint(code, 11)) coord(g, 11, l.dogleg);
            if (code == 290 && integer(g, i)) l.hasLanding = i != 0;
            if (code == 291 && integer(g, i)) l.hasDogleg = i != 0;
            if (code == 40) num(g, l.doglegLength);
            return true;
        }
        if (inContext) {
            switch (code) {
                case 40:
                    num(g, c.scale);
                    break;
                case 41:
                    num(g, c.textHeight);
                    break;
                case 140:
                    num(g, c.arrowSize);
                    break;
                case 290:
                    if (integer(g, i)) c.hasText = i != 0;
                    break;
                case 296:
                    if (integer(g, i)) c.hasBlock = i != 0;
                    break;
                case 304:
                    // Takes the untrimmed value, so blanks at the ends of the text survive.
                    c.text = DecodeText(g.value, cp, TextKind::kMText);
                    break;
                case 340:
                    c.textStyle = GroupHandle(g);
                    break;
                case 341:
                    c.block = GroupHandle(g);
                    break;
                case 43:
                    num(g, c.textWidth);
                    break;
                case 45:
                    if (num(g, x) && x > 0) c.lineSpacing = x;
                    break;
                case 46:
                    num(g, c.blockRotation);
                    break;
                case 90:
                    if (integer(g, i)) c.textColor = static_cast<int32_t>(i);
                    break;
                case 171:
                    if (integer(g, i) && i >= 1 && i <= 9) c.attachment = static_cast<int>(i);
                    break;
                default:
                    if (isPoint(code, 12)) coord(g, 12, c.textLocation);
                    if (isPoint(code, 13)) coord(g, 13, c.textDirection);
                    if (isPoint(code, 15)) coord(g, 15, c.blockPosition);
                    if (isPoint(code, 16)) coord(g, 16, c.blockScale);
                    break;
            }
            return true;
        }
        // The multileader's own properties, after its context data.
        if (!sawContext) return true;
        // Codes are reused here with other meanings: 171 was the text attachment in the context
        // and is now the lineweight, and 291 switches doglegs for the whole entity instead of one
        // leader.
        switch (code) {
            case 91:
                if (integer(g, i)) lineColor = static_cast<int32_t>(i);
                break;
            case 93:
                if (integer(g, i)) blockColor = static_cast<int32_t>(i);
                break;
            case 170:
                if (integer(g, i)) lineType = static_cast<int>(i);
                break;
            case 171:
                // A value outside the range leaves the initial -2.
                if (integer(g, i) && i >= -3 && i <= 211) lineweight = static_cast<int>(i);
                break;
            case 291:
                if (integer(g, i)) doglegEnabled = i != 0;
                break;
            case 342:
                arrowBlock = GroupHandle(g);
                break;
            case 42:
                num(g, outerArrowSize);
                break;
            default:
                break;
        }
        return true;
    });
    std::vector<Entity> out;
    if (!sawContext) return out;
    // Gives an empty name for handle 0 and for a handle with no block record; callers treat both
    // as no block.
    auto blockName = [&](uint64_t handle) -> std::string {
        if (!handle) return {};
        for (const BlockRecord& r : d.blockRecords)
            if (r.handle == handle) return r.name;
        return {};
    };
    // Sets kind, type name and colour only. Everything else keeps Entity's defaults unless the
    // caller fills it in.
    auto base = [&](EntityKind kind, const char* type, int32_t color) {
        Entity e;
        e.kind = kind;
        e.typeName = type;
        ApplyColor(color, e);
        return e;
    };
    // The size in the context is used as it stands, while the outer one is multiplied by the
    // scale: 0.18 at scale 10 gives 1.8. If neither is positive no arrowheads are drawn.
    const double arrow = c.arrowSize > 0 ? c.arrowSize : outerArrowSize * c.scale;
    const std::string arrowName = blockName(arrowBlock);
    for (const Leader& l : c.leaders) {
        for (const std::vector<Point3>& pts : l.lines) {
            if (lineType == 0) break;  // invisible leader lines
            std::vector<Point3> path = pts;
            // Joins the line to its landing. A line with a single point of its own becomes
            // drawable this way; without a landing it is skipped along with its arrowhead.
            if (l.hasLanding) path.push_back(l.landing);
            if (path.size() < 2) continue;
            Entity e = base(EntityKind::kPolyline, "POLYLINE", lineColor);
            e.lineweight = lineweight;
            PolylineGeom g;
            g.flags = kPoly3D;
            for (const Point3& p : path) {
                PolyVertex v;
                v.position = p;
                g.vertices.push_back(v);
            }
            e.geometry = std::move(g);
            out.push_back(std::move(e));
            // The arrowhead at the first point, pointing away from the second.
            const Point3 tip = path[0], from = path[1];
            // The arrowhead is laid out in the XY plane, so a first segment that runs only along
            // z, or has two equal points, gets none.
            Point3 dir{tip.x - from.x, tip.y - from.y, 0};
            const double len = Len(dir);
            if (!(arrow > 0) || !(len > 0) || SameNoCase(arrowName, "_None")) continue;
            dir = {dir.x / len, dir.y / len, 0};
            if (!arrowName.empty()) {
                Entity ins = base(EntityKind::kInsert, "INSERT", lineColor);
                InsertGeom ig;
                ig.block = arrowName;
                ig.insert = tip;
                // The block is scaled by the arrow size on all axes, which fits blocks drawn one
                // unit long. With the tip at (0, 0) and the next point at (10, 0) the direction is
                // (-1, 0) and the rotation 180 degrees.
                ig.scale = {arrow, arrow, arrow};
                ig.rotation = std::atan2(dir.y, dir.x) * 180 / kPi;
                ins.geometry = std::move(ig);
                out.push_back(std::move(ins));
                continue;
            }
            // The default arrowhead: a closed filled triangle, a sixth of its length wide
            // on each side.
            const Point3 back{tip.x - dir.x * arrow, tip.y - dir.y * arrow, tip.z};
            // For size 6 and direction (1, 0) with the tip at the origin, `back` is (-6, 0) and
            // `side` is (0, 1), giving the corners (0, 0), (-6, 1) and (-6, -1).
            const Point3 side{-dir.y * arrow / 6, dir.x * arrow / 6, 0};
            Entity s = base(EntityKind::kSolid, "SOLID", lineColor);
            FaceGeom f;
            // A SOLID has four corners; repeating the third makes it a triangle.
            f.corners = {tip, Point3{back.x + side.x, back.y + side.y, back.z},
                         Point3{back.x - side.x, back.y - side.y, back.z},
                         Point3{back.x - side.x, back.y - side.y, back.z}};
            s.geometry = std::move(f);
            out.push_back(std::move(s));
        }
        const double dl = l.doglegLength > 0 ? l.doglegLength : 0;
        // Both the entity's switch and the leader's own must be on. The dogleg is drawn once per
        // leader, however many lines it has.
        if (doglegEnabled && l.hasDogleg && dl > 0 && lineType != 0) {
            const double n = Len(l.dogleg);
            if (n > 0) {
                // Dividing by the length makes the direction's size irrelevant: landing (10, 0,
                // 0), direction (2, 0, 0) and length 5 end at (15, 0, 0).
                const Point3 end{l.landing.x + l.dogleg.x / n * dl, l.landing.y + l.dogleg.y / n * dl,
                                 l.landing.z + l.dogleg.z / n * dl};
                Entity e = base(EntityKind::kLine, "LINE", lineColor);
                e.lineweight = lineweight;
                e.geometry = LineGeom{l.landing, end};
                out.push_back(std::move(e));
            }
        }
    }
    if (c.hasText && !c.text.empty()) {
        Entity e = base(EntityKind::kMText, "MTEXT",
                        c.textColor == -1 ? static_cast<int32_t>(0xC1000000u) : c.textColor);
        MTextGeom m;
        m.insert = c.textLocation;
        // A zero vector gives no angle, so the text is then left without a direction of its own.
        if (Len(c.textDirection) > 0) {
            m.hasDirection = true;
            m.xDirection = c.textDirection;
        }
        m.height = c.textHeight > 0 ? c.textHeight : 2.5;
        m.refWidth = c.textWidth > 0 ? c.textWidth : 0;
        m.attachment = c.attachment;
        m.lineSpacingFactor = c.lineSpacing;
        // Handle 0 matches no style, and without a match the MTEXT keeps its default style.
        for (const TextStyle& st : d.styles)
            if (c.textStyle && st.handle == c.textStyle) m.style = st.name;
        m.text = c.text;
        e.geometry = std::move(m);
        out.push_back(std::move(e));
    }
    // Independent of the text: content with both flags set gives both entities. A block that
    // cannot be found by handle gives none.
    if (c.hasBlock) {
        const std::string name = blockName(c.block);
        if (!name.empty()) {
            Entity e = base(EntityKind::kInsert, "INSERT", blockColor);
            InsertGeom ig;
            ig.block = name;
            ig.insert = c.blockPosition;
            ig.scale = c.blockScale;
            // The context holds radians and InsertGeom takes degrees: 1.5708 becomes about 90.
            ig.rotation = c.blockRotation * 180 / kPi;
            e.geometry = std::move(ig);
            out.push_back(std::move(e));
        }
    }
    return out;
}

}  // namespace cadctl::dxf
