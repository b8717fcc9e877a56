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
        Sink sink(list);
        Builder b(drawing, options, sink);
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
    ExtentsSink sink(out);
    Builder b(drawing, o, sink);
    b.Entities(drawing.entities, b.top(), nullptr);
    return sink.box;
}

}  // namespace cadctl::render
