#pragma once
// What one build of a display list may spend, counted inside the builder's loops, so
// that no drawing - however small its file - takes more memory or time than a 32-bit
// process can give a view:
// - visits: every entity met inside block expansion counts, hidden and empty ones too (nested arrays of an entity on a layer that is off add no primitive, but
//   meeting 300^6 of them is the same work);
// - bytes: what the display list holds (with the parts built before it);
// - a stop flag another thread may set (the view's builder thread).
// Once a limit is reached every loop of the build ends: the list keeps what it has and
// the build reports itself cut short (SceneStats::truncated).
#include <atomic>
#include <cstddef>

namespace cadctl::render {

class BuildBudget {
  public:
    // Entities met inside blocks, as often as they are drawn (model-space entities do
    // not count): drawings of millions of entities and blocks draw whole, 300 x 300
    // arrays of 300 x 300 arrays do not.
    size_t maxVisits = 8'000'000;
    // The list's bytes: a 32-bit process holds the model beside it.
    size_t maxBytes = size_t{768} << 20;
    const std::atomic<bool>* cancel = nullptr;

    // One entity met inside a block (or one place of an array); `listBytes` is what the
    // list being built holds now. False once a limit is reached or the build was asked
    // to stop (and from then on).
    bool Visit(size_t listBytes) {
        if (exhausted_) return false;
        ++visits_;
        if (visits_ > maxVisits || listBytes + bytesBefore_ > maxBytes) return Exhaust();
        if ((visits_ & 1023) == 0 && Stopped()) return Exhaust();
        return true;
    }
    // A model-space entity: the file bounds their number, so only the bytes and the stop
    // flag count.
    bool Top(size_t listBytes) {
        if (exhausted_) return false;
        if (listBytes + bytesBefore_ > maxBytes) return Exhaust();
        if ((++tops_ & 255) == 0 && Stopped()) return Exhaust();
        return true;
    }
    // The list's bytes without a visit (inside one entity's long loops: points of a curve,
    // dashes, hatch lines).
    bool Fits(size_t listBytes) {
        if (exhausted_) return false;
        if (listBytes + bytesBefore_ > maxBytes) return Exhaust();
        return true;
    }
    bool Exhausted() const { return exhausted_; }
    size_t Visits() const { return visits_; }
    // Bytes of the parts of the same build made before (progressive builds).
    void AddBytesBefore(size_t bytes) { bytesBefore_ += bytes; }

  private:
    bool Stopped() const { return cancel && cancel->load(std::memory_order_relaxed); }
    bool Exhaust() {
        exhausted_ = true;
        return false;
    }
    size_t visits_ = 0, tops_ = 0;
    size_t bytesBefore_ = 0;
    bool exhausted_ = false;
};

}  // namespace cadctl::render
