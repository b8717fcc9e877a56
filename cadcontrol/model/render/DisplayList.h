#pragma once
// What a drawing looks like, independent of the device: strokes, fills, texts and
// points in world coordinates (model space, blocks expanded), with their resolved
// colours, lineweights and linetype patterns, in drawing order, and a spatial index
// for finding what a view shows.
//
// Where primitives come from, and changing them without a rebuild (the API in short)
// - Entity ids: `EntityId` (Entities.h, a 32-bit serial; `kNoEntity` 0) is in
//   `Entity::id`; the drawing gives it on reading (`Drawing::AssignIds`) and adding
//   (`Drawing::Add`, or `Drawing::NewId` for an entity built by hand); erasing or
//   editing other entities does not change it. `Drawing::Find(id)` / `IndexOf(id)`.
// - `Prim::entity` is the id of the model-space entity that drew the primitive; for
//   what a block reference or a dimension expands to, the id of that top-level INSERT
//   or DIMENSION. `PrimsOf(id)` gives an entity's primitives as a `PrimRange` of
//   indices into `prims` (empty when it drew nothing). Entities without an id are
//   drawn but cannot be found.
// - `LayerOf(prim)` is the primitive's resolved layer, an index into `Drawing::layers`
//   (layer "0" inside a block meaning the reference's), or `kNoLayer` for a layer that
//   the table lacks.
// - Layer visibility is a mask: `SetLayerHidden(layer, hidden)`, `LayerHidden(layer)`,
//   `HideLayersOf(drawing)` for the state of the layer table (what a build starts
//   with: off and frozen layers hidden), `LayerMask()` / `SetLayerMask()` for all of
//   it. A primitive shows when its own layer and the layers of every block reference
//   that led to it are shown (`Shown(prim)`). Built with `SceneOptions::hiddenLayers`
//   (the view's lists are) the entities of hidden layers are in the list, so showing a
//   layer needs no rebuild; `Query`, and so every frame, passes over hidden
//   primitives, and `bounds` and `EntitiesDrawn()` leave them out.
// - A change rebuilds only what it touched: `UpdateEntities(list, drawing, ids,
//   options)` (Scene.h) drops the primitives of those entities and appends what they
//   draw now (an erased entity draws nothing); `Remove(ids)` only drops. Dropped
//   primitives stay as tombstones (`Prim::dead`, `DeadPrims()`) until they outnumber
//   the live ones: then the list is built again whole (the mask kept).
// - Revisions: whoever changes a drawing says so, which makes a new
//   `Drawing::Revision()`: `EntitiesChanged(ids)` for entities added, edited or erased,
//   `LayersChanged()` for layers turned on or off, frozen or thawed, `Changed()` for
//   anything else. `Drawing::ChangesSince(revision)` says what changed after a
//   revision; `SceneCache::Update(drawing, options)` (Scene.h) uses it to keep a list
//   current with the least work (nothing, the mask, the touched entities, a whole
//   build) and is what the view calls.
#include <cstdint>
#include <string>
#include <vector>

#include "../Entities.h"
#include "Color.h"
#include "Dashes.h"
#include "Geometry.h"

namespace cadctl {
struct Drawing;
}

namespace cadctl::render {

enum class PrimKind : std::uint8_t {
    kStroke,    // a polyline: points [first, first + count)
    kSegments,  // separate segments: point pairs in [first, first + count)
    kFill,      // a polygon with holes: rings [first, first + count)
    kText,      // texts[first]
    kPoint,     // points[first]
    // A circle, arc or ellipse, flattened when a frame is prepared: points[first] its
    // centre, [first + 1] and [first + 2] the vectors u and v of c + u cos t + v sin t,
    // [first + 3] the start parameter (x) and the sweep (y); `closed` when whole.
    kCurve,
};

struct Prim {
    Prim()
        : closed(false),
          winding(false),
          background(false),
          infinite(false),
          foreground(false),
          symbol(false),
          dead(false) {}
    PrimKind kind = PrimKind::kStroke;
    bool closed : 1;               // strokes: back to the first point
    bool winding : 1;              // fills: non-zero rule (wide polylines) instead of even-odd
    bool background : 1;           // fills: drawn in the background colour (WIPEOUT)
    bool infinite : 1;             // XLINE/RAY: left out of the extents
    bool foreground : 1;           // colour 7: black or white against the background
    bool symbol : 1;               // points: drawn as the list's point symbol
    bool dead : 1;                 // dropped by a partial update: never drawn
    std::int16_t lineweight = 25;  // hundredths of a millimetre
    std::uint16_t pattern = 0;     // index into DisplayList::patterns; 0 solid
    std::uint16_t path = 0;        // index into DisplayList::layerPaths
    Rgb rgb = 0xFFFFFF;
    std::uint32_t first = 0, count = 0;
    EntityId entity = kNoEntity;  // the top-level entity that drew it
    Box box;
};

constexpr std::uint32_t kNoLayer = 0xFFFFFFFFu;

// The layers a primitive's visibility hangs on: `layer`, its resolved layer, and
// `through`, the layers of its entity and of every block reference that led to it
// (indices into Drawing::layers).
struct LayerPath {
    std::uint32_t layer = kNoLayer;
    std::vector<std::uint32_t> through;
    // How the builder made it: the path of the reference above (0 at the top) and the
    // entity's own layer.
    std::uint32_t parent = 0, own = kNoLayer;
};

// An entity's primitives: indices [first, first + count) into DisplayList::prims.
struct PrimRange {
    std::uint32_t first = 0, count = 0;
};

struct TextItem {
    Vec2 at;              // the alignment point
    double height = 1;    // drawing units
    double rotation = 0;  // radians, counter-clockwise
    double widthFactor = 1;
    double oblique = 0;  // degrees
    bool mirrorX = false, mirrorY = false;
    std::uint8_t hAlign = 0;  // 0 left, 1 centre, 2 right
    std::uint8_t vAlign = 0;  // 0 baseline, 1 bottom, 2 middle, 3 top
    bool bold = false, italic = false;
    std::string text;  // UTF-8
    std::string font;  // a TrueType face name, or empty for the default face
};

struct Ring {
    std::uint32_t first = 0, count = 0;
};

class DisplayList {
  public:
    std::vector<Prim> prims;
    std::vector<Vec2> points;
    std::vector<Ring> rings;
    std::vector<TextItem> texts;
    std::vector<DashPattern> patterns{DashPattern{}};
    Box bounds;  // of everything but infinite lines
    // How POINTs marked `symbol` show, their size following the view: `pointMode` as
    // $PDMODE, `pointShare` the symbol's size as a share of the view's height.
    int pointMode = 0;
    double pointShare = 0;
    // Index 0 is the path of no layer (always shown).
    std::vector<LayerPath> layerPaths{LayerPath{}};
    // What the build chose, kept for partial updates: the chord tolerance (drawing
    // units) and how far XLINE and RAY reach; 0 before the first build.
    double chordTolerance = 0, farLength = 0;

