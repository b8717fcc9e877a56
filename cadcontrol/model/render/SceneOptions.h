#pragma once
// What a scene build is asked for (SceneOptions) and what it tells of what it drew
// (SceneStats).
#include <cstddef>
#include <map>
#include <string>

#include "Budget.h"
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
    // can show); `SceneStats::truncated` tells.
    size_t maxPrimitives = 20'000'000;
    // Fills `SceneStats::kinds`: what became of every entity walked.
    bool tally = false;
    // Entities on layers that are off or frozen are drawn into the list too, hidden by
    // its layer mask, so that showing the layer later needs no rebuild (the view asks
    // for it); false leaves them out.
    bool hiddenLayers = false;
    // What the build may spend (bytes, entities visited, a stop flag; Budget.h), shared
    // by the parts of a progressive build; null: a budget of the defaults for this build.
    BuildBudget* budget = nullptr;
    // Only the model-space entities [firstEntity, firstEntity + entityCount): one part
    // of a drawing built in parts. The parts after the first take the first's chord
    // tolerance and far length (DisplayList::chordTolerance, farLength; 0: from the
    // drawing), so that all of them draw as one build would.
    size_t firstEntity = 0;
    size_t entityCount = static_cast<size_t>(-1);
    double chordTolerance = 0, farLength = 0;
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

}  // namespace cadctl::render
