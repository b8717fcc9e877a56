// Entity ids, the drawing's revision and what a display list keeps of where its
// primitives came from: layer masks and partial updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "Dxf.h"
#include "Editor.h"
#include "NativePlatform.h"
#include "render/Frame.h"
#include "render/Scene.h"

using cadctl::Drawing;
using cadctl::Entity;
using cadctl::EntityId;
using cadctl::kNoEntity;
using namespace cadctl::render;

namespace {

std::string Doc(const std::string& body) { return "<cadsofttools version=\"2\">" + body + "</cadsofttools>"; }

std::string Line(double x0, double y0, double x1, double y1) {
    return "<cstLine point=\"" + std::to_string(x0) + "," + std::to_string(y0) + "\" Point1=\"" +
           std::to_string(x1) + "," + std::to_string(y1) + "\"/>";
}

SceneOptions ViewOptions() {
    SceneOptions o;
    o.hiddenLayers = true;
    return o;
}

// What a list shows: per primitive its entity, kind, colour and points, sorted (the
// order of primitives of different entities may differ after partial updates).
using Shown = std::vector<std::tuple<EntityId, int, unsigned, std::vector<double>>>;
Shown ShownOf(const DisplayList& list) {
    Shown out;
    Box all;
    all.Add(Vec2{-1e300, -1e300});
    all.Add(Vec2{1e300, 1e300});
    list.Query(all, [&](std::uint32_t i) {
        const Prim& p = list.prims[i];
        std::vector<double> pts;
        if (p.kind == PrimKind::kFill) {
            for (std::uint32_t r = p.first; r < p.first + p.count; ++r)
                for (std::uint32_t k = 0; k < list.rings[r].count; ++k) {
                    const Vec2 v = list.points[list.rings[r].first + k];
                    pts.push_back(v.x), pts.push_back(v.y);
                }
        } else if (p.kind == PrimKind::kText) {
            pts = {list.texts[p.first].at.x, list.texts[p.first].at.y};
        } else {
            for (std::uint32_t k = p.first; k < p.first + p.count; ++k)
                pts.push_back(list.points[k].x), pts.push_back(list.points[k].y);
        }
        out.emplace_back(p.entity, static_cast<int>(p.kind), p.rgb, pts);
    });
    std::sort(out.begin(), out.end());
    return out;
}

cadctl::Layer MakeLayer(const std::string& name, int color, int flags = 0) {
    cadctl::Layer l;
    l.name = name;
    l.color = color;
    l.flags = flags;
    return l;
}

Entity OnLayer(Entity e, const std::string& layer) {
    e.layer = layer;
    return e;
}

Entity Reference(const std::string& block, double x, double y, const std::string& layer) {
    Entity e;
    e.kind = cadctl::EntityKind::kInsert;
    e.typeName = "INSERT";
    e.layer = layer;
    cadctl::InsertGeom g;
    g.block = block;
    g.insert = {x, y, 0};
    e.geometry = g;
    return e;
}

// Layers A (red), B (green), OFF (off) and FROZEN; block "BOX" holds a line on layer
// "0" (taking the reference's layer) and one on B.
Drawing LayeredDrawing() {
    Drawing d;
    d.layers = {MakeLayer("0", 7), MakeLayer("A", 1), MakeLayer("B", 3), MakeLayer("OFF", -5),
                MakeLayer("FROZEN", 4, 1)};
    cadctl::Block box;
    box.name = "BOX";
    box.entities.push_back(Entity::MakeLine({0, 0, 0}, {1, 0, 0}));
    box.entities.push_back(OnLayer(Entity::MakeLine({0, 1, 0}, {1, 1, 0}), "B"));
    d.blocks = {box};
    d.IndexTables();
    return d;
}

}  // namespace

