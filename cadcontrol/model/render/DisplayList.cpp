/*
 * Indexes the finished primitives in a uniform grid, so that a view can pick out candidates
 * without testing each one. Finish must run after the lists are filled and before Mark, because it
 * computes the bounds and cells that Mark reads. Mark leaves its answer in all_, or else in
 * stamp_, where an entry equal to generation_ means selected. It writes these although it is
 * const, so calls on one list must not overlap.
 */
#include "DisplayList.h"

#include <algorithm>
#include <cmath>

namespace cadctl::render {

namespace {
constexpr int kMaxCellsPerItem = 64;
}

void DisplayList::Finish() {
    // The lists stay as they are from here on: no growth slack kept (a 32-bit process
    // holds a million entities).
    prims.shrink_to_fit();
    points.shrink_to_fit();
    rings.shrink_to_fit();
    texts.shrink_to_fit();
    bounds = Box();
    for (const Prim& p : prims)
        if (!p.infinite) bounds.Add(p.box);
    stamp_.assign(prims.size(), 0);
    generation_ = 0;
    cellStart_.clear();
    cellItems_.clear();
    large_.clear();
    cols_ = rows_ = 0;
    // Leaves cols_ at 0, which Mark takes as a sign to select everything.
    if (prims.empty() || bounds.Empty()) return;
    // Aims at about four primitives per cell: 10000 of them give a grid of 50 by 50.
    const double side = std::sqrt(static_cast<double>(prims.size()) / 4.0);
    cols_ = std::clamp(static_cast<int>(side), 1, 1024);
    rows_ = cols_;
    // Bounds without width, such as a single vertical line, would otherwise cause a division by 0.
    cellW_ = std::max(bounds.Width() / cols_, 1e-300);
    cellH_ = std::max(bounds.Height() / rows_, 1e-300);
    auto range = [&](const Box& b, int& c0, int& c1, int& r0, int& r1) {
        c0 = ClampToInt((b.minX - bounds.minX) / cellW_, 0, cols_ - 1);
        c1 = ClampToInt((b.maxX - bounds.minX) / cellW_, 0, cols_ - 1);
        r0 = ClampToInt((b.minY - bounds.minY) / cellH_, 0, rows_ - 1);
        r1 = ClampToInt((b.maxY - bounds.minY) / cellH_, 0, rows_ - 1);
    };
    // Two passes: count per cell, then fill (a compact index without per-cell vectors).
    std::vector<std::uint32_t> counts(static_cast<size_t>(cols_) * rows_ + 1, 0);
    for (std::uint32_t i = 0; i < prims.size(); ++i) {
        const Prim& p = prims[i];
        int c0, c1, r0, r1;
        if (p.infinite || p.box.Empty()) continue;
        range(p.box, c0, c1, r0, r1);
        // This test must match the one in the second pass, or the fill would run past the slots
        // counted here.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerItem) continue;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) ++counts[static_cast<size_t>(r) * cols_ + c];
    }
    cellStart_.assign(counts.size(), 0);
    std::uint32_t sum = 0;
    for (size_t k = 0; k + 1 < counts.size(); ++k) {
        // Counts 2, 0, 3 become starts 0, 2, 2 and a closing 5, so a cell's items end where the
        // next cell's begin.
        cellStart_[k] = sum;
        sum += counts[k];
    }
    cellStart_.back() = sum;
    cellItems_.resize(sum);
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::uint32_t i = 0; i < prims.size(); ++i) {
        const Prim& p = prims[i];
        int c0, c1, r0, r1;
        if (p.infinite || p.box.Empty()) {
            // Having no usable place in the grid, these are marked for every partial view.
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

void DisplayList::Mark(const Box& view) const {
    all_ = cols_ == 0 || (view.minX <= bounds.minX && view.maxX >= bounds.maxX && view.minY <= bounds.minY &&
                          view.maxY >= bounds.maxY);
    // The stamps still belong to an earlier view here, so all_ has to be consulted before them.
    if (all_) return;
    if (stamp_.size() != prims.size()) stamp_.assign(prims.size(), 0);
    // A new number outdates all earlier stamps without clearing them. 0 is kept for "never
    // marked", so on wrap-around the array is cleared and counting restarts at 1.
    if (++generation_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        generation_ = 1;
    }
    for (std::uint32_t i : large_) stamp_[i] = generation_;
    // Comes after the large items, since an infinite one can reach a view that lies outside the
    // bounds.
    if (!view.Intersects(bounds)) return;
    const int c0 = ClampToInt(std::floor((view.minX - bounds.minX) / cellW_), 0, cols_ - 1);
    const int c1 = ClampToInt(std::floor((view.maxX - bounds.minX) / cellW_), 0, cols_ - 1);
    const int r0 = ClampToInt(std::floor((view.minY - bounds.minY) / cellH_), 0, rows_ - 1);
    const int r1 = ClampToInt(std::floor((view.maxY - bounds.minY) / cellH_), 0, rows_ - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const size_t cell = static_cast<size_t>(r) * cols_ + c;
            // Whole cells are taken, so a marked primitive may still lie just outside the view.
            for (std::uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k)
                stamp_[cellItems_[k]] = generation_;
        }
}

size_t DisplayList::MemoryBytes() const {
    // Uses capacity rather than size, because unused slack occupies memory too.
    size_t n = prims.capacity() * sizeof(Prim) + points.capacity() * sizeof(Vec2) +
               rings.capacity() * sizeof(Ring) + texts.capacity() * sizeof(TextItem) +
               (cellStart_.capacity() + cellItems_.capacity() + large_.capacity() + stamp_.capacity()) * 4;
    for (const TextItem& t : texts) n += t.text.capacity() + t.font.capacity();
    return n;
}

}  // namespace cadctl::render
