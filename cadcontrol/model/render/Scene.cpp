#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "Curves.h"
#include "Hatch.h"
#include "MText.h"
#include "Text.h"

namespace cadctl::render {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

Vec2 V(const Point3& p) { return {p.x, p.y}; }
Vec2 V(const Point2& p) { return {p.x, p.y}; }
double Rad(double deg) { return deg * kPi / 180.0; }

// The object coordinate system of an extrusion direction (the arbitrary axis
// algorithm), as a transform of OCS x/y into world x/y.
Affine Ocs(const Point3& n) {
    double nx = n.x, ny = n.y, nz = n.z;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(len > 1e-12) || !std::isfinite(len) || (std::fabs(nx) < 1e-12 && std::fabs(ny) < 1e-12 && nz > 0))
        return Affine();
    nx /= len, ny /= len, nz /= len;
    double ax, ay, az;
    if (std::fabs(nx) < 1.0 / 64 && std::fabs(ny) < 1.0 / 64) {  // Wy x N
        ax = nz, ay = 0, az = -nx;
    } else {  // Wz x N
        ax = -ny, ay = nx, az = 0;
    }
    const double al = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= al, ay /= al, az /= al;
    // Ay = N x Ax
    const double bx = ny * az - nz * ay, by = nz * ax - nx * az;
    return {ax, ay, bx, by, 0, 0};
}

// Entity context while expanding block references.
struct Context {
    Affine xf;                     // block space to world
    const Layer* layer = nullptr;  // the INSERT's layer, for entities on layer "0"
    ColorRef blockColor;           // what ByBlock means here
    int blockLineweight = 25;
    const Linetype* blockLinetype = nullptr;
    int depth = 0;
    std::uint32_t path = 0;  // the layer path of the reference expanded here (0 at the top)
};

class Builder {
  public:
    Builder(const Drawing& d, const SceneOptions& o, DisplayList& out) : d_(d), o_(o), out_(out) {
        if (out.chordTolerance > 0) {  // a partial update: the chords of the first build
            tolerance_ = out.chordTolerance;
            farLength_ = out.farLength;
            ResumePaths();
        } else {
            Extents ex = d.Bounds(false);
            const double diag = ex.empty ? 1 : std::hypot(ex.maxX - ex.minX, ex.maxY - ex.minY);
            tolerance_ = std::isfinite(diag) && diag > 0 ? diag * o.relativeTolerance : 1e-3;
            farLength_ = std::isfinite(diag) && diag > 0 ? diag * 1e4 : 1e6;
            out.chordTolerance = tolerance_;
            out.farLength = farLength_;
        }
        ltscale_ = d.header.ltscale > 0 && std::isfinite(d.header.ltscale) ? d.header.ltscale : 1;
        top_.blockColor.foreground = true;
        top_.blockColor.aci = 7;
    }

    void Entities(const std::vector<Entity>& list, const Context& ctx, SceneStats* stats) {
        for (const Entity& e : list) {
            if (ctx.depth == 0) {
                if (!Top(e, stats)) return;
            } else {
                if (out_.prims.size() >= o_.maxPrimitives) {
                    truncated_ = true;
                    return;
                }
                One(e, ctx);
            }
        }
    }

    // One model-space entity with all it expands to, recorded as that entity's run;
    // false when the list is full.
    bool Top(const Entity& e, SceneStats* stats) {
        if (out_.prims.size() >= o_.maxPrimitives) {
            truncated_ = true;
            return false;
        }
        const size_t before = out_.prims.size();
        entity_ = e.id;
        One(e, top_);
        entity_ = kNoEntity;
        if (stats) {
            // Drawn: something that shows under the layers' state now.
            bool shown = false;
            for (size_t i = before; i < out_.prims.size() && !shown; ++i)
                shown = !hiddenAtBuild_[out_.prims[i].path];
            if (shown)
                ++stats->entities;
            else
                ++stats->skipped;
        }
        if (extentsOnly_) FoldIntoBounds();
        return true;
    }

    // Only the extents are wanted: each model-space entity's primitives are taken into
    // `bounds` and let go (the lists keep the room of the largest one), and curves
    // give their extreme points instead of their chords.
    void ExtentsOnly() { extentsOnly_ = true; }
    void FoldIntoBounds() {
        for (const Prim& p : out_.prims)
            if (!p.infinite) out_.bounds.Add(p.box);
        out_.prims.clear();
        out_.points.clear();
        out_.rings.clear();
        out_.texts.clear();
    }

    bool truncated() const { return truncated_; }
    void TallyInto(SceneStats* stats) { tally_ = stats; }
    // Adding to a list that has patterns: a pattern equal to one of them is shared.
    void ReusePatterns() {
        for (size_t k = 1; k < out_.patterns.size(); ++k)
            patternsByShape_.emplace(out_.patterns[k].elements, static_cast<std::uint16_t>(k));
    }
    const Context& top() const { return top_; }

  private:
    struct Style {
        ColorRef color;
        int lineweight = 25;
        std::uint16_t pattern = 0;
        double patternScale = 1;
        const Linetype* linetype = nullptr;  // for the texts in its pattern
    };

    // The layer table entry of a name (consecutive entities mostly share one).
    const Layer* FindLayer(const std::string& name) const {
        if (!lastLayerName_ || *lastLayerName_ != name) {
            lastLayerName_ = &name;
            lastLayer_ = d_.FindLayer(name);
        }
        return lastLayer_;
    }

    const Layer* LayerOf(const Entity& e, const Context& ctx) const {
        if (ctx.depth > 0 && e.layer == "0" && ctx.layer) return ctx.layer;
        return FindLayer(e.layer);
    }

    std::uint32_t LayerIndex(const Layer* l) const {
        return l ? static_cast<std::uint32_t>(l - d_.layers.data()) : kNoLayer;
    }

    // The layer path of an entity drawn in `ctx`: the layers its visibility hangs on
    // (its own and those of the references above it) and its resolved layer.
    std::uint32_t PathOf(const Entity& e, const Context& ctx) {
        const std::uint32_t own = LayerIndex(FindLayer(e.layer));
        const std::uint32_t resolved = LayerIndex(LayerOf(e, ctx));
        const PathKey key{ctx.path, own, resolved};
        if (lastPath_ != kNoPath && lastPathKey_ == key) return lastPath_;
        auto it = pathIds_.find(key);
        std::uint32_t id;
        if (it != pathIds_.end()) {
            id = it->second;
        } else if (out_.layerPaths.size() > kMaxPath) {
            // More paths than a primitive can name (tens of thousands of layers): the
            // entity is drawn under path 0, which no mask hides, or left out when its
            // layers hide it now.
            overflowHidden_ = hiddenAtBuild_[ctx.path] ||
                              (own != kNoLayer && (!d_.layers[own].On() || d_.layers[own].Frozen()));
            return 0;
        } else {
            LayerPath path;
            path.layer = resolved;
            path.parent = ctx.path;
            path.own = own;
            path.through = out_.layerPaths[ctx.path].through;
            if (own != kNoLayer &&
                std::find(path.through.begin(), path.through.end(), own) == path.through.end())
                path.through.push_back(own);
            id = static_cast<std::uint32_t>(out_.layerPaths.size());
            out_.layerPaths.push_back(std::move(path));
            pathIds_.emplace(key, id);
            hiddenAtBuild_.push_back(HiddenInTable(out_.layerPaths.back()) ? 1 : 0);
        }
        lastPathKey_ = key;
        return lastPath_ = id;
    }

    bool HiddenInTable(const LayerPath& path) const {
        for (std::uint32_t l : path.through)
            if (l < d_.layers.size() && (!d_.layers[l].On() || d_.layers[l].Frozen())) return true;
        return false;
    }

    // The paths a list already has, when more is added to it.
    void ResumePaths() {
        hiddenAtBuild_.clear();
        for (std::uint32_t k = 0; k < out_.layerPaths.size(); ++k) {
            const LayerPath& p = out_.layerPaths[k];
            if (k > 0) pathIds_.emplace(PathKey{p.parent, p.own, p.layer}, k);
            hiddenAtBuild_.push_back(HiddenInTable(p) ? 1 : 0);
        }
    }

    // Why the entity is not meant to show, or null; `kLayerHidden` for a layer off or
    // frozen (its own, or for layer "0" in a block the reference's).
    static constexpr const char* kLayerHidden = "layer off or frozen";
    const char* HiddenWhy(const Entity& e, const Context& ctx) const {
        if (e.invisible) return "invisible flag";
        if (e.paperSpace) return "paper space";
        const Layer* l = FindLayer(e.layer);
        if (l && (!l->On() || l->Frozen())) return kLayerHidden;
        if (ctx.depth > 0 && e.layer == "0" && ctx.layer && (!ctx.layer->On() || ctx.layer->Frozen()))
            return kLayerHidden;
        return nullptr;
    }

