// What the drawing tools make, saved and read by another program (python3-ezdxf):
// every entity comes back with its geometry, dimensions with their blocks, and the
// audit finds nothing wrong. In a new drawing and added to files of R12 and R2018.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Dxf.h"
#include "edit/Dimension.h"
#include "edit/Draw.h"
#include "edit/HatchTool.h"

namespace cadctl::edit {
namespace {

// Only standard output is caught, so callers that want error text add 2>&1. status may be null
// when the result does not matter.
std::string Shell(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Waits for the command to end. The value is a wait status, not the exit code (on Linux an
    // exit of 1 arrives as 256), so compare it with 0 only.
    const int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

std::string TempDir() {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char tmpl[] = "/tmp/cadcontrol-edit-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

// Binary mode keeps the bytes as WriteDxf gave them, and the stream closes on return, so the file
// is complete before another program opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Puts one tool's result into the drawing. m is taken by value so that its parts can be moved out.
// A failed ASSERT here leaves only Add: the test is marked failed, but the caller goes on with the
// next tool.
void Add(Drawing& d, Made m) {
    ASSERT_TRUE(m.Ok()) << m.error;
    for (Block& b : m.blocks) {
        // Marks the block as one that did not come from a file.
        b.added = true;
        d.blocks.push_back(std::move(b));
    }
    for (Entity& e : m.entities) d.entities.push_back(std::move(e));
    // The vectors may have grown and moved, and the next tool gets this same drawing, so the
    // tables are indexed again after each addition.
    d.IndexTables();
}

// One of everything the tools make, on a layer of its own with a colour.
void DrawEverything(Drawing& d) {
    Layer notes;
    notes.name = "Notes";
    notes.color = 3;
    d.layers.push_back(notes);
    d.IndexTables();
    // Build(true) closes the outline from (0, 50) back to the start without a fifth vertex, hence
    // the n=4 expected later.
    PolylineBuilder pl;
    pl.Start({0, 0});
    pl.LineTo({100, 0});
    pl.LineTo({100, 50});
    pl.LineTo({0, 50});
    Add(d, pl.Build(true));
    // Looks for the boundary around (10, 10) in the drawing itself, so the rectangle has to be
    // there already.
    Add(d, HatchForDrawing(d, HatchPick(d, {10, 10}, HatchSpec{"ANSI31", 1, 0})));
    // The third point lies below the segment, which makes the dimension horizontal: it measures
    // 100, where a vertical one would measure 0.
    Add(d, LinearDimensionAuto(d, {0, 0}, {100, 0}, {50, -15}));
    Add(d, RadiusDimension(d, {150, 25}, 20, {170, 25}));
    Add(d, CircleCenterRadius({150, 25}, 20));
    Add(d, AngularDimension(d, {0, 0}, {100, 0}, {0, 50}, {30, 30}));
    // The layer is set before the text is moved into the drawing; the line break is there to test
    // how two lines are saved.
    Made text = MText({0, 80}, 5, 0, "第一行\nsecond line");
    text.entities[0].layer = "Notes";
    Add(d, std::move(text));
    Made arc = Arc3P({200, 0}, {220, 20}, {240, 0});
    arc.entities[0].trueColor = 0x3366CC;
    Add(d, std::move(arc));
    Add(d, EllipseCenter({300, 0}, {330, 0}, 10));
    Add(d, SplineFit({{0, 100}, {20, 120}, {40, 100}, {60, 130}}));
    Add(d, Leader({{120, 80}, {140, 100}, {160, 100}}, "Note", 3));
    Add(d, RevisionCloudRect({200, 60}, {260, 100}, 8));
    Add(d, Polygon({350, 80}, 15, 6, true));
    Add(d, PointAt({400, 0}));
    Add(d, SingleLineText({400, 10}, 3, 0, "文字"));
    // Takes the last entity, the text just added at the same base point, so nothing may be put
    // between these two calls.
    Add(d, MakeBlock(d, {d.entities.size() - 1}, "Marker", {400, 10}));
}

struct Saved {
    std::string out;
    int status = 0;
};

// Runs the checking script on the bytes in a folder of its own and deletes the folder again, so
// the returned text is all a failing test has to show. CADCONTROL_TEST_DIR must be defined as a
// quoted string, since it is joined to the literals beside it.
Saved CheckWithEzdxf(const std::string& bytes, const std::string& name) {
    const std::string dir = TempDir();
    const std::string path = dir + "/" + name;
    WriteFile(path, bytes);
    Saved s;
    s.out =
        Shell("/usr/bin/python3 " CADCONTROL_TEST_DIR "/edit/check_saved.py " + path + " 2>&1", &s.status);
    Shell("rm -rf " + dir, nullptr);
    return s;
}

// Finds the text anywhere, not as a whole line. This lets "block=*D" match whatever number follows
// and "entities=" match any count.
bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

// The rows begin with type, layer and colour, where 256 is DXF's colour by layer. These are
// EXPECTs, so one run lists all that is missing.
void ExpectEverything(const std::string& out, bool r12) {
    EXPECT_TRUE(Has(out, r12 ? "POLYLINE 0 256 n=4 closed=True" : "LWPOLYLINE 0 256 n=4 closed=True")) << out;
    if (!r12) {
        // The single path shows that the pick found the rectangle and nothing else. In the MTEXT
        // row below, the bar stands where the text has its line break.
        EXPECT_TRUE(Has(out, "HATCH 0 256 ANSI31 solid=0 paths=1 PolylinePath lines=1")) << out;
        EXPECT_TRUE(Has(out, "MTEXT Notes 256 第一行|second line")) << out;
        EXPECT_TRUE(Has(out, "ARC 0 256 #3366CC")) << out;
        EXPECT_TRUE(Has(out, "SPLINE 0 256 control=4 fit=4")) << out;
        EXPECT_TRUE(Has(out, "ELLIPSE 0 256")) << out;
        EXPECT_TRUE(Has(out, "LEADER 0 256")) << out;
        EXPECT_TRUE(Has(out, "measurement=100")) << out;
        EXPECT_TRUE(Has(out, "measurement=20")) << out;
    } else {
        // What R12 lacks comes as what R12 programs drew: the hatch a block of lines.
        EXPECT_TRUE(Has(out, "INSERT 0 256 *X1 entities=")) << out;
        // R12 has no MTEXT, so the two lines come as two TEXT entities, both still on the layer
        // Notes.
        EXPECT_TRUE(Has(out, "TEXT Notes 256 第一行")) << out;
        EXPECT_TRUE(Has(out, "TEXT Notes 256 second line")) << out;
    }
    // DXF's dimension types: 0 is linear, 4 a radius and 5 an angle given by three points, one for
    // each dimension tool used.
    EXPECT_TRUE(Has(out, "DIMENSION 0 256 type=0 block=*D")) << out;
    EXPECT_TRUE(Has(out, "DIMENSION 0 256 type=4 block=*D")) << out;
    EXPECT_TRUE(Has(out, "DIMENSION 0 256 type=5 block=*D")) << out;
    EXPECT_TRUE(Has(out, "INSERT 0 256 Marker entities=1")) << out;
    EXPECT_TRUE(Has(out, "LAYER Notes color=3 on=True")) << out;
    EXPECT_FALSE(Has(out, "parts=-1")) << out;
    EXPECT_FALSE(Has(out, "AUDIT-ERROR")) << out;
}

// The drawing holds kinds that R12 lacks, so it is written as AC1027, the R2013 format. Here the
// audit may not even report a repair, which the other tests do not ask.
TEST(SavedTools, ANewDrawingWithEveryToolReadsInEzdxf) {
    Drawing d;
    d.name = "Drawing1";
    DrawEverything(d);
    const std::string bytes = WriteDxf(d);
    Saved s = CheckWithEzdxf(bytes, "new.dxf");
    ASSERT_EQ(s.status, 0) << s.out;
    EXPECT_TRUE(Has(s.out, "VERSION AC1027")) << s.out;
    ExpectEverything(s.out, false);
    EXPECT_FALSE(Has(s.out, "AUDIT-FIX")) << s.out;
    // And the control reads its own file back with the same entities.
    Drawing back;
    std::string error;
    ASSERT_TRUE(ReadDxf(bytes, back, error)) << error;
    // The same bytes go through the control's own reader, which must neither drop an entity nor
    // split one.
    EXPECT_EQ(back.entities.size(), d.entities.size());
    ASSERT_NE(back.FindBlock("Marker"), nullptr);
}

// A line and a dimension both exist in R12, so the writer stays with AC1009. The dimension is the
// first in the drawing and its block is therefore *D1.
TEST(SavedTools, ANewDrawingOfR12KindsStaysR12) {
    Drawing d;
    Add(d, Lines({{0, 0}, {10, 0}}));
    Add(d, LinearDimensionAuto(d, {0, 0}, {10, 0}, {5, -3}));
    const std::string bytes = WriteDxf(d);
    Saved s = CheckWithEzdxf(bytes, "r12.dxf");
    ASSERT_EQ(s.status, 0) << s.out;
    EXPECT_TRUE(Has(s.out, "VERSION AC1009")) << s.out;
    EXPECT_TRUE(Has(s.out, "DIMENSION 0 256 type=0 block=*D1")) << s.out;
    EXPECT_FALSE(Has(s.out, "AUDIT-ERROR")) << s.out;
}

// The tools must fit into what the file already has. Its one line lies at y = -40, clear of the
// shapes DrawEverything adds, so it cannot disturb the hatch's boundary.
TEST(SavedTools, AddedToFilesOfEveryVersionTheyReadInEzdxf) {
    for (const char* version : {"R12", "R2000", "R2018"}) {
        SCOPED_TRACE(version);
        const std::string dir = TempDir();
        const std::string path = dir + "/base.dxf";
        int status = 0;
        // Double quotes only within the script, as the shell takes it between single ones. The
        // path comes first and the version second.
        const std::string made = Shell(std::string("/usr/bin/python3 -c '\n"
                                                   "import sys, ezdxf\n"
                                                   "doc = ezdxf.new(sys.argv[2])\n"
                                                   "doc.layers.add(\"Walls\", color=1)\n"
                                                   "doc.modelspace().add_line((0, -40), (10, -40), "
                                                   "dxfattribs={\"layer\": \"Walls\"})\n"
                                                   "doc.saveas(sys.argv[1])\n"
                                                   "' ") +
                                           path + " " + version + " 2>&1",
                                       &status);
        ASSERT_EQ(status, 0) << made;
        Drawing d;
        std::string error;
        ASSERT_TRUE(ReadDxf(ReadFile(path), d, error)) << error;
        Shell("rm -rf " + dir, nullptr);
        DrawEverything(d);
        // A layer of the file changed: off, colour 5.
        for (Layer& l : d.layers)
            if (l.name == "Walls") {
                // In DXF a negative layer colour means off, so one number carries both changes.
                // edited is set with it to mark the file's own layer as changed.
                l.color = -5;
                l.edited = true;
            }
        const bool r12 = std::string(version) == "R12";
        Saved s = CheckWithEzdxf(WriteDxf(d), "saved.dxf");
        ASSERT_EQ(s.status, 0) << s.out;
        ExpectEverything(s.out, r12);
        EXPECT_TRUE(Has(s.out, "LINE Walls 256")) << s.out;
        EXPECT_TRUE(Has(s.out, "LAYER Walls color=-5 on=False")) << s.out;
    }
}

}  // namespace
}  // namespace cadctl::edit
