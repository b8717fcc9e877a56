#include "SceneWorker.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "TextMeasure.h"
#include "render/Budget.h"

namespace render = cadctl::render;

namespace {

// Drawings up to this many model-space entities are built in one list (the editing
// half picks and highlights in it; a second or so); bigger ones start with a part
// this size and each next part is as big as everything before it, so a drawing of n
// entities comes in about log2(n / kFirstPart) parts.
constexpr size_t kOnePart = 1000000;
constexpr size_t kFirstPart = 50000;

}  // namespace

SceneWorker::SceneWorker(HWND notify, UINT message) : notify_(notify), message_(message) {}

SceneWorker::~SceneWorker() { Stop(); }

void SceneWorker::Start(const cadctl::Drawing& drawing, const render::SceneOptions& options,
                        size_t maxBytes) {
    Stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_ = Parts();
        ready_.entities = drawing.entities.size();
    }
    stop_ = false;
    finished_ = false;
    thread_ = std::thread(&SceneWorker::Run, this, &drawing, options, maxBytes);
}

void SceneWorker::Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
}

SceneWorker::Parts SceneWorker::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    Parts out = std::move(ready_);
    ready_.lists.clear();
    ready_.drawn = 0;
    ready_.entities = out.entities;
    ready_.built = out.built;
    ready_.done = out.done;
    ready_.incomplete = out.incomplete;
    return out;
}

bool SceneWorker::WaitDone(unsigned ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ready_.done; });
}

void SceneWorker::Publish(render::DisplayList* part, size_t drawn, bool done, bool incomplete, size_t built) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (part) ready_.lists.push_back(std::move(*part));
        ready_.drawn += drawn;
        ready_.done = ready_.done || done;
        ready_.incomplete = ready_.incomplete || incomplete;
        ready_.built = built;
    }
    if (done) ended_.notify_all();
    PostMessageW(notify_, message_, 0, 0);
}

// The thread: no failure leaves it; out of memory ends the build with what was ready.
void SceneWorker::Run(const cadctl::Drawing* drawing, render::SceneOptions options, size_t maxBytes) {
    size_t at = 0;
    try {
        GdiTextMeasure measure;  // its own DC: GDI objects are not shared between threads here
        options.measure = &measure;
        render::BuildBudget budget;
        budget.cancel = &stop_;
        budget.maxBytes = maxBytes;
        options.budget = &budget;
        const size_t n = drawing->entities.size();
        size_t part = n <= kOnePart ? n : kFirstPart;
        do {
            options.firstEntity = at;
            options.entityCount = part;
            render::SceneStats stats;
            render::DisplayList list = render::BuildScene(*drawing, options, &stats);
            // The parts after the first keep its chords and far lengths.
            options.chordTolerance = list.chordTolerance;
            options.farLength = list.farLength;
            budget.AddBytesBefore(list.MemoryBytes());
            at = std::min(n, at + part);
            const bool cut = stats.truncated || budget.Exhausted() || stop_.load();
            const bool done = at >= n || cut;
            Publish(&list, stats.entities, done, cut, at);
            if (done) break;
            part = std::min(n - at, std::max(part, at));
        } while (true);
    } catch (...) {
        // Most likely out of memory: the parts published stay, the notice tells.
        try {
            Publish(nullptr, 0, true, true, at);
        } catch (...) {}
    }
    finished_ = true;
}