    // The tally of what the entities draw (SceneOptions::tally).
    static bool Counted(const Entity& e) {
        return e.kind != EntityKind::kAttdef && e.kind != EntityKind::kViewport;
    }
    static bool Expands(const Entity& e) {
        return e.kind == EntityKind::kInsert || e.kind == EntityKind::kDimension;
    }
    KindTally& TallyOf(const Entity& e) {
        return tally_->kinds[e.typeName.empty() ? std::string("?") : e.typeName];
    }
    // Not drawn, and not meant to be (the reason is for the reader of the tally).
    void Hide(const char* why) {
        why_ = why;
        hiddenWhy_ = true;
    }
    void Missing(const char* why) {
        why_ = why;
        hiddenWhy_ = false;
    }
    bool Visible(size_t first) const {
        for (size_t i = first; i < out_.prims.size(); ++i) {
            const Prim& p = out_.prims[i];
            if (p.kind != PrimKind::kText) return true;
            for (char c : out_.texts[p.first].text)
                if (c != ' ' && c != '\t') return true;
        }
        return false;
    }
    void TallyLeaf(const Entity& e, size_t first) {
        KindTally& t = TallyOf(e);
        ++t.walked;
        if (Visible(first)) {
            ++t.drawn;
        } else if (out_.prims.size() > first) {
            ++t.hidden;  // blanks only
        } else if (hiddenWhy_) {
            ++t.hidden;
        } else {
            ++t.notDrawn[why_ ? why_ : "nothing emitted"];
        }
    }
    // Everything an entity that is not meant to show would have drawn, as hidden.
    void TallyHidden(const Entity& e, double times) {
        if (!Counted(e)) return;
        const Block* b = nullptr;
        if (const auto* g = e.As<InsertGeom>()) {
            b = d_.FindBlock(g->block);
            times *= std::clamp(g->columns, 1, 10000) * static_cast<double>(std::clamp(g->rows, 1, 10000));
            for (const Entity& a : g->attribs) TallyHidden(a, 1);
        } else if (const auto* g = e.As<DimensionGeom>()) {
            b = d_.FindBlock(g->block);
        } else {
            TallyOf(e).walked += static_cast<size_t>(times);
            TallyOf(e).hidden += static_cast<size_t>(times);
            return;
        }
        if (!b || Active(b) || active_.size() >= static_cast<size_t>(o_.maxDepth)) return;
        active_.push_back(b);
        for (const Entity& inner : b->entities) TallyHidden(inner, times);
        active_.pop_back();
    }

    Style StyleOf(const Entity& e, const Context& ctx) {
        Style s;
        const Layer* layer = LayerOf(e, ctx);
        ColorRef layerColor;
        if (layer) {
            layerColor = Resolve(std::abs(layer->color) == 0 ? 7 : std::abs(layer->color), layer->trueColor,
                                 ColorRef(), ColorRef());
        } else {
            layerColor = Resolve(7, -1, ColorRef(), ColorRef());
        }
        s.color = Resolve(e.color, e.trueColor, layerColor, ctx.blockColor);
        int lw = e.lineweight;
        if (lw == -1) lw = layer ? layer->lineweight : -3;
        if (lw == -2) lw = ctx.blockLineweight;
        if (lw < 0) lw = 25;
        s.lineweight = static_cast<int>(std::min(lw, 211));
        const Linetype* lt = nullptr;
        if (e.linetype.empty() || EqualsNoCase(e.linetype, "BYLAYER")) {
            lt = layer ? d_.FindLinetype(layer->linetype) : nullptr;
        } else if (EqualsNoCase(e.linetype, "BYBLOCK")) {
            lt = ctx.blockLinetype;
        } else {
            lt = d_.FindLinetype(e.linetype);
        }
        const double scale = ltscale_ *
                             (e.linetypeScale > 0 && std::isfinite(e.linetypeScale) ? e.linetypeScale : 1) *
                             ctx.xf.Scale();
        s.pattern = PatternIndex(lt, scale);
        s.patternScale = scale;
        s.linetype = lt;
        return s;
    }

    std::uint16_t PatternIndex(const Linetype* lt, double scale) {
        if (!lt || lt->elements.empty() || !(scale > 0) || !std::isfinite(scale)) return 0;
        auto key = std::make_pair(lt, scale);
        auto it = patternIds_.find(key);
        if (it != patternIds_.end()) return it->second;
        DashPattern p;
        for (const LinetypeElement& el : lt->elements) p.elements.push_back(el.length * scale);
        auto same = patternsByShape_.find(p.elements);
        if (same != patternsByShape_.end()) return patternIds_[key] = same->second;
        if (!p.Dashed() || out_.patterns.size() >= 65535) return patternIds_[key] = 0;
        out_.patterns.push_back(std::move(p));
        return patternIds_[key] = static_cast<std::uint16_t>(out_.patterns.size() - 1);
    }

    Prim Base(const Style& s, PrimKind kind) const {
        Prim p;
        p.kind = kind;
        p.entity = entity_;
        p.path = static_cast<std::uint16_t>(path_);
        p.rgb = s.color.rgb;
        p.foreground = s.color.foreground;
        p.lineweight = static_cast<std::int16_t>(s.lineweight);
        p.pattern = s.pattern;
        return p;
    }

    // Adds a polyline given in some space, transformed by `xf`.
    void Stroke(const Style& s, const std::vector<Vec2>& pts, const Affine& xf, bool closed,
                bool infinite = false) {
        if (pts.size() < 2) {
            if (pts.size() == 1) Point(s, xf.Apply(pts[0]));
            return;
        }
        Prim p = Base(s, PrimKind::kStroke);
        p.closed = closed;
        p.infinite = infinite;
        p.first = static_cast<std::uint32_t>(out_.points.size());
        for (Vec2 v : pts) {
            const Vec2 w = xf.Apply(v);
            if (!Finite(w)) continue;
            out_.points.push_back(w);
            p.box.Add(w);
        }
        p.count = static_cast<std::uint32_t>(out_.points.size() - p.first);
        if (p.count < 2) {
            out_.points.resize(p.first);
            return;
        }
        out_.prims.push_back(p);
        if (s.pattern && s.linetype && HasTexts(*s.linetype)) {
            const std::vector<Vec2> world(out_.points.begin() + p.first, out_.points.end());
            LinetypeTexts(s, world, closed);
        }
    }

    const TextStyle* StyleByHandle(uint64_t handle) const {
        if (!handle) return nullptr;
        for (const TextStyle& st : d_.styles)
            if (st.handle == handle) return &st;
        return nullptr;
    }

    static bool HasTexts(const Linetype& lt) {
        for (const LinetypeElement& el : lt.elements)
            if ((el.type & 2) && !el.text.empty()) return true;
        return false;
    }