// Found by reading the view: a document that undoes a one-entity add and adds one
// entity keeps the drawing's pointer, entity count, path and settings as they were, so
// a view that guessed from those kept showing the old line. The revision tells.
TEST(SceneCache, UndoThenAddInOneDocumentIsSeenThoughCountPointerAndPathStayTheSame) {
    NativePlatform platform;
    cadctl::Editor editor(platform);
    ASSERT_EQ(editor.Execute(Doc("<add>" + Line(0, 0, 1, 0) + "</add>")).status, cadctl::Status::kOk);
    const Drawing* d = editor.Current();
    ASSERT_NE(d, nullptr);
    SceneCache cache;
    EXPECT_EQ(cache.Update(d, ViewOptions()), SceneCache::Work::kAll);
    const auto oldKey = std::make_tuple(d, d->entities.size() + d->blocks.size(), d->path + "|" + d->name,
                                        editor.GetSettings().hideTexts);

    ASSERT_EQ(editor.Execute(Doc("<command text=\"Undo\"/><add>" + Line(5, 5, 6, 7) + "</add>")).status,
              cadctl::Status::kOk);
    // Everything the view compared before is unchanged...
    EXPECT_EQ(oldKey, std::make_tuple(editor.Current(), d->entities.size() + d->blocks.size(),
                                      d->path + "|" + d->name, editor.GetSettings().hideTexts));
    // ...but the revision is not, and only the touched entities are built again.
    EXPECT_FALSE(cache.Current(d, ViewOptions()));
    EXPECT_EQ(cache.Update(d, ViewOptions()), SceneCache::Work::kEntities);
    EXPECT_TRUE(cache.Current(d, ViewOptions()));
    EXPECT_EQ(cache.Update(d, ViewOptions()), SceneCache::Work::kNone);
    const Shown shown = ShownOf(cache.list());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::get<0>(shown[0]), d->entities.back().id);
    EXPECT_EQ(std::get<3>(shown[0]), (std::vector<double>{5, 5, 6, 7}));
    EXPECT_EQ(shown, ShownOf(BuildScene(*d, ViewOptions())));
    EXPECT_EQ(cache.list().EntitiesDrawn(), 1u);
    EXPECT_EQ(cache.list().bounds.maxY, 7);
}

TEST(Drawing, EveryChangeMakesANewRevisionAndSaysWhatItTouched) {
    NativePlatform platform;
    cadctl::Editor editor(platform);
    editor.Execute(Doc("<add>" + Line(0, 0, 1, 0) + Line(0, 0, 0, 1) + "</add>"));
    const Drawing* d = editor.Current();
    const std::uint64_t afterAdd = d->Revision();
    const EntityId first = d->entities[0].id, second = d->entities[1].id;
    EXPECT_NE(first, kNoEntity);
    EXPECT_LT(first, second);
    // Settings change how a frame looks, not the drawing.
    editor.Execute(Doc("<command text=\"BlackBackground on\"/><command text=\"Ribbon on\"/>"));
    EXPECT_EQ(d->Revision(), afterAdd);
    struct Step {
        const char* command;
        size_t entities;
    } steps[] = {{"<command text=\"Undo\"/>", 0}, {"<command text=\"Redo\"/>", 2}};
    std::uint64_t last = afterAdd;
    for (const Step& s : steps) {
        editor.Execute(Doc(s.command));
        ASSERT_EQ(d->entities.size(), s.entities) << s.command;
        EXPECT_GT(d->Revision(), last) << s.command;
        const cadctl::DrawingChanges c = d->ChangesSince(last);
        EXPECT_FALSE(c.all) << s.command;
        EXPECT_EQ(c.entities, (std::vector<EntityId>{first, second})) << s.command;
        last = d->Revision();
    }
    // Redo brings the entities back under their ids.
    EXPECT_EQ(d->entities[0].id, first);
    EXPECT_EQ(d->entities[1].id, second);
    // A revision that is not this drawing's (or one too far back) asks for everything.
    Drawing other;
    EXPECT_TRUE(d->ChangesSince(other.Revision()).all);
    EXPECT_TRUE(d->ChangesSince(0).all);
    EXPECT_TRUE(d->ChangesSince(d->Revision()).None());
    Drawing copy = *d;
    const std::uint64_t before = copy.Revision();
    copy.LayersChanged();
    const cadctl::DrawingChanges layers = copy.ChangesSince(before);
    EXPECT_TRUE(layers.layers && !layers.all && layers.entities.empty());
    copy.Changed();
    EXPECT_TRUE(copy.ChangesSince(before).all);
    // A load is a new drawing with a revision of its own, its entities numbered in order.
    Drawing read;
    std::string error;
    ASSERT_TRUE(cadctl::ReadDxf(cadctl::WriteDxf(*d), read, error)) << error;
    EXPECT_NE(read.Revision(), d->Revision());
    ASSERT_EQ(read.entities.size(), 2u);
    EXPECT_LT(read.entities[0].id, read.entities[1].id);
}

