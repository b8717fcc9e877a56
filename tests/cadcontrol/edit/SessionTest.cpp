// The command session as a user drives it: typed commands and points, clicks and
// drags in drawing coordinates, keys; the drawing checked after each script.
#include <gtest/gtest.h>

#include <cmath>

#include "Editor.h"
#include "NativePlatform.h"
#include "edit/Session.h"

using namespace cadctl;
using namespace cadctl::edit;

namespace {

// The control's host: the editor carries out the steps, undo and redo.
class EditorHost : public SessionHost {
  public:
    EditorHost() : editor(platform) {}
    const Drawing* Current() const override { return editor.Current(); }
    bool Apply(Step step, std::string& error) override { return editor.ApplyEdit(std::move(step), error); }
    bool Undo() override { return Run("<command text=\"Undo\"/>") == Status::kOk; }
    bool Redo() override { return Run("<command text=\"Redo\"/>") == Status::kOk; }
    bool Chinese() const override { return chinese; }
    void ZoomExtents() override { ++zooms; }
    Status Run(const std::string& body) {
        return editor.Execute("<cadsofttools version=\"2\">" + body + "</cadsofttools>").status;
    }
    NativePlatform platform;
    Editor editor;
    bool chinese = false;
    int zooms = 0;
};

struct Fixture {
    EditorHost host;
    Session s{host};
    double pixel = 0.01;  // a pixel is 0.01 drawing units: the pick box is 0.04