    // The texts of a linetype's pattern along a stroke (world coordinates): each at the
    // end of the element it belongs to, moved by its offsets along and across the line,
    // turned with the line (or absolutely), its height the element's scale; all of
    // them times the linetype's scale. Embedded shapes need their shape file, which
    // the control does not have: their place stays a gap. A line too long for its
    // pattern's texts to be read (more than a few thousand) goes without them.
    void LinetypeTexts(const Style& s, const std::vector<Vec2>& pts, bool closed) {
        const Linetype& lt = *s.linetype;
        const double scale = s.patternScale;
        std::vector<double> ends;
        double period = 0;
        for (const LinetypeElement& el : lt.elements) {
            period += std::fabs(el.length) * scale;
            ends.push_back(period);
        }
        if (!(period > 0) || !std::isfinite(period)) return;
        const size_t n = pts.size();
        const size_t segs = closed ? n : n - 1;
        double total = 0;
        for (size_t i = 0; i < segs; ++i) total += Length(pts[(i + 1) % n] - pts[i]);
        size_t perPeriod = 0;
        for (const LinetypeElement& el : lt.elements) perPeriod += (el.type & 2) && !el.text.empty();
        if (!std::isfinite(total) || total / period * static_cast<double>(perPeriod) > 4000) return;
        Style ts = s;
        ts.pattern = 0;
        ts.linetype = nullptr;
        struct Anchor {
            double at;
            size_t element;
        };
        std::vector<Anchor> anchors;
        for (double start = 0; start < total; start += period)
            for (size_t k = 0; k < lt.elements.size(); ++k) {
                const LinetypeElement& el = lt.elements[k];
                if (!(el.type & 2) || el.text.empty() || !(el.scale > 0)) continue;
                if (start + ends[k] <= total + 1e-9 * total) anchors.push_back({start + ends[k], k});
            }
        std::sort(anchors.begin(), anchors.end(),
                  [](const Anchor& a, const Anchor& b) { return a.at < b.at; });
        size_t seg = 0;
        double segStart = 0;
        for (const Anchor& a : anchors) {
            // The segment the anchor falls on.
            while (seg + 1 < segs && segStart + Length(pts[(seg + 1) % n] - pts[seg]) < a.at) {
                segStart += Length(pts[(seg + 1) % n] - pts[seg]);
                ++seg;
            }
            const Vec2 p = pts[seg], q = pts[(seg + 1) % n];
            const double len = Length(q - p);
            if (!(len > 0)) continue;
            const Vec2 u = (q - p) * (1 / len), v{-u.y, u.x};
            const LinetypeElement& el = lt.elements[a.element];
            TextItem t;
            t.at = p + u * (a.at - segStart + el.offset.x * scale) + v * (el.offset.y * scale);
            // The style (by its handle) gives the face; a style of a fixed height is scaled.
            const TextStyle* st = StyleByHandle(el.styleHandle);
            t.height =
                el.scale * scale * (st && st->height > 0 && std::isfinite(st->height) ? st->height : 1);
            if (st) {
                t.font = FontOf(st->name);
                if (st->widthFactor > 0 && st->widthFactor < 100) t.widthFactor = st->widthFactor;
            }
            const double rot = std::isfinite(el.rotation) ? el.rotation : 0;  // radians
            t.rotation = (el.type & 1) ? rot : std::atan2(u.y, u.x) + rot;
            t.text = el.text;
            Text(ts, std::move(t), Affine());
        }
    }

    void Point(const Style& s, Vec2 w) {
        if (!Finite(w)) return;
        Prim p = Base(s, PrimKind::kPoint);
        p.first = static_cast<std::uint32_t>(out_.points.size());
        p.count = 1;
        out_.points.push_back(w);
        p.box.Add(w);
        out_.prims.push_back(p);
    }

    void Fill(const Style& s, const std::vector<std::vector<Vec2>>& loops, const Affine& xf,
              bool winding = false, bool background = false) {
        Prim p = Base(s, PrimKind::kFill);
        p.winding = winding;
        p.background = background;
        p.first = static_cast<std::uint32_t>(out_.rings.size());
        for (const auto& loop : loops) {
            if (loop.size() < 3) continue;
            Ring r;
            r.first = static_cast<std::uint32_t>(out_.points.size());
            for (Vec2 v : loop) {
                const Vec2 w = xf.Apply(v);
                if (!Finite(w)) continue;
                out_.points.push_back(w);
                p.box.Add(w);
            }
            r.count = static_cast<std::uint32_t>(out_.points.size() - r.first);
            if (r.count < 3) {
                out_.points.resize(r.first);
                continue;
            }
            out_.rings.push_back(r);
        }
        p.count = static_cast<std::uint32_t>(out_.rings.size() - p.first);
        if (p.count) out_.prims.push_back(p);
    }

    // A text's advance in heights, at width factor 1, in the face that draws it.
    double Advance(const TextItem& t, std::string_view part) const {
        return MeasuredAdvance(o_.measure, part, t.font, t.bold, t.italic || std::fabs(t.oblique) > 5);
    }
    double Advance(const TextItem& t) const { return Advance(t, t.text); }