TEST(Drawing, EntityIdsSurviveErasingOthersAndAreNeverGivenTwice) {
    Drawing d;
    const EntityId a = d.Add(Entity::MakeLine({0, 0, 0}, {1, 0, 0}));
    const EntityId b = d.Add(Entity::MakeLine({0, 0, 0}, {2, 0, 0}));
    const EntityId c = d.Add(Entity::MakeLine({0, 0, 0}, {3, 0, 0}));
    EXPECT_TRUE(a < b && b < c);
    const std::uint64_t before = d.Revision();
    d.entities.erase(d.entities.begin());
    d.EntitiesChanged({a});
    EXPECT_EQ(d.Find(a), nullptr);
    ASSERT_NE(d.Find(c), nullptr);
    EXPECT_EQ(d.Find(c)->As<cadctl::LineGeom>()->end.x, 3);
    EXPECT_EQ(d.IndexOf(b), 0u);
    EXPECT_EQ(d.ChangesSince(before).entities, std::vector<EntityId>{a});
    const EntityId e = d.Add(Entity::MakeLine({0, 0, 0}, {4, 0, 0}));
    EXPECT_GT(e, c);
    // Found also when the list is no longer in the order of its ids.
    std::swap(d.entities[0], d.entities[2]);
    EXPECT_EQ(d.Find(b)->As<cadctl::LineGeom>()->end.x, 2);
    EXPECT_EQ(d.Find(e)->As<cadctl::LineGeom>()->end.x, 4);
    EXPECT_EQ(d.Find(kNoEntity), nullptr);
    // AssignIds numbers only what has no id, after the highest one given.
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {5, 0, 0}));
    d.AssignIds();
    EXPECT_GT(d.entities.back().id, e);
    EXPECT_EQ(d.Find(b)->As<cadctl::LineGeom>()->end.x, 2);
}

TEST(DisplayList, PrimitivesKnowTheirTopLevelEntityAndResolvedLayerThroughBlocks) {
    Drawing d = LayeredDrawing();
    const EntityId ref = d.Add(Reference("BOX", 10, 0, "A"));
    const EntityId line = d.Add(OnLayer(Entity::MakeLine({0, 5, 0}, {1, 5, 0}), "B"));
    const DisplayList list = BuildScene(d, ViewOptions());
    const PrimRange r = list.PrimsOf(ref);
    ASSERT_EQ(r.count, 2u);
    std::vector<std::uint32_t> layers;
    for (std::uint32_t i = r.first; i < r.first + r.count; ++i) {
        EXPECT_EQ(list.prims[i].entity, ref);
        layers.push_back(list.LayerOf(list.prims[i]));
    }
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, (std::vector<std::uint32_t>{1, 2}));  // "0" in the block is A's; B stays B
    const PrimRange l = list.PrimsOf(line);
    ASSERT_EQ(l.count, 1u);
    EXPECT_EQ(list.LayerOf(list.prims[l.first]), 2u);
    EXPECT_EQ(list.PrimsOf(kNoEntity).count, 0u);
    EXPECT_EQ(list.PrimsOf(line + 100).count, 0u);
    // A layer that the table lacks.
    Drawing loose;
    const EntityId stray = loose.Add(OnLayer(Entity::MakeLine({0, 0, 0}, {1, 0, 0}), "NOWHERE"));
    const DisplayList lone = BuildScene(loose);
    EXPECT_EQ(lone.LayerOf(lone.prims[lone.PrimsOf(stray).first]), kNoLayer);
}

