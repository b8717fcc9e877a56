/*
 * Checks that drawings survive cadctl::WriteDxf followed by cadctl::ReadDxf, that damaged input is
 * refused, and that ezdxf, an independent DXF library, agrees with both functions. The first tests
 * stay in memory, the last two pass temporary files to and from Python scripts. ReadDxf reports
 * failure by its return value and an error text, so a test that expects success stops with that
 * text before it looks into the drawing. The ezdxf tests need /usr/bin/python3 with ezdxf
 * installed.
 */
#include <gtest/gtest.h>

#include "Dxf.h"
#include "NativePlatform.h"

using cadctl::Drawing;
using cadctl::Entity;
using cadctl::EntityKind;
using cadctl::Point3;

namespace {

// Four entities: the first line and both texts keep the default layer and colour, the second line
// sets its own, and the second text adds a rotation. The ezdxf test spells these values out in its
// expected output, so a change here has to be made there too.
Drawing Sample() {
    Drawing d;
    d.name = "sample";
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {25, 0, 0}));
    // Negative, tiny and large coordinates show up a writer that prints too few digits: with six
    // significant digits 123456.789 would come back as 123457.
    Entity l = Entity::MakeLine({-1.25, 3.5, 2}, {1e-3, 123456.789, 0});
    l.layer = "Walls";
    l.color = 1;
    d.entities.push_back(l);
    Entity t = Entity::MakeText({0.5, 0.5, 0}, 1, "您好！ 欢迎使用VelmoraCAD编辑器!!!");
    d.entities.push_back(t);
    // The characters & < > and " are special in XML but not in DXF, so they have to come through
    // unchanged.
    Entity r = Entity::MakeText({10, 2, 0}, 2.5, "Rotated & <special> \"text\"", 30);
    d.entities.push_back(r);
    return d;
}

// Whatever is not a line is taken for a text, so the drawings compared here may hold only these
// two kinds. The drawing's name is not compared. A failed ASSERT leaves this helper but not the
// test that called it.
void ExpectSameEntities(const Drawing& a, const Drawing& b) {
    ASSERT_EQ(a.entities.size(), b.entities.size());
    for (size_t i = 0; i < a.entities.size(); ++i) {
        const Entity& x = a.entities[i];
        const Entity& y = b.entities[i];
        EXPECT_EQ(x.kind, y.kind) << i;
        EXPECT_EQ(x.layer, y.layer) << i;
        EXPECT_EQ(x.color, y.color) << i;
        if (x.kind == EntityKind::kLine) {
            const auto &lx = *x.As<cadctl::LineGeom>(), &ly = *y.As<cadctl::LineGeom>();
            // EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last place. The
            // index streamed after each check tells which entity differs.
            EXPECT_DOUBLE_EQ(lx.start.x, ly.start.x) << i;
            EXPECT_DOUBLE_EQ(lx.start.y, ly.start.y) << i;
            EXPECT_DOUBLE_EQ(lx.start.z, ly.start.z) << i;
            EXPECT_DOUBLE_EQ(lx.end.x, ly.end.x) << i;
            EXPECT_DOUBLE_EQ(lx.end.y, ly.end.y) << i;
            EXPECT_DOUBLE_EQ(lx.end.z, ly.end.z) << i;
        } else {
            const auto &tx = *x.As<cadctl::TextGeom>(), &ty = *y.As<cadctl::TextGeom>();
            EXPECT_DOUBLE_EQ(tx.insert.x, ty.insert.x) << i;
            EXPECT_DOUBLE_EQ(tx.insert.y, ty.insert.y) << i;
            EXPECT_DOUBLE_EQ(tx.insert.z, ty.insert.z) << i;
            EXPECT_EQ(tx.text, ty.text) << i;
            EXPECT_DOUBLE_EQ(tx.height, ty.height) << i;
            EXPECT_DOUBLE_EQ(tx.rotation, ty.rotation) << i;
        }
    }
}

}  // namespace

TEST(Dxf, WriteThenReadGivesTheSameEntities) {
    const Drawing d = Sample();
    Drawing back;
    std::string error;
    ASSERT_TRUE(cadctl::ReadDxf(cadctl::WriteDxf(d), back, error)) << error;
    ExpectSameEntities(d, back);
    // None of the entities WriteDxf puts out here may be of a kind that ReadDxf has to skip.
    EXPECT_EQ(back.skippedEntities, 0);
}

