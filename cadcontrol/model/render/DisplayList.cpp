/*
 * Keeps a drawing's primitives searchable by place and by entity while layers are switched and
 * entities replaced. Primitives are appended to the public vectors, then Finish works out the
 * extents, the entity runs and a uniform grid; Mark stamps the grid's candidates for a view and
 * Query walks them in drawing order. Remove only flags primitives as dead, so the indices held by
 * the grid stay valid until the next Finish. Layer changes recompute path visibility and the shown
 * extents but leave the grid alone, because it holds hidden primitives too.
 */
#include "DisplayList.h"

#include <algorithm>
#include <cmath>

#include "../Drawing.h"

namespace cadctl::render {

namespace {
// A box spanning 8 by 8 cells (64) is still listed in each of them; 9 by 8 (72) goes to large_
// instead, which bounds the index size.
constexpr int kMaxCellsPerItem = 64;
}

void DisplayList::Finish() {
    // The lists stay as they are from here on: no growth slack kept (a 32-bit process
    // holds a million entities).
    prims.shrink_to_fit();
    points.shrink_to_fit();
    rings.shrink_to_fit();
    texts.shrink_to_fit();
    // One pass: whether a whole build is in the order of ids (PrimsOf searches it as
    // it is, the rest by runs), the boxes, the entities shown.
    const auto n = static_cast<std::uint32_t>(prims.size());
    // Has to precede the loop: Shown reads pathHidden_, and layer paths may have been added since
    // it was last filled.
    MaskChanged();
    bounds = Box();
    indexBox_ = Box();
    entitiesDrawn_ = 0;
    bool sorted = true, any = false;
    EntityId last = kNoEntity, counted = kNoEntity;
    for (const Prim& p : prims) {
        if (p.entity < last) sorted = false;
        last = p.entity;
        if (p.dead) continue;
        // Taken before the Shown test, so that a layer shown later finds its primitives already in
        // the grid.
        if (!p.infinite) indexBox_.Add(p.box);
        if (!Shown(p)) continue;
        if (!p.infinite) bounds.Add(p.box);
        if (!any || p.entity != counted) {  // an entity's primitives follow one another
            ++entitiesDrawn_;
            counted = p.entity;
            any = true;
        }
    }
    // The first build is either wholly in id order, needing no runs, or indexed wholly by runs.
    // Later calls add runs only for what was appended since finished_; the sorted prefix keeps its
    // length.
    if (!built_) {
        sorted_ = sorted ? n : 0;
        AddRuns(sorted_, n);
    } else {
        AddRuns(finished_, n);
    }
    finished_ = n;
    built_ = true;
    stamp_.assign(prims.size(), 0);
    generation_ = 0;
    cellStart_.clear();
    cellItems_.clear();
    large_.clear();
    cols_ = rows_ = 0;
    // Leaving cols_ at 0 tells Mark that there is no grid, so Query tests every primitive.
    if (prims.empty() || indexBox_.Empty()) return;
    const Box& grid = indexBox_;
    // Aims at about four live primitives per cell: 10000 of them give a side of 50, hence 2500
    // cells.
    const double side = std::sqrt(static_cast<double>(prims.size() - dead_) / 4.0);
    cols_ = std::clamp(static_cast<int>(side), 1, 1024);
    rows_ = cols_;
    // The floor avoids a division by zero when all boxes lie on one vertical or horizontal line.
    cellW_ = std::max(grid.Width() / cols_, 1e-300);
    cellH_ = std::max(grid.Height() / rows_, 1e-300);
    auto range = [&](const Box& b, int& c0, int& c1, int& r0, int& r1) {
        c0 = ClampToInt((b.minX - grid.minX) / cellW_, 0, cols_ - 1);
        c1 = ClampToInt((b.maxX - grid.minX) / cellW_, 0, cols_ - 1);
        r0 = ClampToInt((b.minY - grid.minY) / cellH_, 0, rows_ - 1);
        r1 = ClampToInt((b.maxY - grid.minY) / cellH_, 0, rows_ - 1);
    };
    // Two passes: count per cell, then fill (a compact index without per-cell vectors).
    std::vector<std::uint32_t> counts(static_cast<size_t>(cols_) * rows_ + 1, 0);
    for (std::uint32_t i = 0; i < prims.size(); ++i) {
        const Prim& p = prims[i];
        int c0, c1, r0, r1;
        if (p.dead || p.infinite || p.box.Empty()) continue;
        range(p.box, c0, c1, r0, r1);
        // This test must match the one in the filling pass, or the offsets would not fit the items
        // written.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerItem) continue;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) ++counts[static_cast<size_t>(r) * cols_ + c];
    }
    cellStart_.assign(counts.size(), 0);
    std::uint32_t sum = 0;
    // Running sums turn counts into offsets: 2, 0, 3 become 0, 2, 2 with a closing 5, so a cell's
    // items end where the next cell's begin.
    for (size_t k = 0; k + 1 < counts.size(); ++k) {
        cellStart_[k] = sum;
        sum += counts[k];
    }
    cellStart_.back() = sum;
    cellItems_.resize(sum);
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::uint32_t i = 0; i < prims.size(); ++i) {
        const Prim& p = prims[i];
        int c0, c1, r0, r1;
        if (p.dead) continue;
        if (p.infinite || p.box.Empty()) {
            large_.push_back(i);
            continue;
        }
        range(p.box, c0, c1, r0, r1);
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerItem) {
            large_.push_back(i);
            continue;
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) cellItems_[fill[static_cast<size_t>(r) * cols_ + c]++] = i;
    }
}

