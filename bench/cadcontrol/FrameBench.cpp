// Preparing a frame of the view for big drawings: 100k and 1M entities, the whole
// drawing and zoomed in, beside the anchor of a plain loop that transforms every point
// of the same primitives to the device without index, culling or level of detail; the
// display list's build, and a change of some entities brought into it beside that.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BigDrawing.h"
#include "render/Frame.h"
#include "render/Scene.h"

namespace {

using namespace cadctl::render;

struct Fixture {
    DisplayList list;
    Viewport whole, zoomed;
};

const Fixture& Get(int n) {
    static std::unique_ptr<Fixture> cache[2];
    std::unique_ptr<Fixture>& f = cache[n > 100000 ? 1 : 0];
    if (!f) {
        f = std::make_unique<Fixture>();
        f->list = BuildScene(Big(n));
        f->whole.width = f->zoomed.width = 1280;
        f->whole.height = f->zoomed.height = 800;
        f->whole.Fit(f->list.bounds);
        // Zoomed in: a few hundred entities readable on the screen.
        f->zoomed = f->whole;
        f->zoomed.ZoomAt({640, 400}, std::sqrt(n / 300.0));
    }
    return *f;
}

void Frame_(benchmark::State& state, bool zoomed) {
    const Fixture& f = Get(static_cast<int>(state.range(0)));
    Frame frame;
    FrameOptions o;
    for (auto _ : state) {
        PrepareFrame(f.list, zoomed ? f.zoomed : f.whole, o, frame);
        benchmark::DoNotOptimize(frame.ops.data());
    }
    state.counters["ops"] = static_cast<double>(frame.ops.size());
    state.counters["dots"] = static_cast<double>(frame.dots);
}

// The anchor: every point of every primitive to device integers, in order.
void PlainLoop(benchmark::State& state, bool zoomed) {
    const Fixture& f = Get(static_cast<int>(state.range(0)));
    const Viewport& v = zoomed ? f.zoomed : f.whole;
    std::vector<DevPoint> out;
    for (auto _ : state) {
        out.clear();
        for (const Prim& p : f.list.prims) {
            if (p.kind == PrimKind::kText) continue;
            const std::uint32_t n = p.kind == PrimKind::kFill ? 0 : p.count;
            for (std::uint32_t k = 0; k < n; ++k) {
                const Vec2 d = v.ToDevice(f.list.points[p.first + k]);
                out.push_back({static_cast<std::int32_t>(std::lround(d.x)),
                               static_cast<std::int32_t>(std::lround(d.y))});
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BuildScene_(benchmark::State& state) {
    const cadctl::Drawing d = Big(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        DisplayList list = BuildScene(d);
        benchmark::DoNotOptimize(list.prims.data());
        bytes = list.MemoryBytes();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// A change of `range(0)` entities of the 1M-entity drawing brought into its display
// list (their primitives dropped and drawn again), beside the whole build of
// BuildScene_/1000000: the first change after a build (whose arrays keep no room and
// are copied once), and a later one.
void UpdateEntities_(benchmark::State& state, bool later) {
    cadctl::Drawing d = Big(1000000);
    d.AssignIds();
    const DisplayList built = BuildScene(d);
    std::vector<cadctl::EntityId> ids;
    const size_t n = static_cast<size_t>(state.range(0));
    // Spread over the drawing, none on its edge (that would have the bounds measured again).
    const size_t step = d.entities.size() / n;
    for (size_t i = 0; i < n; ++i) ids.push_back(d.entities[i * step + step / 2].id);
    const std::vector<cadctl::EntityId> other{d.entities[d.entities.size() / 2 + 7].id};
    DisplayList list;  // let go of while the timing is paused
    for (auto _ : state) {
        state.PauseTiming();
        list = built;
        if (later) UpdateEntities(list, d, other);
        state.ResumeTiming();
        UpdateEntities(list, d, ids);
        benchmark::DoNotOptimize(list.prims.data());
    }
}

}  // namespace

BENCHMARK_CAPTURE(Frame_, whole, false)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainLoop, whole, false)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame_, zoomed, true)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainLoop, zoomed, true)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildScene_)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(UpdateEntities_, first, false)
    ->Arg(1)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(UpdateEntities_, later, true)
    ->Arg(1)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
