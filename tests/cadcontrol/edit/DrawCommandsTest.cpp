// The drawing and inquiry commands at the command line, as a user types and clicks
// them; what they leave in the drawing, undone whole, and saved for another program.
#include <gtest/gtest.h>

#include <cmath>

#include "Dxf.h"
#include "Editor.h"
#include "NativePlatform.h"
#include "edit/HatchTool.h"
#include "edit/Session.h"

using namespace cadctl;
using namespace cadctl::edit;

namespace {

// Connects a Session to a real Editor. Edits arrive through ApplyEdit, while Undo and Redo go in
// as XML commands, so both routes must work on the same history for the tests to pass.
class Host : public SessionHost {
  public:
    Host() : editor(platform) {}
    const Drawing* Current() const override { return editor.Current(); }
    bool Apply(Step step, std::string& error) override { return editor.ApplyEdit(std::move(step), error); }
    bool Undo() override { return Run("<command text=\"Undo\"/>") == Status::kOk; }
    bool Redo() override { return Run("<command text=\"Redo\"/>") == Status::kOk; }
    bool Chinese() const override { return chinese; }
    // Wraps one command element in the root element that Execute expects, so callers pass just the
    // inner part.
    Status Run(const std::string& body) {
        return editor.Execute("<cadsofttools version=\"2\">" + body + "</cadsofttools>").status;
    }
    // Must stay declared before editor: members are built in this order, and the editor's
    // constructor is given the platform.
    NativePlatform platform;
    Editor editor;
    bool chinese = false;
};

// A session with one empty drawing open, driven by typed lines and clicks.
struct Fixture {
    // Must stay before s, which is constructed with a reference to it.
    Host host;
    Session s{host};
    // Size of a screen pixel in drawing units. It sets how close a click must be to snap: (0.01,
    // 0.01) is less than two pixels from the origin.
    double pixel = 0.01;
    Fixture() {
        host.Run("<command text=\"New\"/>");
        // New went straight to the editor, past the session, so the session has to be told that
        // its drawing has changed.
        s.DrawingChanged();
    }
    const Drawing& D() { return *host.Current(); }
    // Types one line and presses Enter. An empty string is therefore a bare Enter, which ends
    // prompts that accept any number of points or lines.
    void Type(const std::string& t) {
        s.Type(t);
        s.Press(Key::kEnter);
    }
    // Moves before pressing, as a real mouse does, so the session already knows the position when
    // the button goes down.
    void Click(double x, double y) {
        s.MouseMove({x, y}, pixel);
        s.LeftDown({x, y}, pixel, false);
        s.LeftUp({x, y}, pixel, false);
    }
    std::string LastLine() { return s.Lines().empty() ? std::string() : s.Lines().back(); }
    // Searches the whole output, because a prompt may follow the answer and LastLine would then
    // miss it.
    bool Said(const std::string& text) {
        for (const std::string& l : s.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST(DrawCommands, ClosedPolylineByTypedOffsetsThenHatchDimensionTextAndDistance) {
    Fixture f;
    f.Type("PLINE");
    f.Type("0,0");
    // Each @ is an offset from the previous point, giving (100,0), (100,50) and (0,50). C closes
    // the outline without adding a fifth vertex.
    f.Type("@100,0");
    f.Type("@0,50");
    f.Type("@-100,0");
    f.Type("C");
    ASSERT_EQ(f.D().entities.size(), 1u);
    const PolylineGeom* pl = f.D().entities[0].As<PolylineGeom>();
    ASSERT_NE(pl, nullptr);
    EXPECT_TRUE(pl->Closed());
    ASSERT_EQ(pl->vertices.size(), 4u);
    EXPECT_DOUBLE_EQ(pl->vertices[2].position.x, 100);
    EXPECT_DOUBLE_EQ(pl->vertices[2].position.y, 50);

    f.Type("HATCH");
    f.Click(30, 20);  // inside
    ASSERT_EQ(f.D().entities.size(), 2u);
    const HatchGeom* h = f.D().entities[1].As<HatchGeom>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->paths.size(), 1u);
    EXPECT_EQ(h->paths[0].polyline.size(), 4u);

    // A linear dimension between two corners (clicks on them snap to the endpoints).
    f.Type("DIMLINEAR");
    f.Click(0.01, 0.01);
    f.Click(99.99, 0.02);
    // Places the dimension line below the corners, which makes the measurement run along X.
    f.Click(50, -15);
    ASSERT_EQ(f.D().entities.size(), 3u);
    const DimensionGeom* dim = f.D().entities[2].As<DimensionGeom>();
    ASSERT_NE(dim, nullptr);
    // Proves the snap: the raw clicks are 99.99 - 0.01 = 99.98 apart, far outside this tolerance.
    EXPECT_NEAR(dim->measurement, 100, 1e-9);
    ASSERT_NE(f.D().FindBlock(dim->block), nullptr);

    f.Type("MTEXT");
    f.Type("0,80");
    f.Type("60,70");
    f.Type("第一行");
    f.Type("second line");
    // An empty line ends the text; the two lines before it become one string joined by the MTEXT
    // paragraph code.
    f.Type("");
    ASSERT_EQ(f.D().entities.size(), 4u);
    EXPECT_EQ(f.D().entities[3].As<MTextGeom>()->text, "第一行\\Psecond line");

    f.Type("DIST");
    f.Type("0,0");
    f.Type("30,40");
    // The square root of 30 * 30 + 40 * 40 is 50.
    EXPECT_TRUE(f.Said("Distance = 50")) << f.LastLine();

    // Undo takes the text back, then the dimension with its block.
    f.Type("UNDO");
    // DIST changed nothing and so left no undo step. Two UNDOs take back the MTEXT and the
    // dimension, from four entities to two.
    f.Type("UNDO");
    EXPECT_EQ(f.D().entities.size(), 2u);
    EXPECT_EQ(f.D().FindBlock("*D1"), nullptr);
    f.Type("REDO");
    EXPECT_EQ(f.D().entities.size(), 3u);
    EXPECT_NE(f.D().FindBlock("*D1"), nullptr);

    // Saved, another program reads exactly these entities.
    Drawing back;
    std::string error;
    ASSERT_TRUE(ReadDxf(WriteDxf(f.D()), back, error)) << error;
    // The polyline, the hatch and the dimension. The lines and text inside the dimension's block
    // must stay in the block and not come back as entities of their own.
    ASSERT_EQ(back.entities.size(), 3u);
    EXPECT_EQ(back.entities[1].typeName, "HATCH");
    EXPECT_NE(back.FindBlock("*D1"), nullptr);
}

TEST(DrawCommands, CirclesArcsAndTheRestPlaceOneEntityEach) {
    // One command typed line by line. The trailing empty strings end LINE, SPLINE and TEXT, which
    // would otherwise go on asking.
    struct Case {
        std::vector<std::string> typed;
        const char* type;
    } cases[] = {
        {{"LINE", "0,0", "10,0", ""}, "LINE"},
        {{"CIRCLE", "0,0", "5"}, "CIRCLE"},
        {{"CIRCLE", "3P", "1,0", "0,1", "-1,0"}, "CIRCLE"},
        {{"CIRCLE", "2P", "0,0", "4,0"}, "CIRCLE"},
        {{"ARC", "1,0", "0,1", "-1,0"}, "ARC"},
        {{"RECTANG", "0,0", "5,5"}, "LWPOLYLINE"},
        {{"POLYGON", "6", "0,0", "I", "10"}, "LWPOLYLINE"},
        {{"ELLIPSE", "0,0", "10,0", "3"}, "ELLIPSE"},
        {{"SPLINE", "0,0", "5,5", "10,0", ""}, "SPLINE"},
        {{"TEXT", "0,0", "2.5", "0", "文字", ""}, "TEXT"},
        {{"REVCLOUD", "0,0", "40,20"}, "LWPOLYLINE"},
        {{"DIMALIGNED", "0,0", "30,40", "0,10"}, "DIMENSION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed[0]);
        // A fresh drawing for each case, so the entity count and index 0 refer to this command
        // alone.
        Fixture f;
        for (const std::string& t : c.typed) f.Type(t);
        ASSERT_EQ(f.D().entities.size(), 1u) << f.LastLine();
        EXPECT_EQ(f.D().entities[0].typeName, c.type);
        // The command must have ended by itself after its last input; otherwise the next typed
        // line would be taken as an answer to it.
        EXPECT_FALSE(f.s.Busy());
    }
}

TEST(DrawCommands, InquiriesAnswerOnTheCommandLine) {
    Fixture f;
    f.Type("RECTANG");
    f.Type("0,0");
    f.Type("100,50");
    f.Type("AREA");
    f.Type("0,0");
    f.Type("100,0");
    f.Type("100,50");
    f.Type("0,50");
    f.Type("");
    // The side from the last point back to the first counts too: 100 + 50 + 100 + 50 = 300.
    // Without it the perimeter would be 250.
    EXPECT_TRUE(f.Said("Area = 5000, Perimeter = 300"));
    f.Type("ID");
    f.Type("1.5,2");
    EXPECT_TRUE(f.Said("X = 1.5  Y = 2  Z = 0"));
    f.Type("MEASUREANGLE");
    // The vertex comes first, then a point on each side. Were 1,0 taken as the vertex, the answer
    // would be 45.
    f.Type("0,0");
    f.Type("1,0");
    f.Type("0,1");
    EXPECT_TRUE(f.Said("Angle = 90"));
    // The session asks the host for the language while it runs, so the switch works without a new
    // session.
    f.host.chinese = true;
    f.Type("DIST");
    f.Type("0,0");
    f.Type("3,4");
    EXPECT_TRUE(f.Said("距离 = 5"));
}

TEST(DrawCommands, BlockMadeOfASelectionAndInserted) {
    Fixture f;
    f.Type("LINE");
    f.Type("0,0");
    f.Type("10,0");
    f.Type("");
    f.Type("BLOCK");
    f.Type("Mark");
    f.Type("0,0");
    // ALL selects the line and the empty line after it ends the selection.
    f.Type("ALL");
    f.Type("");
    // The line has moved into the block and one INSERT stands in its place, so the count stays at
    // one.
    ASSERT_EQ(f.D().entities.size(), 1u);
    EXPECT_EQ(f.D().entities[0].typeName, "INSERT");
    ASSERT_NE(f.D().FindBlock("Mark"), nullptr);
    f.Type("INSERT");
    f.Type("Mark");
    f.Type("20,0");
    EXPECT_EQ(f.D().entities.size(), 2u);
    f.Type("UNDO");
    // The first UNDO removes the second insert. This one reverts BLOCK as a single step: the
    // definition and its insert go, and the line returns.
    f.Type("UNDO");
    EXPECT_EQ(f.D().entities.size(), 1u);
    EXPECT_EQ(f.D().entities[0].typeName, "LINE");
    EXPECT_EQ(f.D().FindBlock("Mark"), nullptr);
}

}  // namespace
