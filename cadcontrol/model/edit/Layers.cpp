/*
 * Carries out the layer commands and reads or sets the properties of selected entities. Layer
 * functions return an empty string when done and otherwise a message for the user, and they check
 * before they change, so a refusal leaves the layers and entities as they were. RunLayerOp picks
 * the function for a command and supplies the drawing's current layer. The property functions work
 * from tables of Field entries, each pairing a reader with a setter that parses text; PropertiesOf
 * uses the readers and SetProperty the setters.
 */
#include "Layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "../Dxf.h"
#include "EditGeometry.h"

namespace cadctl::edit {

namespace {

// Folds ASCII letters only, independent of the locale; other bytes, such as those of UTF-8
// letters, must match exactly in SameName.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The pointer aims into d.layers, so adding or erasing a layer makes it invalid.
Layer* Find(Drawing& d, const std::string& name) {
    for (Layer& l : d.layers)
        if (SameName(l.name, name)) return &l;
    return nullptr;
}

void Touch(Layer& l) { l.edited = true; }

std::string Missing(const std::string& name) { return "The drawing has no layer \"" + name + "\""; }

// Visits model space, paper space and the entities inside blocks. The second argument is the
// owning block, or null outside blocks, which lets RenameLayer tell blocks read from the file from
// added ones. Attributes of an insert are not visited on their own.
template <typename F>
void ForEachEntity(const Drawing& d, F f) {
    for (const Entity& e : d.entities) f(e, nullptr);
    for (const Entity& e : d.paperEntities) f(e, nullptr);
    for (const Block& b : d.blocks)
        for (const Entity& e : b.entities) f(e, &b);
}

// In hundredths of a millimetre: 25 is shown as 0.25 mm. The negative values for ByLayer, ByBlock
// and Default are not in the list, so callers that accept them must test for them separately.
constexpr int kLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

}  // namespace

// Returns the reason a name is refused, or an empty string. The length counts bytes, so a name
// with multi-byte characters reaches the limit with fewer letters. Bytes are compared as unsigned,
// because a signed char above 127 would be negative and pass for a control character.
std::string CheckLayerName(const std::string& name) {
    if (name.empty()) return "A layer needs a name";
    if (name.size() > 255) return "A layer name has at most 255 characters";
    for (char c : name)
        if (std::string_view("<>/\\\":;?*|,=`").find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 32)
            return std::string("A layer name must not contain '") + c + "'";
    if (name.front() == ' ' || name.back() == ' ') return "A layer name must not start or end with a blank";
    return {};
}

bool IsFixedLayer(const std::string& name) { return name == "0" || SameName(name, "DEFPOINTS"); }

// An entity with an empty layer name counts as lying on "0". Attributes of inserts and the blocks'
// own layers are looked at too, since DeleteLayer relies on this to leave no reference to a layer
// that is gone.
bool LayerInUse(const Drawing& d, const std::string& name) {
    bool used = false;
    ForEachEntity(d, [&](const Entity& e, const Block*) {
        if (!used && SameName(e.layer.empty() ? std::string("0") : e.layer, name)) used = true;
        if (const auto* ins = e.As<InsertGeom>())
            for (const Entity& a : ins->attribs)
                if (SameName(a.layer, name)) used = true;
    });
    for (const Block& b : d.blocks)
        if (SameName(b.layer, name)) used = true;
    return used;
}

// The comparison ignores case, so "WALLS" is refused when "Walls" exists. The layer starts in
// colour 7 and takes the drawing's own spelling of CONTINUOUS when the linetype table has one.
std::string NewLayer(Drawing& d, const std::string& name) {
    if (std::string why = CheckLayerName(name); !why.empty()) return why;
    if (Find(d, name)) return "The drawing already has a layer \"" + name + "\"";
    Layer l;
    l.name = name;
    l.color = 7;
    l.linetype =
        d.FindLinetype("CONTINUOUS") ? d.FindLinetype("CONTINUOUS")->name : std::string("CONTINUOUS");
    d.layers.push_back(std::move(l));
    // Must follow each change to the layer list, because appending can move the layers in memory
    // and lookups go through the index.
    d.IndexTables();
    return {};
}

std::string RenameLayer(Drawing& d, const std::string& from, const std::string& to,
                        std::string* currentLayer) {
    Layer* l = Find(d, from);
    if (!l) return Missing(from);
    if (IsFixedLayer(l->name)) return "The layer \"" + l->name + "\" cannot be renamed";
    if (std::string why = CheckLayerName(to); !why.empty()) return why;
    // Finding the same layer again is allowed, so that "walls" can become "Walls".
    if (Layer* other = Find(d, to); other && other != l)
        return "The drawing already has a layer \"" + to + "\"";
    // Every entity on the layer is written again with the new name: kinds saving
    // keeps only as read, and blocks read from the file, would keep the old one.
    std::string why;
    // A first pass that only looks. One entity that cannot be rewritten stops the whole rename
    // before any name has changed, which prevents a drawing with the layer half renamed. Only the
    // first reason found is kept.
    ForEachEntity(d, [&](const Entity& e, const Block* b) {
        if (!why.empty() || !SameName(e.layer, l->name)) return;
        if (b && !b->added)
            why = "The block \"" + b->name + "\" has entities on the layer; it cannot be renamed";
        else if (!CanWriteEntity(e))
            why = "A " + e.typeName + " is on the layer; it cannot be renamed";
    });
    if (!why.empty()) return why;
    // A copy, because l->name is overwritten below while the old name is still needed to test the
    // current layer.
    const std::string old = l->name;
    for (auto* list : {&d.entities, &d.paperEntities})
        for (Entity& e : *list)
            if (SameName(e.layer, old)) {
                e.layer = to;
                // Marks the entity as changed, so that saving does not keep it as it was read,
                // with the old layer name.
                e.edited = true;
            }
    for (Block& b : d.blocks) {
        // Blocks read from the file can be skipped: the pass above has refused the rename if one
        // of them has entities on the layer.
        if (!b.added) continue;
        if (SameName(b.layer, old)) b.layer = to;
        for (Entity& e : b.entities)
            if (SameName(e.layer, old)) e.layer = to;
    }
    l->name = to;
    Touch(*l);
    if (currentLayer && SameName(*currentLayer, old)) *currentLayer = to;
    d.IndexTables();
    return {};
}

// Refuses the fixed layers, the current layer and a layer still in use, so that neither the header
// nor an entity is left naming a layer that does not exist.
std::string DeleteLayer(Drawing& d, const std::string& name, const std::string& currentLayer) {
    Layer* l = Find(d, name);
    if (!l) return Missing(name);
    if (IsFixedLayer(l->name)) return "The layer \"" + l->name + "\" cannot be deleted";
    if (SameName(l->name, currentLayer)) return "The layer \"" + l->name + "\" is the current layer";
    if (LayerInUse(d, l->name)) return "The layer \"" + l->name + "\" has entities on it";
    // A layer with a source length has an entry in the file, and its span is recorded so that
    // saving leaves the entry out; a layer made in this session has none. This has to come before
    // the erase, which invalidates `l`.
    if (l->source.length) d.source.removedEntries.push_back(l->source);
    d.layers.erase(d.layers.begin() + (l - d.layers.data()));
    d.IndexTables();
    return {};
}

// Off is stored as a negative colour number, as DXF does: colour 3 becomes -3 and comes back as 3.
// Colour 0 has no negative, so it is replaced by 7 first. Repeating the same call changes nothing
// more, because the absolute value is taken before the sign is set.
std::string SetLayerOn(Drawing& d, const std::string& name, bool on) {
    Layer* l = Find(d, name);
    if (!l) return Missing(name);
    const int c = std::abs(l->color == 0 ? 7 : l->color);
    l->color = on ? c : -c;
    Touch(*l);
    return {};
}

std::string SetLayerFrozen(Drawing& d, const std::string& name, bool frozen,
                           const std::string& currentLayer) {
    Layer* l = Find(d, name);
    if (!l) return Missing(name);
    if (frozen && SameName(l->name, currentLayer)) return "The current layer cannot be frozen";
    // Bit 1 is frozen and bit 4 is locked, and each setter touches its own bit only. Thawing a
    // layer with flags 5 leaves 4, so it stays locked.
    l->flags = frozen ? (l->flags | 1) : (l->flags & ~1);
    Touch(*l);
    return {};
}

std::string SetLayerLocked(Drawing& d, const std::string& name, bool locked) {
    Layer* l = Find(d, name);
    if (!l) return Missing(name);
    l->flags = locked ? (l->flags | 4) : (l->flags & ~4);
    Touch(*l);
    return {};
}

// `aci` is required even with a true colour, since both are stored. A negative `trueColor` means
// none and is normalised to -1.
std::string SetLayerColor(Drawing& d, const std::string& name, int aci, int32_t trueColor) {
    Layer* l = Find(d, name);
    if (!l) return Missing(name);
    if (aci < 1 || aci > 255) return "A layer's colour is 1 to 255";
    if (trueColor > 0xFFFFFF) return "A true colour is 0xRRGGBB";
    // The sign carries the on/off state, so a layer that is off gets -aci; storing the plain
    // number would turn it on.
    l->color = l->On() ? aci : -aci;
    l->trueColor = trueColor < 0 ? -1 : trueColor;
    Touch(*l);
    return {};
}

// CONTINUOUS is accepted even when the table has no entry for it. BYLAYER and BYBLOCK are refused
// although the table may list them, since a layer has nothing above it to inherit from.
std::string SetLayerLinetype(Drawing& d, const std::string& name, const std::string& linetype) {
    Layer* l = Find(d, name);
    if (!l) return Missing(name);
    const Linetype* lt = d.FindLinetype(linetype);
    if (!lt && !SameName(linetype, "CONTINUOUS")) return "The drawing has no linetype \"" + linetype + "\"";
    if (SameName(linetype, "BYLAYER") || SameName(linetype, "BYBLOCK"))
        return "A layer's linetype is a real one";
    l->linetype = lt ? lt->name : linetype;
    Touch(*l);
    return {};
}

bool IsStandardLineweight(int lw) {
    return std::find(std::begin(kLineweights), std::end(kLineweights), lw) != std::end(kLineweights);
}

// -3, the default weight, is allowed; -1 and -2 are refused, because ByLayer and ByBlock mean
// something only on an entity.
std::string SetLayerLineweight(Drawing& d, const std::string& name, int lineweight) {
    Layer* l = Find(d, name);
    if (!l) return Missing(name);
    if (lineweight != -3 && !IsStandardLineweight(lineweight))
        return "That is not a lineweight CAD programs know";
    l->lineweight = lineweight;
    Touch(*l);
    return {};
}

// Layer "0" passes even when the table has no entry for it. The counterpart of this rule is in
// SetLayerFrozen, which refuses to freeze the current layer.
std::string CheckCurrentLayer(const Drawing& d, const std::string& name) {
    const Layer* l = d.FindLayer(name);
    if (!l && name != "0") return Missing(name);
    if (l && l->Frozen()) return "A frozen layer cannot be the current layer";
    return {};
}

std::string RunLayerOp(Drawing& d, const LayerOp& op) {
    // A reference into the header, so that a rename or a new current layer is written straight to
    // the drawing. An empty name is filled with "0" first, even if the operation is then refused.
    std::string& current = d.header.currentLayer;
    if (current.empty()) current = "0";
    switch (op.kind) {
        case LayerOp::kNew:
            return NewLayer(d, op.layer);
        case LayerOp::kRename:
            return RenameLayer(d, op.layer, op.text, &current);
        case LayerOp::kDelete:
            return DeleteLayer(d, op.layer, current);
        case LayerOp::kOn:
            return SetLayerOn(d, op.layer, op.flag);
        case LayerOp::kFreeze:
            return SetLayerFrozen(d, op.layer, op.flag, current);
        case LayerOp::kLock:
            return SetLayerLocked(d, op.layer, op.flag);
        case LayerOp::kColor:
            return SetLayerColor(d, op.layer, op.aci, op.trueColor);
        case LayerOp::kLinetype:
            return SetLayerLinetype(d, op.layer, op.text);
        case LayerOp::kLineweight:
            return SetLayerLineweight(d, op.layer, op.lineweight);
        case LayerOp::kCurrent: {
            std::string why = CheckCurrentLayer(d, op.layer);
            if (!why.empty()) return why;
            const Layer* l = d.FindLayer(op.layer);
            // Takes the spelling of the table, not the one typed.
            current = l ? l->name : op.layer;
            return {};
        }
    }
    return "Unknown layer operation";
}

// ---- Properties

std::string ColorText(int aci, int32_t trueColor) {
    // A true colour wins over the index: 0xFF8000 gives "255,128,0", which ParseColor reads back.
    if (trueColor >= 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d,%d,%d", (trueColor >> 16) & 255, (trueColor >> 8) & 255,
                      trueColor & 255);
        return buf;
    }
    if (aci == 256) return "ByLayer";
    if (aci == 0) return "ByBlock";
    return std::to_string(aci);
}

