// The DXF reader's typed geometry, texts, errors and progress, and what saving does
// with handles. The corpus check (corpus/check_corpus.py) covers the breadth: every
// kind in every version, ASCII and binary, against ezdxf.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Dxf.h"
#include "NativePlatform.h"
#include "dxf/ProxyGraphic.h"

using cadctl::Drawing;
using cadctl::DxfError;
using cadctl::Entity;
using cadctl::EntityKind;

namespace {

// A DXF file written by ezdxf from a script whose `doc` and `msp` are given.
std::string Ezdxf(const std::string& version, const std::string& body, const std::string& dir) {
    // The body runs after doc and msp exist, so a caller passes just the drawing calls. The
    // setup=True argument makes ezdxf create its standard linetypes and text styles; the first
    // test relies on this for DASHED and OpenSans.
    const std::string script = dir + "/make.py";
    WriteAll(script, "import sys, ezdxf\ndoc = ezdxf.new('" + version +
                         "', setup=True)\nmsp = doc.modelspace()\n" + body + "\ndoc.saveas(sys.argv[1])\n");
    // The script and its output have fixed names in dir, so a second call in the same test
    // overwrites both. Callers keep the returned bytes, not the path.
    const std::string path = dir + "/out.dxf";
    int status = 0;
    // Standard error is folded into the output so that a Python traceback shows up in the failure
    // message. The check is EXPECT because gtest's ASSERT macros return without a value, which a
    // function returning a string can't do.
    const std::string out = RunCommand("/usr/bin/python3 " + script + " " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return ReadAll(path);
}

// Finds the entity of that kind after passing over skip earlier ones. The short circuit counts
// skip down on matching entities alone: with skip 1, the first polyline lowers it to 0 and the
// second is returned. The pointer goes into the list, so it must not be used after the list grows.
const Entity* First(const std::vector<Entity>& list, EntityKind kind, size_t skip = 0) {
    for (const Entity& e : list)
        if (e.kind == kind && skip-- == 0) return &e;
    return nullptr;
}

// gtest builds a new fixture for each test, so every test has a directory of its own and files
// such as out.dxf don't carry over from one test to the next.
class DxfReader : public ::testing::Test {
  protected:
    void SetUp() override { dir = MakeTempDir(); }
    // gtest calls this after a failed ASSERT as well, so the directory goes away on that path too.
    // The quotes keep the path one shell word.
    void TearDown() override { RunCommand("rm -rf '" + dir + "'"); }
    std::string dir;
};

}  // namespace

TEST_F(DxfReader, EveryKindReadsIntoItsGeometry) {
    // The C++ raw string hands its backslashes to Python unchanged. Python then halves them, so
    // the MTEXT written as A\\P in the script reaches the file as A\P.
    const std::string bytes = Ezdxf("R2018", R"(
doc.layers.add('WALLS', color=3, linetype='DASHED', lineweight=35).off()
doc.linetypes.add('GAS_LINE', pattern='A,.5,-.2,["GAS",STANDARD,S=.1,U=0.0,X=-0.1,Y=-.05],-.25', length=0.95)
msp.add_line((1, 2, 3), (4, 5, 6), dxfattribs={'layer': 'WALLS', 'true_color': 0x336699, 'lineweight': 50, 'ltscale': 2.5})
msp.add_xline((1, 1), (0, 1))
msp.add_point((7, 8), dxfattribs={'angle': 30})
msp.add_arc((1, 1), 2, 30, 300, dxfattribs={'extrusion': (0, 0, -1)})
msp.add_ellipse((10, 10), major_axis=(4, 1), ratio=0.4, start_param=0.5, end_param=2.5)
msp.add_lwpolyline([(0, 0, 0.1, 0.2, 0.5), (4, 0, 0, 0, 0), (4, 4, 0, 0, -1)], format='xyseb', close=True, dxfattribs={'elevation': 3})
face = msp.add_polyface()
face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
mesh = msp.add_polymesh(size=(2, 3))
msp.add_rational_spline([(0, 0), (2, 5), (5, 5), (7, 0)], weights=[1, 2, 2, 1], degree=3)
t = msp.add_text('Mid %%d %%uund%%u', dxfattribs={'height': 2, 'rotation': 30, 'width': 0.8, 'oblique': 12, 'style': 'OpenSans'})
t.set_placement((5, 5), align=ezdxf.enums.TextEntityAlignment.MIDDLE_CENTER)
msp.add_mtext('A\\P{\\H2x;B}', dxfattribs={'char_height': 1.5, 'width': 12, 'insert': (3, 4), 'attachment_point': 5, 'rotation': 10})
blk = doc.blocks.new('DOOR', base_point=(1, 0))
blk.add_attdef('TAG', (0, -1))
ref = msp.add_blockref('DOOR', (40, 1), dxfattribs={'rotation': 30, 'xscale': 2, 'yscale': 3, 'column_count': 4, 'row_count': 2, 'column_spacing': 5, 'row_spacing': 6})
ref.add_attrib('TAG', 'D-101', (40, 0))
h = msp.add_hatch(color=2)
h.set_pattern_fill('ANSI31', scale=0.5, angle=15)
h.dxf.hatch_style = 1
h.paths.add_polyline_path([(0, 0), (10, 0, 0.5), (10, 10)], is_closed=True)
ep = h.paths.add_edge_path()
ep.add_line((20, 0), (30, 0))
ep.add_arc((30, 5), 5, -90, 90, ccw=False)
ep.add_ellipse((25, 10), major_axis=(5, 0), ratio=0.3, start_angle=0, end_angle=180)
ep.add_spline(control_points=[(20, 10), (18, 6), (22, 3), (20, 0)], degree=3)
msp.add_3dface([(0, 0, 0), (1, 0, 1), (1, 1, 2)], dxfattribs={'invisible': 2})
msp.add_leader([(0, 0), (4, 4), (8, 4)])
msp.add_linear_dim(base=(0, -3), p1=(0, 0), p2=(10, 0)).render()
)",
                                    dir);
    Drawing d;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(bytes, d, error)) << error.message;
    EXPECT_EQ(d.header.version, "AC1032");
    ASSERT_NE(d.FindLayer("walls"), nullptr);  // names compare ignoring case
    // DXF keeps "off" as a negative colour number, not as a flag of its own. The script's off()
    // turns the layer's colour 3 into -3, and On() has to see that.
    EXPECT_FALSE(d.FindLayer("WALLS")->On());
    EXPECT_EQ(d.FindLayer("WALLS")->linetype, "DASHED");
    EXPECT_EQ(d.FindLayer("WALLS")->lineweight, 35);
    ASSERT_NE(d.FindLinetype("DASHED"), nullptr);
    EXPECT_FALSE(d.FindLinetype("DASHED")->elements.empty());
    // A text in a pattern names its style by the style's handle.
    ASSERT_NE(d.FindLinetype("GAS_LINE"), nullptr);
    // The pattern has three lengths: .5, -.2 and -.25. The bracketed text belongs to the length
    // before it, so it is found in element 1 and doesn't count as a fourth element.
    ASSERT_EQ(d.FindLinetype("GAS_LINE")->elements.size(), 3u);
    const cadctl::LinetypeElement& gas = d.FindLinetype("GAS_LINE")->elements[1];
    // The type is a set of bits, and 2 marks an embedded text. The mask lets other bits, such as
    // the one for absolute rotation, be set beside it.
    EXPECT_EQ(gas.type & 2, 2);
    EXPECT_EQ(gas.text, "GAS");
    EXPECT_DOUBLE_EQ(gas.scale, 0.1);
    EXPECT_DOUBLE_EQ(gas.offset.x, -0.1);
    ASSERT_NE(d.FindStyle("STANDARD"), nullptr);
    EXPECT_NE(d.FindStyle("STANDARD")->handle, 0u);
    EXPECT_EQ(gas.styleHandle, d.FindStyle("STANDARD")->handle);
    const auto& m = d.entities;

    const Entity* line = First(m, EntityKind::kLine);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->layer, "WALLS");
    EXPECT_EQ(line->trueColor, 0x336699);
    EXPECT_EQ(line->lineweight, 50);
    EXPECT_DOUBLE_EQ(line->linetypeScale, 2.5);
    EXPECT_NE(line->handle, 0u);
    // Entities in model space name its block record as their owner, so the handle read from the
    // entity has to agree with the one the reader found for model space itself.
    EXPECT_EQ(line->owner, d.source.modelSpaceRecord);
    EXPECT_DOUBLE_EQ(line->As<cadctl::LineGeom>()->end.z, 6);
    EXPECT_DOUBLE_EQ(First(m, EntityKind::kXLine)->As<cadctl::RayGeom>()->direction.y, 1);
    EXPECT_DOUBLE_EQ(First(m, EntityKind::kPoint)->As<cadctl::PointGeom>()->xAxisAngle, 30);

    const Entity* arc = First(m, EntityKind::kArc);
    // The arc keeps the numbers of its own coordinate system: the flipped extrusion is stored
    // beside the angles, and the end angle stays 300 instead of being mirrored on reading. Code
    // that uses the angles has to apply the extrusion.
    EXPECT_DOUBLE_EQ(arc->extrusion.z, -1);
    EXPECT_DOUBLE_EQ(arc->As<cadctl::ArcGeom>()->endAngle, 300);
    const auto* ell = First(m, EntityKind::kEllipse)->As<cadctl::EllipseGeom>();
    EXPECT_DOUBLE_EQ(ell->ratio, 0.4);
    // Ellipse parameters are in radians, unlike the arc's angles above, which are in degrees.
    EXPECT_DOUBLE_EQ(ell->startParam, 0.5);
    EXPECT_DOUBLE_EQ(ell->majorAxis.y, 1);

    const auto* lw = First(m, EntityKind::kLwPolyline)->As<cadctl::PolylineGeom>();
    // The closing segment is a flag and not a repeated point, so the three points of the script
    // stay three vertices. Code that walks the outline must add the segment from the last vertex
    // to the first itself.
    ASSERT_EQ(lw->vertices.size(), 3u);
    EXPECT_TRUE(lw->Closed());
    // The format 'xyseb' orders each tuple as x, y, start width, end width, bulge, so (0, 0, 0.1,
    // 0.2, 0.5) gives end width 0.2 and bulge 0.5.
    EXPECT_DOUBLE_EQ(lw->vertices[0].bulge, 0.5);
    EXPECT_DOUBLE_EQ(lw->vertices[0].endWidth, 0.2);
    EXPECT_DOUBLE_EQ(lw->vertices[2].bulge, -1);
    // An LWPOLYLINE stores one elevation for the whole line and just x and y for its points. The
    // reader puts that value in the vertices' z, so vertex 1, given as (4, 0), comes out at z 3.
    EXPECT_DOUBLE_EQ(lw->vertices[1].position.z, 3);  // the elevation
    // Polyface and polymesh are both POLYLINE entities in DXF, so they share a kind and are told
    // apart by flags. The skip counts 0 and 1 follow the order in which the script adds them.
    const auto* pface = First(m, EntityKind::kPolyline, 0)->As<cadctl::PolylineGeom>();
    EXPECT_TRUE(pface->flags & cadctl::kPolyface);
    // In the file the faces of a polyface are VERTEX records like its points. The reader separates
    // them: the triangle gives three positions in vertices and one entry in faces, not four
    // vertices.
    EXPECT_EQ(pface->vertices.size(), 3u);
    ASSERT_EQ(pface->faces.size(), 1u);
    // Face indices keep DXF's counting from 1, so the third corner is 3 and refers to vertices[2].
    // A negative index in DXF marks an invisible edge, which is why the numbers can't be used as
    // plain offsets.
    EXPECT_EQ(pface->faces[0][2], 3);
    const auto* pmesh = First(m, EntityKind::kPolyline, 1)->As<cadctl::PolylineGeom>();
    EXPECT_TRUE(pmesh->flags & cadctl::kPolyMesh);
    EXPECT_EQ(pmesh->meshM * pmesh->meshN, 6);
    EXPECT_EQ(pmesh->vertices.size(), 6u);

    const auto* spline = First(m, EntityKind::kSpline)->As<cadctl::SplineGeom>();
    EXPECT_EQ(spline->degree, 3);
    EXPECT_EQ(spline->controlPoints.size(), 4u);
    // A spline needs control points + degree + 1 knots, here 4 + 3 + 1 = 8.
    EXPECT_EQ(spline->knots.size(), 8u);
    ASSERT_EQ(spline->weights.size(), 4u);
    EXPECT_DOUBLE_EQ(spline->weights[1], 2);

    const auto* text = First(m, EntityKind::kText)->As<cadctl::TextGeom>();
    // The %%d code becomes the degree sign, which takes two bytes in UTF-8, and the %%u codes
    // vanish from the text and become marks instead.
    EXPECT_EQ(text->text, "Mid \xC2\xB0 und");
    ASSERT_EQ(text->marks.size(), 2u);
    // Offsets count bytes of the decoded text, not characters: "Mid " takes 4, the degree sign 2
    // and the space 1, so the underline starts at 7. The second mark is the %%u that ends it.
    EXPECT_EQ(text->marks[0].offset, 7u);
    EXPECT_FALSE(text->marks[0].overline);
    // MIDDLE_CENTER is stored as horizontal 1 and vertical 2. With such an alignment the text is
    // placed by its second point, so hasAlign and align matter here and not the insertion point.
    EXPECT_EQ(text->hAlign, 1);
    EXPECT_EQ(text->vAlign, 2);
    EXPECT_TRUE(text->hasAlign);
    EXPECT_DOUBLE_EQ(text->align.x, 5);
    EXPECT_DOUBLE_EQ(text->rotation, 30);
    EXPECT_DOUBLE_EQ(text->widthFactor, 0.8);
    EXPECT_DOUBLE_EQ(text->oblique, 12);
    EXPECT_EQ(text->style, "OpenSans");

    const auto* mt = First(m, EntityKind::kMText)->As<cadctl::MTextGeom>();
    EXPECT_EQ(mt->text, "A\\P{\\H2x;B}");  // inline codes are the layout's
    EXPECT_DOUBLE_EQ(mt->refWidth, 12);
    EXPECT_EQ(mt->attachment, 5);
    EXPECT_DOUBLE_EQ(mt->height, 1.5);

    const auto* ins = First(m, EntityKind::kInsert)->As<cadctl::InsertGeom>();
    EXPECT_EQ(ins->block, "DOOR");
    EXPECT_EQ(ins->columns, 4);
    EXPECT_EQ(ins->rows, 2);
    EXPECT_DOUBLE_EQ(ins->rowSpacing, 6);
    EXPECT_DOUBLE_EQ(ins->scale.y, 3);
    // In the file an ATTRIB is an entity of its own that follows the INSERT. The reader hangs it
    // on its insert, so code that walks the drawing's entities reaches attributes through attribs.
    ASSERT_EQ(ins->attribs.size(), 1u);
    EXPECT_EQ(ins->attribs[0].kind, EntityKind::kAttrib);
    EXPECT_EQ(ins->attribs[0].As<cadctl::TextGeom>()->tag, "TAG");
    EXPECT_EQ(ins->attribs[0].As<cadctl::TextGeom>()->text, "D-101");
    ASSERT_NE(d.FindBlock("door"), nullptr);
    EXPECT_DOUBLE_EQ(d.FindBlock("DOOR")->base.x, 1);
    EXPECT_EQ(d.FindBlock("DOOR")->entities[0].kind, EntityKind::kAttdef);

    const auto* hatch = First(m, EntityKind::kHatch)->As<cadctl::HatchGeom>();
    EXPECT_EQ(hatch->pattern, "ANSI31");
    EXPECT_FALSE(hatch->solid);
    EXPECT_EQ(hatch->islandStyle, 1);
    ASSERT_EQ(hatch->patternLines.size(), 1u);
    // ANSI31 has one family of lines at 45 degrees, and the hatch turns it by 15, so the stored
    // line is already at 60. Adding the hatch's own angle again when drawing would turn it twice.
    // The comparison has a tolerance because the angle is computed.
    EXPECT_NEAR(hatch->patternLines[0].angle, 60, 1e-9);
    ASSERT_EQ(hatch->paths.size(), 2u);
    EXPECT_TRUE(hatch->paths[0].isPolyline);
    ASSERT_EQ(hatch->paths[0].polyline.size(), 3u);
    EXPECT_DOUBLE_EQ(hatch->paths[0].polyline[1].bulge, 0.5);
    const auto& edges = hatch->paths[1].edges;
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0].type, cadctl::HatchEdgeType::kLine);
    // p1 is the end of a line edge: the script draws from (20, 0) to (30, 0).
    EXPECT_DOUBLE_EQ(edges[0].p1.x, 30);
    EXPECT_EQ(edges[1].type, cadctl::HatchEdgeType::kArc);
    EXPECT_DOUBLE_EQ(edges[1].radius, 5);
    // A clockwise arc has to keep its direction, because the edges of a path join end to end and
    // the reversed arc would start where it should end.
    EXPECT_FALSE(edges[1].counterClockwise);
    EXPECT_EQ(edges[2].type, cadctl::HatchEdgeType::kEllipse);
    EXPECT_DOUBLE_EQ(edges[2].ratio, 0.3);
    EXPECT_EQ(edges[3].type, cadctl::HatchEdgeType::kSpline);
    EXPECT_EQ(edges[3].controlPoints.size(), 4u);
    // The script passes no knots for this edge. The eight come from the file, where ezdxf writes a
    // generated knot vector: 4 control points + degree 3 + 1.
    EXPECT_EQ(edges[3].knots.size(), 8u);

    EXPECT_EQ(First(m, EntityKind::k3DFace)->As<cadctl::FaceGeom>()->invisibleEdges, 2);
    // A 3DFACE has four corners in the file, and a triangle repeats its third one, so the last
    // corner has the z of (1, 1, 2).
    EXPECT_DOUBLE_EQ(First(m, EntityKind::k3DFace)->As<cadctl::FaceGeom>()->corners[3].z, 2);  // a triangle
    EXPECT_EQ(First(m, EntityKind::kLeader)->As<cadctl::LeaderGeom>()->vertices.size(), 3u);
    const auto* dim = First(m, EntityKind::kDimension)->As<cadctl::DimensionGeom>();
    // The script's render() call makes ezdxf build the block with the dimension's lines and text.
    // The dimension refers to it by name, and this lookup proves that the reference leads
    // somewhere.
    ASSERT_NE(d.FindBlock(dim->block), nullptr);
    EXPECT_FALSE(d.FindBlock(dim->block)->entities.empty());
    // point14 is the second measured point, p2 in the script, so its x is 10.
    EXPECT_DOUBLE_EQ(dim->point14.x, 10);
}

