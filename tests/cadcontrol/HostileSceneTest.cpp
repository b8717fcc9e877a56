// Drawings made to take a viewer down (hostile/make_hostile.py writes them): each is
// read, built into a display list within the build's budget - bytes, entities visited
// (hidden ones too), a stop flag - and, where the budget cut it short, says so; parts
// built one after another draw what the whole build draws; the PDF export of the worst
// of them ends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Dxf.h"
#include "Editor.h"
#include "NativePlatform.h"
#include "Pdf.h"
#include "render/Budget.h"
#include "render/Curves.h"
#include "render/Frame.h"
#include "render/Scene.h"

using cadctl::Drawing;
namespace render = cadctl::render;

namespace {

class Hostile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(MakeTempDir());
        int status = 0;
        const std::string out = RunCommand(
            "/usr/bin/python3 " CADCONTROL_TEST_DIR "/hostile/make_hostile.py '" + *dir_ + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
    }
    static void TearDownTestSuite() {
        RunCommand("rm -rf '" + *dir_ + "'");
        delete dir_;
        dir_ = nullptr;
    }
    static Drawing Read(const std::string& name) {
        Drawing d;
        std::string error;
        EXPECT_TRUE(cadctl::ReadDxf(ReadAll(*dir_ + "/" + name), d, error)) << name << ": " << error;
        return d;
    }
    static std::string* dir_;
};
std::string* Hostile::dir_ = nullptr;

size_t Points(const render::DisplayList& l) { return l.points.size(); }

}  // namespace

// Every file builds within the budget's bytes; those that expand past it say so, those
// that fit (a huge curve or pattern held to its own limits) draw whole.
TEST_F(Hostile, EveryFileBuildsWithinTheBudget) {
    struct Case {
        const char* file;
        bool cut;  // the budget cuts it short
        size_t maxPoints;
    } cases[] = {
        {"nested-minsert.dxf", true, 0},          {"deep-blocks-7.dxf", true, 0},
        {"deep-blocks-9.dxf", true, 0},           {"fibonacci-blocks.dxf", true, 0},
        {"hidden-arrays-2.dxf", true, 0},         {"hidden-arrays-3.dxf", true, 0},
        {"bulge-polyline.dxf", false, 400000},    {"huge-linetype.dxf", false, 10000},
        {"million-fit-spline.dxf", false, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Drawing d = Read(c.file);
        render::BuildBudget budget;
        budget.maxBytes = size_t{64} << 20;
        budget.maxVisits = 2'000'000;
        render::SceneOptions o;
        o.budget = &budget;
        render::SceneStats stats;
        const render::DisplayList list = render::BuildScene(d, o, &stats);
        EXPECT_EQ(stats.truncated, c.cut);
        EXPECT_LE(list.MemoryBytes(), budget.maxBytes + (size_t{1} << 20));
        EXPECT_LE(budget.Visits(), budget.maxVisits + 1);
        if (c.maxPoints) {
            EXPECT_LE(Points(list), c.maxPoints);
        }
        if (!c.cut) {
            EXPECT_EQ(stats.entities, d.entities.size());
        }
        // What was built draws.
        render::Viewport vp;
        vp.width = 400;
        vp.height = 300;
        vp.Fit(list.bounds);
        render::Frame frame;
        render::PrepareFrame(list, vp, render::FrameOptions(), frame);
    }
}

// Arrays of an entity on a layer that is off add no primitive: the visits stop them.
TEST_F(Hostile, HiddenEntitiesCountAsVisits) {
    const Drawing d = Read("hidden-arrays-3.dxf");
    for (bool hiddenLayers : {false, true}) {
        render::BuildBudget budget;
        budget.maxVisits = 500000;
        render::SceneOptions o;
        o.budget = &budget;
        o.hiddenLayers = hiddenLayers;
        render::SceneStats stats;
        const render::DisplayList list = render::BuildScene(d, o, &stats);
        EXPECT_TRUE(stats.truncated);
        EXPECT_TRUE(budget.Exhausted());
        EXPECT_LE(budget.Visits(), 500001u);
        EXPECT_EQ(list.EntitiesDrawn(), 0u);
    }
}

// Another thread's stop ends a build that would run for hours, within moments.
TEST_F(Hostile, AStopEndsTheBuild) {
    const Drawing d = Read("hidden-arrays-3.dxf");
    std::atomic<bool> stop{false};
    render::BuildBudget budget;
    budget.maxVisits = static_cast<size_t>(-1);
    budget.cancel = &stop;
    render::SceneOptions o;
    o.budget = &budget;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    render::SceneStats stats;
    render::BuildScene(d, o, &stats);
    stopper.join();
    EXPECT_TRUE(stats.truncated);
    EXPECT_TRUE(budget.Exhausted());
}

// A drawing built in parts (entity ranges, the chords of the first part kept) draws the
// primitives the whole build draws, in the same order.
TEST_F(Hostile, PartsDrawWhatTheWholeDraws) {
    Drawing d;
    std::string error;
    ASSERT_TRUE(cadctl::ReadDxf(
        ReadAll(CADCONTROL_TEST_DIR "/../../fuzz/cadcontrol/corpus/dxf/ezdxf-entities-R2018"), d, error))
        << error;
    ASSERT_GT(d.entities.size(), 6u);
    const render::DisplayList whole = render::BuildScene(d);
    render::SceneOptions o;
    std::vector<render::DisplayList> parts;
    size_t drawn = 0;
    for (size_t at = 0; at < d.entities.size(); at += 3) {
        o.firstEntity = at;
        o.entityCount = 3;
        render::SceneStats stats;
        parts.push_back(render::BuildScene(d, o, &stats));
        o.chordTolerance = parts.front().chordTolerance;
        o.farLength = parts.front().farLength;
        drawn += stats.entities;
    }
    EXPECT_EQ(drawn, whole.EntitiesDrawn());
    size_t prims = 0, points = 0;
    for (const auto& p : parts) {
        EXPECT_EQ(p.chordTolerance, whole.chordTolerance);
        prims += p.prims.size();
        points += p.points.size();
    }
    EXPECT_EQ(prims, whole.prims.size());
    EXPECT_EQ(points, whole.points.size());
}

// The export builds its picture under the same budget: it ends, and says nothing was lost
// where the drawing fits.
TEST_F(Hostile, ExportOfNestedHiddenArraysEnds) {
    const Drawing d = Read("hidden-arrays-2.dxf");
    const std::string pdf = cadctl::WritePdf(d, cadctl::PdfOptions());
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
}

// Curves of many pieces stay within their limits as a whole, not per piece.
TEST(HostileCurves, ABulgedPolylineAndAFitSplineKeepTheirLimits) {
    std::vector<render::Vec2> pts;
    for (int i = 0; i < 20000; ++i) render::AppendBulge(pts, {0, 0}, {1, 0}, 1e6, 1e-6, 8);
    EXPECT_LE(pts.size(), 20000u * 8);
    render::Nurbs n;
    for (int i = 0; i < 1000000; ++i) n.fit.push_back({static_cast<double>(i), (i % 7) * 0.5});
    const std::vector<render::Vec2> curve = render::EvaluateNurbs(n, 1e-3);
    EXPECT_LE(curve.size(), size_t{16 * render::kMaxCurvePoints} + 1);
    EXPECT_EQ(curve.front().x, 0);
    EXPECT_EQ(curve.back().x, 999999);
}
