/*
 * Builds the display list of a drawing and keeps it up to date. A Builder walks the entities and
 * writes primitives into a list through a sink; BuildScene does so for a range of entities,
 * UpdateEntities just for the changed ones. SceneCache remembers the drawing, revision and options
 * its list belongs to, and from these chooses between no work, a new layer mask, a patch and a
 * full build. DrawnExtents runs the same Builder into a sink that yields a box.
 */
#include "Scene.h"

#include <algorithm>

#include "scene/Builder.h"

namespace cadctl::render {

DisplayList BuildScene(const Drawing& drawing, const SceneOptions& options, SceneStats* stats) {
    DisplayList out;
    // A later part of a drawing built in parts: the chords of the first.
    out.chordTolerance = options.chordTolerance > 0 ? options.chordTolerance : 0;
    out.farLength = options.chordTolerance > 0 ? options.farLength : 0;
    Sink sink(out);
    Builder b(drawing, options, sink);
    if (stats) *stats = SceneStats();
    if (stats && options.tally) b.TallyInto(stats);
    const size_t n = drawing.entities.size();
    // Both ends are clamped, so a start past the end gives an empty range and the sum cannot
    // overflow: with 10 entities, a start of 8 and a count of 5 cover 8 and 9.
    const size_t from = std::min(options.firstEntity, n);
    const size_t to = from + std::min(options.entityCount, n - from);
    for (size_t i = from; i < to; ++i)
        if (!b.Top(drawing.entities[i], stats)) break;
    if (stats) stats->truncated = b.truncated();
    out.HideLayersOf(drawing);
    out.Finish();
    return out;
}

bool UpdateEntities(DisplayList& list, const Drawing& drawing, const std::vector<EntityId>& ids,
                    const SceneOptions& options) {
    if (ids.empty()) return true;
    list.Remove(ids);
    // Removed primitives stay in the list as dead ones. Once they are more than half, 6 of 10 but
    // not 5, everything is built anew.
    if (list.DeadPrims() * 2 > list.prims.size()) {
        // The mask is taken before the list is dropped, and put on the new one so that layer
        // visibility survives the rebuild.
        std::vector<std::uint8_t> mask = list.LayerMask();
        list = DisplayList();  // its memory first
        SceneStats stats;
        list = BuildScene(drawing, options, &stats);
        list.SetLayerMask(std::move(mask));
        return !stats.truncated;
    }
    std::vector<EntityId> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    // An id given twice would otherwise be drawn twice. Ids the drawing no longer has are skipped
    // below, which leaves them removed.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    bool whole = true;
    {
        Sink sink(list);
        Builder b(drawing, options, sink);
        b.ReusePatterns();
        for (EntityId id : sorted)
            if (const Entity* e = drawing.Find(id))
                if (!b.Top(*e, nullptr)) {
                    whole = false;
                    break;
                }
    }
    list.Finish();
    return whole;
}

bool SceneCache::Same(const Drawing* drawing, const SceneOptions& o) const {
    return built_ && drawing == drawing_ && o.texts == options_.texts &&
           o.relativeTolerance == options_.relativeTolerance && o.maxDepth == options_.maxDepth &&
           o.maxPrimitives == options_.maxPrimitives && o.hiddenLayers == options_.hiddenLayers &&
           o.measure == options_.measure;
}

bool SceneCache::Follows(const Drawing* drawing, const SceneOptions& o) const {
    if (!Same(drawing, o)) return false;
    return !drawing || !drawing->ChangesSince(revision_).all;
}

// Takes over a list built elsewhere. The revision has to be the one it was built from, since the
// next Update() asks for the changes after it.
void SceneCache::Adopt(DisplayList list, const Drawing* drawing, const SceneOptions& o,
                       std::uint64_t revision) {
    list_ = std::move(list);
    built_ = true;
    truncated_ = false;
    drawing_ = drawing;
    revision_ = revision;
    options_ = o;
}

bool SceneCache::Current(const Drawing* drawing, const SceneOptions& o) const {
    return Same(drawing, o) && (!drawing || drawing->Revision() == revision_);
}

SceneCache::Work SceneCache::Update(const Drawing* drawing, const SceneOptions& o, SceneStats* stats) {
    // The comparison and the change query need the old fields, so both come before the assignments
    // below.
    const bool same = Same(drawing, o);
    DrawingChanges changes;
    if (same && drawing) changes = drawing->ChangesSince(revision_);
    built_ = true;
    drawing_ = drawing;
    revision_ = drawing ? drawing->Revision() : 0;
    options_ = o;
    try {
        if (same && (!drawing || changes.None())) return Work::kNone;
        if (same && !changes.all) {
            // A patch can set truncated_ but does not clear it; that takes a full build or
            // Adopt().
            if (!changes.entities.empty() && !UpdateEntities(list_, *drawing, changes.entities, o))
                truncated_ = true;
            if (changes.layers) list_.HideLayersOf(*drawing);
            return changes.entities.empty() ? Work::kLayers : Work::kEntities;
        }
        list_ = DisplayList();  // the old list's memory first
        SceneStats own;
        if (drawing) list_ = BuildScene(*drawing, o, stats ? stats : &own);
        truncated_ = (stats ? stats : &own)->truncated;
        return Work::kAll;
    } catch (...) {
        // The list may be half changed, so it is emptied. The revision and options are already
        // recorded, so the next Update() without changes returns kNone instead of trying the same
        // build again.
        list_ = DisplayList();
        truncated_ = true;
        throw;
    }
}

Box DrawnExtents(const Drawing& drawing, const SceneOptions& options) {
    DisplayList out;
    SceneOptions o = options;
    o.hiddenLayers = false;
    // The extents take each model-space entity's primitives and let them go; one entity
    // that expands to millions of them stops at this much (its box so far counts).
    BuildBudget budget;
    budget.maxBytes = size_t{64} << 20;
    // The local budget serves when the caller gave none; it is declared before the Builder and so
    // outlives it.
    if (!o.budget) o.budget = &budget;
    ExtentsSink sink(out);
    Builder b(drawing, o, sink);
    b.Entities(drawing.entities, b.top(), nullptr);
    return sink.box;
}

}  // namespace cadctl::render