TEST_F(DxfReader, TextsDecodeFromTheFilesCodePage) {
    // Every row puts raw bytes into a TEXT under a given version and code page. The \M+ row can be
    // traced with the rows above it: the digit 5 picks code page 936, where D6D0 is 中, and the
    // digit 1 picks 932, where 93FA is 日. In the last row %%065 is the character with decimal code
    // 65, and %%u leaves nothing in the text.
    struct Case {
        const char* version;
        const char* codePage;
        std::string raw;
        const char* expected;
    } cases[] = {
        {"AC1015", "ANSI_936", "\xD6\xD0\xCE\xC4 GBK", "中文 GBK"},
        {"AC1015", "ANSI_950", "\xA4\xA4\xA4\xE5", "中文"},
        {"AC1015", "ANSI_932", "\x93\xFA\x96\x7B\xB1", "日本ｱ"},
        {"AC1015", "ANSI_949", "\xB0\xA1", "가"},
        {"AC1015", "ANSI_1251", "\xCF\xF0\xE8", "При"},
        {"AC1015", "ANSI_1252", "caf\xE9 \x80", "café €"},
        {"AC1015", "ANSI_1252", "UTF-8 \xC3\xA9", "UTF-8 é"},  // valid UTF-8 in a 1252 file is taken as such
        {"AC1015", "ANSI_936", "\xD6", "\xEF\xBF\xBD"},        // a cut double-byte character
        {"AC1021", "ANSI_936", "\xE4\xB8\xAD", "中"},          // AutoCAD 2007 and later: UTF-8
        {"AC1015", "ANSI_1252", "\\U+4E2D\\u+6587 %%c%%d%%p %%%", "中文 ⌀°± %"},
        {"AC1015", "ANSI_1252", "\\M+5D6D0\\M+193FA", "中日"},
        {"AC1015", "ANSI_1252", "\\U+D83D\\U+DE00", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {"AC1009", "ANSI_1252", "%%065%%uA", "AA"},
    };
    for (const Case& c : cases) {
        // The file is the least that carries the two header variables and one entity. The header
        // comes first, as the version and code page have to be known before the text can be
        // decoded.
        const std::string file = std::string("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n") + c.version +
                                 "\n9\n$DWGCODEPAGE\n3\n" + c.codePage +
                                 "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n1\n" + c.raw +
                                 "\n0\nENDSEC\n0\nEOF\n";
        Drawing d;
        DxfError error;
        ASSERT_TRUE(cadctl::ReadDxf(file, d, error)) << error.message;
        // This has to stop the test and not just report, because the next line indexes the list.
        ASSERT_EQ(d.entities.size(), 1u);
        EXPECT_EQ(d.entities[0].As<cadctl::TextGeom>()->text, c.expected) << c.codePage << " " << c.raw;
    }
    // MTEXT keeps its formatting codes; an escaped backslash stays one.
    Drawing d;
    DxfError error;
    ASSERT_TRUE(
        cadctl::ReadDxf("0\nSECTION\n2\nENTITIES\n0\nMTEXT\n3\nfirst \\U+4E2D\\\n1\n\\P\\\\U+0041 \\U+005C "
                        "%%d\n0\nENDSEC\n0\nEOF\n",
                        d, error))
        << error.message;
    // Group 3 holds the start of a long MTEXT and group 1 its end, and the two are joined in that
    // order. The backslash ending the first piece and the one starting the second form an escaped
    // backslash, and so does the pair before U+0041, which therefore isn't decoded. The character
    // from \U+005C is a backslash itself and comes out doubled, so that the layout won't take it
    // for the start of a code.
    EXPECT_EQ(d.entities[0].As<cadctl::MTextGeom>()->text, "first 中\\\\P\\\\U+0041 \\\\ %%d");
}

TEST_F(DxfReader, TextsOfFilesWithoutACodePageFallBackToTheAnsiCodePage) {
    // No $DWGCODEPAGE: a byte that is not valid UTF-8 is a Windows-1252 character, in
    // files before AutoCAD 2007, in later (UTF-8) ones and in files without a header.
    const std::string entities =
        "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n1\n\xA9 2020 caf\xE9\n0\nENDSEC\n0\nEOF\n";
    // The text can't pass as UTF-8 under any of these heads: 0xA9 is a continuation byte with no
    // lead byte before it, and 0xE9 is a lead byte with no continuation after it.
    for (const std::string& head :
         {std::string(), std::string("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"),
          std::string("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n0\nENDSEC\n")}) {
        Drawing d;
        DxfError error;
        ASSERT_TRUE(cadctl::ReadDxf(head + entities, d, error)) << error.message;
        ASSERT_EQ(d.entities.size(), 1u);
        EXPECT_EQ(d.entities[0].As<cadctl::TextGeom>()->text, "© 2020 café") << head;
    }
}

TEST_F(DxfReader, EmbeddedObjectsApplicationGroupsAndExtendedDataStayOutOfTheEntity) {
    // An MTEXT and a multi-line ATTRIB as AutoCAD 2018 writes them: after the entity's
    // own groups an embedded object whose 10/11/40/41 are the direction, the insertion
    // point, the column width and height; application groups and extended data holding
    // the same codes. None of them is the entity's.
    const std::string file =
        "0\nSECTION\n2\nHEADER\n9\n$"
        "ACADVER\n1\nAC1032\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
        "0\nLAYER\n5\n10\n102\n{ACAD_XDICTIONARY\n62\n5\n102\n}\n2\nWALLS\n70\n0\n62\n3\n6\nCONTINUOUS\n"
        "1001\nAPP\n1070\n7\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
        "0\nMTEXT\n5\n2A8\n102\n{ACAD_REACTORS\n330\n1F\n10\n99\n102\n}\n330\n1F\n100\nAcDbEntity\n8\nWALLS\n"
        "100\nAcDbMText\n10\n40.5\n20\n115.0\n30\n0.0\n40\n10.0\n41\n65.9\n46\n0."
        "0\n71\n1\n72\n5\n1\nSplines\n"
        "73\n1\n44\n1.0\n101\nEmbedded "
        "Object\n70\n1\n10\n1.0\n20\n0.0\n30\n0.0\n11\n40.5\n21\n115.0\n31\n0.0\n"
        "40\n65.9\n41\n0.0\n42\n44.6\n43\n12.9\n71\n2\n72\n1\n44\n65.9\n45\n12.5\n73\n0\n74\n0\n46\n7.2\n"
        "1001\nAPP\n1040\n3.0\n"
        "0\nINSERT\n5\n300\n8\n0\n2\nB\n10\n0\n20\n0\n30\n0\n66\n1\n"
        "0\nATTRIB\n5\n301\n8\n0\n100\nAcDbText\n10\n2.0\n20\n3.0\n30\n0.0\n40\n2.5\n1\nfirst line\n100\n"
        "AcDbAttribute\n280\n0\n2\nTAG\n70\n0\n280\n1\n101\nEmbedded Object\n10\n2.0\n20\n3.0\n30\n0.0\n"
        "11\n1.0\n21\n0.0\n31\n0.0\n40\n40.0\n41\n0.0\n46\n0.0\n71\n1\n72\n5\n1\nfirst line\\Psecond line\n"
        "73\n1\n44\n1.0\n0\nSEQEND\n5\n302\n8\n0\n0\nENDSEC\n0\nEOF\n";
    Drawing d;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(file, d, error)) << error.message;
    // The ATTRIB belongs to the INSERT and the SEQEND just ends the list of attributes, so neither
    // is counted here.
    ASSERT_EQ(d.entities.size(), 2u);
    const auto* m = d.entities[0].As<cadctl::MTextGeom>();
    ASSERT_NE(m, nullptr);
    // The values show where a leak would come from. If the embedded object's groups reached the
    // entity, the insertion point would be (1, 0), the height 65.9 and the reference width 0, and
    // the reactors group holds a 10 with the value 99.
    EXPECT_DOUBLE_EQ(m->insert.x, 40.5);
    EXPECT_DOUBLE_EQ(m->insert.y, 115.0);
    EXPECT_DOUBLE_EQ(m->height, 10.0);
    EXPECT_DOUBLE_EQ(m->refWidth, 65.9);
    // The MTEXT has no group 11 of its own. The one in the file is the embedded object's insertion
    // point, and taking it for a direction would turn the text.
    EXPECT_FALSE(m->hasDirection);
    EXPECT_EQ(m->text, "Splines");
    // The embedded object's column settings are the MTEXT's columns.
    EXPECT_TRUE(m->columnsInText);
    // Inside the embedded object the same codes mean other things than in the MTEXT: 71 is the
    // column type, 72 the count, 44 the width, 45 the gutter, 73 the automatic height and 46 a
    // column height. They have to be read apart from the entity's own 71, 72, 73, 44 and 46.
    EXPECT_EQ(m->columnType, 2);
    EXPECT_EQ(m->columnCount, 1);
    EXPECT_DOUBLE_EQ(m->columnWidth, 65.9);
    EXPECT_DOUBLE_EQ(m->columnGutter, 12.5);
    EXPECT_FALSE(m->columnAutoHeight);
    EXPECT_EQ(m->columnHeights, std::vector<double>{7.2});
    EXPECT_EQ(d.entities[0].owner, 0x1Fu);
    const auto* ins = d.entities[1].As<cadctl::InsertGeom>();
    ASSERT_NE(ins, nullptr);
    ASSERT_EQ(ins->attribs.size(), 1u);
    const auto* a = ins->attribs[0].As<cadctl::TextGeom>();
    EXPECT_DOUBLE_EQ(a->insert.x, 2.0);
    EXPECT_DOUBLE_EQ(a->insert.y, 3.0);
    EXPECT_DOUBLE_EQ(a->height, 2.5);
    // The embedded object repeats the text with a second line. The attribute keeps the text of its
    // own group 1.
    EXPECT_EQ(a->text, "first line");
    const cadctl::Layer* walls = nullptr;
    for (const auto& l : d.layers)
        if (l.name == "WALLS") walls = &l;
    ASSERT_NE(walls, nullptr);
    // The layer record holds two groups 62: a 5 inside the braces of the application group and the
    // layer's own 3.
    EXPECT_EQ(walls->color, 3);
    EXPECT_EQ(cadctl::WriteDxf(d), file);  // everything kept for saving

    // A binary file with a group code no group has (AutoCAD Map writes such): read as a
    // text value and passed over.
    auto code = [](int c) {
        // Binary DXF as built here stores a group code in two bytes, low byte first. The odd code
        // below, 25409, is 0x6341 and goes out as 41 63.
        return std::string{static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF)};
    };
    // Text values in a binary file end with a zero byte and have no length, so the reader has to
    // find that byte even for a code it doesn't know. Otherwise it would lose its place in
    // everything that follows.
    auto text = [&](int c, const std::string& v) { return code(c) + v + std::string(1, '\0'); };
    std::string x(8, '\0');
    const double one = 1.0;
    std::memcpy(&x[0], &one, 8);
    // The length 22 is needed because the marker ends in a zero byte: 18 letters and spaces, CR,
    // LF, 0x1A and the zero. Without it the string would stop before the zero, and the reader
    // would not see the full marker.
    const std::string bin = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + text(0, "SECTION") +
                            text(2, "ENTITIES") + text(0, "POINT") + text(8, "0") +
                            text(25409, "MapDMDisplayStyleRegapp") + code(10) + x + code(20) + x + code(30) +
                            x + text(0, "ENDSEC") + text(0, "EOF");
    Drawing b;
    ASSERT_TRUE(cadctl::ReadDxf(bin, b, error)) << error.message;
    ASSERT_EQ(b.entities.size(), 1u);
    EXPECT_DOUBLE_EQ(b.entities[0].As<cadctl::PointGeom>()->position.x, 1.0);
    EXPECT_EQ(cadctl::WriteDxf(b), bin);
}

