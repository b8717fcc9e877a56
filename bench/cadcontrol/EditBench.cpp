// Editing a big drawing (1M entities): picking the entity under the pointer and a
// window selection through the pick index, beside the anchors of testing every entity
// without an index and of building the display list whole; a Move of 100k selected
// entities as one undoable step with the display list brought up to date for the
// redraw and the frame prepared, beside rebuilding the display list whole for it.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "BigDrawing.h"
#include "edit/History.h"
#include "edit/Pick.h"
#include "edit/Transform.h"
#include "render/Frame.h"
#include "render/Scene.h"

namespace {

using namespace cadctl;

struct Fixture {
    Drawing d;
    edit::PickIndex index;
    std::vector<render::Vec2> probes;  // points on and between entities
};

Fixture& Get() {
    static std::unique_ptr<Fixture> f;
    if (!f) {
        f = std::make_unique<Fixture>();
        f->d = Big(1000000);
        f->d.AssignIds();
        f->index.Build(f->d);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(0, 10000);
        for (int i = 0; i < 256; ++i) f->probes.push_back({u(rng), u(rng)});
    }
    return *f;
}

// The entity under the pointer (a pick box of 4 pixels at a whole-drawing zoom of a
// 1280-pixel view: 10,000 units / 1280 px).
void Pick_Index(benchmark::State& state) {
    Fixture& f = Get();
    const double aperture = 4 * 10000.0 / 1280;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        found += f.index.Pick(f.d, f.probes[i++ % f.probes.size()], aperture) != SIZE_MAX;
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(Pick_Index)->Unit(benchmark::kMicrosecond);

// The anchor: the exact distance to every entity, no index.
void Pick_EveryEntity(benchmark::State& state) {
    Fixture& f = Get();
    const double aperture = 4 * 10000.0 / 1280;
    size_t i = 0;
    for (auto _ : state) {
        const render::Vec2 p = f.probes[i++ % f.probes.size()];
        size_t best = SIZE_MAX;
        double bestD = aperture;
        for (size_t k = 0; k < f.d.entities.size(); ++k) {
            const double dist = edit::EntityDistance(f.d, f.d.entities[k], p, aperture);
            if (dist <= bestD) bestD = dist, best = k;
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(Pick_EveryEntity)->Unit(benchmark::kMillisecond)->Iterations(3);

// A crossing window over a tenth of the drawing.
void Window_Crossing(benchmark::State& state) {
    Fixture& f = Get();
    render::Box w;
    w.Add(render::Vec2{2000, 2000});
    w.Add(render::Vec2{5162, 5162});
    size_t n = 0;
    for (auto _ : state) n = f.index.Window(f.d, w, true).size();
    state.counters["selected"] = static_cast<double>(n);
}
BENCHMARK(Window_Crossing)->Unit(benchmark::kMillisecond);

// Building the pick index (after an erase or an add; moves update it in place).
void PickIndex_Build(benchmark::State& state) {
    Fixture& f = Get();
    for (auto _ : state) {
        edit::PickIndex idx;
        idx.Build(f.d);
        benchmark::DoNotOptimize(idx.Size());
    }
}
BENCHMARK(PickIndex_Build)->Unit(benchmark::kMillisecond)->Iterations(3);

// The display list built whole (what every change cost before partial updates).
void DisplayList_BuildWhole(benchmark::State& state) {
    Fixture& f = Get();
    for (auto _ : state) {
        render::DisplayList list = render::BuildScene(f.d);
        benchmark::DoNotOptimize(list.prims.size());
    }
}
BENCHMARK(DisplayList_BuildWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// Move 100k of the 1M entities by (10, 0): the step, the display list updated for
// the touched entities, the pick index updated, one frame of the whole view prepared.
void Move100k_Step_Update_Frame(benchmark::State& state) {
    Fixture& f = Get();
    render::SceneCache cache;
    cache.Update(&f.d, render::SceneOptions());
    edit::History history;
    render::Viewport vp;
    vp.width = 1280;
    vp.height = 800;
    vp.Fit(cache.list().bounds);
    render::FrameOptions fo;
    render::Frame frame;
    const render::Affine m = edit::MoveBy({10, 0});
    for (auto _ : state) {
        edit::Step s;
        s.name = "Move";
        s.changed.reserve(100000);
        for (size_t i = 0; i < 1000000; i += 10) {
            Entity e = f.d.entities[i];
            edit::TransformEntity(e, m);
            s.changed.push_back({i, std::move(e)});
        }
        history.Do(f.d, std::move(s));
        cache.Update(&f.d, render::SceneOptions());
        std::vector<size_t> moved;
        for (size_t i = 0; i < 1000000; i += 10) moved.push_back(i);
        if (!f.index.Update(f.d, moved)) f.index.Build(f.d);
        render::PrepareFrame(cache.list(), vp, fo, frame);
        state.PauseTiming();
        history.Undo(f.d);  // back as it was for the next round
        cache.Update(&f.d, render::SceneOptions());
        f.index.Build(f.d);
        state.ResumeTiming();
    }
}
BENCHMARK(Move100k_Step_Update_Frame)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: the same move, then the display list built whole and the frame prepared.
void Move100k_Step_Rebuild_Frame(benchmark::State& state) {
    Fixture& f = Get();
    edit::History history;
    render::Viewport vp;
    vp.width = 1280;
    vp.height = 800;
    render::FrameOptions fo;
    render::Frame frame;
    const render::Affine m = edit::MoveBy({10, 0});
    for (auto _ : state) {
        edit::Step s;
        for (size_t i = 0; i < 1000000; i += 10) {
            Entity e = f.d.entities[i];
            edit::TransformEntity(e, m);
            s.changed.push_back({i, std::move(e)});
        }
        history.Do(f.d, std::move(s));
        render::DisplayList list = render::BuildScene(f.d);
        vp.Fit(list.bounds);
        render::PrepareFrame(list, vp, fo, frame);
        state.PauseTiming();
        history.Undo(f.d);
        state.ResumeTiming();
    }
}
BENCHMARK(Move100k_Step_Rebuild_Frame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
