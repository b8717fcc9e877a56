#include "ViewScene.h"

#include <algorithm>
#include <utility>

namespace render = cadctl::render;

namespace {

bool SameOptions(const render::SceneOptions& a, const render::SceneOptions& b) {
    return a.texts == b.texts && a.hiddenLayers == b.hiddenLayers &&
           a.relativeTolerance == b.relativeTolerance && a.maxDepth == b.maxDepth &&
           a.maxPrimitives == b.maxPrimitives;
}

}  // namespace

bool ViewScene::SameBuild(const cadctl::Drawing* d, const render::SceneOptions& o) const {
    return d == buildDrawing_ && d && d->Revision() == buildRevision_ && SameOptions(o, buildOptions_);
}

void ViewScene::Update(const cadctl::Drawing* d, const render::SceneOptions& o, size_t maxBytes,
                       bool mayStart) {
    if (building_) {
        if (SameBuild(d, o)) return;  // it goes on
        Stop(false);
    }
    if (!d) {
        if (shown_ || !parts_.empty() || single_) Clear();
        incomplete_ = false;
        return;
    }
    if (single_ && cache_.Follows(d, o)) {
        // An edit or a layer change of a drawing in one list: updated here at once.
        cache_.Update(d, o);
        shownRevision_ = d->Revision();
        return;
    }
    if (!single_ && d == shown_ && d->Revision() == shownRevision_ && SameOptions(o, shownOptions_)) return;
    if (!mayStart) return;
    if (BuildSmall(d, o)) return;
    Start(d, o, maxBytes);
}

// A drawing of few entities is built here at once, within a small budget: most are
// done in milliseconds and show in the same paint. One that needs more (a small file
// whose blocks expand to millions of entities) goes to the worker.
bool ViewScene::BuildSmall(const cadctl::Drawing* d, const render::SceneOptions& o) {
    if (d->entities.size() > kSmallEntities) return false;
    render::BuildBudget budget;
    budget.maxVisits = kSmallVisits;
    budget.maxBytes = kSmallBytes;
    render::SceneOptions small = o;
    small.budget = &budget;
    render::SceneStats stats;
    render::DisplayList list = render::BuildScene(*d, small, &stats);
    if (stats.truncated) return false;
    Clear();
    cache_.Adopt(std::move(list), d, o, d->Revision());
    single_ = true;
    shown_ = d;
    shownRevision_ = d->Revision();
    shownOptions_ = o;
    incomplete_ = false;
    return true;
}

void ViewScene::Start(const cadctl::Drawing* d, const render::SceneOptions& o, size_t maxBytes) {
    if (!worker_) worker_ = std::make_unique<SceneWorker>(view_, message_);
    // Another drawing shows part by part from nothing; the same one keeps its picture
    // until the new one is complete.
    replacing_ = d == shown_ && (single_ || !parts_.empty());
    if (!replacing_) {
        Clear();
        shown_ = d;
        shownRevision_ = d->Revision();
        shownOptions_ = o;
    }
    pending_.clear();
    pendingDrawn_ = 0;
    incomplete_ = false;
    building_ = true;
    buildDrawing_ = d;
    buildRevision_ = d->Revision();
    buildOptions_ = o;
    buildEntities_ = d->entities.size();
    buildBuilt_ = 0;
    worker_->Start(*d, o, maxBytes);
}

bool ViewScene::TakeReady() {
    if (!worker_ || !building_) return false;
    SceneWorker::Parts p = worker_->Take();
    buildBuilt_ = p.built;
    const bool any = !p.lists.empty();
    std::vector<render::DisplayList>& into = replacing_ ? pending_ : parts_;
    size_t& drawn = replacing_ ? pendingDrawn_ : partsDrawn_;
    for (render::DisplayList& l : p.lists) into.push_back(std::move(l));
    drawn += p.drawn;
    if (!p.done) return any && !replacing_;
    worker_->Stop();  // the thread has ended: joined
    building_ = false;
    if (replacing_) {
        cache_.Reset();
        single_ = false;
        parts_ = std::move(pending_);
        partsDrawn_ = pendingDrawn_;
        pending_.clear();
        replacing_ = false;
    }
    shown_ = buildDrawing_;
    shownRevision_ = buildRevision_;
    shownOptions_ = buildOptions_;
    incomplete_ = p.incomplete;
    if (parts_.size() == 1 && !incomplete_) {
        // One list: kept current by the cache from now on.
        cache_.Adopt(std::move(parts_.front()), buildDrawing_, buildOptions_, buildRevision_);
        parts_.clear();
        single_ = true;
    }
    return true;
}

void ViewScene::Stop(bool byUser) {
    if (!building_ || !worker_) return;
    worker_->Stop();
    SceneWorker::Parts p = worker_->Take();
    std::vector<render::DisplayList>& into = replacing_ ? pending_ : parts_;
    for (render::DisplayList& l : p.lists) into.push_back(std::move(l));
    (replacing_ ? pendingDrawn_ : partsDrawn_) += p.drawn;
    building_ = false;
    if (replacing_) {
        // The old picture stays; the unfinished new one goes.
        pending_.clear();
        pendingDrawn_ = 0;
        replacing_ = false;
    }
    incomplete_ = true;
    // Stopped by the user: what is shown stays so. Stopped for a command: built again
    // once the command is done (Update sees an unknown revision).
    shownRevision_ = byUser ? buildRevision_ : 0;
    if (byUser) shownOptions_ = buildOptions_;
}

int ViewScene::Percent() const {
    if (!building_) return -1;
    if (buildEntities_ == 0) return 0;
    return static_cast<int>(std::min<size_t>(100, buildBuilt_ * 100 / buildEntities_));
}

size_t ViewScene::Drawn() const { return single_ ? cache_.list().EntitiesDrawn() : partsDrawn_; }

render::Box ViewScene::Bounds() const {
    render::Box b;
    for (const render::DisplayList* l : Lists()) {
        b.minX = std::min(b.minX, l->bounds.minX);
        b.minY = std::min(b.minY, l->bounds.minY);
        b.maxX = std::max(b.maxX, l->bounds.maxX);
        b.maxY = std::max(b.maxY, l->bounds.maxY);
    }
    return b;
}

std::vector<const render::DisplayList*> ViewScene::Lists() const {
    std::vector<const render::DisplayList*> out;
    if (single_) {
        out.push_back(&cache_.list());
    } else {
        for (const render::DisplayList& l : parts_) out.push_back(&l);
    }
    return out;
}

void ViewScene::Clear() {
    cache_.Reset();
    cache_.list() = render::DisplayList();
    single_ = false;
    parts_.clear();
    parts_.shrink_to_fit();
    partsDrawn_ = 0;
    shown_ = nullptr;
    shownRevision_ = 0;
}