TEST_F(DxfReader, MTextColumnsOfAutoCad2007AreReadFromTheExtendedData) {
    const std::string file =
        "0\nSECTION\n2\nENTITIES\n0\nMTEXT\n5\n155\n8\n0\n100\nAcDbMText\n10\n0.8\n20\n11.6\n30\n0.0\n40\n2."
        "5\n"
        "41\n76.2\n46\n12.0\n71\n1\n72\n5\n1\nLine 1\\PLine 2\n73\n1\n44\n1.0\n1001\nACAD\n1000\n"
        "ACAD_MTEXT_COLUMN_INFO_"
        "BEGIN\n1070\n75\n1070\n1\n1070\n79\n1070\n0\n1070\n76\n1070\n3\n1070\n78\n1070\n0\n"
        "1070\n48\n1040\n24.6\n1070\n49\n1040\n1.2\n1070\n50\n1070\n2\n1040\n12.0\n1040\n10.0\n1000\n"
        "ACAD_MTEXT_COLUMN_INFO_END\n1000\nACAD_MTEXT_COLUMNS_BEGIN\n1070\n47\n1070\n2\n1005\n191\n1000\n"
        "ACAD_MTEXT_COLUMNS_END\n0\nMTEXT\n5\n191\n8\n0\n100\nAcDbMText\n10\n26.6\n20\n11.6\n30\n0.0\n40\n2."
        "5\n"
        "41\n76.2\n1\nLine 3\n0\nENDSEC\n0\nEOF\n";
    Drawing d;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(file, d, error)) << error.message;
    const auto* m = d.entities.at(0).As<cadctl::MTextGeom>();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->columnsInText);  // the further columns are MTEXTs of their own
    // The extended data lists the settings as a number naming the setting, then its value: 75 is
    // followed by type 1, 76 by count 3, 79 by automatic height 0, 48 by width 24.6 and 49 by
    // gutter 1.2. After 50 comes the number of heights, 2, and then the heights 12.0 and 10.0.
    EXPECT_EQ(m->columnType, 1);
    EXPECT_EQ(m->columnCount, 3);
    EXPECT_FALSE(m->columnAutoHeight);
    EXPECT_DOUBLE_EQ(m->columnWidth, 24.6);
    EXPECT_DOUBLE_EQ(m->columnGutter, 1.2);
    EXPECT_EQ(m->columnHeights, (std::vector<double>{12.0, 10.0}));
    EXPECT_DOUBLE_EQ(m->definedHeight, 12.0);
    // The MTEXT that holds the column data keeps the width of its group 41; the narrower column
    // width is in columnWidth. The linked MTEXT below is treated differently.
    EXPECT_DOUBLE_EQ(m->refWidth, 76.2);
    // The further column, an MTEXT of its own as wide as all of them, wraps at the
    // column width.
    const auto* second = d.entities.at(1).As<cadctl::MTextGeom>();
    // The second MTEXT is found through the handle 191 in the first one's extended data. Its own
    // group 41 says 76.2, and it has no group 46, so both values checked here come from the first
    // MTEXT.
    EXPECT_DOUBLE_EQ(second->refWidth, 24.6);
    EXPECT_DOUBLE_EQ(second->definedHeight, 12.0);
    // The width and height given to the second MTEXT live in memory. Saving still writes its 76.2,
    // because an entity nobody edited goes out as it was read.
    EXPECT_EQ(cadctl::WriteDxf(d), file);
}