    void Text(const Style& s, TextItem t, const Affine& xf) {
        if (!o_.texts) return Hide("texts hidden");
        if (t.text.empty()) return Hide("empty text");
        if (!(t.height > 0) || !std::isfinite(t.height)) return Missing("text height not positive");
        // The text's frame through the transform: position, height along the y axis,
        // rotation of the x axis, mirroring.
        const Vec2 dirX = xf.ApplyVector({std::cos(t.rotation), std::sin(t.rotation)});
        const Vec2 dirY = xf.ApplyVector({-std::sin(t.rotation), std::cos(t.rotation)});
        const double sx = Length(dirX), sy = Length(dirY);
        if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx * sy)) return;
        t.at = xf.Apply(t.at);
        t.rotation = std::atan2(dirX.y, dirX.x);
        t.widthFactor *= sx / sy;
        t.height *= sy;
        if (xf.Mirrors()) t.mirrorY = !t.mirrorY;
        if (!Finite(t.at)) return;
        Prim p = Base(s, PrimKind::kText);
        p.first = static_cast<std::uint32_t>(out_.texts.size());
        p.count = 1;
        // The box: the text's estimated extent around its alignment point.
        const double w = Advance(t) * t.height * std::max(t.widthFactor, 0.01);
        const double x0 = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -w / 2 : -w;
        const double y0 = t.vAlign == 0   ? -0.3 * t.height
                          : t.vAlign == 1 ? 0
                          : t.vAlign == 2 ? -t.height / 2
                                          : -t.height;
        const double cs = std::cos(t.rotation), sn = std::sin(t.rotation);
        for (Vec2 c : {Vec2{x0, y0}, Vec2{x0 + w, y0}, Vec2{x0, y0 + 1.3 * t.height},
                       Vec2{x0 + w, y0 + 1.3 * t.height}})
            p.box.Add(Vec2{t.at.x + c.x * cs - c.y * sn, t.at.y + c.x * sn + c.y * cs});
        out_.texts.push_back(std::move(t));
        out_.prims.push_back(p);
    }

    std::string FontOf(const std::string& styleName, bool* bold = nullptr) const {
        const TextStyle* st = d_.FindStyle(styleName);
        if (!st) return std::string();
        if (!st->fontFamily.empty()) return st->fontFamily;
        std::string f = st->font;
        std::string lower;
        for (char c : f) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        (void)bold;
        // TrueType files are named by their face (arial.ttf -> Arial); shape fonts (.shx)
        // and unknown files get the default face, which has Chinese glyphs.
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".ttf") == 0) {
            std::string face = f.substr(0, f.size() - 4);
            if (!face.empty()) face[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(face[0])));
            return face;
        }
        return std::string();
    }

    std::vector<Vec2> PolylinePoints(const PolylineGeom& g, bool& closed) const {
        std::vector<Vec2> pts;
        closed = g.Closed();
        std::vector<const PolyVertex*> vs;
        const bool splineFit = (g.flags & kPolySplineFit) != 0;
        bool anySplineVertex = false;
        for (const PolyVertex& v : g.vertices) anySplineVertex |= (v.flags & 8) != 0;
        for (const PolyVertex& v : g.vertices) {
            if (splineFit && anySplineVertex && !(v.flags & 8)) continue;  // frame control points
            vs.push_back(&v);
        }
        if (vs.empty()) return pts;
        pts.push_back(V(vs[0]->position));
        const size_t n = vs.size();
        const size_t segs = closed ? n : n - 1;
        for (size_t i = 0; i < segs; ++i) {
            const PolyVertex& a = *vs[i];
            const PolyVertex& b = *vs[(i + 1) % n];
            if ((g.flags & kPoly3D) || a.bulge == 0)
                pts.push_back(V(b.position));
            else
                AppendBulge(pts, V(a.position), V(b.position), a.bulge,
                            Tol(Length(V(b.position) - V(a.position))));
        }
        if (closed && pts.size() > 1) pts.pop_back();  // the closing point is implied
        return pts;
    }

    // Chord tolerance for a curve of this size: the drawing's, but at least 1/10000 and
    // at most 1/200 of the curve's own size (zoomed-in small curves stay round).
    double Tol(double size) const {
        size = std::fabs(size);
        if (!(size > 0) || !std::isfinite(size)) return tolerance_;
        return std::max(std::min(tolerance_, size * 5e-3), size * 1e-4);
    }

    void Polyline(const Entity& e, const PolylineGeom& g, const Style& s, const Context& ctx) {
        const bool mesh = (g.flags & kPolyMesh) != 0, face = (g.flags & kPolyface) != 0;
        const Affine xf =
            (g.flags & (kPoly3D | kPolyMesh | kPolyface)) ? ctx.xf : Ocs(e.extrusion).Then(ctx.xf);
        if (face) {
            std::vector<Vec2> seg;
            for (const auto& f : g.faces) {
                int n = 0;
                int idx[4];
                for (int k = 0; k < 4; ++k)
                    if (f[k] != 0) idx[n++] = f[k];
                for (int k = 0; k < n; ++k) {
                    const int a = idx[k], b = idx[(k + 1) % n];
                    if (a < 0) continue;  // invisible edge
                    const size_t ia = static_cast<size_t>(std::abs(a)) - 1,
                                 ib = static_cast<size_t>(std::abs(b)) - 1;
                    if (ia >= g.vertices.size() || ib >= g.vertices.size()) continue;
                    seg.push_back(V(g.vertices[ia].position));
                    seg.push_back(V(g.vertices[ib].position));
                }
            }
            Segments(s, seg, xf);
            return;
        }
        if (mesh && g.meshM > 0 && g.meshN > 0 &&
            static_cast<size_t>(g.meshM) * static_cast<size_t>(g.meshN) <= g.vertices.size()) {
            std::vector<Vec2> seg;
            const int m = g.meshM, n = g.meshN;
            const bool closeM = (g.flags & kPolyClosed) != 0, closeN = (g.flags & kPolyMeshClosedN) != 0;
            auto at = [&](int i, int j) { return V(g.vertices[static_cast<size_t>(i) * n + j].position); };
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < n; ++j) {
                    if (j + 1 < n || closeN) seg.push_back(at(i, j)), seg.push_back(at(i, (j + 1) % n));
                    if (i + 1 < m || closeM) seg.push_back(at(i, j)), seg.push_back(at((i + 1) % m, j));
                }
            Segments(s, seg, xf);
            return;
        }
        bool closed = false;
        std::vector<Vec2> pts = PolylinePoints(g, closed);
        // Wide segments are filled like the program that wrote them draws them.
        bool wide = g.constantWidth > 0;
        for (const PolyVertex& v : g.vertices) wide |= v.startWidth > 0 || v.endWidth > 0;
        if (wide && !(g.flags & kPoly3D) && g.vertices.size() >= 2) {
            WidePolyline(g, s, xf);
            return;
        }
        Stroke(s, pts, xf, closed);
    }

    // A polyline with widths, as CAD programs draw it: each segment a filled band (a
    // quad, or for a bulge a band along the arc) whose width runs from the start to the
    // end width; where two bands meet with the same width their edges are mitred.
    // Segments without width stay lines.
    void WidePolyline(const PolylineGeom& g, const Style& s, const Affine& xf) {
        struct Band {
            std::vector<Vec2> left, right;
            double w0 = 0, w1 = 0;
            Vec2 start, end;
        };
        std::vector<Band> bands;
        std::vector<Vec2> thin;  // segments of no width, as point pairs
        const size_t n = g.vertices.size();
        const size_t segs = g.Closed() ? n : n - 1;
        for (size_t i = 0; i < segs; ++i) {
            const PolyVertex& a = g.vertices[i];
            const PolyVertex& b = g.vertices[(i + 1) % n];
            Band band;
            band.w0 = g.constantWidth > 0 ? g.constantWidth : a.startWidth;
            band.w1 = g.constantWidth > 0 ? g.constantWidth : a.endWidth;
            if (!std::isfinite(band.w0) || band.w0 < 0) band.w0 = 0;
            if (!std::isfinite(band.w1) || band.w1 < 0) band.w1 = 0;
            band.start = V(a.position);
            band.end = V(b.position);
            std::vector<Vec2> path{V(a.position)};
            if (a.bulge != 0)
                AppendBulge(path, V(a.position), V(b.position), a.bulge,
                            Tol(Length(V(b.position) - V(a.position))));
            else
                path.push_back(V(b.position));
            // Points closer than a hair add nothing and have no direction.
            std::vector<Vec2> pts;
            for (Vec2 p : path)
                if (pts.empty() || Length(p - pts.back()) > 1e-12 * (1 + Length(p))) pts.push_back(p);
            if (pts.size() < 2) {
                bands.push_back(std::move(band));  // keeps the neighbours' order
                continue;
            }
            if (band.w0 == 0 && band.w1 == 0) {
                for (size_t k = 1; k < pts.size(); ++k) thin.push_back(pts[k - 1]), thin.push_back(pts[k]);
                bands.push_back(std::move(band));
                continue;
            }
            double total = 0;
            for (size_t k = 1; k < pts.size(); ++k) total += Length(pts[k] - pts[k - 1]);
            double run = 0;
            for (size_t k = 0; k < pts.size(); ++k) {
                if (k > 0) run += Length(pts[k] - pts[k - 1]);
                const double w = total > 0 ? band.w0 + (band.w1 - band.w0) * run / total : band.w0;
                // The normal: of the chord, or between two chords the mean of both (on an
                // arc, the radius).
                Vec2 dir{0, 0};
                if (k > 0) dir = dir + (pts[k] - pts[k - 1]) * (1 / Length(pts[k] - pts[k - 1]));
                if (k + 1 < pts.size()) dir = dir + (pts[k + 1] - pts[k]) * (1 / Length(pts[k + 1] - pts[k]));
                const double len = Length(dir);
                if (!(len > 0)) dir = pts[std::min(k + 1, pts.size() - 1)] - pts[k > 0 ? k - 1 : 0];
                const double dl = Length(dir);
                if (!(dl > 0)) continue;
                const Vec2 nrm{-dir.y / dl, dir.x / dl};
                band.left.push_back(pts[k] + nrm * (w / 2));
                band.right.push_back(pts[k] - nrm * (w / 2));
            }
            bands.push_back(std::move(band));
        }
        // Mitres where two bands of the same width meet.
        auto join = [&](Band& a, Band& b) {
            if (a.left.size() < 2 || b.left.size() < 2 || a.w1 != b.w0 || !(a.w1 > 0)) return;
            for (int side = 0; side < 2; ++side) {
                std::vector<Vec2>& pa = side ? a.right : a.left;
                std::vector<Vec2>& pb = side ? b.right : b.left;
                const Vec2 p = pa[pa.size() - 2], r = pa.back() - p;
                const Vec2 q = pb[0], t = pb[1] - q;
                const double den = Cross(r, t);
                if (std::fabs(den) <= 1e-12 * Length(r) * Length(t)) continue;  // straight on
                const Vec2 m = p + r * (Cross(q - p, t) / den);
                // A very sharp turn keeps its square ends (a mitre would spike far out).
                if (!Finite(m) || Length(m - a.end) > 5 * a.w1) continue;
                pa.back() = m;
                pb[0] = m;
            }
        };
        for (size_t i = 0; i + 1 < bands.size(); ++i) join(bands[i], bands[i + 1]);
        if (g.Closed() && bands.size() > 2) join(bands.back(), bands.front());
        std::vector<std::vector<Vec2>> rings;
        for (const Band& b : bands) {
            if (b.left.size() < 2) continue;
            std::vector<Vec2> ring = b.left;
            ring.insert(ring.end(), b.right.rbegin(), b.right.rend());
            rings.push_back(std::move(ring));
        }
        if (!rings.empty()) Fill(s, rings, xf, true);
        if (!thin.empty()) Segments(s, thin, xf);
    }

    void Segments(const Style& s, const std::vector<Vec2>& seg, const Affine& xf) {
        if (seg.size() < 2) return;
        Prim p = Base(s, PrimKind::kSegments);
        p.first = static_cast<std::uint32_t>(out_.points.size());
        for (size_t i = 0; i + 1 < seg.size(); i += 2) {
            const Vec2 a = xf.Apply(seg[i]), b = xf.Apply(seg[i + 1]);
            if (!Finite(a) || !Finite(b)) continue;
            out_.points.push_back(a);
            out_.points.push_back(b);
            p.box.Add(a);
            p.box.Add(b);
        }
        p.count = static_cast<std::uint32_t>(out_.points.size() - p.first);
        if (p.count) out_.prims.push_back(p);
    }

    TextItem FromText(const TextGeom& g, const std::string& font) const {
        TextItem t;
        t.height = g.height;
        t.rotation = Rad(g.rotation);
        t.widthFactor = g.widthFactor > 0 && g.widthFactor < 100 ? g.widthFactor : 1;
        t.oblique = g.oblique;
        t.mirrorX = (g.generation & 2) != 0;
        t.mirrorY = (g.generation & 4) != 0;
        t.text = g.text;
        t.font = font;
        const bool aligned = g.hasAlign && (g.hAlign != 0 || g.vAlign != 0);
        t.at = V(aligned ? g.align : g.insert);
        if (!aligned) return t;
        switch (g.hAlign) {
            case 1:
                t.hAlign = 1;
                break;
            case 2:
                t.hAlign = 2;
                break;
            case 4:
                t.hAlign = 1;
                t.vAlign = 2;
                break;
            case 3:
            case 5: {
                // Between the two points: centred, the width (and for "aligned" the height)
                // stretched to fit.
                const Vec2 a = V(g.insert), b = V(g.align);
                const double dist = Length(b - a);
                const double em = Advance(t);
                const double adv = em * g.height;
                t.at = (a + b) * 0.5;
                t.hAlign = 1;
                if (dist > 0) t.rotation = std::atan2(b.y - a.y, b.x - a.x);
                if (dist > 0 && adv > 0) {
                    if (g.hAlign == 3)  // aligned: the height follows, the width factor stays
                        t.height = dist / (em * t.widthFactor);
                    else  // fit: the width factor follows, the height stays
                        t.widthFactor = dist / adv;
                }
                break;
            }
            default:
                break;
        }
        if (g.hAlign != 4) t.vAlign = static_cast<std::uint8_t>(std::clamp(g.vAlign, 0, 3));
        return t;
    }

    // A POINT as $PDMODE shows it: 0 a dot, 1 nothing, 2 a plus, 3 a cross, 4 a tick
    // upwards, +32 a circle round it, +64 a square. $PDSIZE positive is a size in
    // drawing units (the symbol is built here, turned by the point's angle, the same
    // size inside blocks); 0 is 5 % of the view's height and negative that percentage
    // of it, which the frame draws at the view's scale (not turned).
    void PointSymbol(const Style& s, Vec2 at, double angle) {
        const int mode = d_.header.pdmode;
        const int shape = (mode & 7) <= 4 ? (mode & 7) : 0;
        if (shape == 0 && !(mode & 96)) return Point(s, at);
        if (shape == 1 && !(mode & 96)) return Hide("point display mode 1");
        double size = d_.header.pdsize;
        if (!(size > 0) || !std::isfinite(size)) {
            // A share of the view: the frame draws the symbol at the view's scale.
            const double pct = size < 0 && std::isfinite(size) ? std::min(-size, 1000.0) : 5;
            out_.pointMode = mode;
            out_.pointShare = pct / 100;
            const size_t before = out_.prims.size();
            Point(s, at);
            if (out_.prims.size() > before) out_.prims.back().symbol = true;
            return;
        }
        if (!Finite(at)) return;
        Style ls = s;
        ls.pattern = 0;
        const Affine xf =
            Affine::Rotation(std::isfinite(angle) ? Rad(angle) : 0).Then(Affine::Translate(at.x, at.y));
        const double h = size / 2;
        if (shape == 0) Point(s, at);
        if (shape == 2) Segments(ls, {{-h, 0}, {h, 0}, {0, -h}, {0, h}}, xf);
        if (shape == 3) Segments(ls, {{-h, -h}, {h, h}, {-h, h}, {h, -h}}, xf);
        if (shape == 4) Stroke(ls, {{0, 0}, {0, h}}, xf, false);
        if (mode & 32) {
            std::vector<Vec2> pts;
            AppendCircle(pts, {0, 0}, h, Tol(h));
            if (!pts.empty()) pts.pop_back();
            Stroke(ls, pts, xf, true);
        }
        if (mode & 64) Stroke(ls, {{-h, -h}, {h, -h}, {h, h}, {-h, h}}, xf, true);
    }

    // The %%u and %%o switches of a single-line text: lines under and over the runs
    // they cover (each mark toggles one of them; an open one runs to the end), drawn
    // in the text's frame as the view places the text (estimated advances).
    void TextMarks(const Style& s, const std::vector<TextMark>& marks, const TextItem& t, const Affine& xf) {
        if (!(t.height > 0) || !std::isfinite(t.height) || t.text.empty()) return;
        const double unit = t.height * t.widthFactor;
        const double w = Advance(t) * unit;
        const double x0 = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -w / 2 : -w;
        const double base = t.vAlign == 1   ? 0.3 * t.height
                            : t.vAlign == 2 ? -t.height / 2
                            : t.vAlign == 3 ? -t.height
                                            : 0;
        const Affine frame = Affine::Rotation(t.rotation).Then(Affine::Translate(t.at.x, t.at.y)).Then(xf);
        auto xAt = [&](uint32_t offset) {
            const size_t n = std::min<size_t>(offset, t.text.size());
            return x0 + Advance(t, std::string_view(t.text).substr(0, n)) * unit;
        };
        Style ls = s;
        ls.pattern = 0;
        for (bool over : {false, true}) {
            const double y = base + (over ? 1.1 : -0.15) * t.height;
            bool on = false;
            double from = 0;
            auto line = [&](double a, double b) {
                if (!(b > a)) return;
                Vec2 p{a, y}, q{b, y};
                if (t.mirrorX) p.x = -p.x, q.x = -q.x;
                if (t.mirrorY) p.y = -p.y, q.y = -q.y;
                Stroke(ls, {p, q}, frame, false);
            };
            for (const TextMark& m : marks) {
                if (m.overline != over) continue;
                if (on) line(from, xAt(m.offset));
                on = !on;
                from = xAt(m.offset);
            }
            if (on) line(from, x0 + w);
        }
    }

    void MTextEntity(const MTextGeom& g, const Style& s, const Context& ctx) {
        MTextStyle base;
        base.height = g.height > 0 ? g.height : 1;
        base.font = FontOf(g.style);
        std::vector<MTextParagraph> paras = ParseMText(g.text, base);
        MTextLayout lay = LayoutMText(paras, g.refWidth, g.attachment, g.lineSpacingFactor, o_.measure);
        const double rot = g.hasDirection && (g.xDirection.x != 0 || g.xDirection.y != 0)
                               ? std::atan2(g.xDirection.y, g.xDirection.x)
                               : Rad(g.rotation);
        const Affine frame =
            Affine::Rotation(rot).Then(Affine::Translate(g.insert.x, g.insert.y)).Then(ctx.xf);
        for (const PlacedText& pt : lay.texts) {
            TextItem t;
            t.at = pt.baseline;
            t.height = pt.style.height;
            t.widthFactor = pt.style.widthFactor;
            t.oblique = pt.style.oblique;
            t.text = pt.text;
            t.font = pt.style.font;
            t.bold = pt.style.bold;
            t.italic = pt.style.italic;
            Style rs = s;
            if (pt.style.aci >= 0 || pt.style.trueColor >= 0)
                rs.color = Resolve(pt.style.trueColor >= 0 ? 1 : pt.style.aci, pt.style.trueColor, s.color,
                                   ctx.blockColor);
            Text(rs, std::move(t), frame);
        }
        for (const PlacedLine& pl : lay.lines) {
            Style rs = s;
            rs.pattern = 0;
            if (pl.aci >= 0 || pl.trueColor >= 0)
                rs.color = Resolve(pl.trueColor >= 0 ? 1 : pl.aci, pl.trueColor, s.color, ctx.blockColor);
            Stroke(rs, {pl.a, pl.b}, frame, false);
        }
    }

    std::vector<Vec2> EdgePoints(const HatchEdge& ed) const {
        std::vector<Vec2> pts;
        switch (ed.type) {
            case HatchEdgeType::kLine:
                pts = {V(ed.p0), V(ed.p1)};
                break;
            case HatchEdgeType::kArc: {
                const double tol = Tol(ed.radius);
                if (ed.counterClockwise) {
                    double a0 = Rad(ed.startAngle), a1 = Rad(ed.endAngle);
                    if (std::fabs(ed.endAngle - ed.startAngle) >= 360) a1 = a0 + 2 * kPi - 1e-12;
                    AppendArc(pts, V(ed.p0), ed.radius, a0, a1, tol);
                } else {
                    // Clockwise: the angles are given mirrored.
                    double a0 = Rad(-ed.endAngle), a1 = Rad(-ed.startAngle);
                    if (std::fabs(ed.endAngle - ed.startAngle) >= 360) a1 = a0 + 2 * kPi - 1e-12;
                    AppendArc(pts, V(ed.p0), ed.radius, a0, a1, tol);
                    std::reverse(pts.begin(), pts.end());
                }
                break;
            }
            case HatchEdgeType::kEllipse: {
                const Vec2 major = V(ed.p1);
                const double tol = Tol(Length(major));
                if (ed.counterClockwise) {
                    AppendEllipse(pts, V(ed.p0), major, ed.ratio, Rad(ed.startAngle), Rad(ed.endAngle), tol);
                } else {
                    AppendEllipse(pts, V(ed.p0), major, ed.ratio, Rad(-ed.endAngle), Rad(-ed.startAngle),
                                  tol);
                    std::reverse(pts.begin(), pts.end());
                }
                break;
            }
            case HatchEdgeType::kSpline: {
                Nurbs n;
                n.degree = ed.degree;
                for (const Point2& p : ed.controlPoints) n.control.push_back(V(p));
                n.knots = ed.knots;
                n.weights = ed.weights;
                for (const Point2& p : ed.fitPoints) n.fit.push_back(V(p));
                pts = EvaluateNurbs(n, tolerance_);
                break;
            }
        }
        return pts;
    }

    // The edges of a boundary path joined into one loop. Edges are meant to follow
    // one another end to start, but some programs write them in any order and
    // direction: an edge that does not start where the loop ends is replaced by the
    // remaining edge that meets it there, turned round if it has to be.
    std::vector<Vec2> ChainEdges(const std::vector<HatchEdge>& edges) const {
        std::vector<std::vector<Vec2>> parts;
        Box box;
        for (const HatchEdge& ed : edges) {
            parts.push_back(EdgePoints(ed));
            for (Vec2 p : parts.back()) box.Add(p);
        }
        const double eps = std::max(1e-9, 1e-7 * std::max(box.Width(), box.Height()));
        std::vector<Vec2> loop;
        auto append = [&](const std::vector<Vec2>& pts) {
            for (size_t k = 0; k < pts.size(); ++k) {
                if (k == 0 && !loop.empty() && Length(loop.back() - pts[0]) < eps) continue;
                loop.push_back(pts[k]);
            }
        };
        std::vector<bool> used(parts.size(), false);
        for (size_t i = 0; i < parts.size(); ++i) {
            size_t pick = parts.size();
            bool reverse = false;
            if (loop.empty()) {
                pick = 0;
                while (pick < parts.size() && used[pick]) ++pick;
            } else {
                const Vec2 end = loop.back();
                // The next edge in the file's order first, then any other.
                for (size_t k = 0; k < parts.size() && pick == parts.size(); ++k) {
                    const size_t j = (i + k) % parts.size();
                    if (used[j] || parts[j].empty()) continue;
                    if (Length(parts[j].front() - end) < eps) {
                        pick = j;
                    } else if (Length(parts[j].back() - end) < eps) {
                        pick = j;
                        reverse = true;
                    }
                }
                if (pick == parts.size()) {  // nothing meets: the file's order
                    pick = 0;
                    while (pick < parts.size() && used[pick]) ++pick;
                }
            }
            if (pick >= parts.size()) break;
            used[pick] = true;
            if (reverse) std::reverse(parts[pick].begin(), parts[pick].end());
            append(parts[pick]);
        }
        return loop;
    }

    void HatchEntity(const Entity& e, const HatchGeom& g, const Style& s, const Context& ctx) {
        std::vector<Loop> loops;
        for (const HatchPath& path : g.paths) {
            if (g.islandStyle == 2 && !(path.flags & (1 | 16))) continue;  // "ignore": outer loops only
            Loop loop;
            if (path.isPolyline) {
                PolylineGeom pg;
                pg.flags = path.closed ? kPolyClosed : 0;
                pg.vertices = path.polyline;
                bool closed;
                loop = PolylinePoints(pg, closed);
            } else {
                loop = ChainEdges(path.edges);
            }
            if (loop.size() >= 3) loops.push_back(std::move(loop));
        }
        if (loops.empty()) {
            if (g.paths.empty()) return Hide("no boundary");
            return Missing("no boundary loop");
        }
        const Affine xf = Ocs(e.extrusion).Then(ctx.xf);
        Style fs = s;
        fs.pattern = 0;
        if (g.solid || g.gradient || EqualsNoCase(g.pattern, "SOLID")) {
            Fill(fs, loops, xf);
            return;
        }
        std::vector<PatternLine> lines;
        for (const HatchPatternLine& pl : g.patternLines)
            lines.push_back({Rad(pl.angle), V(pl.base), V(pl.offset), pl.dashes});
        if (lines.empty()) {
            // No pattern definition in the file: the boundary is drawn.
            for (const Loop& l : loops) Stroke(fs, l, xf, true);
            return;
        }
        // A pattern far too fine for its area (more lines, edge crossings or dashes than
        // the limits allow) would come out as a grey blur, or a part of it: the boundary
        // is drawn instead, as when the file has no pattern definition.
        bool tooFine = false;
        std::vector<Segment> segs = PatternSegments(loops, lines, 200000, &tooFine);
        if (tooFine) {
            for (const Loop& l : loops) Stroke(fs, l, xf, true);
            return;
        }
        if (segs.empty()) Missing("no pattern line inside the boundary");
        std::vector<Vec2> flat;
        flat.reserve(segs.size() * 2);
        for (const Segment& sg : segs) flat.push_back(sg.a), flat.push_back(sg.b);
        Segments(fs, flat, xf);
    }

    void Insert(const Entity& e, const InsertGeom& g, const Style& s, const Context& ctx) {
        const Block* b = d_.FindBlock(g.block);
        if (b && ctx.depth < o_.maxDepth && !Active(b)) {
            active_.push_back(b);
            Context inner;
            inner.depth = ctx.depth + 1;
            inner.path = path_;
            inner.layer = LayerOf(e, ctx);
            inner.blockColor = s.color;
            inner.blockLineweight = s.lineweight;
            inner.blockLinetype = nullptr;
            if (!e.linetype.empty() && !EqualsNoCase(e.linetype, "BYLAYER") &&
                !EqualsNoCase(e.linetype, "BYBLOCK"))
                inner.blockLinetype = d_.FindLinetype(e.linetype);
            const Affine ocs = Ocs(e.extrusion);
            const int cols = std::clamp(g.columns, 1, 10000), rows = std::clamp(g.rows, 1, 10000);
            const bool big = static_cast<long long>(cols) * rows > 100000;
            for (int r = 0; r < (big ? 1 : rows); ++r)
                for (int c = 0; c < (big ? 1 : cols); ++c) {
                    const Affine place = Affine::Translate(-b->base.x, -b->base.y)
                                             .Then(Affine::Scaling(g.scale.x, g.scale.y))
                                             .Then(Affine::Translate(c * g.columnSpacing, r * g.rowSpacing))
                                             .Then(Affine::Rotation(Rad(g.rotation)))
                                             .Then(Affine::Translate(g.insert.x, g.insert.y))
                                             .Then(ocs)
                                             .Then(ctx.xf);
                    inner.xf = place;
                    Entities(b->entities, inner, nullptr);
                    if (truncated_) break;
                }
            active_.pop_back();
        }
        // Attributes belong to the reference: layer "0" and ByBlock mean the INSERT's,
        // their geometry is in the INSERT's own space.
        Context attribs = ctx;
        attribs.depth = ctx.depth + 1;
        attribs.path = path_;
        attribs.layer = LayerOf(e, ctx);
        attribs.blockColor = s.color;
        attribs.blockLineweight = s.lineweight;
        for (const Entity& a : g.attribs) One(a, attribs);
    }

    bool Active(const Block* b) const {
        return std::find(active_.begin(), active_.end(), b) != active_.end();
    }

    void One(const Entity& e, const Context& ctx) {
        const char* why = HiddenWhy(e, ctx);
        // On a layer hidden now: drawn all the same when the list is to keep it (the
        // layer mask hides it), not tallied as drawn.
        const bool masked = why == kLayerHidden && o_.hiddenLayers && !extentsOnly_;
        if (!tally_) {
            if (!why || masked) Draw(e, ctx);
            return;
        }
        if (why) {
            TallyHidden(e, 1);
            if (masked) {
                SceneStats* tally = tally_;
                tally_ = nullptr;
                Draw(e, ctx);
                tally_ = tally;
            }
            return;
        }
        const size_t first = out_.prims.size();
        why_ = nullptr;
        hiddenWhy_ = false;
        Draw(e, ctx);
        if (Counted(e) && !Expands(e)) TallyLeaf(e, first);
    }

    void Draw(const Entity& e, const Context& ctx) {
        const std::uint32_t outer = path_;
        path_ = PathOf(e, ctx);
        if (path_ != 0 || !overflowHidden_) DrawKind(e, ctx);
        path_ = outer;
    }

    void DrawKind(const Entity& e, const Context& ctx) {
        if (std::holds_alternative<std::monostate>(e.geometry)) Missing("no geometry read");
        if (e.kind == EntityKind::kOther) Missing("a kind that is not drawn");
        const Style s = StyleOf(e, ctx);
        const Affine ocs = Ocs(e.extrusion).Then(ctx.xf);
        switch (e.kind) {
            case EntityKind::kLine:
                if (auto* g = e.As<LineGeom>()) Stroke(s, {V(g->start), V(g->end)}, ctx.xf, false);
                break;
            case EntityKind::kXLine:
            case EntityKind::kRay:
                if (auto* g = e.As<RayGeom>()) {
                    const Vec2 p = V(g->point), dir = V(g->direction);
                    const double len = Length(dir);
                    if (!(len > 0)) break;
                    const double far = farLength_;
                    const Vec2 u = dir * (far / len);
                    Stroke(s, {e.kind == EntityKind::kRay ? p : p - u, p + u}, ctx.xf, false, true);
                }
                break;
            case EntityKind::kPoint:
                if (auto* g = e.As<PointGeom>()) PointSymbol(s, ocs.Apply(V(g->position)), g->xAxisAngle);
                break;
            case EntityKind::kCircle:
                if (auto* g = e.As<CircleGeom>()) {
                    if (!extentsOnly_ && !s.pattern) {
                        Curve(s, V(g->center), {g->radius, 0}, {0, g->radius}, 0, 2 * kPi, ocs, true);
                        break;
                    }
                    std::vector<Vec2> pts;
                    if (extentsOnly_) {
                        AppendExtremes(pts, V(g->center), {g->radius, 0}, {0, g->radius}, 0, 2 * kPi, ocs);
                    } else {
                        AppendCircle(pts, V(g->center), g->radius, Tol(g->radius));
                        if (!pts.empty()) pts.pop_back();
                    }
                    Stroke(s, pts, ocs, true);
                }
                break;
            case EntityKind::kArc:
                if (auto* g = e.As<ArcGeom>()) {
                    std::vector<Vec2> pts;
                    double sweep = std::fmod(Rad(g->endAngle) - Rad(g->startAngle), 2 * kPi);
                    if (sweep <= 0) sweep += 2 * kPi;
                    if (!extentsOnly_ && !s.pattern) {
                        Curve(s, V(g->center), {g->radius, 0}, {0, g->radius}, Rad(g->startAngle), sweep, ocs,
                              false);
                    } else if (extentsOnly_) {
                        AppendExtremes(pts, V(g->center), {g->radius, 0}, {0, g->radius}, Rad(g->startAngle),
                                       sweep, ocs);
                    } else {
                        AppendArc(pts, V(g->center), g->radius, Rad(g->startAngle), Rad(g->endAngle),
                                  Tol(g->radius));
                    }
                    Stroke(s, pts, ocs, false);
                }
                break;
            case EntityKind::kEllipse:
                if (auto* g = e.As<EllipseGeom>()) {
                    std::vector<Vec2> pts;
                    const double sign = e.extrusion.z < 0 ? -1 : 1;
                    if (extentsOnly_) {
                        const Vec2 major = V(g->majorAxis);
                        const double ratio = g->ratio * sign;
                        double sweep = g->endParam - g->startParam;
                        if (std::fabs(sweep) >= 2 * kPi - 1e-9) {
                            sweep = 2 * kPi;
                        } else {
                            sweep = std::fmod(sweep, 2 * kPi);
                            if (sweep <= 0) sweep += 2 * kPi;
                        }
                        if (Length(major) > 0 && std::isfinite(ratio))
                            AppendExtremes(pts, V(g->center), major, {-major.y * ratio, major.x * ratio},
                                           g->startParam, sweep, ctx.xf);
                    } else if (!s.pattern) {
                        const Vec2 major = V(g->majorAxis);
                        const double ratio = g->ratio * sign;
                        double sweep = g->endParam - g->startParam;
                        const bool whole = std::fabs(sweep) >= 2 * kPi - 1e-9;
                        if (whole) {
                            sweep = 2 * kPi;
                        } else {
                            sweep = std::fmod(sweep, 2 * kPi);
                            if (sweep <= 0) sweep += 2 * kPi;
                        }
                        if (Length(major) > 0 && std::isfinite(ratio) && std::isfinite(sweep))
                            Curve(s, V(g->center), major, {-major.y * ratio, major.x * ratio}, g->startParam,
                                  sweep, ctx.xf, false);
                        break;
                    } else {
                        AppendEllipse(pts, V(g->center), V(g->majorAxis), g->ratio * sign, g->startParam,
                                      g->endParam, Tol(Length(V(g->majorAxis))));
                    }
                    Stroke(s, pts, ctx.xf, false);
                }
                break;
            case EntityKind::kLwPolyline:
            case EntityKind::kPolyline:
                if (auto* g = e.As<PolylineGeom>()) Polyline(e, *g, s, ctx);
                break;
            case EntityKind::kSpline:
                if (auto* g = e.As<SplineGeom>()) {
                    Nurbs n;
                    n.degree = g->degree;
                    for (const Point3& p : g->controlPoints) n.control.push_back(V(p));
                    n.knots = g->knots;
                    n.weights = g->weights;
                    for (const Point3& p : g->fitPoints) n.fit.push_back(V(p));
                    Stroke(s, EvaluateNurbs(n, tolerance_), ctx.xf, false);
                }
                break;
            case EntityKind::kText:
            case EntityKind::kAttrib:
                if (auto* g = e.As<TextGeom>()) {
                    if (e.kind == EntityKind::kAttrib && (g->attribFlags & 1)) {
                        Hide("invisible attribute");
                        break;
                    }
                    TextItem t = FromText(*g, FontOf(g->style));
                    if (!g->marks.empty() && o_.texts) TextMarks(s, g->marks, t, ocs);
                    Text(s, std::move(t), ocs);
                }
                break;
            case EntityKind::kAttdef:
                if (auto* g = e.As<TextGeom>()) {
                    if (ctx.depth > 0 || (g->attribFlags & 1)) break;  // inside blocks the ATTRIBs show
                    TextGeom tag = *g;
                    tag.text = g->tag;
                    Text(s, FromText(tag, FontOf(g->style)), ocs);
                }
                break;
            case EntityKind::kMText:
                if (auto* g = e.As<MTextGeom>()) MTextEntity(*g, s, ctx);
                break;
            case EntityKind::kInsert:
                if (auto* g = e.As<InsertGeom>()) Insert(e, *g, s, ctx);
                break;
            case EntityKind::kDimension:
                if (auto* g = e.As<DimensionGeom>()) {
                    const Block* b = d_.FindBlock(g->block);
                    if (b && ctx.depth < o_.maxDepth && !Active(b)) {
                        active_.push_back(b);
                        Context inner = ctx;
                        inner.depth = ctx.depth + 1;
                        inner.path = path_;
                        inner.layer = LayerOf(e, ctx);
                        inner.blockColor = s.color;
                        inner.blockLineweight = s.lineweight;
                        Entities(b->entities, inner, nullptr);
                        active_.pop_back();
                    }
                }
                break;
            case EntityKind::kLeader:
                if (auto* g = e.As<LeaderGeom>()) {
                    std::vector<Vec2> pts;
                    for (const Point3& p : g->vertices) pts.push_back(V(p));
                    Stroke(s, pts, ctx.xf, false);
                    if (g->arrowhead && pts.size() >= 2) {
                        const Vec2 tip = pts[0], dir = pts[1] - pts[0];
                        const double len = Length(dir);
                        double size = g->textHeight > 0 ? g->textHeight : len * 0.2;
                        size = std::min(size, len);
                        if (len > 0 && size > 0) {
                            const Vec2 u = dir * (1 / len), n{-u.y, u.x};
                            const Vec2 back = tip + u * size;
                            Style fs = s;
                            fs.pattern = 0;
                            Fill(fs, {{tip, back + n * (size / 6), back - n * (size / 6)}}, ctx.xf);
                        }
                    }
                }
                break;
            case EntityKind::kHatch:
                if (auto* g = e.As<HatchGeom>()) HatchEntity(e, *g, s, ctx);
                break;
            case EntityKind::kSolid:
            case EntityKind::kTrace:
                if (auto* g = e.As<FaceGeom>()) {
                    const auto& c = g->corners;
                    Style fs = s;
                    fs.pattern = 0;
                    Fill(fs, {{V(c[0]), V(c[1]), V(c[3]), V(c[2])}}, ocs, true);
                }
                break;
            case EntityKind::k3DFace:
                if (auto* g = e.As<FaceGeom>()) {
                    std::vector<Vec2> seg;
                    for (int k = 0; k < 4; ++k) {
                        if (g->invisibleEdges & (1 << k)) continue;
                        seg.push_back(V(g->corners[k]));
                        seg.push_back(V(g->corners[(k + 1) % 4]));
                    }
                    Segments(s, seg, ctx.xf);
                }
                break;
            case EntityKind::kWipeout:
            case EntityKind::kImage:
                if (auto* g = e.As<ImageGeom>()) {
                    const Vec2 o = V(g->insert), u = V(g->u) * g->size.x, v = V(g->v) * g->size.y;
                    std::vector<Vec2> frame{o, o + u, o + u + v, o + v};
                    if (g->clipping && g->clip.size() >= 2) {
                        frame.clear();
                        // Clip points are pixels from the image's corner (centre of the first pixel at 0,0).
                        auto px = [&](const Point2& p) {
                            return o + V(g->u) * (p.x + 0.5) + V(g->v) * (g->size.y - p.y - 0.5);
                        };
                        if (g->clipType == 1 && g->clip.size() == 2) {
                            const Point2 a = g->clip[0], b = g->clip[1];
                            frame = {px(a), px({b.x, a.y}), px(b), px({a.x, b.y})};
                        } else {
                            for (const Point2& p : g->clip) frame.push_back(px(p));
                        }
                    }
                    if (e.kind == EntityKind::kWipeout) {
                        Fill(s, {frame}, ctx.xf, false, true);
                    } else {
                        Stroke(s, frame, ctx.xf, true);
                    }
                }
                break;
            default:
                break;
        }
    }

    // A solid circle, arc or ellipse c + u cos t + v sin t (t from t0 over `sweep`, in
    // the space `xf` takes to the world) kept as a curve: the frame flattens it for its
    // size on the device.
    void Curve(const Style& s, Vec2 c, Vec2 u, Vec2 v, double t0, double sweep, const Affine& xf,
               bool whole) {
        const Vec2 wc = xf.Apply(c), wu = xf.ApplyVector(u), wv = xf.ApplyVector(v);
        if (!Finite(wc) || !Finite(wu) || !Finite(wv) || !std::isfinite(t0) || !std::isfinite(sweep)) return;
        std::vector<Vec2> ends;
        AppendExtremes(ends, wc, wu, wv, t0, sweep, Affine());
        Prim p = Base(s, PrimKind::kCurve);
        p.closed = whole;
        for (Vec2 q : ends) p.box.Add(q);
        if (p.box.Empty()) return;
        p.first = static_cast<std::uint32_t>(out_.points.size());
        p.count = 4;
        out_.points.push_back(wc);
        out_.points.push_back(wu);
        out_.points.push_back(wv);
        out_.points.push_back({t0, sweep});
        out_.prims.push_back(p);
    }

    // The points of the curve c + u cos t + v sin t, t from t0 over `sweep`, where
    // it ends and where it turns in x or y once `xf` took it into the world: the
    // curve's exact box there.
    static void AppendExtremes(std::vector<Vec2>& out, Vec2 c, Vec2 u, Vec2 v, double t0, double sweep,
                               const Affine& xf) {
        if (!std::isfinite(t0) || !std::isfinite(sweep)) return;
        auto at = [&](double t) { out.push_back(c + u * std::cos(t) + v * std::sin(t)); };
        at(t0);
        const Vec2 wu = xf.ApplyVector(u), wv = xf.ApplyVector(v);
        for (double turn : {std::atan2(wv.x, wu.x), std::atan2(wv.y, wu.y)}) {
            for (double t : {turn, turn + kPi}) {
                double k = std::fmod(t - t0, 2 * kPi);
                if (k < 0) k += 2 * kPi;
                if (k <= sweep) at(t0 + k);
            }
        }
        at(t0 + sweep);
    }

    const Drawing& d_;
    const SceneOptions& o_;
    DisplayList& out_;
    double tolerance_ = 1e-3;
    double farLength_ = 1e6;  // how far XLINE and RAY reach
    double ltscale_ = 1;
    Context top_;
    std::vector<const Block*> active_;
    std::map<std::pair<const Linetype*, double>, std::uint16_t> patternIds_;
    std::map<std::vector<double>, std::uint16_t> patternsByShape_;  // ReusePatterns
    bool truncated_ = false;
    bool extentsOnly_ = false;
    SceneStats* tally_ = nullptr;
    const char* why_ = nullptr;  // why the entity being drawn gave nothing
    bool hiddenWhy_ = false;     // and that it is not meant to show

    // Where the primitives being added come from.
    EntityId entity_ = kNoEntity;
    std::uint32_t path_ = 0;
    struct PathKey {
        std::uint32_t parent, own, resolved;
        bool operator<(const PathKey& o) const {
            return parent != o.parent ? parent < o.parent
                   : own != o.own     ? own < o.own
                                      : resolved < o.resolved;
        }
        bool operator==(const PathKey& o) const {
            return parent == o.parent && own == o.own && resolved == o.resolved;
        }
    };
    static constexpr std::uint32_t kNoPath = 0xFFFFFFFFu;
    static constexpr std::uint32_t kMaxPath = 0xFFFF;  // Prim::path is 16 bits
    bool overflowHidden_ = false;
    std::map<PathKey, std::uint32_t> pathIds_;
    PathKey lastPathKey_{0, 0, 0};
    std::uint32_t lastPath_ = kNoPath;
    std::vector<std::uint8_t> hiddenAtBuild_{0};  // by path: hidden by the layer table
    mutable const std::string* lastLayerName_ = nullptr;
    mutable const Layer* lastLayer_ = nullptr;
};

}  // namespace

