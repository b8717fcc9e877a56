#pragma once
// The scene builder: walks model space (block references expanded to any depth, with a
// guard against blocks that contain themselves), resolves each entity's style and
// hands it to the drawing method of its kind (a table by EntityKind), which adds
// primitives to the sink. Its parts: Builder.cpp (the walk, the style, the table),
// Layers.cpp (layer paths), Tally.cpp, Primitives.cpp (strokes, fills, texts, curves
// and what linetypes add to them), and one file per family of kinds: Shapes.cpp,
// Polylines.cpp, Texts.cpp, Hatches.cpp, References.cpp.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../Drawing.h"
#include "../SceneOptions.h"
#include "../Style.h"
#include "Sink.h"

namespace cadctl::render {

inline Vec2 V(const Point3& p) { return {p.x, p.y}; }
inline Vec2 V(const Point2& p) { return {p.x, p.y}; }
inline double Rad(double deg) { return deg * kPi / 180.0; }

// The object coordinate system of an extrusion direction (the arbitrary axis
// algorithm), as a transform of OCS x/y into world x/y.
Affine Ocs(const Point3& n);
// The same for a plane at height `z` above the origin along the normal (a 2D
// polyline's elevation, the z of an OCS point).
Affine OcsAt(const Point3& n, double z);

// Where an entity is drawn: at the top of model space, or inside block references.
struct Context {
    Affine xf;                     // block space to world
    const Layer* layer = nullptr;  // the reference's resolved layer, for entities on layer "0"
    ByBlock byBlock;               // what ByBlock means here
    int depth = 0;
    std::uint32_t path = 0;  // the layer path of the reference expanded here (0 at the top)
};

// Linetype patterns: more elements than this in one are drawn continuous, and a list
// keeps at most the second figure of them in all.
constexpr size_t kMaxPatternElements = 1024;
constexpr size_t kMaxListPatternElements = 1 << 20;
// The points one polyline's bulges may add together (each segment its share, at least
// 8), so that a polyline of many bulged segments stays within a curve's reach.
constexpr size_t kMaxPolylineCurvePoints = 1 << 16;

class Builder {
  public:
    Builder(const Drawing& d, const SceneOptions& o, Sink& sink);

    // Draws the entities of one list: model space (depth 0; each entity one run of the
    // list) or a block's.
    void Entities(const std::vector<Entity>& list, const Context& ctx, SceneStats* stats);
    // One model-space entity with all it expands to; false when the list is full.
    bool Top(const Entity& e, SceneStats* stats);
    // Adding to a list that has patterns: a pattern equal to one of them is shared.
    void ReusePatterns();

    bool truncated() const { return truncated_; }
    // One entity met inside a block (or one place of an array; `top`: a model-space
    // entity): false, and the build cut short, once the budget is spent.
    bool Visit(bool top = false);
    void TallyInto(SceneStats* stats) { tally_ = stats; }
    const Context& top() const { return top_; }

