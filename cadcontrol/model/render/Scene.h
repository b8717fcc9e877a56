#pragma once
// Turns a drawing's model space into a display list: every drawable entity kind, block
// references expanded to any depth (with a guard against blocks that contain
// themselves), colours, linetypes and lineweights resolved through layers and blocks.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "../Drawing.h"
#include "DisplayList.h"
#include "Text.h"

namespace cadctl::render {

struct SceneOptions {
    bool texts = true;
    // Curves are split so that a chord is at most this far from the curve, relative to
    // the size of the drawing (and never coarser than relative to the curve itself).
    double relativeTolerance = 2e-5;
    // Nesting deeper than this is not expanded (real drawings nest a handful of levels).
    int maxDepth = 32;
    // Stops adding primitives past this many (a drawing bigger than a 32-bit process
    // can show); `Scene::truncated` tells.
    size_t maxPrimitives = 20'000'000;
    // Fills `SceneStats::kinds`: what became of every entity walked.
    bool tally = false;
    // Entities on layers that are off or frozen are drawn into the list too, hidden by
    // its layer mask, so that showing the layer later needs no rebuild (the view asks
    // for it); false leaves them out.
    bool hiddenLayers = false;
    // Measures texts in the faces that draw them (MTEXT wrapping, justified texts,
    // underlines); null: estimated advances.
    TextMeasure* measure = nullptr;
};

// What became of the entities of one DXF type in a build: model space, and the
// entities inside blocks as often as block references and dimensions draw them.
struct KindTally {
    size_t walked = 0;  // entities met
    size_t drawn = 0;   // gave at least one visible primitive
    // Not meant to show: layer off or frozen, the invisible flag, an invisible
    // attribute, texts hidden, an empty text, a degenerate shape.
    size_t hidden = 0;
    std::map<std::string, size_t> notDrawn;  // why -> how many
};

struct SceneStats {
    size_t entities = 0;  // model-space entities that drew something (on layers shown)
    size_t skipped = 0;   // model-space entities of kinds that draw nothing (or hidden)
    bool truncated = false;
    std::map<std::string, KindTally> kinds;  // by DXF type, with `SceneOptions::tally`
};

DisplayList BuildScene(const Drawing& drawing, const SceneOptions& options = SceneOptions(),
                       SceneStats* stats = nullptr);

// Brings the primitives of these entities up to date: drops what they drew and
// appends what they draw now (an id the drawing no longer has draws nothing), keeping
// the list's layer mask; the index is built again. `options` should be those of the
// build. A list that would hold more dropped primitives than live ones is built
// again whole. False when the list could not take all (SceneOptions::maxPrimitives).
bool UpdateEntities(DisplayList& list, const Drawing& drawing, const std::vector<EntityId>& ids,
                    const SceneOptions& options = SceneOptions());

// Keeps a display list current with a drawing, doing the least work: nothing while
// the drawing's revision and the options that change the scene are those it was
// built with; the layer mask for changes of layers only; the touched entities for
// changes of entities; a whole build for another drawing, other options, or a change
// it cannot follow (Drawing::Changed, or one too far back).
class SceneCache {
  public:
    enum class Work { kNone, kLayers, kEntities, kAll };
    // `drawing` null: an empty list. `stats` is filled by a whole build only. A whole
    // build lets the old list go first. When building fails (out of memory) the list
    // is left empty, counts as built for this revision, and the exception goes on.
    Work Update(const Drawing* drawing, const SceneOptions& options, SceneStats* stats = nullptr);
    // True when Update would do nothing.
    bool Current(const Drawing* drawing, const SceneOptions& options) const;
    const DisplayList& list() const { return list_; }
    DisplayList& list() { return list_; }
    // The list lacks primitives: past SceneOptions::maxPrimitives, or let go.
    bool Truncated() const { return truncated_; }
    // Lets the list go (out of memory elsewhere); it stays empty until the next change.
    void Drop() {
        list_ = DisplayList();
        truncated_ = true;
    }
    // Forgets what was built: the next Update builds whole.
    void Reset() { built_ = false; }

  private:
    bool Same(const Drawing* drawing, const SceneOptions& options) const;

    DisplayList list_;
    bool built_ = false;
    bool truncated_ = false;
    const Drawing* drawing_ = nullptr;
    std::uint64_t revision_ = 0;
    SceneOptions options_;
};

// The box of everything `BuildScene` would draw (but infinite lines), without keeping
// a display list: each entity's primitives are measured and let go, circles, arcs and
// ellipses by their exact extreme points.
Box DrawnExtents(const Drawing& drawing, const SceneOptions& options = SceneOptions());

}  // namespace cadctl::render