DisplayList BuildScene(const Drawing& drawing, const SceneOptions& options, SceneStats* stats) {
    DisplayList out;
    Builder b(drawing, options, out);
    if (stats) *stats = SceneStats();
    if (stats && options.tally) b.TallyInto(stats);
    b.Entities(drawing.entities, b.top(), stats);
    if (stats) stats->truncated = b.truncated();
    out.HideLayersOf(drawing);
    out.Finish();
    return out;
}

void UpdateEntities(DisplayList& list, const Drawing& drawing, const std::vector<EntityId>& ids,
                    const SceneOptions& options) {
    if (ids.empty()) return;
    list.Remove(ids);
    if (list.DeadPrims() * 2 > list.prims.size()) {
        std::vector<std::uint8_t> mask = list.LayerMask();
        list = BuildScene(drawing, options);
        list.SetLayerMask(std::move(mask));
        return;
    }
    std::vector<EntityId> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    {
        Builder b(drawing, options, list);
        b.ReusePatterns();
        for (EntityId id : sorted)
            if (const Entity* e = drawing.Find(id))
                if (!b.Top(*e, nullptr)) break;
    }
    list.Finish();
}

bool SceneCache::Same(const Drawing* drawing, const SceneOptions& o) const {
    return built_ && drawing == drawing_ && o.texts == options_.texts &&
           o.relativeTolerance == options_.relativeTolerance && o.maxDepth == options_.maxDepth &&
           o.maxPrimitives == options_.maxPrimitives && o.hiddenLayers == options_.hiddenLayers &&
           o.measure == options_.measure;
}

