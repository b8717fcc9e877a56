#pragma once
// Turns a drawing's model space into a display list: every drawable entity kind, block
// references expanded to any depth (with a guard against blocks that contain
// themselves), colours, linetypes and lineweights resolved through layers and blocks.
#include <cstdint>
#include <vector>

#include "../Drawing.h"
#include "DisplayList.h"
#include "SceneOptions.h"

namespace cadctl::render {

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
    // True when Update would do no whole build (nothing, the layer mask, or the
    // touched entities): the view then updates on its own thread.
    bool Follows(const Drawing* drawing, const SceneOptions& options) const;
    // Takes a list built elsewhere (the view's builder thread) as built for `drawing` at
    // `revision` with `options`.
    void Adopt(DisplayList list, const Drawing* drawing, const SceneOptions& options, std::uint64_t revision);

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