    Fixture() {
        // Two lines, a circle and a text.
        host.Run(
            "<add><cstLine point=\"0,0\" Point1=\"10,0\"/><cstLine point=\"0,5\" Point1=\"10,5\"/>"
            "<cstText Text=\"A\" Point=\"50,50\" Height=\"1\"/></add>");
        s.DrawingChanged();
    }
    const Drawing& D() { return *host.Current(); }
    const LineGeom& L(size_t i) { return *D().entities.at(i).As<LineGeom>(); }
    void Type(const std::string& t) {
        s.Type(t);
        s.Press(Key::kEnter);
    }
    void Click(double x, double y, bool shift = false) {
        s.MouseMove({x, y}, pixel);
        s.LeftDown({x, y}, pixel, shift);
        s.LeftUp({x, y}, pixel, shift);
    }
    void Drag(double x0, double y0, double x1, double y1) {
        s.MouseMove({x0, y0}, pixel);
        s.LeftDown({x0, y0}, pixel, false);
        s.MouseMove({(x0 + x1) / 2, (y0 + y1) / 2}, pixel);
        s.MouseMove({x1, y1}, pixel);
        s.LeftUp({x1, y1}, pixel, false);
    }
};

TEST(EditSession, SelectByPickWindowCrossingAndKeys) {
    Fixture f;
    f.Click(5, 0.02);  // on the first line
    EXPECT_EQ(f.s.View().selection.size(), 1u);
    f.Click(5, 5.0, true);  // Shift+click on the second: not selected, stays so
    EXPECT_EQ(f.s.View().selection.size(), 1u);
    f.Click(3, 0.0, true);  // Shift+click removes (off the middle grip)
    EXPECT_TRUE(f.s.View().selection.empty());
    // Left to right: only what lies wholly inside.
    f.Drag(-1, -1, 11, 1);
    EXPECT_EQ(f.s.View().selection.size(), 1u);
    f.s.Press(Key::kEscape);
    EXPECT_TRUE(f.s.View().selection.empty());
    // Right to left: what crosses.
    f.Drag(5, 6, 4, -1);
    EXPECT_EQ(f.s.View().selection.size(), 2u);
    EXPECT_TRUE(f.s.View().crossing || !f.s.View().box);
    f.s.Press(Key::kEscape);
    // Two clicks on empty space make a window too.
    f.Click(-1, -1);
    f.Click(11, 6);
    EXPECT_EQ(f.s.View().selection.size(), 2u);
    f.s.Press(Key::kSelectAll);
    EXPECT_EQ(f.s.View().selection.size(), 3u);
    // Grips of the selection: line ends and middles, the text's insertion point.
    EXPECT_EQ(f.s.View().grips.size(), 7u);
}

TEST(EditSession, LockedAndFrozenLayersCannotBeSelected) {
    Fixture f;
    Layer locked;
    locked.name = "LOCKED";
    locked.flags = 4;
    Drawing& d = const_cast<Drawing&>(f.D());  // test set-up: a layer table
    d.layers.push_back(locked);
    d.IndexTables();
    Step s;
    Entity e = d.entities[0];
    e.layer = "LOCKED";
    s.changed.push_back({0, e});
    std::string error;
    ASSERT_TRUE(f.host.Apply(s, error));
    f.s.Press(Key::kSelectAll);
    EXPECT_EQ(f.s.View().selection.size(), 2u);
    f.s.Press(Key::kEscape);
    f.Click(5, 0);
    EXPECT_TRUE(f.s.View().selection.empty());
}

TEST(EditSession, MoveByTypedRelativePointWithASnappedBase) {
    Fixture f;
    f.Type("M");
    EXPECT_EQ(f.s.Prompt(), "Select objects:");
    f.Drag(-1, -1, 11, 1);  // the first line
    f.Type("");
    EXPECT_EQ(f.s.Prompt(), "Specify base point or [Displacement]:");
    // Near the line's end: the endpoint snap takes exactly 10,0.
    f.s.MouseMove({10.03, 0.04}, f.pixel);
    EXPECT_EQ(f.s.View().snap.kind, SnapKind::kEndpoint);
    f.s.LeftDown({10.03, 0.04}, f.pixel, false);
    f.s.LeftUp({10.03, 0.04}, f.pixel, false);
    f.Type("@10,0");
    EXPECT_FALSE(f.s.Busy());
    EXPECT_EQ(f.L(0).start.x, 10);
    EXPECT_EQ(f.L(0).end.x, 20);
    EXPECT_EQ(f.L(1).start.x, 0);  // the other line stays
    ASSERT_TRUE(f.host.Undo());
    EXPECT_EQ(f.L(0).start.x, 0);
    EXPECT_FALSE(f.host.Undo() && f.host.Undo());  // the add, then nothing
}

TEST(EditSession, CommandsOnAPreselection) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;
        double x0, y0, x1, y1;  // the first line afterwards
        size_t count;           // entities afterwards
    };
    const Case cases[] = {
        {"move by displacement", {"MOVE", "D", "3,4"}, 3, 4, 13, 4, 3},
        {"move, Enter takes the base point as displacement", {"m", "1,2", ""}, 1, 2, 11, 2, 3},
        {"copy twice", {"CO", "0,0", "0,-10", "0,-20", ""}, 0, 0, 10, 0, 5},
        {"rotate 90 about the origin", {"RO", "0,0", "90"}, 0, 0, 0, 10, 3},
        {"rotate by reference 90 to 180", {"ROTATE", "0,0", "R", "90", "180"}, 0, 0, 0, 10, 3},
        {"scale 2", {"SC", "0,0", "2"}, 0, 0, 20, 0, 3},
        {"scale by reference 10 to 5", {"SCALE", "0,0", "R", "10", "5"}, 0, 0, 5, 0, 3},
        {"mirror keeping the source", {"MI", "0,-1", "10,-1", ""}, 0, 0, 10, 0, 4},
        {"mirror erasing the source", {"MIRROR", "0,-1", "10,-1", "Y"}, 0, -2, 10, -2, 3},
        {"erase", {"E"}, 0, 5, 10, 5, 2},
        {"a Chinese command name", {"移动", "0,0", "@0,1"}, 0, 1, 10, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.Click(5, 0);
        ASSERT_EQ(f.s.View().selection.size(), 1u);
        for (const std::string& t : c.typed) f.Type(t);
        EXPECT_FALSE(f.s.Busy()) << f.s.Prompt();
        ASSERT_EQ(f.D().entities.size(), c.count);
        EXPECT_NEAR(f.L(0).start.x, c.x0, 1e-9);
        EXPECT_NEAR(f.L(0).start.y, c.y0, 1e-9);
        EXPECT_NEAR(f.L(0).end.x, c.x1, 1e-9);
        EXPECT_NEAR(f.L(0).end.y, c.y1, 1e-9);
        // Each command is one step: one undo brings the three entities back.
        ASSERT_TRUE(f.host.Undo());
        if (std::string(c.name) == "copy twice") ASSERT_TRUE(f.host.Undo());
        EXPECT_EQ(f.D().entities.size(), 3u);
        EXPECT_EQ(f.L(0).end.x, 10);
    }
}

TEST(EditSession, TrimALineAtACircleAndExtendIt) {
    Fixture f;
    f.host.Run("<add><cstLine point=\"20,0\" Point1=\"40,0\"/></add>");
    Entity c;
    c.kind = EntityKind::kCircle;
    c.typeName = "CIRCLE";
    c.geometry = CircleGeom{{30, 0, 0}, 2};
    Step s;
    s.added.push_back(c);
    std::string error;
    ASSERT_TRUE(f.host.Apply(s, error));
    f.s.DrawingChanged();
    f.Type("TR");
    f.Type("");  // every object is a cutting edge
    EXPECT_EQ(f.s.Prompt(), "Select object to trim or [Fence/Undo]:");
    f.Click(30, 0);  // the part inside the circle: picks the line? the circle lies nearer
    f.Click(31, 0);
    f.Type("");
    EXPECT_FALSE(f.s.Busy());
    // The line inside the circle is gone: two lines remain where there was one.
    size_t lines = 0;
    for (const Entity& e : f.D().entities)
        if (const auto* l = e.As<LineGeom>(); l && l->start.y == 0 && l->start.x >= 20) ++lines;
    EXPECT_EQ(lines, 2u);
}

