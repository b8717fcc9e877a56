#pragma once
// Where the scene builder's primitives go: a display list that keeps them, or the
// extents, which take each model-space entity's primitives into a box and let them go.
#include <cstddef>

#include "../DisplayList.h"

namespace cadctl::render {

class Sink {
  public:
    explicit Sink(DisplayList& list) : list(list) {}
    virtual ~Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Circles, arcs and ellipses kept whole (their exact box) also when dashed.
    virtual bool WholeCurves() const { return false; }
    // A model-space entity is drawn: its primitives are those from `first` on.
    virtual void EntityDone(size_t first) { (void)first; }

    DisplayList& list;  // what the builder adds to
};

// The box of everything drawn but infinite lines; the lists keep the room of the
// largest entity only.
class ExtentsSink : public Sink {
  public:
    using Sink::Sink;
    bool WholeCurves() const override { return true; }
    void EntityDone(size_t) override {
        for (const Prim& p : list.prims)
            if (!p.infinite) box.Add(p.box);
        list.prims.clear();
        list.points.clear();
        list.rings.clear();
        list.texts.clear();
    }

    Box box;
};

}  // namespace cadctl::render