// Stamps candidates instead of collecting them, so a primitive listed in several cells is visited
// once and in drawing order. It writes mutable members although const: queries on one list must
// not overlap.
void DisplayList::Mark(const Box& view) const {
    const Box& grid = indexBox_;
    all_ = cols_ == 0 || (view.minX <= grid.minX && view.maxX >= grid.maxX && view.minY <= grid.minY &&
                          view.maxY >= grid.maxY);
    if (all_) return;
    if (stamp_.size() != prims.size()) stamp_.assign(prims.size(), 0);
    // A new generation invalidates the old stamps without clearing them. When the counter wraps to
    // 0 they are wiped, since old values could match again, and 0 stays reserved for unstamped.
    if (++generation_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        generation_ = 1;
    }
    // Stamped before the grid test because infinite lines are not part of indexBox_ and may cross
    // a view that misses it.
    for (std::uint32_t i : large_) stamp_[i] = generation_;
    if (!view.Intersects(grid)) return;
    const int c0 = ClampToInt(std::floor((view.minX - grid.minX) / cellW_), 0, cols_ - 1);
    const int c1 = ClampToInt(std::floor((view.maxX - grid.minX) / cellW_), 0, cols_ - 1);
    const int r0 = ClampToInt(std::floor((view.minY - grid.minY) / cellH_), 0, rows_ - 1);
    const int r1 = ClampToInt(std::floor((view.maxY - grid.minY) / cellH_), 0, rows_ - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const size_t cell = static_cast<size_t>(r) * cols_ + c;
            for (std::uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k)
                stamp_[cellItems_[k]] = generation_;
        }
}

// Repeats the shown part of Finish's pass after a mask change, without touching the grid or the
// runs.
void DisplayList::MeasureBounds() {
    bounds = Box();
    entitiesDrawn_ = 0;
    // An entity's primitives follow one another.
    EntityId counted = kNoEntity;
    bool any = false;
    for (const Prim& p : prims) {
        if (!Shown(p)) continue;
        if (!p.infinite) bounds.Add(p.box);
        if (!any || p.entity != counted) {
            ++entitiesDrawn_;
            counted = p.entity;
            any = true;
        }
    }
}

// One hidden layer in `through` hides the path: with layers 2 and 5, hiding 5 is enough. Path 0
// has none and stays shown.
void DisplayList::MaskChanged() {
    pathHidden_.assign(layerPaths.size(), 0);
    for (size_t k = 0; k < layerPaths.size(); ++k)
        for (std::uint32_t l : layerPaths[k].through)
            if (LayerHidden(l)) pathHidden_[k] = 1;
}

