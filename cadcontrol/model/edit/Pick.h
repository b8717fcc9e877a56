#pragma once
// Finding entities by position: each model-space entity's box in a grid index, and the
// exact tests behind it (the distance from a point to what the entity draws, whether
// it lies inside a window or crosses it). Picking among a million entities looks at
// the few whose boxes are near the point.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Curve.h"
#include "Drawing.h"

namespace cadctl::edit {

using render::Box;

// Boxes of blocks in their own coordinates, found once per block.
class BlockBoxes {
  public:
    explicit BlockBoxes(const Drawing& d) : d_(d) {}
    Box Of(const Block& b);
    const cadctl::Drawing& Source() const { return d_; }

  private:
    const Drawing& d_;
    std::map<const Block*, Box> boxes_;
    std::map<const Block*, bool> busy_;
};

// The box of what an entity draws (texts by their estimated box, block references by
// their block's, infinite lines by their base point).
Box EntityBox(const Entity& e, BlockBoxes& blocks);

// The distance from `p` to what `e` draws; area entities (hatches, solids, texts)
// count a point inside them at `insideDistance`, so that lines over them win a pick.
double EntityDistance(const Drawing& d, const Entity& e, Vec2 p, double insideDistance);

// True when all of `e` lies inside `w`; `crossing` also when any of it meets `w`.
bool EntityInWindow(const Drawing& d, const Entity& e, const Box& box, const Box& w, bool crossing);

class PickIndex {
  public:
    // Indexes model space's entities (by their position in `d.entities`).
    void Build(const Drawing& d);
    void Clear();
    // Entities at these positions changed in place (no entity added or removed): their
    // boxes are taken again. False when a full Build is the better way.
    bool Update(const Drawing& d, const std::vector<size_t>& changed);
    size_t Size() const { return boxes_.size(); }
    const Box& BoxOf(size_t i) const { return boxes_[i]; }

    // The entity nearest `p` within `aperture` (world units) that `accept` takes (null:
    // any), the topmost (last drawn) among equally near; SIZE_MAX when none.
    size_t Pick(const Drawing& d, Vec2 p, double aperture,
                const std::function<bool(size_t)>& accept = nullptr) const;
    // Entities inside the window (or crossing it), in drawing order.
    std::vector<size_t> Window(const Drawing& d, const Box& w, bool crossing,
                               const std::function<bool(size_t)>& accept = nullptr) const;
    // Entities whose boxes meet `b`, each once, in drawing order.
    std::vector<size_t> Near(const Box& b) const;

  private:
    void Cells(const Box& b, int& x0, int& y0, int& x1, int& y1) const;

    std::vector<Box> boxes_;
    Box all_;
    int nx_ = 0, ny_ = 0;
    double cell_ = 1;
    std::vector<uint32_t> start_;  // per cell, into items_ (nx*ny + 1 values)
    std::vector<uint32_t> items_;
    std::vector<uint32_t> big_;        // entities over too many cells, tested always
    std::vector<uint8_t> moved_;       // changed since the build: their cells are stale
    std::vector<uint32_t> movedList_;  // those, tested always by their new box
    mutable std::vector<uint32_t> seen_;
    mutable uint32_t stamp_ = 0;
};

}  // namespace cadctl::edit