    // Call after the last primitive was added: builds the spatial index (and `bounds`).
    void Finish();

    // The primitives of an entity (empty when it drew nothing, or for kNoEntity).
    PrimRange PrimsOf(EntityId id) const;
    // Model-space entities with a primitive shown (under the layer mask).
    size_t EntitiesDrawn() const { return entitiesDrawn_; }

    std::uint32_t LayerOf(const Prim& p) const {
        return p.path < layerPaths.size() ? layerPaths[p.path].layer : kNoLayer;
    }
    bool LayerHidden(std::uint32_t layer) const { return layer < layerHidden_.size() && layerHidden_[layer]; }
    void SetLayerHidden(std::uint32_t layer, bool hidden);
    // Hidden: the layers of `drawing` that are off or frozen; the others shown.
    void HideLayersOf(const Drawing& drawing);
    // Shown under the layer mask and not dropped.
    bool Shown(const Prim& p) const {
        return !p.dead && !(p.path < pathHidden_.size() && pathHidden_[p.path]);
    }

    // Drops the primitives of these entities (tombstones) and the index entries;
    // call `Finish` after adding their new primitives.
    void Remove(const std::vector<EntityId>& ids);
    size_t DeadPrims() const { return dead_; }
    // The mask as a whole (by layer index; 1 hidden), to carry it over a rebuild.
    const std::vector<std::uint8_t>& LayerMask() const { return layerHidden_; }
    void SetLayerMask(std::vector<std::uint8_t> mask);

    // Calls `visit(index)` in drawing order for each primitive whose box meets `view`.
    template <typename Visit>
    void Query(const Box& view, Visit visit) const;

    size_t MemoryBytes() const;

  private:
    void Mark(const Box& view) const;
    void MaskChanged();
    void MeasureBounds();

    // Where PrimsOf looks: [0, sorted_) of a whole build in the order of entity ids
    // (by binary search), and the runs of what partial updates appended (all of them
    // when a build's entities were not in id order), sorted by entity.
    struct EntityRun {
        EntityId entity = kNoEntity;
        std::uint32_t first = 0, count = 0;
    };
    void AddRuns(std::uint32_t from, std::uint32_t to);
    std::vector<EntityRun> runs_;
    std::uint32_t sorted_ = 0;
    std::uint32_t finished_ = 0;  // primitives that Finish has seen
    bool built_ = false;          // Finish ran once (later ones follow partial updates)
    size_t entitiesDrawn_ = 0;
    size_t dead_ = 0;
    std::vector<std::uint8_t> layerHidden_;  // by layer index
    std::vector<std::uint8_t> pathHidden_;   // by layer path: one of its layers hidden
    Box indexBox_;                           // of every primitive but infinite and dead ones

    // A uniform grid over `bounds`; primitives covering many cells are kept apart.
    int cols_ = 0, rows_ = 0;
    double cellW_ = 1, cellH_ = 1;
    std::vector<std::uint32_t> cellStart_;  // cols_*rows_ + 1 offsets into cellItems_
    std::vector<std::uint32_t> cellItems_;
    std::vector<std::uint32_t> large_;
    mutable std::vector<std::uint32_t> stamp_;
    mutable std::uint32_t generation_ = 0;
    mutable bool all_ = false;
};

template <typename Visit>
void DisplayList::Query(const Box& view, Visit visit) const {
    Mark(view);
    const std::uint32_t n = static_cast<std::uint32_t>(prims.size());
    if (all_) {
        for (std::uint32_t i = 0; i < n; ++i)
            if (prims[i].box.Intersects(view) && Shown(prims[i])) visit(i);
        return;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        if (stamp_[i] == generation_ && prims[i].box.Intersects(view) && Shown(prims[i])) visit(i);
}

}  // namespace cadctl::render