TEST_F(DxfReader, WipeoutFramesFollowTheWipeoutVariables) {
    // The null entry stands for a file without the variables object. The element type is spelled
    // out because strings and nullptr in one list would not deduce to a common type.
    for (const char* flag : std::initializer_list<const char*>{"0", "1", nullptr}) {
        std::string file = "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n0\n20\n0\n0\nENDSEC\n";
        if (flag)
            file +=
                std::string(
                    "0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n5\nC\n0\nWIPEOUTVARIABLES\n5\n279\n330\nC\n") +
                "100\nAcDbWipeoutVariables\n70\n" + flag + "\n0\nENDSEC\n";
        file += "0\nEOF\n";
        Drawing d;
        DxfError error;
        ASSERT_TRUE(cadctl::ReadDxf(file, d, error)) << error.message;
        // Without the object the frame counts as shown. The test for null has to come first,
        // because building a std::string from a null pointer is undefined.
        EXPECT_EQ(d.header.wipeoutFrame, !flag || std::string(flag) == "1") << (flag ? flag : "none");
        EXPECT_EQ(cadctl::WriteDxf(d), file);
    }
}

TEST_F(DxfReader, TablesAndNewerDimensionsReferToTheirGeometryBlocks) {
    // ACAD_TABLE: its *T block at the insertion point, turned to the table's direction;
    // the table's own 41/70/71 (cell data) are not an array's or a scale's.
    const std::string file =
        "0\nSECTION\n2\nENTITIES\n0\nACAD_TABLE\n5\n9C\n100\nAcDbEntity\n8\nT\n100\nAcDbBlockReference\n2\n*"
        "T1\n"
        "10\n105.0\n20\n145.0\n30\n0.0\n100\nAcDbTable\n342\n6B\n11\n0.0\n21\n1.0\n31\n0.0\n90\n22\n91\n3\n"
        "141\n11.0\n41\n9.0\n70\n3\n71\n2\n2\nNOT_THE_BLOCK\n10\n9\n20\n9\n"
        "0\nARC_DIMENSION\n5\nA0\n8\n0\n100\nAcDbDimension\n2\n*"
        "D7\n10\n1\n20\n2\n30\n0\n70\n5\n100\nAcDbArcDimension\n"
        "13\n0\n23\n0\n33\n0\n40\n0.5\n41\n1.5\n"
        "0\nLARGE_RADIAL_DIMENSION\n5\nA1\n8\n0\n100\nAcDbDimension\n2\n*D8\n10\n3\n20\n4\n30\n0\n70\n9\n"
        "0\nENDSEC\n0\nEOF\n";
    Drawing d;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(file, d, error)) << error.message;
    ASSERT_EQ(d.entities.size(), 3u);
    EXPECT_EQ(d.entities[0].typeName, "ACAD_TABLE");
    const auto* t = d.entities[0].As<cadctl::InsertGeom>();
    ASSERT_NE(t, nullptr);
    // A second group 2 and a second 10/20 pair follow in the AcDbTable part. The block name and
    // the insertion point have to come from the AcDbBlockReference part, or the result would be
    // NOT_THE_BLOCK at (9, 9).
    EXPECT_EQ(t->block, "*T1");
    EXPECT_DOUBLE_EQ(t->insert.x, 105);
    EXPECT_DOUBLE_EQ(t->insert.y, 145);
    // The table has a direction vector and no angle: (0, 1) in groups 11 and 21 gives 90 degrees.
    EXPECT_DOUBLE_EQ(t->rotation, 90);
    // The table's 41 is 9, its 70 is 3 and its 71 is 2. In an INSERT those codes are the x scale,
    // the columns and the rows, so reading them that way would draw the block six times at nine
    // times the width.
    EXPECT_DOUBLE_EQ(t->scale.x, 1);
    EXPECT_EQ(t->columns, 1);
    EXPECT_EQ(t->rows, 1);
    for (size_t i : {1u, 2u}) {
        const auto* dim = d.entities[i].As<cadctl::DimensionGeom>();
        ASSERT_NE(dim, nullptr) << d.entities[i].typeName;
        // Both dimension types keep their own type name but share the geometry of an ordinary
        // dimension, so code that draws a dimension from its block needs no case for them.
        EXPECT_EQ(dim->block, i == 1 ? "*D7" : "*D8");
    }
    EXPECT_EQ(cadctl::WriteDxf(d), file);
}

