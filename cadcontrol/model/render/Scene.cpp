#include "Scene.h"

#include <algorithm>

#include "scene/Builder.h"

namespace cadctl::render {

DisplayList BuildScene(const Drawing& drawing, const SceneOptions& options, SceneStats* stats) {
    DisplayList out;
    Sink sink(out);
    Builder b(drawing, options, sink);
    if (stats) *stats = SceneStats();
    if (stats && options.tally) b.TallyInto(stats);
    b.Entities(drawing.entities, b.top(), stats);
    if (stats) stats->truncated = b.truncated();
    out.HideLayersOf(drawing);
    out.Finish();
    return out;
}

bool UpdateEntities(DisplayList& list, const Drawing& drawing, const std::vector<EntityId>& ids,
                    const SceneOptions& options) {
    if (ids.empty()) return true;
    list.Remove(ids);
    if (list.DeadPrims() * 2 > list.prims.size()) {
        std::vector<std::uint8_t> mask = list.LayerMask();
        list = DisplayList();  // its memory first
        SceneStats stats;
        list = BuildScene(drawing, options, &stats);
        list.SetLayerMask(std::move(mask));
        return !stats.truncated;
    }
    std::vector<EntityId> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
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

bool SceneCache::Current(const Drawing* drawing, const SceneOptions& o) const {
    return Same(drawing, o) && (!drawing || drawing->Revision() == revision_);
}

SceneCache::Work SceneCache::Update(const Drawing* drawing, const SceneOptions& o, SceneStats* stats) {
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
        list_ = DisplayList();
        truncated_ = true;
        throw;
    }
}

Box DrawnExtents(const Drawing& drawing, const SceneOptions& options) {
    DisplayList out;
    SceneOptions o = options;
    o.hiddenLayers = false;
    ExtentsSink sink(out);
    Builder b(drawing, o, sink);
    b.Entities(drawing.entities, b.top(), nullptr);
    return sink.box;
}

}  // namespace cadctl::render