TEST(DisplayList, LayerMaskHidesAndShowsWithoutRebuildingAsTheLayerTableWould) {
    Drawing d = LayeredDrawing();
    d.Add(OnLayer(Entity::MakeLine({0, 0, 0}, {1, 0, 0}), "A"));
    d.Add(OnLayer(Entity::MakeLine({0, 0, 0}, {0, 50, 0}), "OFF"));
    d.Add(OnLayer(Entity::MakeLine({0, 0, 0}, {0, -50, 0}), "FROZEN"));
    d.Add(Reference("BOX", 100, 0, "OFF"));  // its line on B hides with the reference
    d.Add(Reference("BOX", 200, 0, "A"));
    SceneStats viewStats, plainStats;
    DisplayList list = BuildScene(d, ViewOptions(), &viewStats);
    const DisplayList plain = BuildScene(d, SceneOptions(), &plainStats);
    // As built, it shows what a list without hidden layers shows.
    EXPECT_EQ(ShownOf(list), ShownOf(plain));
    EXPECT_EQ(viewStats.entities, plainStats.entities);
    EXPECT_EQ(viewStats.skipped, plainStats.skipped);
    EXPECT_EQ(list.EntitiesDrawn(), plainStats.entities);
    EXPECT_EQ(list.bounds.maxY, plain.bounds.maxY);
    EXPECT_GT(list.prims.size(), plain.prims.size());

    // Each case: the mask of layers 0..4 and what then shows, against a build of the
    // drawing with its layer table set the same way.
    const std::vector<std::vector<std::uint8_t>> masks = {
        {0, 0, 0, 0, 0}, {0, 0, 0, 0, 1}, {0, 0, 1, 0, 1}, {0, 1, 0, 1, 1}, {1, 1, 1, 1, 1}};
    for (const auto& mask : masks) {
        for (std::uint32_t l = 0; l < mask.size(); ++l) list.SetLayerHidden(l, mask[l] != 0);
        Drawing same = d;
        for (size_t l = 0; l < mask.size(); ++l) {
            same.layers[l].color = mask[l] ? -std::abs(d.layers[l].color) : std::abs(d.layers[l].color);
            same.layers[l].flags = 0;
        }
        same.IndexTables();
        const DisplayList want = BuildScene(same);
        EXPECT_EQ(ShownOf(list), ShownOf(want))
            << int(mask[0]) << int(mask[1]) << int(mask[2]) << int(mask[3]) << int(mask[4]);
        EXPECT_EQ(list.bounds.minY, want.bounds.minY);
        EXPECT_EQ(list.bounds.maxY, want.bounds.maxY);
        // And the frame, which asks the list.
        Viewport vp;
        vp.width = 400;
        vp.height = 300;
        vp.Fit(plain.bounds);
        Frame a, b;
        PrepareFrame(list, vp, FrameOptions(), a);
        PrepareFrame(want, vp, FrameOptions(), b);
        EXPECT_EQ(a.ops.size(), b.ops.size());
    }
    list.HideLayersOf(d);
    EXPECT_EQ(ShownOf(list), ShownOf(plain));
}

TEST(DisplayList, UpdateEntitiesRebuildsOnlyWhatChangedAndMatchesAWholeBuild) {
    Drawing d = LayeredDrawing();
    std::vector<EntityId> ids;
    for (int i = 0; i < 20; ++i)
        ids.push_back(
            d.Add(OnLayer(Entity::MakeLine({0, double(i), 0}, {10, double(i), 0}), i % 2 ? "A" : "B")));
    ids.push_back(d.Add(Reference("BOX", 50, 50, "A")));
    ids.push_back(d.Add(Entity::MakeText({0, -5, 0}, 2, "label")));
    DisplayList list = BuildScene(d, ViewOptions());
    const size_t firstSize = list.prims.size();

    // Edit one line, move the reference, erase a text, add a line on a layer that is off.
    d.Find(ids[3])->As<cadctl::LineGeom>()->end = {30, 3, 0};
    d.Find(ids[20])->As<cadctl::InsertGeom>()->insert = {-40, 0, 0};
    d.entities.erase(d.entities.begin() + static_cast<std::ptrdiff_t>(d.IndexOf(ids[21])));
    const EntityId hidden = d.Add(OnLayer(Entity::MakeLine({0, 0, 0}, {0, 900, 0}), "OFF"));
    UpdateEntities(list, d, {ids[3], ids[20], ids[21], hidden}, ViewOptions());
    EXPECT_EQ(ShownOf(list), ShownOf(BuildScene(d, ViewOptions())));
    EXPECT_EQ(list.PrimsOf(ids[21]).count, 0u);
    EXPECT_EQ(list.PrimsOf(ids[3]).count, 1u);
    EXPECT_EQ(list.points[list.prims[list.PrimsOf(ids[3]).first].first + 1].x, 30);
    EXPECT_EQ(list.DeadPrims(), 4u);  // the old line, the reference's two, the text
    EXPECT_EQ(list.prims.size(), firstSize + 4);
    EXPECT_EQ(list.EntitiesDrawn(), 21u);
    EXPECT_EQ(list.bounds.minX, -40);
    EXPECT_EQ(list.bounds.maxY, 19);
    // The added line is on a layer that is off: in the list, hidden; shown on demand.
    list.SetLayerHidden(3, false);
    EXPECT_EQ(list.bounds.maxY, 900);
    list.SetLayerHidden(3, true);

    // The index finds updated primitives where they are now.
    Box near;
    near.Add(Vec2{-41, -1});
    near.Add(Vec2{-39, 1});
    std::vector<EntityId> found;
    list.Query(near, [&](std::uint32_t i) { found.push_back(list.prims[i].entity); });
    EXPECT_EQ(found, (std::vector<EntityId>{ids[20], ids[20]}));

    // A user's layer mask survives updates, also the whole rebuild that many dropped
    // primitives lead to.
    list.SetLayerHidden(2, true);  // B
    std::vector<EntityId> all;
    for (const Entity& e : d.entities) all.push_back(e.id);
    for (int round = 0; round < 3; ++round) UpdateEntities(list, d, all, ViewOptions());
    EXPECT_LE(list.DeadPrims() * 2, list.prims.size());
    EXPECT_TRUE(list.LayerHidden(2));
    DisplayList want = BuildScene(d, ViewOptions());
    want.SetLayerHidden(2, true);
    EXPECT_EQ(ShownOf(list), ShownOf(want));
}