TEST_F(DxfReader, CommentsAnyGroupOrderAndNoHeader) {
    const std::string file =
        "999\nwritten by hand\n0\nSECTION\n2\nENTITIES\n999\ncomment between entities\n0\nCIRCLE\n40\n2.5\n"
        "999\ninside an entity\n20\n-1\n10\n3\n8\nL1\n62\n3\n0\nENDSEC\n999\nat the end\n0\nEOF\n";
    Drawing d;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(file, d, error)) << error.message;
    ASSERT_EQ(d.entities.size(), 1u);
    const auto* c = d.entities[0].As<cadctl::CircleGeom>();
    // The file gives the radius first, then y, then x, with a comment between them. The values
    // have to be stored by group code and not by position.
    EXPECT_DOUBLE_EQ(c->center.x, 3);
    EXPECT_DOUBLE_EQ(c->center.y, -1);
    EXPECT_DOUBLE_EQ(c->radius, 2.5);
    EXPECT_EQ(d.entities[0].layer, "L1");
    EXPECT_EQ(d.entities[0].color, 3);
    // A file without a header is taken as AC1009, the version of AutoCAD R12.
    EXPECT_EQ(d.header.version, "AC1009");
    EXPECT_EQ(cadctl::WriteDxf(d), file);  // comments and all, as read

    // A section closed early, its groups going on after ENDSEC (as an old dxflib writes
    // them): passed over, the rest read.
    const std::string early =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n9\n$DIMASZ\n40\n2.5\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n2\n0\nENDSEC\n0\nEOF\n";
    Drawing e;
    ASSERT_TRUE(cadctl::ReadDxf(early, e, error)) << error.message;
    ASSERT_EQ(e.entities.size(), 1u);
    // The version was set before the early ENDSEC and must survive it. The stray $DIMASZ groups
    // and the second ENDSEC are skipped on reading, yet they are still written back below.
    EXPECT_EQ(e.header.version, "AC1015");
    EXPECT_EQ(cadctl::WriteDxf(e), early);
}

TEST_F(DxfReader, RefusalsSayWhatAndWhere) {
    struct Case {
        std::string file;
        DxfError::Kind kind;
        size_t line;
        const char* section;
        const char* mention;
    } cases[] = {
        {"", DxfError::Kind::kEmpty, 0, "", "empty"},
        {"hello\nworld\n", DxfError::Kind::kNotDxf, 1, "", "line 1"},
        {"0\nLINE\n0\nEOF\n", DxfError::Kind::kNotDxf, 1, "", "not a DXF file"},
        {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nabc\n0\nENDSEC\n0\nEOF\n", DxfError::Kind::kBadValue, 7,
         "ENTITIES", "line 7 (group 10, section ENTITIES)"},
        {"0\nSECTION\n2\nENTITIES\n0\nLINE\n62\n99999\n0\nENDSEC\n0\nEOF\n", DxfError::Kind::kBadValue, 7,
         "ENTITIES", "out of range"},
        {"0\nSECTION\n2\nHEADER\n9\n$LTSCALE\n40\nx\n0\nENDSEC\n0\nEOF\n", DxfError::Kind::kBadValue, 7,
         "HEADER", "line 7"},
        {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n", DxfError::Kind::kTruncated, 7, "ENTITIES",
         "middle of a group"},
        {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n", DxfError::Kind::kTruncated, 0, "ENTITIES",
         "not closed"},
        {"0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nLINE\n0\nENDSEC\n0\nEOF\n", DxfError::Kind::kStructure,
         11, "BLOCKS", "block B is not closed"},
        {"0\nSECTION\n2\nENTITIES\n0\nHATCH\n91\n1\n92\n0\n93\n1\n72\n9\n0\nENDSEC\n0\nEOF\n",
         DxfError::Kind::kBadValue, 13, "ENTITIES", "unknown boundary edge type"},
        {std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02\0ENTI", 38), DxfError::Kind::kTruncated,
         0, "", "binary file ends"},
    };
    for (const Case& c : cases) {
        Drawing d;
        // The drawing starts with one entity so that a read that fails halfway would show: the
        // list would be emptied or have grown. A reader has to fill a drawing of its own and hand
        // it over on success.
        d.entities.push_back(Entity::MakeLine({0, 0, 0}, {1, 1, 0}));
        DxfError error;
        // The checks are EXPECT so that one wrong row doesn't hide the rows after it.
        EXPECT_FALSE(cadctl::ReadDxf(c.file, d, error)) << c.file;
        EXPECT_EQ(error.kind, c.kind) << c.file << " -> " << error.message;
        EXPECT_EQ(error.line, c.line) << c.file << " -> " << error.message;
        EXPECT_EQ(error.section, c.section) << c.file << " -> " << error.message;
        EXPECT_NE(error.message.find(c.mention), std::string::npos) << c.file << " -> " << error.message;
        EXPECT_EQ(d.entities.size(), 1u);  // untouched
    }
}

TEST_F(DxfReader, ReportsProgressAndCanBeCancelled) {
    // The file is grown to 3 MiB, since the shift binds before the comparison. It has to be large
    // enough for several progress calls, as the test asks for at least three.
    std::string file = "0\nSECTION\n2\nENTITIES\n";
    while (file.size() < 3u << 20) file += "0\nLINE\n8\n0\n10\n1.5\n20\n2.5\n11\n3.5\n21\n4.5\n";
    file += "0\nENDSEC\n0\nEOF\n";
    std::vector<size_t> seen;
    cadctl::DxfReadOptions options;
    // Returning true lets the read go on. The total is the size of the input in bytes, so done and
    // total are in the same unit.
    options.progress = [&](size_t done, size_t total) {
        EXPECT_EQ(total, file.size());
        seen.push_back(done);
        return true;
    };
    Drawing d;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(file, d, error, options)) << error.message;
    ASSERT_GE(seen.size(), 3u);
    // The counts have to rise strictly: a repeated value would fail as well as one that goes back.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);

    // The callback refuses at the first report of 1 MiB or more, which falls well inside the 3 MiB
    // file. The read then has to fail as cancelled and leave the drawing empty, though many lines
    // were parsed by then.
    options.progress = [](size_t done, size_t) { return done < (1u << 20); };
    Drawing untouched;
    EXPECT_FALSE(cadctl::ReadDxf(file, untouched, error, options));
    EXPECT_EQ(error.kind, DxfError::Kind::kCancelled);
    EXPECT_TRUE(untouched.entities.empty());
}