namespace {

// Unsigned digits only. The limit of nine keeps the largest value, 999999999, within a 32-bit int,
// so the sum cannot overflow.
bool ParseInt(const std::string& s, int& v) {
    if (s.empty() || s.size() > 9) return false;
    int r = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        r = r * 10 + (c - '0');
    }
    v = r;
    return true;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

// Reads ByLayer (256), ByBlock (0), an index from 1 to 255, or red,green,blue. The outputs are
// written only on success. `aci` is an input as well: a true colour keeps the index the caller
// passed in.
bool ParseColor(const std::string& text, int& aci, int32_t& trueColor) {
    const std::string t = Trim(text);
    if (SameName(t, "BYLAYER")) {
        aci = 256;
        trueColor = -1;
        return true;
    }
    if (SameName(t, "BYBLOCK")) {
        aci = 0;
        trueColor = -1;
        return true;
    }
    int v;
    if (ParseInt(t, v)) {
        if (v < 1 || v > 255) return false;
        aci = v;
        trueColor = -1;
        return true;
    }
    int rgb[3];
    size_t pos = 0;
    // Exactly three parts are accepted: a missing comma after the first two or an extra one after
    // the third is refused. An empty part, as in "10,,20", fails in ParseInt.
    for (int i = 0; i < 3; ++i) {
        const size_t comma = t.find(',', pos);
        const std::string part =
            Trim(t.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (!ParseInt(part, rgb[i]) || rgb[i] > 255) return false;
        if (i < 2 && comma == std::string::npos) return false;
        if (i == 2 && comma != std::string::npos) return false;
        pos = comma + 1;
    }
    // 255,128,0 packs to 0xFF8000. The index below survives only if it lies in 1 to 255; ByLayer
    // (256) and ByBlock (0) become 7.
    trueColor = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
    // The nearest index stays as the colour older programs show.
    aci = aci >= 1 && aci <= 255 ? aci : 7;
    return true;
}

std::string LineweightText(int lw) {
    if (lw == -1) return "ByLayer";
    if (lw == -2) return "ByBlock";
    if (lw == -3) return "Default";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f mm", lw / 100.0);
    return buf;
}

// Takes the three names or millimetres, with or without "mm". "0.25 mm" becomes 25, while 0.26 is
// refused because 26 is not in the list: values are not moved to the nearest weight.
bool ParseLineweight(const std::string& text, int& lw) {
    std::string t = Trim(text);
    if (SameName(t, "BYLAYER")) return (lw = -1), true;
    if (SameName(t, "BYBLOCK")) return (lw = -2), true;
    if (SameName(t, "DEFAULT")) return (lw = -3), true;
    if (t.size() > 2 && SameName(t.substr(t.size() - 2), "MM")) t = Trim(t.substr(0, t.size() - 2));
    double mm;
    if (!ParseNumber(t, mm) || mm < 0 || mm > 2.11) return false;
    // Rounded, because a product such as 0.29 * 100 can fall just below the whole number and a
    // plain cast would cut it to 28.
    const int v = static_cast<int>(std::lround(mm * 100));
    if (!IsStandardLineweight(v)) return false;
    lw = v;
    return true;
}

namespace {

// One kind's own fields: how to read each as text and how to set it.
struct Field {
    const char* name;
    std::function<std::string(const Entity&)> get;
    // PropertiesOf reports a field without a setter as not editable, and SetProperty refuses it.
    std::function<bool(Entity&, const std::string&)> set;  // null: read only
};

// A number as the panel shows it: the shortest text that reads back ("3", "2.5"),
// rounded to nine places so that arithmetic noise does not show.
std::string Num(double v) {
    // Rounding to 1e-9 makes 2.4999999999999 read as 2.5. A trailing ".0" is dropped, and a
    // negative zero shows as "0".
    std::string s = FormatNumber(std::round(v * 1e9) / 1e9);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s == "-0" ? "0" : s;
}

// `target` keeps its value when the text is refused. The test is written as !(v > 0) so that it
// would catch a NaN too, which v <= 0 lets through.
bool SetNum(const std::string& text, double& target, bool positive = false) {
    double v;
    if (!ParseNumber(text, v)) return false;
    if (positive && !(v > 0)) return false;
    target = v;
    return true;
}

// Builds a getter and a setter around one member of geometry G. Both use As<G>() without a null
// test, so the field may only be used on entities of the matching kind; FieldsOf and OneKind see
// to that.
template <typename G>
Field NumField(const char* name, double G::*member) {
    return {name, [member](const Entity& e) { return Num(e.As<G>()->*member); },
            [member](Entity& e, const std::string& t) { return SetNum(t, e.As<G>()->*member); }};
}

template <typename G>
Field PositiveField(const char* name, double G::*member) {
    return {name, [member](const Entity& e) { return Num(e.As<G>()->*member); },
            [member](Entity& e, const std::string& t) { return SetNum(t, e.As<G>()->*member, true); }};
}

template <typename G>
Field PointField(const char* name, Point3 G::*member, bool y) {
    return {name, [=](const Entity& e) { return Num(y ? (e.As<G>()->*member).y : (e.As<G>()->*member).x); },
            [=](Entity& e, const std::string& t) {
                // Both branches are lvalues of the same type, so the choice yields the coordinate
                // itself and SetNum writes into the entity, not into a copy.
                return SetNum(t, y ? (e.As<G>()->*member).y : (e.As<G>()->*member).x);
            }};
}

// Empty text is refused, so a text cannot lose its contents or its style name this way.
template <typename G>
Field TextField(const char* name, std::string G::*member) {
    return {name, [member](const Entity& e) { return e.As<G>()->*member; },
            [member](Entity& e, const std::string& t) {
                if (t.empty()) return false;
                e.As<G>()->*member = t;
                return true;
            }};
}

Field ReadOnly(const char* name, std::function<std::string(const Entity&)> get) {
    return {name, std::move(get), nullptr};
}

// The order here is the order in which PropertiesOf lists the fields. A kind without a case gives
// an empty list, which leaves the selection with the common properties only.
std::vector<Field> FieldsOf(EntityKind kind) {
    switch (kind) {
        case EntityKind::kLine:
            return {PointField("Start X", &LineGeom::start, false),
                    PointField("Start Y", &LineGeom::start, true), PointField("End X", &LineGeom::end, false),
                    PointField("End Y", &LineGeom::end, true), ReadOnly("Length", [](const Entity& e) {
                        const LineGeom* l = e.As<LineGeom>();
                        return Num(std::hypot(l->end.x - l->start.x, l->end.y - l->start.y));
                    })};
        case EntityKind::kCircle:
            return {PointField("Center X", &CircleGeom::center, false),
                    PointField("Center Y", &CircleGeom::center, true),
                    PositiveField("Radius", &CircleGeom::radius), ReadOnly("Area", [](const Entity& e) {
                        const double r = e.As<CircleGeom>()->radius;
                        return Num(kPi * r * r);
                    })};
        case EntityKind::kArc:
            return {PointField("Center X", &ArcGeom::center, false),
                    PointField("Center Y", &ArcGeom::center, true), PositiveField("Radius", &ArcGeom::radius),
                    NumField("Start angle", &ArcGeom::startAngle), NumField("End angle", &ArcGeom::endAngle)};
        case EntityKind::kPoint:
            return {PointField("Position X", &PointGeom::position, false),
                    PointField("Position Y", &PointGeom::position, true)};
        case EntityKind::kText:
            return {TextField("Contents", &TextGeom::text),
                    PositiveField("Height", &TextGeom::height),
                    NumField("Rotation", &TextGeom::rotation),
                    TextField("Style", &TextGeom::style),
                    PointField("Position X", &TextGeom::insert, false),
                    PointField("Position Y", &TextGeom::insert, true)};
        case EntityKind::kMText:
            return {TextField("Contents", &MTextGeom::text),
                    PositiveField("Height", &MTextGeom::height),
                    NumField("Rotation", &MTextGeom::rotation),
                    TextField("Style", &MTextGeom::style),
                    PointField("Position X", &MTextGeom::insert, false),
                    PointField("Position Y", &MTextGeom::insert, true),
                    NumField("Width", &MTextGeom::refWidth)};
        case EntityKind::kInsert:
            return {ReadOnly("Name", [](const Entity& e) { return e.As<InsertGeom>()->block; }),
                    PointField("Position X", &InsertGeom::insert, false),
                    PointField("Position Y", &InsertGeom::insert, true),
                    NumField("Rotation", &InsertGeom::rotation)};
        case EntityKind::kLwPolyline:
        case EntityKind::kPolyline:
            return {
                ReadOnly(
                    "Vertices",
                    [](const Entity& e) { return std::to_string(e.As<PolylineGeom>()->vertices.size()); }),
                {"Closed",
                 [](const Entity& e) { return std::string(e.As<PolylineGeom>()->Closed() ? "Yes" : "No"); },
                 [](Entity& e, const std::string& t) {
                     // The new value replaces only the closed bit; the polyline's other flags
                     // stay. Yes and No are matched without regard to case, and other text is
                     // refused.
                     PolylineGeom* p = e.As<PolylineGeom>();
                     if (SameName(t, "YES"))
                         p->flags |= kPolyClosed;
                     else if (SameName(t, "NO"))
                         p->flags &= ~kPolyClosed;
                     else
                         return false;
                     return true;
                 }}};
        case EntityKind::kDimension:
            return {ReadOnly("Measurement",
                             [](const Entity& e) { return Num(e.As<DimensionGeom>()->measurement); })};
        default:
            return {};
    }
}

// The common properties: get and set on any entity.
std::vector<Field> CommonFields(const Drawing& d) {
    // The setters for layer and linetype keep a reference to the drawing for their lookups, so the
    // list must not outlive it.
    return {
        {"Layer", [](const Entity& e) { return e.layer.empty() ? std::string("0") : e.layer; },
         [&d](Entity& e, const std::string& t) {
             // The layer must exist, apart from "0", and its name is stored as the table spells
             // it.
             const Layer* l = d.FindLayer(t);
             if (!l && t != "0") return false;
             e.layer = l ? l->name : t;
             return true;
         }},
        {"Color", [](const Entity& e) { return ColorText(e.color, e.trueColor); },
         [](Entity& e, const std::string& t) {
             // Starts from the entity's present index, which ParseColor keeps beside a true colour
             // if it is a real one.
             int aci = e.color;
             int32_t tc = -1;
             if (!ParseColor(t, aci, tc)) return false;
             e.color = aci;
             e.trueColor = tc;
             return true;
         }},
        {"Linetype", [](const Entity& e) { return e.linetype.empty() ? std::string("ByLayer") : e.linetype; },
         [&d](Entity& e, const std::string& t) {
             // ByLayer is stored as an empty name, the form the getter above turns back into text.
             if (SameName(t, "BYLAYER")) {
                 e.linetype.clear();
                 return true;
             }
             if (SameName(t, "BYBLOCK") || SameName(t, "CONTINUOUS")) {
                 e.linetype =
                     SameName(t, "BYBLOCK") ? "ByBlock" : (d.FindLinetype(t) ? d.FindLinetype(t)->name : t);
                 return true;
             }
             const Linetype* lt = d.FindLinetype(t);
             if (!lt) return false;
             e.linetype = lt->name;
             return true;
         }},
        {"Linetype scale", [](const Entity& e) { return Num(e.linetypeScale); },
         [](Entity& e, const std::string& t) { return SetNum(t, e.linetypeScale, true); }},
        {"Lineweight", [](const Entity& e) { return LineweightText(e.lineweight); },
         [](Entity& e, const std::string& t) {
             int lw;
             if (!ParseLineweight(t, lw)) return false;
             e.lineweight = lw;
             return true;
         }},
    };
}

// Kinds are compared exactly, so a lightweight and an old-style polyline together count as two
// kinds and show only the common properties, even though their fields are the same.
bool OneKind(const Drawing& d, const std::vector<size_t>& indexes) {
    for (size_t i : indexes)
        if (d.entities[i].kind != d.entities[indexes[0]].kind) return false;
    return true;
}

}  // namespace

// Indices past the end are dropped here, since this only displays; SetProperty refuses them
// instead.
std::vector<Property> PropertiesOf(const Drawing& d, const std::vector<size_t>& indexes) {
    std::vector<Property> out;
    std::vector<size_t> sel;
    for (size_t i : indexes)
        if (i < d.entities.size()) sel.push_back(i);
    if (sel.empty()) return out;
    auto show = [&](const Field& f) {
        Property p;
        p.name = f.name;
        p.editable = f.set != nullptr;
        // Values are compared as text after rounding, so two radii that differ by less than the
        // display shows count as equal. The first difference ends the search.
        p.value = f.get(d.entities[sel[0]]);
        for (size_t k = 1; k < sel.size(); ++k)
            if (f.get(d.entities[sel[k]]) != p.value) {
                p.varies = true;
                p.value = kVaries;
                break;
            }
        out.push_back(std::move(p));
    };
    for (const Field& f : CommonFields(d)) show(f);
    if (OneKind(d, sel))
        for (const Field& f : FieldsOf(d.entities[sel[0]].kind)) show(f);
    return out;
}

std::string SetProperty(Drawing& d, const std::vector<size_t>& indexes, const std::string& name,
                        const std::string& value) {
    std::vector<size_t> sel;
    for (size_t i : indexes) {
        if (i >= d.entities.size()) return "A selected entity is no longer in the drawing";
        sel.push_back(i);
    }
    if (sel.empty()) return "Nothing is selected";
    std::vector<Field> fields = CommonFields(d);
    // Kind-specific fields join only for a selection of one kind, as in PropertiesOf, so the
    // setters never meet the wrong geometry.
    if (OneKind(d, sel))
        for (Field& f : FieldsOf(d.entities[sel[0]].kind)) fields.push_back(std::move(f));
    const Field* field = nullptr;
    for (const Field& f : fields)
        if (SameName(f.name, name)) field = &f;
    if (!field) return "The selection has no property \"" + name + "\"";
    if (!field->set) return "\"" + std::string(field->name) + "\" cannot be changed";
    // All or none: each entity is changed on a copy first.
    std::vector<Entity> changed;
    for (size_t i : sel) {
        // Works on a copy, so a value the third entity refuses leaves the first two untouched as
        // well. The CanWriteEntity test comes after the setter because it has to judge the changed
        // entity.
        Entity e = d.entities[i];
        if (!field->set(e, Trim(value))) return "\"" + value + "\" is not a value for " + field->name;
        if (!CanWriteEntity(e)) return "A changed " + e.typeName + " could not be saved; it is left as it is";
        e.edited = true;
        changed.push_back(std::move(e));
    }
    // Reached only when every copy was accepted. An index given twice does no harm: both copies
    // were made from the same original and hold the same change.
    for (size_t k = 0; k < sel.size(); ++k) d.entities[sel[k]] = std::move(changed[k]);
    return {};
}

}  // namespace cadctl::edit