TEST(Dxf, ControlCharactersInTextsDoNotBreakTheFile) {
    Drawing d;
    // A DXF value ends with its line, so a raw line break in a text would shift all the code and
    // value pairs after it. The length 9 is given because the string holds a NUL, and the literal
    // is split after \x01 because the e would otherwise be read as one more hex digit.
    d.entities.push_back(Entity::MakeText({0, 0, 0}, 1,
                                          std::string("a\nb\rc\0d\x01"
                                                      "e",
                                                      9)));
    Drawing back;
    std::string error;
    ASSERT_TRUE(cadctl::ReadDxf(cadctl::WriteDxf(d), back, error)) << error;
    ASSERT_EQ(back.entities.size(), 1u);
    // Each of the four control characters, \n, \r, NUL and \x01, comes back as one space, so the
    // text keeps its length of 9.
    EXPECT_EQ(back.entities[0].As<cadctl::TextGeom>()->text, "a b c d e");
}

TEST(Dxf, CrLfLinesAndUnknownEntitiesAreHandled) {
    const std::string text =
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nCIRCLE\r\n  8\r\n0\r\n 10\r\n1.0\r\n 20\r\n1.0\r\n "
        "40\r\n2.0\r\n"
        "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n1\r\n 20\r\n2\r\n 11\r\n3\r\n 21\r\n4\r\n  0\r\nENDSEC\r\n  "
        "0\r\nEOF\r\n";
    Drawing d;
    std::string error;
    // The group codes are padded with spaces and the points have no z groups. Neither may make the
    // reader refuse the file.
    ASSERT_TRUE(cadctl::ReadDxf(text, d, error)) << error;
    ASSERT_EQ(d.entities.size(), 2u);
    ASSERT_NE(d.entities[0].As<cadctl::CircleGeom>(), nullptr);
    EXPECT_DOUBLE_EQ(d.entities[0].As<cadctl::CircleGeom>()->radius, 2);
    EXPECT_DOUBLE_EQ(d.entities[1].As<cadctl::LineGeom>()->end.y, 4);
    // Saved unchanged, the file comes back byte for byte.
    EXPECT_EQ(cadctl::WriteDxf(d), text);
}

TEST(Dxf, CorruptFilesAreRefusedAndTheTargetIsUntouched) {
    const std::string good = cadctl::WriteDxf(Sample());
    // DXF text is made of line pairs, a numeric group code and its value. The cases break this at
    // different levels: no pairs at all, a code or coordinate that is no number, nan, a section
    // that is never closed, a missing EOF. The case with a NUL byte needs its explicit length of
    // 12, or the string would end at the NUL.
    const std::string cases[] = {
        "",
        "AutoCAD Binary DXF\r\n\x1a",
        "hello world\n",
        "0\nSECTION\n2\n",  // odd
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nabc\n0\nENDSEC\n0\nEOF\n",
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnan\n0\nENDSEC\n0\nEOF\n",
        "x\nSECTION\n",
        good.substr(0, good.size() / 2),  // truncated: no EOF
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nEOF\n",
        std::string("0\nSECTION\n\0\n", 12),
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n62\n4e223\n0\nENDSEC\n0\nEOF\n",  // colour out of range
    };
    for (const std::string& c : cases) {
        // The target starts out with four entities, so a reader that cleared or filled it before
        // the whole input had been checked would leave a different count.
        Drawing d = Sample();
        std::string error;
        EXPECT_FALSE(cadctl::ReadDxf(c, d, error)) << c;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(d.entities.size(), Sample().entities.size());
    }
}