TEST_F(DxfReader, AddedEntitiesTakeHandlesFromTheSeedAndEditedOnesAreWrittenInPlace) {
    const std::string bytes = Ezdxf("R2000", "msp.add_line((0, 0), (1, 1))\nmsp.add_circle((5, 5), 2)", dir);
    Drawing d;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(bytes, d, error)) << error.message;
    // $HANDSEED is the next free handle. It is kept in a variable here because the saved file is
    // expected to hand it to the new text and then store the value one higher.
    const uint64_t seed = d.header.handseed;
    ASSERT_GT(seed, 0u);
    ASSERT_EQ(d.entities.size(), 2u);
    const uint64_t lineHandle = d.entities[0].handle;
    d.entities[0].As<cadctl::LineGeom>()->end = {7, 8, 0};
    // The test sets the flag itself, together with the new end point. The line then has to come
    // back as the first entity with its old handle: replaced where it stood, not moved to the end
    // as a new one.
    d.entities[0].edited = true;
    d.entities.push_back(Entity::MakeText({1, 1, 0}, 2, "新 text"));
    Drawing back;
    ASSERT_TRUE(cadctl::ReadDxf(cadctl::WriteDxf(d), back, error)) << error.message;
    ASSERT_EQ(back.entities.size(), 3u);
    EXPECT_EQ(back.entities[0].handle, lineHandle);
    EXPECT_DOUBLE_EQ(back.entities[0].As<cadctl::LineGeom>()->end.y, 8);
    EXPECT_EQ(back.entities[1].kind, EntityKind::kCircle);
    EXPECT_EQ(back.entities[2].handle, seed);
    // The new entity was made without an owner from the file. The writer has to supply the model
    // space record, as entities read from the file have it.
    EXPECT_EQ(back.entities[2].owner, back.source.modelSpaceRecord);
    EXPECT_EQ(back.entities[2].As<cadctl::TextGeom>()->text, "新 text");
    EXPECT_EQ(back.header.handseed, seed + 1);

    // A file that ends without EOF and without a final line end: the added entities'
    // section starts on a line of its own.
    const std::string cut =
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n0\nENDBLK\n0\nENDSEC\n999\nend";
    Drawing c;
    ASSERT_TRUE(cadctl::ReadDxf(cut, c, error)) << error.message;
    // The file has no ENTITIES section, so saving has to add one after the last bytes. Put
    // directly behind them, its first group code would run into the comment and give the line
    // "end0".
    c.entities.push_back(Entity::MakeLine({0, 0, 0}, {2, 2, 0}));
    Drawing cutBack;
    ASSERT_TRUE(cadctl::ReadDxf(cadctl::WriteDxf(c), cutBack, error)) << error.message;
    EXPECT_EQ(cutBack.entities.size(), 1u);

    // A $HANDSEED below handles in use (as some writers leave it): the added entity
    // takes the next handle above all of them.
    const std::string low =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n26\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n26\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nPOINT\n5\n9A\n8\n0\n"
        "10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n";
    Drawing l;
    ASSERT_TRUE(cadctl::ReadDxf(low, l, error)) << error.message;
    l.entities.push_back(Entity::MakeLine({0, 0, 0}, {2, 2, 0}));
    Drawing lowBack;
    ASSERT_TRUE(cadctl::ReadDxf(cadctl::WriteDxf(l), lowBack, error)) << error.message;
    ASSERT_EQ(lowBack.entities.size(), 3u);
    // Handles are hexadecimal. The seed says 26, which the line already has, and the point has 9A,
    // so the new line gets 9B and the seed becomes 9C.
    EXPECT_EQ(lowBack.entities[2].handle, 0x9Bu);
    EXPECT_EQ(lowBack.header.handseed, 0x9Cu);
}

TEST_F(DxfReader, CarriageReturnLineEndsReadAsEzdxfReadsThem) {
    std::string lf =
        Ezdxf("R2000", "msp.add_line((0, 0), (1, 1))\nmsp.add_text('cr', dxfattribs={'height': 2})", dir);
    // Any CR is removed first so that the replacement below gives exactly one CR per line. A CR LF
    // pair would otherwise turn into two CRs and add an empty line after every line.
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    std::string cr = lf;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    const std::string path = dir + "/cr.dxf";
    WriteAll(path, cr);
    int status = 0;
    // ezdxf reads the same CR file, so the test rests on what another reader makes of it and not
    // just on this one's view.
    const std::string types = RunCommand(
        "/usr/bin/python3 -c \"import sys, ezdxf; print(' '.join(e.dxftype() for e in "
        "ezdxf.readfile(sys.argv[1]).modelspace()))\" " +
            path + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << types;
    EXPECT_EQ(types, "LINE TEXT\n");

    Drawing a, b;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(lf, a, error)) << error.message;
    ASSERT_TRUE(cadctl::ReadDxf(cr, b, error)) << error.message;
    ASSERT_EQ(b.entities.size(), 2u);
    // The LF file serves as the reference: handles and seed must be the same whichever line end
    // the file uses.
    EXPECT_EQ(b.entities[0].handle, a.entities[0].handle);
    EXPECT_EQ(b.entities[1].As<cadctl::TextGeom>()->text, "cr");
    EXPECT_EQ(b.header.handseed, a.header.handseed);
    // Saved unchanged it is the same bytes; an added entity keeps the file's line ends.
    EXPECT_EQ(cadctl::WriteDxf(b), cr);
    b.entities.push_back(Entity::MakeLine({0, 0, 0}, {2, 2, 0}));
    const std::string saved = cadctl::WriteDxf(b);
    // One LF would be enough to show that the added entity was written with a fixed line end and
    // not with the file's.
    EXPECT_EQ(saved.find('\n'), std::string::npos);
    Drawing back;
    ASSERT_TRUE(cadctl::ReadDxf(saved, back, error)) << error.message;
    EXPECT_EQ(back.entities.size(), 3u);
}

// $HANDSEED is only a hint: added entities never take a handle the file already gives
// out, and a file without room for them is refused, not written with a wrapped seed.
TEST_F(DxfReader, AddedHandlesStartAboveTheLargestHandleWhateverTheSeedSays) {
    const std::string good = Ezdxf("R2000", "msp.add_line((0, 0), (1, 1))", dir);
    Drawing probe;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(good, probe, error)) << error.message;
    const uint64_t seed = probe.header.handseed;
    // The seed is printed in hexadecimal capitals, as the file holds it, so that it can be
    // searched for. Sixteen digits and the closing zero fit in the 20 characters.
    char seedText[20];
    std::snprintf(seedText, sizeof seedText, "%llX", static_cast<unsigned long long>(seed));
    const size_t at = good.find("$HANDSEED");
    ASSERT_NE(at, std::string::npos);
    // The search starts at $HANDSEED because the same digits may stand earlier in the file.
    // Everything outside those digits stays as ezdxf wrote it.
    const size_t value = good.find(seedText, at);
    ASSERT_NE(value, std::string::npos);
    auto withSeed = [&](const std::string& s) {
        return good.substr(0, value) + s + good.substr(value + std::strlen(seedText));
    };
    // The stale and the oversized seeds lead to the same first handle, the one ezdxf had written,
    // because the file's handles are the same in every row. The last seed lies above them and is
    // used as it stands.
    struct Case {
        const char* seed;
        bool saves;
        uint64_t first;  // 0: the file's seed
    } cases[] = {
        {"1", true, 0},  // stale: the tables own handles above it
        {"A", true, 0},
        {"FFFFFFFFFFFFFFFF", true, 0},   // no room above the seed, room above the file's handles
        {"10000000", true, 0x10000000},  // a seed above every handle is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Drawing d;
        ASSERT_TRUE(cadctl::ReadDxf(withSeed(c.seed), d, error)) << error.message;
        d.entities.push_back(Entity::MakeLine({0, 0, 0}, {2, 2, 0}));
        d.entities.push_back(Entity::MakeText({1, 1, 0}, 2, "t"));
        std::string out, why;
        // This form of WriteDxf returns whether the drawing could be written and puts the reason
        // for a refusal in why.
        ASSERT_EQ(cadctl::WriteDxf(d, out, why), c.saves) << why;
        const std::string path = dir + "/saved.dxf";
        WriteAll(path, out);
        Drawing back;
        ASSERT_TRUE(cadctl::ReadDxf(out, back, error)) << error.message;
        const uint64_t first = c.first ? c.first : seed;
        // The file has one line of its own at index 0, so the two additions are at 1 and 2. They
        // take consecutive handles, and the seed ends two above the first: 10000000 leads to
        // 10000000, 10000001 and a seed of 10000002.
        EXPECT_EQ(back.entities[1].handle, first);
        EXPECT_EQ(back.entities[2].handle, first + 1);
        EXPECT_EQ(back.header.handseed, first + 2);
        int status = 0;
        const std::string audit = RunCommand(
            "/usr/bin/python3 -c \"import sys, ezdxf; a = ezdxf.readfile(sys.argv[1]).audit(); "
            "print(len(a.errors), len(a.fixes))\" " +
                path + " 2>&1",
            &status);
        // ezdxf's audit finds such things as duplicate handles and broken references. Comparing
        // the whole output also catches a run that failed, since a traceback is not "0 0".
        EXPECT_EQ(audit, "0 0\n");
    }

    // The file's own largest handle is the last one: nothing can be added.
    std::string full = good;
    // ezdxf pads group codes to three places, so the handle group of the first LINE starts with
    // two spaces and a 5. If the LINE were not found, the outer search would start past the end
    // and the check below would stop the test.
    const size_t h = full.find("\n  5\n", full.find("\n  0\nLINE\n"));
    ASSERT_NE(h, std::string::npos);
    // The searched text is 5 characters long, so h + 5 is the first digit of the handle, and the
    // value runs to the next line end.
    const size_t hv = h + 5, he = full.find('\n', hv);
    full = full.substr(0, hv) + "FFFFFFFFFFFFFFFF" + full.substr(he);
    Drawing d;
    ASSERT_TRUE(cadctl::ReadDxf(full, d, error)) << error.message;
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {2, 2, 0}));
    std::string out, why;
    // FFFFFFFFFFFFFFFF is the largest 64-bit value, and one more would wrap to 0, which is no
    // valid handle. The save has to be refused with a reason instead.
    EXPECT_FALSE(cadctl::WriteDxf(d, out, why));
    EXPECT_NE(why.find("handles have run out"), std::string::npos) << why;
}

