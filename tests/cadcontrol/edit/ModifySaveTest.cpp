// Saving edited drawings: every kind the commands change, moved (in place, under its
// handle), copied (new handles) and one erased, in each version and format; ezdxf reads
// the file with the moved coordinates exactly, finds the copies and audits it clean,
// and the entities nobody touched keep the file's bytes.
#include <gtest/gtest.h>

#include <sstream>

#include "Dxf.h"
#include "NativePlatform.h"
#include "edit/History.h"
#include "edit/Transform.h"

using namespace cadctl;

namespace {

// The script goes to the shell between single quotes, so it may hold none of its own. The order of
// the entities is part of the test: the last two lines are the one erased and the one left alone,
// so a new kind belongs above them, inside the version check if R12 lacks it. A binary run saves
// twice to the same path, the second time over the ASCII file.
const char kMake[] = R"PY(
import sys, ezdxf
version, binary, path = sys.argv[1], sys.argv[2] == "1", sys.argv[3]
doc = ezdxf.new(version)
m = doc.modelspace()
blk = doc.blocks.new("B")
blk.add_line((0, 0), (1, 1))
blk.add_attdef("TAG", (0, 0), dxfattribs={"height": 0.5})
m.add_line((1, 2), (3, 4))
m.add_circle((5, 5), 2)
m.add_arc((0, 0), 3, 10, 80)
m.add_point((7, 7))
m.add_text("T", dxfattribs={"insert": (1, 1), "height": 2, "rotation": 30})
m.add_polyline2d([(0, 0), (2, 0), (2, 2)], dxfattribs={"closed": True})
m.add_polyline3d([(0, 0, 1), (2, 0, 2), (2, 2, 3)])
m.add_solid([(0, 0), (1, 0), (0, 1), (1, 1)])
m.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
ref = m.add_blockref("B", (10, 10))
ref.add_attrib("TAG", "value", (10, 10), dxfattribs={"height": 0.5})
if version != "R12":
    m.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0), (4, 4)], format="xyseb")
    m.add_ellipse((0, 0), major_axis=(4, 0), ratio=0.5, start_param=0.5, end_param=3)
    m.add_spline([(0, 0), (1, 2), (3, 1), (4, 4)])
    m.add_mtext("multi\\Pline", dxfattribs={"insert": (2, 3), "char_height": 1})
    h = m.add_hatch(color=3)
    h.paths.add_polyline_path([(0, 0), (5, 0), (5, 5), (0, 5)], is_closed=True)
    m.add_leader([(1, 1), (3, 3), (6, 3)])
    m.add_xline((0, 0), (1, 1))
    m.add_ray((1, 1), (0, 1))
m.add_line((50, 50), (60, 60))  # erased
m.add_line((70, 70), (80, 80))  # untouched
doc.saveas(path)
if binary:
    doc.saveas(path, fmt="bin")
)PY";

// What ezdxf reads: every model-space entity's type, handle and its first point, and
// the audit's error count.
const char kRead[] = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    t = e.dxftype()
    if t in ("LINE",): p = e.dxf.start
    elif t in ("CIRCLE", "ARC", "ELLIPSE"): p = e.dxf.center
    elif t == "POINT": p = e.dxf.location
    elif t in ("TEXT", "MTEXT", "INSERT"): p = e.dxf.insert
    elif t == "LWPOLYLINE": p = list(e.vertices())[0]
    elif t == "POLYLINE": p = list(e.points())[0]
    elif t in ("SOLID", "3DFACE"): p = e.dxf.vtx0
    elif t == "SPLINE": p = e.control_points[0] if len(e.control_points) else e.fit_points[0]
    elif t in ("XLINE", "RAY"): p = e.dxf.start
    elif t == "HATCH": p = e.paths[0].vertices[0]
    elif t == "LEADER": p = e.vertices[0]
    else: p = (0, 0)
    extra = ""
    if t == "INSERT":
        extra = " " + ",".join("%s=%s@%.6f" % (a.dxf.tag, a.dxf.text, a.dxf.insert[0]) for a in e.attribs)
    print("%s %s %.6f %.6f%s" % (t, e.dxf.handle, p[0], p[1], extra))
a = doc.audit()
print("audit", len(a.errors))
)PY";

// One row printed by kRead. The handle stays text because it is only compared for equality; extra
// is the rest of the row, which an INSERT fills with its attributes.
struct Line {
    std::string type, handle;
    double x = 0, y = 0;
    std::string extra;
};

std::vector<Line> Parse(const std::string& out, int& auditErrors) {
    std::vector<Line> lines;
    std::istringstream in(out);
    std::string row;
    // Stays -1 when no audit row comes, so a script that stopped halfway cannot pass for one that
    // found zero errors.
    auditErrors = -1;
    while (std::getline(in, row)) {
        std::istringstream r(row);
        Line l;
        r >> l.type;
        if (l.type == "audit") {
            r >> auditErrors;
            continue;
        }
        r >> l.handle >> l.x >> l.y;
        std::getline(r, l.extra);
        lines.push_back(l);
    }
    return lines;
}