  private:
    // The drawing method of one entity kind: `s` its style, `ocs` its object
    // coordinates to the world.
    using DrawFn = void (Builder::*)(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    static constexpr size_t kKinds = static_cast<size_t>(EntityKind::kOther) + 1;
    static const std::array<DrawFn, kKinds>& Table();

    // The walk (Builder.cpp).
    void One(const Entity& e, const Context& ctx);
    void Draw(const Entity& e, const Context& ctx);
    bool Active(const Block* b) const;
    // `layer` is the entity's resolved layer (LayerOf).
    Style StyleOf(const Entity& e, const Layer* layer, const Context& ctx);
    std::uint16_t PatternIndex(const Linetype* lt, double scale);

    // Layers (Layers.cpp).
    const Layer* FindLayer(const std::string& name) const;
    const Layer* LayerOf(const Entity& e, const Context& ctx) const;
    std::uint32_t LayerIndex(const Layer* l) const;
    // The layer path of an entity on layer `own` (resolved to `resolved`) drawn inside
    // the reference of path `parent` (layer indices; kNoLayer for none).
    std::uint32_t PathOf(std::uint32_t own, std::uint32_t resolved, std::uint32_t parent);
    bool HiddenInTable(const LayerPath& path) const;
    void ResumePaths();
    // Why the entity is not meant to show, or null; `kLayerHidden` for a layer off or
    // frozen (its own, or for layer "0" in a block the reference's).
    static constexpr const char* kLayerHidden = "layer off or frozen";
    const char* HiddenWhy(const Entity& e, const Context& ctx) const;

    // The tally of what the entities draw, SceneOptions::tally (Tally.cpp).
    static bool Counted(const Entity& e);
    static bool Expands(const Entity& e);
    bool CountedAsItself(const Entity& e) const;
    KindTally& TallyOf(const Entity& e);
    // Not drawn, and not meant to be (the reason is for the reader of the tally).
    void Hide(const char* why);
    void Missing(const char* why);
    bool Visible(size_t first) const;
    void TallyLeaf(const Entity& e, size_t first);
    // Everything an entity that is not meant to show would have drawn, as hidden.
    void TallyHidden(const Entity& e, double times);

    // Primitives (Primitives.cpp).
    Prim Base(const Style& s, PrimKind kind) const;
    // Adds a polyline given in some space, transformed by `xf`.
    void Stroke(const Style& s, const std::vector<Vec2>& pts, const Affine& xf, bool closed,
                bool infinite = false);
    void Segments(const Style& s, const std::vector<Vec2>& seg, const Affine& xf);
    void Fill(const Style& s, const std::vector<std::vector<Vec2>>& loops, const Affine& xf,
              bool winding = false, bool background = false);
    void Point(const Style& s, Vec2 w);
    void Text(const Style& s, TextItem t, const Affine& xf);
    // A circle, arc or ellipse c + u cos t + v sin t (t from t0 over `sweep`, in the
    // space `xf` takes to the world): kept whole as a curve when solid (and for the
    // extents), else as the chords `flatten` gives, along which the dashes run.
    template <typename Flatten>
    void Conic(const Style& s, Vec2 c, Vec2 u, Vec2 v, double t0, double sweep, const Affine& xf, bool whole,
               Flatten flatten);
    void Curve(const Style& s, Vec2 c, Vec2 u, Vec2 v, double t0, double sweep, const Affine& xf, bool whole);
    static void AppendExtremes(std::vector<Vec2>& out, Vec2 c, Vec2 u, Vec2 v, double t0, double sweep,
                               const Affine& xf);
    static bool HasTexts(const Linetype& lt);
    void LinetypeTexts(const Style& s, const std::vector<Vec2>& pts, bool closed);
    const TextStyle* StyleByHandle(uint64_t handle) const;
    // A text's advance in heights, at width factor 1, in the face that draws it.
    double Advance(const TextItem& t, std::string_view part) const;
    double Advance(const TextItem& t) const { return Advance(t, t.text); }
    // Chord tolerance for a curve of this size: the drawing's, but at least 1/10000 and
    // at most 1/200 of the curve's own size (zoomed-in small curves stay round).
    double Tol(double size) const;

    // The kinds: Shapes.cpp.
    void DrawLine(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawRay(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);  // and XLINE
    void DrawPoint(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawCircle(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawArc(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawEllipse(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawSpline(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawLeader(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawSolid(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);  // and TRACE
    void Draw3DFace(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawImage(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);  // and WIPEOUT
    void PointSymbol(const Style& s, Vec2 at, double angle);
    // Polylines.cpp.
    void DrawPolyline(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void WidePolyline(const PolylineGeom& g, const Style& s, const Affine& xf);
    std::vector<Vec2> PolylinePoints(const PolylineGeom& g, bool& closed) const;
    // Texts.cpp.
    void DrawText(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);  // and ATTRIB
    void DrawAttdef(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawMText(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    TextItem FromText(const TextGeom& g, const std::string& font) const;
    void TextMarks(const Style& s, const std::vector<TextMark>& marks, const TextItem& t, const Affine& xf);
    std::string FontOf(const std::string& styleName) const;
    // Hatches.cpp.
    void DrawHatch(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    std::vector<Vec2> EdgePoints(const HatchEdge& ed) const;
    std::vector<Vec2> ChainEdges(const std::vector<HatchEdge>& edges) const;
    // References.cpp. `Inside` is the context of what a reference drawn with style
    // `s` expands to (its transform and ByBlock linetype as the caller sets them).
    Context Inside(const Entity& reference, const Style& s, const Context& ctx) const;
    void DrawInsert(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);
    void DrawDimension(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs);

    const Drawing& d_;
    const SceneOptions& o_;
    Sink& sink_;
    DisplayList& out_;
    double tolerance_ = 1e-3;
    double farLength_ = 1e6;  // how far XLINE and RAY reach
    double ltscale_ = 1;
    Context top_;
    std::vector<const Block*> active_;
    std::map<std::pair<const Linetype*, double>, std::uint16_t> patternIds_;
    std::map<std::vector<double>, std::uint16_t> patternsByShape_;  // ReusePatterns
    bool truncated_ = false;
    BuildBudget ownBudget_;  // when the options bring none
    BuildBudget* budget_ = nullptr;
    size_t patternElements_ = 0;  // in the list's patterns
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

template <typename Flatten>
void Builder::Conic(const Style& s, Vec2 c, Vec2 u, Vec2 v, double t0, double sweep, const Affine& xf,
                    bool whole, Flatten flatten) {
    const bool dashed = s.pattern != 0;
    if (!dashed || sink_.WholeCurves()) Curve(s, c, u, v, t0, sweep, xf, whole);
    // Dashed: the chords; for the extents only where the pattern's texts add to them.
    if (dashed && (!sink_.WholeCurves() || (s.linetype && HasTexts(*s.linetype)))) {
        std::vector<Vec2> pts;
        flatten(pts);
        Stroke(s, pts, xf, whole);
    }
}

}  // namespace cadctl::render