TEST(SceneCache, OptionsThatChangeTheSceneBuildWholeLayerChangesOnlyMaskAndALetGoListStaysEmpty) {
    Drawing d = LayeredDrawing();
    const EntityId onA = d.Add(OnLayer(Entity::MakeLine({0, 0, 0}, {1, 0, 0}), "A"));
    d.Add(Entity::MakeText({0, 5, 0}, 1, "text"));
    SceneCache cache;
    SceneOptions o = ViewOptions();
    EXPECT_EQ(cache.Update(&d, o), SceneCache::Work::kAll);
    EXPECT_EQ(cache.Update(&d, o), SceneCache::Work::kNone);
    o.texts = false;  // "hiding texts on"
    EXPECT_FALSE(cache.Current(&d, o));
    EXPECT_EQ(cache.Update(&d, o), SceneCache::Work::kAll);
    EXPECT_EQ(ShownOf(cache.list()).size(), 1u);
    // A layer turned off: the mask follows, nothing is built.
    d.layers[1].color = -d.layers[1].color;
    d.LayersChanged();
    EXPECT_EQ(cache.Update(&d, o), SceneCache::Work::kLayers);
    EXPECT_TRUE(ShownOf(cache.list()).empty());
    EXPECT_EQ(cache.list().PrimsOf(onA).count, 1u);  // still there, hidden
    d.layers[1].color = -d.layers[1].color;
    d.LayersChanged();
    cache.Update(&d, o);
    EXPECT_EQ(ShownOf(cache.list()).size(), 1u);
    // Another drawing, and none.
    Drawing other = d;
    EXPECT_EQ(cache.Update(&other, o), SceneCache::Work::kAll);
    EXPECT_EQ(cache.Update(nullptr, o), SceneCache::Work::kAll);
    EXPECT_TRUE(cache.list().prims.empty());
    // Let go (out of memory elsewhere): empty and truncated until the next change.
    cache.Update(&d, o);
    EXPECT_FALSE(cache.Truncated());
    cache.Drop();
    EXPECT_TRUE(cache.Current(&d, o));
    EXPECT_TRUE(cache.list().prims.empty());
    EXPECT_TRUE(cache.Truncated());
    d.Changed();
    EXPECT_EQ(cache.Update(&d, o), SceneCache::Work::kAll);
    EXPECT_FALSE(cache.Truncated());
    EXPECT_EQ(ShownOf(cache.list()).size(), 1u);
}

// A primitive names its layer path in 16 bits: a drawing with more paths than that
// (one line on each of 70,000 layers) draws the rest under a path no mask hides, and
// still leaves out what its layer table hides.
TEST(DisplayList, MoreLayerPathsThanAPrimitiveCanNameStillHideWhatTheTableHides) {
    Drawing d;
    const int n = 70000;
    for (int i = 0; i < n; ++i) {
        d.layers.push_back(MakeLayer("L" + std::to_string(i), i % 1000 == 7 ? -1 : 1));
        d.Add(OnLayer(Entity::MakeLine({0, double(i), 0}, {1, double(i), 0}), "L" + std::to_string(i)));
    }
    d.IndexTables();
    const DisplayList list = BuildScene(d, ViewOptions());
    const DisplayList plain = BuildScene(d);
    EXPECT_EQ(ShownOf(list), ShownOf(plain));
    EXPECT_EQ(plain.prims.size(), size_t(n - n / 1000));
    EXPECT_LE(list.layerPaths.size(), 0x10000u);
}
