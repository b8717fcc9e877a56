/*
 * Applies edit steps to a drawing and takes them back, keeping them on an undo and a redo stack.
 * ApplyStep swaps a step's new content with the drawing's old content, so the same object
 * afterwards holds what RevertStep needs, and History moves that object between its stacks.
 * Indices in a step refer to model space as it stood before the step, so a revert has to run the
 * stages backwards and start with the latest step.
 */
#include "History.h"

#include <algorithm>

namespace cadctl::edit {

namespace {

// The entities a step touches, for the drawing's change log (the view rebuilds only
// those): the changed, removed and added ones.
void Report(Drawing& d, const Step& step, size_t addedFrom) {
    // Runs after the swap, so the changed ids come from the old entities now held in the step.
    // Sorting first is what lets unique drop repeats, such as an entity both changed and removed.
    std::vector<EntityId> ids;
    ids.reserve(step.changed.size() + step.removedEntities.size() + step.added.size());
    for (const auto& c : step.changed) ids.push_back(c.second.id);
    for (const Entity& e : step.removedEntities) ids.push_back(e.id);
    for (size_t i = addedFrom; i < d.entities.size(); ++i) ids.push_back(d.entities[i].id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    d.EntitiesChanged(ids);
}

}  // namespace

// The table part of a step: exchanged both ways.
void SwapTables(Drawing& d, Step& step) {
    // The layer table is exchanged whole, so a step with `tables` set must carry the complete
    // table, not just the layers that differ.
    if (!step.tables) return;
    std::swap(d.layers, step.layers);
    std::swap(d.source.removedEntries, step.removedTableEntries);
    std::swap(d.header.currentLayer, step.currentLayer);
    d.IndexTables();
    if (step.layerSwitchesOnly)
        d.LayersChanged();
    else
        d.Changed();
}

bool ApplyStep(Drawing& d, Step& step) {
    auto& ents = d.entities;
    const size_t n = ents.size();
    // Indices are checked before anything moves, so a refused step leaves the drawing alone.
    // Strictly ascending removals also let the loop below find them with one cursor.
    for (const auto& c : step.changed)
        if (c.first >= n) return false;
    for (size_t i = 0; i < step.removed.size(); ++i) {
        if (step.removed[i] >= n) return false;
        if (i && step.removed[i] <= step.removed[i - 1]) return false;
    }
    for (auto& c : step.changed) {
        if (c.second.id == kNoEntity) c.second.id = ents[c.first].id;  // a change keeps the entity's id
        std::swap(ents[c.first], c.second);
    }
    step.removedEntities.clear();
    if (!step.removed.empty()) {
        step.removedEntities.reserve(step.removed.size());
        // Closes the gaps in one pass. With five entities and removals 1 and 3, entity 2 moves to
        // slot 1 and entity 4 to slot 2, then the resize leaves three.
        size_t out = step.removed.front(), r = 0;
        for (size_t i = step.removed.front(); i < n; ++i) {
            if (r < step.removed.size() && step.removed[r] == i) {
                step.removedEntities.push_back(std::move(ents[i]));
                ++r;
            } else {
                if (out != i) ents[out] = std::move(ents[i]);
                ++out;
            }
        }
        ents.resize(out);
    }
    // The added entities move into the drawing (new ones get an id; redone ones keep
    // theirs); the step keeps their count only.
    if (!step.blocks.empty()) {
        const size_t blockCount = step.blocks.size();
        d.blocks.insert(d.blocks.end(), std::make_move_iterator(step.blocks.begin()),
                        std::make_move_iterator(step.blocks.end()));
        step.blocks.clear();
        step.blocks.resize(blockCount);
        d.IndexTables();
    }
    SwapTables(d, step);
    const size_t addedCount = step.added.size();
    const size_t addedFrom = ents.size();
    for (Entity& e : step.added)
        if (e.id == kNoEntity) e.id = d.NewId();
    ents.insert(ents.end(), std::make_move_iterator(step.added.begin()),
                std::make_move_iterator(step.added.end()));
    step.added.clear();
    step.added.resize(addedCount);  // placeholders, swapped back by RevertStep
    Report(d, step, addedFrom);
    return true;
}

void RevertStep(Drawing& d, Step& step) {
    auto& ents = d.entities;
    const size_t addedCount = std::min(step.added.size(), ents.size());
    std::vector<EntityId> ids;
    // The added entities are the tail of model space and come off first, so that only the
    // survivors are left for the merge below.
    for (size_t i = 0; i < addedCount; ++i) {
        step.added[i] = std::move(ents[ents.size() - addedCount + i]);
        ids.push_back(step.added[i].id);
    }
    ents.resize(ents.size() - addedCount);
    for (const Entity& e : step.removedEntities) ids.push_back(e.id);
    for (const auto& c : step.changed) ids.push_back(c.second.id);
    if (!step.removed.empty()) {
        const size_t total = ents.size() + step.removed.size();
        std::vector<Entity> merged;
        merged.reserve(total);
        size_t from = 0, r = 0;
        // Here i is the position before the step: survivors a, c, e with removals 1 and 3 give a,
        // b, c, d, e again.
        for (size_t i = 0; i < total; ++i) {
            if (r < step.removed.size() && step.removed[r] == i)
                merged.push_back(std::move(step.removedEntities[r++]));
            else
                merged.push_back(std::move(ents[from++]));
        }
        ents = std::move(merged);
        step.removedEntities.clear();
    }
    // Only now do the indices fit again. Going backwards matters when an index occurs twice: the
    // entity that was there first is put back last.
    for (auto it = step.changed.rbegin(); it != step.changed.rend(); ++it)
        std::swap(ents[it->first], it->second);
    SwapTables(d, step);
    if (!step.blocks.empty()) {
        const size_t blockCount = std::min(step.blocks.size(), d.blocks.size());
        for (size_t i = 0; i < blockCount; ++i)
            step.blocks[i] = std::move(d.blocks[d.blocks.size() - blockCount + i]);
        d.blocks.resize(d.blocks.size() - blockCount);
        d.IndexTables();
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    d.EntitiesChanged(ids);
}

bool History::Do(Drawing& d, Step step) {
    if (!ApplyStep(d, step)) return false;
    // The redone steps go: a saved state among them can no longer be reached.
    if (savedAt_ > static_cast<long>(undo_.size())) savedAt_ = -1;
    // The comparison above needs the size before this push. Saved at 3 steps and undone to 1, a
    // new step makes the saved state unreachable; saved at 1, one undo still leads back to it.
    undo_.push_back(std::move(step));
    redo_.clear();
    return true;
}

bool History::Undo(Drawing& d) {
    if (undo_.empty()) return false;
    RevertStep(d, undo_.back());
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return true;
}

// A step that no longer fits stays on the redo stack, because it is moved only after it was
// applied.
bool History::Redo(Drawing& d) {
    if (redo_.empty()) return false;
    Step& s = redo_.back();
    // Applying again: the step holds the new entities once more.
    if (!ApplyStep(d, s)) return false;
    undo_.push_back(std::move(s));
    redo_.pop_back();
    return true;
}

}  // namespace cadctl::edit