// Each file makes the whole round: made by ezdxf, read by both programs, edited in one step,
// saved, read again and undone. The ASSERTs guard the indexing that follows them, while the
// EXPECTs let one run report several kinds that differ.
TEST(EditSave, MovedCopiedAndErasedEntitiesOfEveryKind) {
    const std::string dir = MakeTempDir();
    const struct {
        const char* version;
        bool binary;
    } files[] = {{"R12", false}, {"R2000", false}, {"R2000", true}, {"R2018", false}};
    for (const auto& f : files) {
        SCOPED_TRACE(std::string(f.version) + (f.binary ? " binary" : " ascii"));
        const std::string path = dir + "/" + f.version + (f.binary ? "b" : "a") + ".dxf";
        int status = 0;
        // stderr is joined to the output so that a Python traceback shows in the failure message.
        const std::string made = RunCommand("/usr/bin/python3 -c '" + std::string(kMake) + "' " + f.version +
                                                " " + (f.binary ? "1 " : "0 ") + path + " 2>&1",
                                            &status);
        ASSERT_EQ(status, 0) << made;
        // Kept for the whole round: the entities' source offsets point into these bytes, and the
        // undone drawing must give them back.
        const std::string original = ReadAll(path);
        Drawing d;
        std::string error;
        ASSERT_TRUE(ReadDxf(original, d, error)) << error;
        const int before = 0;
        int auditBefore = 0;
        const std::vector<Line> was =
            Parse(RunCommand("/usr/bin/python3 -c '" + std::string(kRead) + "' " + path), auditBefore);
        (void)before;
        // From here on row i of was and d.entities[i] are taken for the same entity, so both
        // readers must at least count alike.
        ASSERT_EQ(was.size(), d.entities.size());
        // Move all but the last two by (10, 5), copy each of them by (0, 100), erase the
        // second last.
        edit::History h;
        // The step only collects. d stays as it was read until Do, so the indices in changed and
        // removed refer to the drawing before the edit.
        edit::Step step;
        const size_t n = d.entities.size();
        // The sum is on the left because n is unsigned: n - 2 would wrap round in a drawing of
        // fewer than two entities.
        for (size_t i = 0; i + 2 < n; ++i) {
            Entity moved = d.entities[i];
            ASSERT_TRUE(edit::Transformable(moved)) << moved.typeName;
            ASSERT_TRUE(edit::TransformEntity(moved, edit::MoveBy({10, 5}))) << moved.typeName;
            step.changed.push_back({i, moved});
            // Starts again from the drawing's entity, not from moved, so the copy lies (0, 100)
            // from the file's position and not (10, 105).
            Entity copy = d.entities[i];
            ASSERT_TRUE(edit::TransformEntity(copy, edit::MoveBy({0, 100})));
            // Source, handle and id tie an entity to its place in the file. The copy has to lose
            // all three to be written as a new entity under a handle of its own.
            copy.source = {};
            copy.handle = 0;
            copy.id = kNoEntity;
            // An insert's attributes carry handles and sources of their own, which the lines above
            // do not reach.
            if (auto* ins = copy.As<InsertGeom>())
                for (Entity& a : ins->attribs) a.handle = 0, a.source = {};
            step.added.push_back(copy);
        }
        step.removed = {n - 2};
        ASSERT_TRUE(h.Do(d, step));
        const std::string saved = dir + "/saved-" + f.version + (f.binary ? "b" : "a") + ".dxf";
        WriteAll(saved, WriteDxf(d));
        int audit = -1;
        const std::string out =
            RunCommand("/usr/bin/python3 -c '" + std::string(kRead) + "' " + saved + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        const std::vector<Line> now = Parse(out, audit);
        EXPECT_EQ(audit, 0) << out;
        // The saved order is the moved entities, the untouched line, then the copies. The R12 file
        // holds 12 entities, so moved is 10 and 10 + 1 + 10 = 21 rows come back; the later
        // versions hold 20 and give 18 + 1 + 18 = 37.
        const size_t moved = n - 2;
        ASSERT_EQ(now.size(), moved + 1 + moved) << out;
        for (size_t i = 0; i < moved; ++i) {
            SCOPED_TRACE(was[i].type);
            EXPECT_EQ(now[i].type, was[i].type);
            EXPECT_EQ(now[i].handle, was[i].handle);  // edited in place
            // kRead prints six decimals; so tight a tolerance works because the points it prints
            // here are whole numbers.
            EXPECT_NEAR(now[i].x, was[i].x + 10, 1e-9);
            EXPECT_NEAR(now[i].y, was[i].y + 5, 1e-9);
            // In R12 the copy of the first line is now[11], at (1, 102).
            const Line& copy = now[moved + 1 + i];
            EXPECT_EQ(copy.type, was[i].type);
            EXPECT_NE(copy.handle, was[i].handle);
            EXPECT_NEAR(copy.x, was[i].x, 1e-9);
            EXPECT_NEAR(copy.y, was[i].y + 100, 1e-9);
            // Attributes must travel with their insert: x goes from 10 to 20 with the move, and
            // stays 10 in the copy, which shifts in y alone.
            if (was[i].type == "INSERT") {
                EXPECT_NE(now[i].extra.find("TAG=value@20.000000"), std::string::npos) << now[i].extra;
                EXPECT_NE(copy.extra.find("TAG=value@10.000000"), std::string::npos) << copy.extra;
            }
        }
        EXPECT_EQ(now[moved].handle, was[n - 1].handle);  // the untouched line
        // Its bytes are the file's (ASCII: find them in the output).
        if (!f.binary) {
            // Erasing index n - 2 brings the last line down into that place, which is the value of
            // moved. Its source still gives offset and length in the original bytes.
            const Entity& last = d.entities[moved];
            EXPECT_NE(ReadAll(saved).find(original.substr(last.source.offset, last.source.length)),
                      std::string::npos);
        }
        // Undone, the drawing saves as the file was.
        ASSERT_TRUE(h.Undo(d));
        // Compared byte for byte, in binary too, so Undo has to bring back the erased line, drop
        // the copies and put the moved entities back as they were read.
        EXPECT_EQ(WriteDxf(d), original);
    }
    RunCommand("rm -rf " + dir);
}

}  // namespace