bool SceneCache::Current(const Drawing* drawing, const SceneOptions& o) const {
    return Same(drawing, o) && (!drawing || drawing->Revision() == revision_);
}

SceneCache::Work SceneCache::Update(const Drawing* drawing, const SceneOptions& o, SceneStats* stats) {
    const bool same = Same(drawing, o);
    DrawingChanges changes;
    if (same && drawing) changes = drawing->ChangesSince(revision_);
    Work work = Work::kAll;
    if (same && (!drawing || changes.None())) {
        work = Work::kNone;
    } else if (same && !changes.all) {
        if (!changes.entities.empty()) UpdateEntities(list_, *drawing, changes.entities, o);
        if (changes.layers) list_.HideLayersOf(*drawing);
        work = changes.entities.empty() ? Work::kLayers : Work::kEntities;
    } else {
        list_ = drawing ? BuildScene(*drawing, o, stats) : DisplayList();
    }
    built_ = true;
    drawing_ = drawing;
    revision_ = drawing ? drawing->Revision() : 0;
    options_ = o;
    return work;
}

Box DrawnExtents(const Drawing& drawing, const SceneOptions& options) {
    DisplayList out;
    SceneOptions o = options;
    o.hiddenLayers = false;
    Builder b(drawing, o, out);
    b.ExtentsOnly();
    b.Entities(drawing.entities, b.top(), nullptr);
    b.FoldIntoBounds();
    return out.bounds;
}

}  // namespace cadctl::render