namespace {

// Proxy graphics streams for the tests: little-endian commands behind the stream's
// size and command count.
struct Stream {
    std::string commands;
    int count = 0;
    // The bytes are taken by shifting, lowest first, so 0x12345678 goes out as 78 56 34 12
    // whatever the byte order of the machine. F64 copies the double as it lies in memory and so
    // needs a little-endian machine.
    static std::string U32(uint32_t v) {
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k) s[static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
        return s;
    }
    static std::string F64(double v) {
        std::string s(8, '\0');
        std::memcpy(&s[0], &v, 8);
        return s;
    }
    static std::string P3(double x, double y, double z = 0) { return F64(x) + F64(y) + F64(z); }
    // The size in front of a command includes its own 8 bytes of size and type. A line with two
    // points has 4 + 24 + 24 = 52 bytes of data and a size of 60. Returning the stream lets the
    // calls be chained.
    Stream& Add(uint32_t type, const std::string& data) {
        commands += U32(static_cast<uint32_t>(data.size() + 8)) + U32(type) + data;
        ++count;
        return *this;
    }
    // The header is built when asked for, so commands can still be added later. Its size includes
    // its own 8 bytes, as with the commands.
    std::string Bytes() const {
        return U32(static_cast<uint32_t>(commands.size() + 8)) + U32(static_cast<uint32_t>(count)) + commands;
    }
};

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string h;
    // The loop variable is unsigned so that bytes from 0x80 up give an index from 0 to 15; as a
    // signed char they could give a negative one.
    for (unsigned char c : bytes) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

}  // namespace

TEST(ProxyGraphic, CommandsBecomeEntitiesWithTheirAttributes) {
    using S = Stream;
    // Layer and linetype commands carry an index into these lists, counted from 0, so index 1
    // gives WALLS and DASHED.
    cadctl::dxf::ProxyGraphicNames names;
    names.layers = {"0", "WALLS"};
    names.linetypes = {"CONTINUOUS", "DASHED"};
    const std::string square = S::U32(4) + S::P3(0, 0) + S::P3(2, 0) + S::P3(2, 2) + S::P3(0, 2);
    // The order of the commands matters: colour, layer, linetype and transformation act on what
    // follows them. That is why the circle and arc have the defaults and the line after them is
    // red and on WALLS.
    Stream s;
    s.Add(2, S::P3(1, 2) + S::F64(3) + S::P3(0, 0, 1))  // circle
        .Add(4, S::P3(0, 0) + S::F64(2) + S::P3(0, 0, 1) + S::P3(0, 1) + S::F64(3.14159265358979 / 2))  // arc
        .Add(14, S::U32(1))                             // colour red
        .Add(16, S::U32(1))                             // layer WALLS
        .Add(6, S::U32(2) + S::P3(0, 0) + S::P3(5, 5))  // a line
        .Add(22, S::U32(0xC2336699))                    // true colour
        .Add(18, S::U32(1))                             // DASHED
        .Add(20, S::U32(1))                             // fill
        .Add(7, square)                                 // filled polygon
        .Add(7, square)                                 // not filled
        .Add(6, S::U32(1) + S::P3(4, 4))                // a point
        .Add(10, S::P3(1, 1) + S::P3(0, 0, 1) + S::P3(0, 1) + S::F64(2.5) + S::F64(1) + S::F64(0) +
                     std::string("Note\0\0\0\0", 8))  // text, padded to 4 bytes
        .Add(36, S::P3(0, 0) + S::P3(0, 0, 1) + S::P3(1, 0) + S::F64(1) + S::F64(1) + S::F64(0) +
                     std::string("\x2D\x4E\x87\x65\0\0\0\0", 8))  // UTF-16 text "中文"
        .Add(29, S::F64(1) + S::F64(0) + S::F64(0) + S::F64(10) + S::F64(0) + S::F64(1) + S::F64(0) +
                     S::F64(0) + S::F64(0) + S::F64(0) + S::F64(1) + S::F64(0) + S::F64(0) + S::F64(0) +
                     S::F64(0) + S::F64(1))                // move by (10, 0)
        .Add(2, S::P3(0, 0) + S::F64(1) + S::P3(0, 0, 1))  // circle, moved: a polyline
        .Add(31, "")                                       // back
        .Add(9, S::U32(4) + S::P3(0, 0) + S::P3(1, 0) + S::P3(1, 1) + S::P3(0, 1) + S::U32(5) + S::U32(4) +
                    S::U32(0) + S::U32(1) + S::U32(2) + S::U32(3))  // a shell of one face: four edges
        .Add(99, "ignored")                                         // an unknown command
        .Add(6, S::U32(1000) + S::P3(0, 0));                        // more points than the data holds
    const std::vector<Entity> out = cadctl::dxf::ProxyGraphicEntities(s.Bytes(), names);
    std::vector<std::string> kinds;
    for (const Entity& e : out) kinds.push_back(e.typeName);
    // Commands that set an attribute or a transformation give no entity, nor do the unknown
    // command and the last one, whose 1000 points are not there. One command can also give
    // several: the shell becomes four lines, one for each edge of its face.
    EXPECT_EQ(kinds, (std::vector<std::string>{"CIRCLE", "ARC", "LINE", "HATCH", "POLYLINE", "POINT", "TEXT",
                                               "TEXT", "POLYLINE", "LINE", "LINE", "LINE", "LINE"}));
    ASSERT_EQ(out.size(), 13u);
    EXPECT_DOUBLE_EQ(out[0].As<cadctl::CircleGeom>()->radius, 3);
    EXPECT_DOUBLE_EQ(out[0].As<cadctl::CircleGeom>()->center.y, 2);
    EXPECT_EQ(out[0].layer, "0");
    // 256 means "by layer", the colour before any colour command has been read.
    EXPECT_EQ(out[0].color, 256);
    // The arc gives a start direction and a sweep in radians: (0, 1) is 90 degrees, and half of pi
    // added to it ends at 180.
    EXPECT_NEAR(out[1].As<cadctl::ArcGeom>()->startAngle, 90, 1e-9);
    EXPECT_NEAR(out[1].As<cadctl::ArcGeom>()->endAngle, 180, 1e-9);
    EXPECT_EQ(out[2].color, 1);
    EXPECT_EQ(out[2].layer, "WALLS");
    EXPECT_TRUE(out[3].As<cadctl::HatchGeom>()->solid);
    // The command holds 0xC2336699. Its top byte is not part of the colour and has to be cut off.
    EXPECT_EQ(out[3].trueColor, 0x336699);
    EXPECT_EQ(out[3].linetype, "DASHED");
    EXPECT_TRUE(out[4].As<cadctl::PolylineGeom>()->Closed());  // the fill lasted one polygon
    EXPECT_EQ(out[6].As<cadctl::TextGeom>()->text, "Note");
    EXPECT_DOUBLE_EQ(out[6].As<cadctl::TextGeom>()->height, 2.5);
    EXPECT_NEAR(out[6].As<cadctl::TextGeom>()->rotation, 90, 1e-9);
    EXPECT_EQ(out[7].As<cadctl::TextGeom>()->text, "中文");
    const auto* moved = out[8].As<cadctl::PolylineGeom>();
    ASSERT_FALSE(moved->vertices.empty());
    // The circle was drawn around the origin with radius 1 and moved by 10 along x, so its points
    // have to lie 1 away from (10, 0). The distance is checked, not the points, so the number of
    // segments may change.
    for (const auto& v : moved->vertices) EXPECT_NEAR(std::hypot(v.position.x - 10, v.position.y), 1, 1e-9);

    // Damaged streams end where they break: a command longer than the stream, a cut one.
    const std::string whole = s.Bytes();
    // The lengths hit different places: no data, the middle of the 8-byte header, 4 bytes into the
    // first command's data, the middle of the stream, and the end of the last command. The header
    // still claims the full size in the cut streams that keep it.
    for (size_t cut : {size_t(0), size_t(7), size_t(20), whole.size() / 2, whole.size() - 3}) {
        std::string damaged = whole.substr(0, cut);
        EXPECT_LE(cadctl::dxf::ProxyGraphicEntities(damaged, names).size(), out.size()) << cut;
    }
    std::string huge = whole;
    // Bytes 8 to 11 are the size of the first command, behind the stream's size and count. Nothing
    // after a command with an impossible size can be located, so the result is empty although the
    // later commands are intact.
    huge.replace(8, 4, S::U32(0xFFFFFFF0));
    EXPECT_TRUE(cadctl::dxf::ProxyGraphicEntities(huge, names).empty());
}