// Groups neighbours of equal id, so an entity's primitives must be appended together: ids 7, 7, 3
// from index 10 give runs (7, 10, 2) and (3, 12, 1).
void DisplayList::AddRuns(std::uint32_t from, std::uint32_t to) {
    const size_t before = runs_.size();
    for (std::uint32_t i = from; i < to;) {
        std::uint32_t j = i + 1;
        while (j < to && prims[j].entity == prims[i].entity) ++j;
        if (prims[i].entity != kNoEntity && !prims[i].dead) runs_.push_back({prims[i].entity, i, j - i});
        i = j;
    }
    if (runs_.size() == before) return;
    auto byEntity = [](const EntityRun& a, const EntityRun& b) { return a.entity < b.entity; };
    // Only the new tail is sorted, then merged into the already ordered front; PrimsOf searches
    // runs_ by bisection.
    std::sort(runs_.begin() + static_cast<std::ptrdiff_t>(before), runs_.end(), byEntity);
    std::inplace_merge(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(before), runs_.end(),
                       byEntity);
}

void DisplayList::SetLayerHidden(std::uint32_t layer, bool hidden) {
    // Layers beyond the mask count as shown. kNoLayer must not reach the resize below, which would
    // ask for 2^32 entries.
    if (layer == kNoLayer || LayerHidden(layer) == hidden) return;
    if (layer >= layerHidden_.size()) layerHidden_.resize(static_cast<size_t>(layer) + 1, 0);
    layerHidden_[layer] = hidden ? 1 : 0;
    if (!built_) return;  // Finish applies it
    MaskChanged();
    MeasureBounds();
}

// Replaces the whole mask, so earlier SetLayerHidden choices are lost.
void DisplayList::HideLayersOf(const Drawing& drawing) {
    std::vector<std::uint8_t> mask(drawing.layers.size(), 0);
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = !drawing.layers[i].On() || drawing.layers[i].Frozen() ? 1 : 0;
    SetLayerMask(std::move(mask));
}

void DisplayList::SetLayerMask(std::vector<std::uint8_t> mask) {
    if (mask == layerHidden_) return;
    layerHidden_ = std::move(mask);
    if (!built_) return;  // Finish applies it
    MaskChanged();
    MeasureBounds();
}

PrimRange DisplayList::PrimsOf(EntityId id) const {
    if (id == kNoEntity) return {};
    const auto end = prims.begin() + sorted_;
    const auto first = std::lower_bound(prims.begin(), end, id,
                                        [](const Prim& p, EntityId want) { return p.entity < want; });
    // Dead primitives keep their id, so the prefix stays ordered. An updated entity is dead here
    // and its new primitives are found through the runs.
    if (first != end && first->entity == id && !first->dead) {
        const auto last =
            std::upper_bound(first, end, id, [](EntityId want, const Prim& p) { return want < p.entity; });
        return {static_cast<std::uint32_t>(first - prims.begin()), static_cast<std::uint32_t>(last - first)};
    }
    const auto run = std::lower_bound(runs_.begin(), runs_.end(), id,
                                      [](const EntityRun& r, EntityId want) { return r.entity < want; });
    if (run == runs_.end() || run->entity != id) return {};
    return {run->first, run->count};
}

void DisplayList::Remove(const std::vector<EntityId>& ids) {
    std::vector<EntityId> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (EntityId id : sorted) {
        const PrimRange r = PrimsOf(id);
        for (std::uint32_t k = r.first; k < r.first + r.count; ++k)
            if (!prims[k].dead) {
                prims[k].dead = true;
                ++dead_;
            }
    }
    // Done after the loop, which still needs the runs to find primitives. Removal keeps the order
    // of the rest; the extents and counts stay old until Finish.
    runs_.erase(std::remove_if(runs_.begin(), runs_.end(),
                               [&](const EntityRun& r) {
                                   return std::binary_search(sorted.begin(), sorted.end(), r.entity);
                               }),
                runs_.end());
}

size_t DisplayList::MemoryBytes() const {
    // Counts capacities, not sizes, as those are what is allocated; the factor 4 is the size of
    // the 32-bit index entries.
    size_t n = prims.capacity() * sizeof(Prim) + points.capacity() * sizeof(Vec2) +
               rings.capacity() * sizeof(Ring) + texts.capacity() * sizeof(TextItem) +
               runs_.capacity() * sizeof(EntityRun) + layerPaths.capacity() * sizeof(LayerPath) +
               (cellStart_.capacity() + cellItems_.capacity() + large_.capacity() + stamp_.capacity()) * 4;
    for (const TextItem& t : texts) n += t.text.capacity() + t.font.capacity();
    return n;
}

}  // namespace cadctl::render