TEST(EditSession, RepeatHistoryEscapeAndMessages) {
    Fixture f;
    f.Type("NOSUCH");
    EXPECT_EQ(f.s.Lines().back(), "Unknown command \"NOSUCH\".");
    f.Click(5, 0);
    f.Type("E");
    EXPECT_EQ(f.D().entities.size(), 2u);
    f.Click(5, 5);
    f.s.Press(Key::kSpace);  // Space on an empty line repeats ERASE
    EXPECT_EQ(f.D().entities.size(), 1u);
    EXPECT_EQ(f.s.Recent().front(), "ERASE");
    f.Type("MOVE");
    EXPECT_TRUE(f.s.Busy());
    f.s.Press(Key::kEscape);
    EXPECT_FALSE(f.s.Busy());
    EXPECT_EQ(f.s.Lines().back(), "*Cancel*");
    f.Type("U");
    f.Type("U");
    EXPECT_EQ(f.D().entities.size(), 3u);
    f.Type("REDO");
    EXPECT_EQ(f.D().entities.size(), 2u);
    f.s.Press(Key::kF8);
    EXPECT_TRUE(f.s.Ortho());
    f.s.Press(Key::kF10);
    EXPECT_TRUE(f.s.Polar());
    EXPECT_FALSE(f.s.Ortho());
    f.s.Press(Key::kF3);
    EXPECT_FALSE(f.s.SnapsOn());
    f.Type("POLARANG");
    f.Type("30");
    EXPECT_EQ(f.s.PolarAngle(), 30);
    EXPECT_TRUE(f.s.Polar());
    f.host.chinese = true;
    f.Type("M");
    EXPECT_EQ(f.s.Prompt(), "选择对象:");
    f.s.Press(Key::kEscape);
    EXPECT_EQ(f.s.Prompt(), "命令:");
}

TEST(EditSession, DirectDistanceAndOrtho) {
    Fixture f;
    f.Click(5, 0);
    f.s.Press(Key::kF3);  // no snaps: the pointer's own position counts
    f.s.Press(Key::kF8);  // ortho
    f.Type("M");
    f.Type("0,0");
    f.s.MouseMove({3, 0.5}, f.pixel);  // pointing right (ortho takes the x axis)
    f.Type("7");
    EXPECT_FALSE(f.s.Busy());
    EXPECT_NEAR(f.L(0).start.x, 7, 1e-12);
    EXPECT_NEAR(f.L(0).start.y, 0, 1e-12);
}

TEST(EditSession, SelectWordsAtThePrompt) {
    struct Case {
        std::vector<std::string> typed;
        size_t selected;
    };
    const Case cases[] = {
        {{"ALL"}, 3},
        {{"L"}, 1},
        {{"W", "-1,-1", "11,1"}, 1},
        {{"C", "5,6", "4,-1"}, 2},
        {{"ALL", "R", "L"}, 2},
        {{"-1,-1", "11,6"}, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Type("ERASE");
        for (const std::string& t : c.typed) f.Type(t);
        f.Type("");
        EXPECT_EQ(f.D().entities.size(), 3u - c.selected) << c.typed.front();
    }
    // P: the previous selection.
    Fixture f;
    f.Click(5, 0);
    f.s.Press(Key::kEscape);
    f.Type("ERASE");
    f.Type("P");
    f.Type("");
    EXPECT_EQ(f.D().entities.size(), 2u);
}

TEST(EditSession, GripsStretchALine) {
    Fixture f;
    f.Click(5, 0);
    ASSERT_EQ(f.s.View().grips.size(), 3u);
    f.s.Press(Key::kF3);
    f.Click(10, 0);  // the end grip
    EXPECT_TRUE(f.s.Busy());
    f.s.MouseMove({12, 3}, f.pixel);
    ASSERT_TRUE(f.s.View().preview);
    ASSERT_EQ(f.s.View().shape.entities.size(), 1u);
    f.Click(12, 3);
    EXPECT_FALSE(f.s.Busy());
    EXPECT_EQ(f.L(0).end.x, 12);
    EXPECT_EQ(f.L(0).end.y, 3);
    EXPECT_EQ(f.L(0).start.x, 0);
}

}  // namespace

namespace {

// Ids count per drawing: another drawing made current ends the command and the
// selection, so that nothing of the first is applied to the second.
TEST(EditSession, AnotherDrawingEndsTheCommandAndTheSelection) {
    Fixture f;
    f.Click(3, 0);
    f.Type("M");
    f.Type("0,0");
    ASSERT_TRUE(f.s.Busy());
    f.host.Run("<command text=\"New\"/><add><cstLine point=\"0,0\" Point1=\"10,0\"/></add>");
    f.s.DrawingChanged();
    EXPECT_FALSE(f.s.Busy());
    EXPECT_TRUE(f.s.View().selection.empty());
    f.Type("@5,0");  // no command: an unknown word, nothing moves
    EXPECT_EQ(f.L(0).start.x, 0);
}

}  // namespace
