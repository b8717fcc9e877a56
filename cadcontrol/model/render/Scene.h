#pragma once
// Turns a drawing's model space into a display list: every drawable entity kind, block
// references expanded to any depth (with a guard against blocks that contain
// themselves), colours, linetypes and lineweights resolved through layers and blocks.
#include <cstddef>

#include "../Drawing.h"
#include "DisplayList.h"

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
};

struct SceneStats {
    size_t entities = 0;  // model-space entities that drew something
    size_t skipped = 0;   // model-space entities of kinds that draw nothing (or hidden)
    bool truncated = false;
};

DisplayList BuildScene(const Drawing& drawing, const SceneOptions& options = SceneOptions(),
                       SceneStats* stats = nullptr);

}  // namespace cadctl::render
