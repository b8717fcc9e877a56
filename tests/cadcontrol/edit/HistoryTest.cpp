/*
 * Runs steps of changed, removed and added entities against small drawings and checks that undo
 * and redo restore them exactly, in order as well as in content. Every line made here stands at
 * its own x, so a drawing can be compared as a plain list of numbers. The modified flag is
 * followed through saving, undoing and branching. The last test drives the same history through
 * the editor's XML commands.
 */
#include <gtest/gtest.h>

#include "Editor.h"
#include "NativePlatform.h"
#include "edit/History.h"

using cadctl::Drawing;
using cadctl::Entity;
using cadctl::LineGeom;
using cadctl::edit::History;
using cadctl::edit::Step;

namespace {

Entity Line(double x) { return Entity::MakeLine({x, 0, 0}, {x, 1, 0}); }

// Entity i stands at x = i, so indices and x values agree until a step changes them.
Drawing Lines(int n) {
    Drawing d;
    for (int i = 0; i < n; ++i) d.entities.push_back(Line(i));
    return d;
}

// Works for drawings of lines only, since the geometry is used without a check.
std::vector<double> Xs(const Drawing& d) {
    std::vector<double> xs;
    for (const Entity& e : d.entities) xs.push_back(e.As<LineGeom>()->start.x);
    return xs;
}

TEST(EditHistory, StepsUndoAndRedoExactly) {
    struct Case {
        const char* name;
        // Indices into the drawing as it was before the step; removals in the same step do not
        // shift them.
        std::vector<std::pair<size_t, double>> changed;  // index, new x
        std::vector<size_t> removed;
        std::vector<double> added;
        std::vector<double> after;
    };
    // In the mixed case entity 2 becomes 20, entities 0 and 3 go, and 9 is put at the end: 1, 20,
    // 4, 9. In the last case entity 1 is both changed and removed; removal wins, yet undo must
    // bring back 1 and not 11.
    const Case cases[] = {
        {"change one", {{1, 10}}, {}, {}, {0, 10, 2, 3, 4}},
        {"remove first and last", {}, {0, 4}, {}, {1, 2, 3}},
        {"remove all", {}, {0, 1, 2, 3, 4}, {}, {}},
        {"add two", {}, {}, {7, 8}, {0, 1, 2, 3, 4, 7, 8}},
        {"change, remove and add", {{2, 20}}, {0, 3}, {9}, {1, 20, 4, 9}},
        {"change what is removed", {{1, 11}}, {1}, {}, {0, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d = Lines(5);
        History h;
        Step s;
        s.name = c.name;
        for (auto& [i, x] : c.changed) s.changed.push_back({i, Line(x)});
        s.removed = c.removed;
        for (double x : c.added) s.added.push_back(Line(x));
        ASSERT_TRUE(h.Do(d, std::move(s)));
        EXPECT_EQ(Xs(d), c.after);
        EXPECT_TRUE(h.Modified());
        ASSERT_TRUE(h.Undo(d));
        EXPECT_EQ(Xs(d), (std::vector<double>{0, 1, 2, 3, 4}));
        // A new history counts its starting point as saved, so undoing the only step clears the
        // mark.
        EXPECT_FALSE(h.Modified());
        ASSERT_TRUE(h.Redo(d));
        EXPECT_EQ(Xs(d), c.after);
        EXPECT_FALSE(h.Redo(d));
    }
}

TEST(EditHistory, RefusesStepsThatDoNotFit) {
    // Index 5 is past the end of five entities, 2,1 is out of order and 1,1 repeats itself:
    // removals must be strictly ascending and in range.
    const std::vector<std::vector<size_t>> bad = {{5}, {2, 1}, {1, 1}};
    for (const auto& removed : bad) {
        Drawing d = Lines(5);
        History h;
        Step s;
        s.removed = removed;
        EXPECT_FALSE(h.Do(d, s));
        // A bad step is refused as a whole, before anything is changed or recorded.
        EXPECT_EQ(d.entities.size(), 5u);
        EXPECT_FALSE(h.CanUndo());
    }
    Drawing d = Lines(2);
    History h;
    Step s;
    // With two entities, index 2 is one past the last; a change can replace an entity but not
    // append one.
    s.changed.push_back({2, Line(9)});
    EXPECT_FALSE(h.Do(d, s));
    EXPECT_EQ(Xs(d), (std::vector<double>{0, 1}));
}

TEST(EditHistory, SavedStateAndModifiedFlag) {
    Drawing d = Lines(3);
    History h;
    auto erase = [&](size_t i) {
        Step s;
        s.name = "Erase";
        s.removed = {i};
        return h.Do(d, s);
    };
    ASSERT_TRUE(erase(0));
    // Indices close up after each step, so erasing 0 twice takes the entities at x = 0 and x = 1.
    ASSERT_TRUE(erase(0));
    h.MarkSaved();
    EXPECT_FALSE(h.Modified());
    ASSERT_TRUE(h.Undo(d));
    EXPECT_TRUE(h.Modified());
    ASSERT_TRUE(h.Redo(d));
    EXPECT_FALSE(h.Modified());  // back at the saved state
    ASSERT_TRUE(h.Undo(d));
    ASSERT_TRUE(h.Undo(d));
    EXPECT_EQ(h.RedoName(), "Erase");
    // The saved state had two erasures on the branch that is dropped here, so even undoing to the
    // start leaves the drawing marked as modified.
    ASSERT_TRUE(erase(2));  // a new branch: the saved state cannot come back
    EXPECT_FALSE(h.CanRedo());
    while (h.Undo(d)) EXPECT_TRUE(h.Modified());
    EXPECT_EQ(Xs(d), (std::vector<double>{0, 1, 2}));
}

// A whole edit through the editor: one step for many entities, the toolbar's undo
// and redo texts take it back and forth, and the file's modified mark follows.
TEST(EditHistory, EditorUndoesAnEditAsOneStep) {
    NativePlatform platform;
    cadctl::Editor editor(platform);
    auto run = [&](const char* xml) { return editor.Execute(xml).status; };
    const char* add =
        "<cadsofttools version=\"2\"><add><cstLine point=\"0,0\" Point1=\"1,1\"/>"
        "<cstLine point=\"2,2\" Point1=\"3,3\"/></add></cadsofttools>";
    ASSERT_EQ(run(add), cadctl::Status::kOk);
    ASSERT_EQ(editor.Current()->entities.size(), 2u);
    Step move;
    move.name = "Move";
    for (size_t i = 0; i < 2; ++i) {
        // Edits a copy and leaves the drawing alone, so that ApplyEdit still finds the old entity
        // and can keep it for undo.
        Entity e = editor.Current()->entities[i];
        e.As<LineGeom>()->start.x += 10;
        move.changed.push_back({i, e});
    }
    std::string error;
    ASSERT_TRUE(editor.ApplyEdit(move, error)) << error;
    EXPECT_EQ(editor.Current()->entities[1].As<LineGeom>()->start.x, 12);
    const char* undo = "<cadsofttools version=\"2\"><command text=\"Undo\"/></cadsofttools>";
    const char* redo = "<cadsofttools version=\"2\"><command text=\"Redo\"/></cadsofttools>";
    ASSERT_EQ(run(undo), cadctl::Status::kOk);
    EXPECT_EQ(editor.Current()->entities[1].As<LineGeom>()->start.x, 2);
    EXPECT_EQ(editor.Current()->entities.size(), 2u);
    // Both lines came in one add command, so one undo takes them both away.
    ASSERT_EQ(run(undo), cadctl::Status::kOk);  // the add
    EXPECT_TRUE(editor.Current()->entities.empty());
    EXPECT_FALSE(editor.CurrentModified());
    // Nothing left to undo is a status of its own, not a failure.
    EXPECT_EQ(run(undo), cadctl::Status::kNoop);
    ASSERT_EQ(run(redo), cadctl::Status::kOk);
    // The first redo brings back the add, the second the move, which is why the first line starts
    // at x = 10 again.
    ASSERT_EQ(run(redo), cadctl::Status::kOk);
    EXPECT_EQ(editor.Current()->entities[0].As<LineGeom>()->start.x, 10);
    EXPECT_TRUE(editor.CurrentModified());
    EXPECT_EQ(run(redo), cadctl::Status::kNoop);
}

}  // namespace