TEST_F(DxfReader, EntitiesWithProxyGraphicsDrawThemAndSaveAsRead) {
    // A MULTILEADER (no drawing of its own in the control) with its proxy graphics, as
    // AutoCAD writes it: 92 and 310 groups in its AcDbEntity part. An OLE2FRAME's 310
    // groups are its object, not a drawing.
    Stream s;
    s.Add(6, Stream::U32(2) + Stream::P3(0, 0) + Stream::P3(4, 3));
    const std::string bytes = s.Bytes();
    const std::string file =
        "0\nSECTION\n2\nENTITIES\n0\nMULTILEADER\n5\n2B0\n100\nAcDbEntity\n8\nNOTES\n92\n" +
        std::to_string(bytes.size()) + "\n310\n" + Hex(bytes) +
        "\n100\nAcDbMLeader\n270\n2\n300\nCONTEXT_DATA{\n40\n1.0\n10\n99\n20\n99\n301\n}\n"
        "0\nOLE2FRAME\n5\n2B1\n8\n0\n100\nAcDbOle2Frame\n90\n" +
        std::to_string(bytes.size()) + "\n310\n" + Hex(bytes) + "\n0\nENDSEC\n0\nEOF\n";
    Drawing d;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(file, d, error)) << error.message;
    ASSERT_EQ(d.entities.size(), 2u);
    EXPECT_EQ(d.entities[0].typeName, "MULTILEADER");
    // The MULTILEADER keeps its type name but has the geometry of an INSERT that refers to a block
    // the reader made from the graphics. Code that draws inserts therefore draws it without a case
    // of its own.
    const auto* ins = d.entities[0].As<cadctl::InsertGeom>();
    ASSERT_NE(ins, nullptr);
    const cadctl::Block* b = d.FindBlock(ins->block);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->proxyGraphics);
    ASSERT_EQ(b->entities.size(), 1u);
    EXPECT_DOUBLE_EQ(b->entities[0].As<cadctl::LineGeom>()->end.x, 4);
    // The OLE2FRAME carries the very same bytes in its 310 groups, so what tells the two apart is
    // where the groups stand and not what they hold.
    EXPECT_EQ(d.entities[1].kind, EntityKind::kOther);
    EXPECT_EQ(cadctl::WriteDxf(d), file);
    d.entities.push_back(Entity::MakeLine({0, 0, 0}, {1, 1, 0}));
    Drawing back;
    ASSERT_TRUE(cadctl::ReadDxf(cadctl::WriteDxf(d), back, error)) << error.message;
    EXPECT_EQ(back.entities.size(), 3u);
    // The block is made again when the saved file is read, so one is expected here and not none.
    size_t proxies = 0;
    for (const cadctl::Block& blk : back.blocks) proxies += blk.proxyGraphics ? 1 : 0;
    EXPECT_EQ(proxies, 1u);  // the made block is not saved into the file
}

TEST_F(DxfReader, MultiLeadersWithoutProxyGraphicsDrawFromTheirOwnData) {
    // As AutoCAD writes a multileader (its context data: the content, each leader with
    // its landing and lines), without proxy graphics; the second one's arrowhead is a
    // block (_BoxFilled, by its record's handle).
    auto leader = [](const char* handle, const char* arrow) {
        // The two multileaders differ in their handle and in group 342, the arrowhead: 0 asks for
        // the default arrow, another value is the handle of a block record.
        return std::string("0\nMULTILEADER\n5\n") + handle +
               "\n8\n0\n100\nAcDbMLeader\n270\n2\n300\nCONTEXT_DATA{\n40\n1.0\n10\n48.0\n20\n20.0\n30\n0.0\n"
               "41\n4.0\n140\n4.0\n145\n2.0\n290\n1\n304\nBasic "
               "Multileader\n340\n11\n12\n50.0\n22\n22.0\n32\n0.0\n"
               "13\n1.0\n23\n0.0\n33\n0.0\n90\n-1073741824\n171\n1\n"
               "302\nLEADER{\n290\n1\n291\n1\n10\n40.0\n20\n20.0\n30\n0.0\n11\n1.0\n21\n0.0\n31\n0."
               "0\n90\n0\n40\n8.0\n"
               "304\nLEADER_LINE{\n10\n30.0\n20\n35.0\n30\n0.0\n10\n30.0\n20\n20.0\n30\n0.0\n91\n0\n305\n}"
               "\n271\n0\n303\n}\n"
               "301\n}\n340\n12E\n90\n279808\n170\n1\n91\n-1056964608\n171\n-2\n290\n1\n291\n1\n41\n8."
               "0\n342\n" +
               arrow + "\n42\n4.0\n172\n2\n";
    };
    // The record has the handle DD7D5 and the BLOCK itself DD7D8. The arrowhead names the record,
    // so the block has to be found by way of the record's name.
    const std::string file =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nBLOCK_RECORD\n0\nBLOCK_RECORD\n5\nDD7D5\n2\n_"
        "BoxFilled\n0\nENDTAB\n"
        "0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n5\nDD7D8\n2\n_BoxFilled\n70\n0\n10\n0\n20\n0\n30\n0\n"
        "0\nSOLID\n8\n0\n10\n-0.5\n20\n0.5\n11\n0.5\n21\n0.5\n12\n-0.5\n22\n-0.5\n13\n0.5\n23\n-0."
        "5\n0\nENDBLK\n"
        "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
        leader("797", "0") + leader("798", "DD7D5") + "0\nENDSEC\n0\nEOF\n";
    Drawing d;
    DxfError error;
    ASSERT_TRUE(cadctl::ReadDxf(file, d, error)) << error.message;
    ASSERT_EQ(d.entities.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const auto* ins = d.entities[k].As<cadctl::InsertGeom>();
        ASSERT_NE(ins, nullptr) << k;
        const cadctl::Block* b = d.FindBlock(ins->block);
        ASSERT_NE(b, nullptr);
        std::vector<std::string> kinds;
        for (const Entity& e : b->entities) kinds.push_back(e.typeName);
        // The parts come in a fixed order: leader line, arrowhead, dogleg, text. The checks below
        // index the block's entities by it.
        EXPECT_EQ(kinds, (std::vector<std::string>{"POLYLINE", k == 0 ? "SOLID" : "INSERT", "LINE", "MTEXT"}))
            << k;
        ASSERT_EQ(kinds.size(), 4u);
        // The leader line runs from its arrowhead to the landing, the dogleg 8 along x.
        const auto* line = b->entities[0].As<cadctl::PolylineGeom>();
        // The file lists two points for the line, (30, 35) and (30, 20). The third is the landing
        // at (40, 20), which comes from the leader around it and has to be added.
        ASSERT_EQ(line->vertices.size(), 3u);
        EXPECT_DOUBLE_EQ(line->vertices[0].position.y, 35);
        EXPECT_DOUBLE_EQ(line->vertices[2].position.x, 40);
        EXPECT_EQ(b->entities[0].color, 0);  // by block, as the multileader says
        if (k == 0) {
            const auto* arrow = b->entities[1].As<cadctl::FaceGeom>();
            EXPECT_DOUBLE_EQ(arrow->corners[0].y, 35);  // the tip
            // The arrow is 4 long and the line runs straight down from its tip, so its back lies
            // at 35 - 4 = 31.
            EXPECT_DOUBLE_EQ(arrow->corners[1].y, 31);  // 4 back along the line
        } else {
            const auto* box = b->entities[1].As<cadctl::InsertGeom>();
            EXPECT_EQ(box->block, "_BoxFilled");
            // The block is one unit wide, from -0.5 to 0.5, so the arrow size 4 becomes its scale.
            // It is turned to the direction from the bend at (30, 20) to the tip at (30, 35),
            // which is 90 degrees.
            EXPECT_DOUBLE_EQ(box->scale.x, 4);
            EXPECT_DOUBLE_EQ(box->rotation, 90);
        }
        const auto* dog = b->entities[2].As<cadctl::LineGeom>();
        // The dogleg starts at the landing, x 40, and goes 8 along the direction (1, 0), which
        // ends it at 48.
        EXPECT_DOUBLE_EQ(dog->end.x, 48);
        const auto* text = b->entities[3].As<cadctl::MTextGeom>();
        // Group 304 is used twice in the context data, for the text and for the opening of a
        // leader line. The text has to be the one outside the nested braces, not "LEADER_LINE{".
        EXPECT_EQ(text->text, "Basic Multileader");
        EXPECT_DOUBLE_EQ(text->insert.x, 50);
        EXPECT_DOUBLE_EQ(text->height, 4);
    }
    // Both made blocks stay out of the saved file, and the multileaders are written with their own
    // groups and not as the inserts they are in memory.
    EXPECT_EQ(cadctl::WriteDxf(d), file);
}