TEST(Dxf, SavedFileReadsBackInEzdxfWithTheSameEntities) {
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/saved.dxf";
    WriteAll(path, cadctl::WriteDxf(Sample()));
    int status = 0;
    // The script stands in single quotes for the shell, so the Python code inside can use double
    // quotes only. 2>&1 puts a traceback into the failure message, but also means that a mere
    // warning would break the exact comparison below.
    const std::string out = RunCommand(
        "/usr/bin/python3 -c '\n"
        "import sys, ezdxf\n"
        "# R12 keeps non-ASCII text in the DXF Unicode notation \\\\U+XXXX, as ezdxf itself writes it.\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "for e in doc.modelspace():\n"
        "    t = e.dxftype()\n"
        "    if t == \"LINE\":\n"
        "        print(\"LINE\", e.dxf.layer, e.dxf.color, tuple(e.dxf.start), tuple(e.dxf.end))\n"
        "    elif t == \"TEXT\":\n"
        "        print(\"TEXT\", e.dxf.layer, tuple(e.dxf.insert), e.dxf.height, e.dxf.rotation, "
        "ezdxf.decode_dxf_unicode(e.dxf.text))\n"
        "    else:\n"
        "        print(\"OTHER\", t)\n"
        "' " +
            path + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    // 256 is the DXF colour number for "by layer". The first text's rotation prints as 0 and not
    // 0.0, which is ezdxf's default for an absent value, so this also pins that a zero rotation is
    // left out of the file.
    EXPECT_EQ(out,
              "LINE 0 256 (0.0, 0.0, 0.0) (25.0, 0.0, 0.0)\n"
              "LINE Walls 1 (-1.25, 3.5, 2.0) (0.001, 123456.789, 0.0)\n"
              "TEXT 0 (0.5, 0.5, 0.0) 1.0 0 您好！ 欢迎使用VelmoraCAD编辑器!!!\n"
              "TEXT 0 (10.0, 2.0, 0.0) 2.5 30.0 Rotated & <special> \"text\"\n");
    RunCommand("rm -rf " + dir);
}

TEST(Dxf, FileWrittenByEzdxfLoads) {
    const std::string dir = MakeTempDir();
    for (const char* version : {"R12", "R2000", "R2018"}) {
        const std::string path = dir + "/ezdxf-" + version + ".dxf";
        int status = 0;
        const std::string out = RunCommand(
            std::string("/usr/bin/python3 -c '\n"
                        "import sys, ezdxf\n"
                        "doc = ezdxf.new(sys.argv[2])\n"
                        "msp = doc.modelspace()\n"
                        "msp.add_line((0, 0), (10, 5), dxfattribs={\"layer\": \"A\"})\n"
                        "msp.add_circle((3, 3), 1, dxfattribs={\"layer\": \"C\"})\n"
                        "msp.add_polyline2d([(0, 0), (1, 1), (2, 0)])\n"
                        "if sys.argv[2] != \"R12\":\n"
                        "    msp.add_lwpolyline([(0, 0), (4, 4)])\n"
                        "msp.add_text(\"中文 text\", dxfattribs={\"height\": 2, \"insert\": (1, 2)})\n"
                        "doc.saveas(sys.argv[1])\n"
                        "' ") +
                path + " " + version + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << out;
        std::string bytes = ReadAll(path);
        Drawing d;
        std::string error;
        ASSERT_TRUE(cadctl::ReadDxf(bytes, d, error)) << version << ": " << error;
        const bool r12 = std::string(version) == "R12";
        // The 2D polyline counts as one entity together with its three vertices, so line, circle,
        // polyline and text make four. The LWPOLYLINE, which R12 does not have, makes five.
        ASSERT_EQ(d.entities.size(), r12 ? 4u : 5u) << version;
        EXPECT_EQ(d.skippedEntities, 0) << version;
        // Written back, ezdxf finds every entity again, in the file's order.
        const std::string saved = dir + "/resaved-" + version + ".dxf";
        WriteAll(saved, cadctl::WriteDxf(d));
        const std::string types = RunCommand(
            "/usr/bin/python3 -c 'import sys, ezdxf; print(\" \".join(e.dxftype() + \":\" + e.dxf.layer for "
            "e in "
            "ezdxf.readfile(sys.argv[1]).modelspace()))' " +
                saved + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << types;
        EXPECT_EQ(types, r12 ? "LINE:A CIRCLE:C POLYLINE:0 TEXT:0\n"
                             : "LINE:A CIRCLE:C POLYLINE:0 LWPOLYLINE:0 TEXT:0\n")
            << version;
        EXPECT_EQ(d.entities[0].layer, "A");
        EXPECT_DOUBLE_EQ(d.entities[0].As<cadctl::LineGeom>()->end.x, 10);
        ASSERT_NE(d.entities[2].As<cadctl::PolylineGeom>(), nullptr);
        EXPECT_EQ(d.entities[2].As<cadctl::PolylineGeom>()->vertices.size(), 3u);
        // The text was added last, so back() finds it in both the four and the five entity files.
        const cadctl::TextGeom* text = d.entities.back().As<cadctl::TextGeom>();
        ASSERT_NE(text, nullptr);
        // The same text arrives as different bytes: R2018 files are UTF-8, while the older
        // versions use a code page and \U+XXXX for characters outside it.
        EXPECT_EQ(text->text, "中文 text") << version;
        EXPECT_DOUBLE_EQ(text->height, 2);
        EXPECT_DOUBLE_EQ(text->insert.y, 2);
    }
    RunCommand("rm -rf " + dir);
}
