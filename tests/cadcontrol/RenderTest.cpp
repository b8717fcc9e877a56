// The drawing pipeline's portable parts: curves, dashes, hatch patterns, MTEXT codes and
// layout, colours, block expansion and the frame a viewport shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Dxf.h"
#include "Pdf.h"
#include "render/Color.h"
#include "render/Curves.h"
#include "render/Dashes.h"
#include "render/Frame.h"
#include "render/Hatch.h"
#include "render/MText.h"
#include "render/Scene.h"
#include "render/Text.h"

using namespace cadctl::render;

namespace {

double MaxRadiusError(const std::vector<Vec2>& pts, Vec2 c, double r) {
    double worst = 0;
    for (Vec2 p : pts) worst = std::max(worst, std::fabs(Length(p - c) - r));
    return worst;
}

}  // namespace

TEST(Curves, ChordsStayWithinTheToleranceAtEveryRadius) {
    for (double r : {0.01, 1.0, 250.0, 1e6}) {
        for (double tol : {r * 1e-4, r * 1e-2, r * 2}) {
            std::vector<Vec2> pts;
            AppendArc(pts, {3, 4}, r, 0.3, 0.3 + 2.5, tol);
            ASSERT_GE(pts.size(), 2u);
            EXPECT_LT(MaxRadiusError(pts, {3, 4}, r), 1e-9 * r + 1e-12);
            // The chord's middle is within the tolerance of the arc.
            for (size_t i = 1; i < pts.size(); ++i) {
                const Vec2 mid = (pts[i] + pts[i - 1]) * 0.5;
                EXPECT_LE(r - Length(mid - Vec2{3, 4}), std::min(tol, r) * 1.0001 + 1e-12) << r << " " << tol;
            }
            EXPECT_NEAR(pts.back().x, 3 + r * std::cos(2.8), 1e-9 * r);
        }
    }
    // Nonsense gives a bounded result, never a hang or a huge allocation.
    EXPECT_EQ(ArcSegments(NAN, 1, 1), 1);
    EXPECT_EQ(ArcSegments(1, INFINITY, 1), 1);
    EXPECT_LE(ArcSegments(1e300, 2 * kPi, 1e-300), kMaxCurvePoints);
}

TEST(Curves, BulgesBendToTheSideTheirSignSays) {
    struct Case {
        double bulge;
        Vec2 through;  // a point the arc passes
    };
    // From (0,0) to (2,0): +1 is a counter-clockwise half circle (below), -1 above.
    for (const Case& c : {Case{1, {1, -1}}, Case{-1, {1, 1}}}) {
        std::vector<Vec2> pts{{0, 0}};
        AppendBulge(pts, {0, 0}, {2, 0}, c.bulge, 1e-4);
        double best = 1e9;
        for (Vec2 p : pts) best = std::min(best, Length(p - c.through));
        EXPECT_LT(best, 1e-3) << c.bulge;
        EXPECT_LT(MaxRadiusError(pts, {1, 0}, 1), 1e-9);
        EXPECT_EQ(pts.back().x, 2);
    }
    // A major arc (bulge > 1): the centre is on the other side, every point on one circle.
    std::vector<Vec2> pts{{0, 0}};
    AppendBulge(pts, {0, 0}, {2, 0}, 2, 1e-4);
    const double theta = 4 * std::atan(2.0), r = 1 / std::sin(theta / 2);
    const Vec2 center{1, std::sqrt(r * r - 1)};  // left of the chord... mirrored for CCW below
    const double e1 = MaxRadiusError(pts, center, r), e2 = MaxRadiusError(pts, {1, -center.y}, r);
    EXPECT_LT(std::min(e1, e2), 1e-9);
}

TEST(Curves, RationalSplineDrawsAnExactQuarterCircle) {
    Nurbs n;
    n.degree = 2;
    n.control = {{1, 0}, {1, 1}, {0, 1}};
    n.weights = {1, std::sqrt(0.5), 1};
    n.knots = {0, 0, 0, 1, 1, 1};
    std::vector<Vec2> pts = EvaluateNurbs(n, 1e-4);
    ASSERT_GT(pts.size(), 8u);
    EXPECT_LT(MaxRadiusError(pts, {0, 0}, 1), 1e-9);
    EXPECT_NEAR(pts.front().x, 1, 1e-12);
    EXPECT_NEAR(pts.back().y, 1, 1e-12);

    // Knots that do not fit the control points: a clamped uniform vector instead.
    n.knots = {0, 1};
    n.weights = {1, -5, NAN};
    pts = EvaluateNurbs(n, 1e-3);
    ASSERT_FALSE(pts.empty());
    EXPECT_NEAR(pts.front().x, 1, 1e-12);
    EXPECT_NEAR(pts.back().y, 1, 1e-12);

    // A curve of many control points and a high degree: bounded work, still on its
    // ends and inside its hull.
    Nurbs wide;
    wide.degree = 15;
    for (int i = 0; i < 20000; ++i) wide.control.push_back({static_cast<double>(i), (i % 2) * 100.0});
    pts = EvaluateNurbs(wide, 1e-6);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_LT(pts.size(), static_cast<size_t>(kMaxCurvePoints));
    EXPECT_NEAR(pts.front().x, 0, 1e-9);
    EXPECT_NEAR(pts.back().x, 19999, 1e-6);
    for (Vec2 p : pts) EXPECT_TRUE(p.y >= -1e-9 && p.y <= 100 + 1e-9);

    // Fit points only: the curve passes through each of them.
    Nurbs fit;
    fit.fit = {{0, 0}, {1, 2}, {3, 1}, {4, 4}};
    pts = EvaluateNurbs(fit, 1e-3);
    for (Vec2 f : fit.fit) {
        double best = 1e9;
        for (Vec2 p : pts) best = std::min(best, Length(p - f));
        EXPECT_LT(best, 1e-9);
    }
}

TEST(Dashes, PiecesFollowThePatternAlongThePath) {
    const Vec2 line[] = {{0, 0}, {6, 0}, {6, 4}};  // 10 units with a corner
    std::vector<Vec2> scratch;
    std::vector<std::pair<size_t, size_t>> pieces;
    ASSERT_TRUE(SplitDashes(line, 3, false, DashPattern{{3, -1}}, 0, 1000, scratch, pieces));
    ASSERT_EQ(pieces.size(), 3u);  // 0-3, 4-7 (round the corner), 8-10
    double drawn = 0;
    for (auto& p : pieces)
        for (size_t k = 1; k < p.second; ++k)
            drawn += Length(scratch[p.first + k] - scratch[p.first + k - 1]);
    EXPECT_NEAR(drawn, 8, 1e-9);
    EXPECT_EQ(pieces[1].second, 3u);  // the dash that turns the corner keeps the corner point

    // A dot is a zero-length piece; a pattern finer than asked for is drawn solid.
    ASSERT_TRUE(SplitDashes(line, 2, false, DashPattern{{0, -1.5}}, 0, 1000, scratch, pieces));
    EXPECT_EQ(pieces.size(), 4u);
    EXPECT_EQ(scratch[pieces[1].first].x, scratch[pieces[1].first + 1].x);
    ASSERT_TRUE(SplitDashes(line, 3, false, DashPattern{{2, -1}}, 5, 1000, scratch, pieces));
    EXPECT_EQ(pieces.size(), 1u);
    // Far too many pieces for the length: solid as well, not millions of dashes.
    ASSERT_TRUE(SplitDashes(line, 3, false, DashPattern{{1e-9, -1e-9}}, 0, 1000, scratch, pieces));
    EXPECT_EQ(pieces.size(), 1u);
}

TEST(Hatch, PatternLinesStayInsideTheBoundaryAndOutOfIslands) {
    const std::vector<Loop> loops = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}};
    const std::vector<PatternLine> lines = {{0, {0, 0.5}, {0, 1}, {}}};
    const std::vector<Segment> segs = PatternSegments(loops, lines, 100000);
    double length = 0;
    for (const Segment& s : segs) {
        const Vec2 mid = (s.a + s.b) * 0.5;
        EXPECT_TRUE(mid.x > 0 && mid.x < 10 && mid.y > 0 && mid.y < 10);
        EXPECT_FALSE(mid.x > 3 && mid.x < 7 && mid.y > 3 && mid.y < 7) << mid.x << "," << mid.y;
        length += Length(s.b - s.a);
    }
    EXPECT_NEAR(length, 10 * 10 - 4 * 4, 1e-9);  // lines every unit: the area

    // 45 degrees with dashes: half of the line length is drawn.
    const std::vector<PatternLine> dashed = {{kPi / 4, {0, 0}, {-0.5, 0.5}, {0.5, -0.5}}};
    double dashedLength = 0;
    for (const Segment& s : PatternSegments({loops[0]}, dashed, 100000)) dashedLength += Length(s.b - s.a);
    EXPECT_NEAR(dashedLength / (100 / (0.5 * std::sqrt(2.0))), 0.5, 0.05);

    // A pattern far too fine for the area stops at the limit and says so.
    bool truncated = false;
    const std::vector<PatternLine> fine = {{0, {0, 0}, {0, 1e-3}, {}}};
    EXPECT_LE(PatternSegments({loops[0]}, fine, 500, &truncated).size(), 500u);
    EXPECT_TRUE(truncated);

    // A round boundary of many edges under many lines, far from the origin and at an
    // angle: every line crosses it where it should (the area comes out), each edge
    // tried only against the lines near it.
    Loop disc;
    const double cx = 1e6, cy = -2e6, r = 50;
    for (int i = 0; i < 2000; ++i)
        disc.push_back({cx + r * std::cos(2 * kPi * i / 2000), cy + r * std::sin(2 * kPi * i / 2000)});
    const double a = 0.3, step = 0.25;
    const std::vector<PatternLine> across = {{a, {0, 0}, {-std::sin(a) * step, std::cos(a) * step}, {}}};
    truncated = true;
    double covered = 0;
    for (const Segment& s : PatternSegments({disc}, across, 200000, &truncated)) covered += Length(s.b - s.a);
    EXPECT_FALSE(truncated);
    EXPECT_NEAR(covered * step, kPi * r * r, kPi * r * r * 1e-3);
}

TEST(Scene, HatchTooFineForItsAreaDrawsItsBoundary) {
    auto hatch = [](double spacing, std::vector<double> dashes) {
        cadctl::HatchGeom hg;
        cadctl::HatchPath outer;
        outer.isPolyline = true;
        outer.closed = true;
        for (auto p : {cadctl::Point3{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}) {
            cadctl::PolyVertex v;
            v.position = p;
            outer.polyline.push_back(v);
        }
        hg.paths = {outer};
        cadctl::HatchPatternLine pl;
        pl.angle = 45;
        pl.offset = {-spacing, spacing};
        pl.dashes = dashes;
        hg.patternLines = {pl};
        cadctl::Drawing d;
        cadctl::Entity h;
        h.kind = cadctl::EntityKind::kHatch;
        h.geometry = hg;
        d.entities.push_back(h);
        return BuildScene(d);
    };
    const DisplayList ordinary = hatch(0.1, {0.5, -0.25});
    ASSERT_EQ(ordinary.prims.size(), 1u);
    EXPECT_EQ(ordinary.prims[0].kind, PrimKind::kSegments);
    EXPECT_GT(ordinary.prims[0].count, 100u);
    // Lines 1e-5 apart (a million across the square), and ten thousand lines of dashes
    // 1e-3 long (fifty million): the boundary alone, not a part of the pattern.
    for (double spacing : {1e-5, 1e-3}) {
        const DisplayList dense = hatch(spacing, {1e-3, -1e-3});
        ASSERT_EQ(dense.prims.size(), 1u) << spacing;
        EXPECT_EQ(dense.prims[0].kind, PrimKind::kStroke) << spacing;
        EXPECT_TRUE(dense.prims[0].closed);
        EXPECT_EQ(dense.prims[0].count, 4u);
    }
}

TEST(MText, InlineCodesBecomeStyledRuns) {
    MTextStyle base;
    base.height = 2;
    const auto paras = ParseMText(
        "{\\fArial|b1|i0;Bold} \\H2x;Big\\PSecond \\C1;red\\~\\S1/2; \\\\ \\{x\\} \\Lunder\\l \\Zunknown",
        base);
    ASSERT_EQ(paras.size(), 2u);
    ASSERT_GE(paras[0].runs.size(), 3u);
    EXPECT_EQ(paras[0].runs[0].text, "Bold");
    EXPECT_EQ(paras[0].runs[0].style.font, "Arial");
    EXPECT_TRUE(paras[0].runs[0].style.bold);
    EXPECT_EQ(paras[0].runs[1].style.font, "");  // the group ended
    EXPECT_EQ(paras[0].runs.back().text, "Big");
    EXPECT_DOUBLE_EQ(paras[0].runs.back().style.height, 4);

    const auto& second = paras[1].runs;
    std::string all;
    for (const MTextRun& r : second) all += r.stacked ? "[" + r.text + "/" + r.lower + "]" : r.text;
    EXPECT_EQ(all, "Second red\xC2\xA0[1/2] \\ {x} under unknown");
    for (const MTextRun& r : second) {
        if (r.text.find("red") != std::string::npos) {
            EXPECT_EQ(r.style.aci, 1);
        }
        if (r.text == "under") {
            EXPECT_TRUE(r.style.underline);
        }
    }
    // Unbalanced braces and a code cut off at the end change nothing else.
    EXPECT_EQ(ParseMText("}}a{b\\H", base).size(), 1u);

    // Numeric codes without their ';' (as some writers leave them): the number ends at
    // the first character that is not its, the text goes on.
    const auto bare = ParseMText("tempor {\\C1invidunt ut} mag{\\H0.5xna al}iquyam", base);
    ASSERT_EQ(bare.size(), 1u);
    std::string text;
    for (const MTextRun& r : bare[0].runs) text += r.text;
    EXPECT_EQ(text, "tempor invidunt ut magna aliquyam");
    ASSERT_EQ(bare[0].runs.size(), 5u);
    EXPECT_EQ(bare[0].runs[1].style.aci, 1);
    EXPECT_DOUBLE_EQ(bare[0].runs[3].style.height, 1);
    EXPECT_EQ(bare[0].runs[4].style.aci, -1);
}

TEST(MText, LinesWrapAtTheWidthAndSitAtTheAttachmentPoint) {
    MTextStyle base;
    base.height = 1;
    const auto paras = ParseMText("one two three four five six", base);
    const MTextLayout wide = LayoutMText(paras, 0, 1, 1);
    const MTextLayout narrow = LayoutMText(paras, 6, 1, 1);
    EXPECT_EQ(wide.texts.size(), 1u);  // one style on one line joins into one text
    EXPECT_GT(narrow.texts.size(), 2u);
    for (const PlacedText& t : narrow.texts) EXPECT_LE(t.width, 6.0001);
    EXPECT_GT(narrow.height, wide.height * 2);
    // Top left: everything below and right of the insertion point; middle centre: around it.
    for (const PlacedText& t : narrow.texts) {
        EXPECT_GE(t.baseline.x, 0);
        EXPECT_LT(t.baseline.y, 0);
    }
    const MTextLayout centred = LayoutMText(paras, 6, 5, 1);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const PlacedText& t : centred.texts) {
        // The blanks a line ends with take no place in its alignment.
        size_t blanks = 0;
        while (blanks < t.text.size() && t.text[t.text.size() - 1 - blanks] == ' ') ++blanks;
        const double inked = t.width - static_cast<double>(blanks) * cadctl::render::TextAdvance(" ");
        minX = std::min(minX, t.baseline.x), maxX = std::max(maxX, t.baseline.x + inked);
        minY = std::min(minY, t.baseline.y), maxY = std::max(maxY, t.baseline.y + 1);
    }
    EXPECT_NEAR(minX + maxX, 0, 1e-9);
    EXPECT_NEAR(minY + maxY, 0, 1.0);
    // The frame: the wrapping width across, the lines' height, centred on the point.
    EXPECT_NEAR(centred.frameMin.x, -3, 1e-9);
    EXPECT_NEAR(centred.frameMax.x, 3, 1e-9);
    EXPECT_NEAR(centred.frameMax.y - centred.frameMin.y, centred.height, 1e-9);
    EXPECT_NEAR(centred.frameMax.y + centred.frameMin.y, 0, 1e-9);

    // A word fits when its letters do; the blank after it may run past the width.
    const double exact = cadctl::render::TextAdvance("aaa bbb");
    const MTextLayout fit = LayoutMText(ParseMText("aaa bbb ccc", base), exact, 1, 1);
    ASSERT_EQ(fit.texts.size(), 2u);
    EXPECT_EQ(fit.texts[0].text, "aaa bbb ");
    EXPECT_EQ(fit.texts[1].text, "ccc");

    // \pxq? aligns the lines of its paragraph and those after it in the frame of the
    // wrapping width (top left attachment: the frame runs from 0 to 10).
    struct Case {
        const char* text;
        char first, second;  // how each of the two lines is aligned
    };
    for (const Case& c : {Case{"\\pxqc;ab\\Pcd", 'c', 'c'}, Case{"\\pxqr;ab\\Pcd", 'r', 'r'},
                          Case{"ab\\P\\pxqc;cd", 'l', 'c'}, Case{"\\pxqc;ab\\P\\pxql;cd", 'c', 'l'}}) {
        const MTextLayout l = LayoutMText(ParseMText(c.text, base), 10, 1, 1);
        ASSERT_EQ(l.texts.size(), 2u) << c.text;
        for (size_t k = 0; k < 2; ++k) {
            const char a = k == 0 ? c.first : c.second;
            const double w = l.texts[k].width;
            EXPECT_NEAR(l.texts[k].baseline.x,
                        a == 'l'   ? 0
                        : a == 'c' ? (10 - w) / 2
                                   : 10 - w,
                        1e-9)
                << c.text << " line " << k;
        }
    }
}

TEST(MText, TextFlowsThroughColumnsAtTheirHeightOrItsColumnBreaks) {
    MTextStyle base;
    base.height = 1;
    MTextColumnLayout cols;
    cols.count = 2;
    cols.width = 10;
    cols.gutter = 2;
    cols.heights = {3.5};  // two lines of height 1 (1 + 5/3 = 2.67), not three
    struct Case {
        const char* text;
        std::vector<double> x, y;  // each line's left end and baseline
    };
    const double second = -1 - 5.0 / 3.0;
    for (const Case& c :
         {Case{"a\\Pb\\Pc\\Pd", {0, 0, 12, 12}, {-1, second, -1, second}},
          Case{"a\\Nb\\Pc", {0, 12, 12}, {-1, -1, second}},
          // the last column takes what is left, however long
          Case{"a\\Pb\\Pc\\Pd\\Pe", {0, 0, 12, 12, 12}, {-1, second, -1, second, second - 5.0 / 3.0}}}) {
        const MTextLayout l = LayoutMText(ParseMText(c.text, base), 0, 1, 1, nullptr, &cols);
        ASSERT_EQ(l.texts.size(), c.x.size()) << c.text;
        for (size_t k = 0; k < c.x.size(); ++k) {
            EXPECT_NEAR(l.texts[k].baseline.x, c.x[k], 1e-9) << c.text << " line " << k;
            EXPECT_NEAR(l.texts[k].baseline.y, c.y[k], 1e-9) << c.text << " line " << k;
        }
        EXPECT_DOUBLE_EQ(l.width, 22);
    }
    // Without heights only \N breaks; lines wrap at the column width.
    cols.heights.clear();
    const MTextLayout wrapped =
        LayoutMText(ParseMText("one two three four five six", base), 100, 1, 1, nullptr, &cols);
    for (const PlacedText& t : wrapped.texts) EXPECT_LE(t.baseline.x + t.width, 10.0001);
    // An MTEXT's columns: static ones and dynamic ones with auto height are as high as
    // the defined height; dynamic ones without have their own; no flow without the
    // embedded object (AutoCAD 2007's further columns are MTEXTs of their own).
    struct Columns {
        int type;
        bool autoHeight, inText;
        std::vector<double> heights;
        int count;
        std::vector<double> expected;
    };
    for (const Columns& c : {Columns{1, true, true, {}, 3, {12}}, Columns{2, true, true, {5}, 3, {12}},
                             Columns{2, false, true, {11, 0}, 2, {11, 0}},
                             Columns{2, false, false, {11}, 0, {}}, Columns{0, true, true, {}, 0, {}}}) {
        cadctl::MTextGeom m;
        m.columnType = c.type;
        m.columnCount = c.count ? c.count : 3;
        m.columnWidth = 20;
        m.columnGutter = 1;
        m.columnAutoHeight = c.autoHeight;
        m.columnHeights = c.heights;
        m.columnsInText = c.inText;
        m.definedHeight = 12;
        const MTextColumnLayout l = cadctl::render::ColumnsOf(m);
        EXPECT_EQ(l.count, c.count) << c.type << c.autoHeight << c.inText;
        if (c.count) {
            EXPECT_EQ(l.heights, c.expected) << c.type << c.autoHeight;
        }
    }

    // A top-centre attachment centres the frame of both columns on the insertion point.
    const MTextLayout centred = LayoutMText(ParseMText("a\\Nb", base), 0, 2, 1, nullptr, &cols);
    ASSERT_EQ(centred.texts.size(), 2u);
    EXPECT_NEAR(centred.texts[1].baseline.x - centred.texts[0].baseline.x, 12, 1e-9);
    EXPECT_NEAR(centred.texts[0].baseline.x + centred.texts[0].width / 2, -11 + 5, 1e-9);
}

TEST(Color, IndexTrueColourLayerBlockAndBackground) {
    struct Case {
        int aci;
        Rgb rgb;
    };
    for (const Case& c : {Case{1, 0xFF0000}, Case{5, 0x0000FF}, Case{8, 0x808080}, Case{10, 0xFF0000},
                          Case{11, 0xFF7F7F}, Case{12, 0xA50000}, Case{30, 0xFF7F00}, Case{94, 0x007F00},
                          Case{250, 0x333333}, Case{255, 0xFFFFFF}})
        EXPECT_EQ(AciRgb(c.aci), c.rgb) << c.aci;

    const ColorRef layer = Resolve(3, -1, {}, {});
    const ColorRef block = Resolve(1, -1, {}, {});
    EXPECT_EQ(Resolve(kByLayer, -1, layer, block).rgb, 0x00FF00u);
    EXPECT_EQ(Resolve(kByBlock, -1, layer, block).rgb, 0xFF0000u);
    EXPECT_EQ(Resolve(4, 0x123456, layer, block).rgb, 0x123456u);  // the true colour wins

    const ColorRef seven = Resolve(7, -1, layer, block);
    EXPECT_EQ(OnBackground(seven, 0x000000, false), 0xFFFFFFu);
    EXPECT_EQ(OnBackground(seven, 0xFFFFFF, false), 0x000000u);
    // On paper a white line would vanish: it is drawn black; red stays red.
    EXPECT_EQ(OnBackground(Resolve(255, -1, {}, {}), 0xFFFFFF, true), 0x000000u);
    EXPECT_EQ(OnBackground(Resolve(1, -1, {}, {}), 0xFFFFFF, true), 0xFF0000u);
}

namespace {

cadctl::Entity Circle(double x, double y, double r, std::string layer = "0", int color = 256) {
    cadctl::Entity e;
    e.kind = cadctl::EntityKind::kCircle;
    e.layer = std::move(layer);
    e.color = color;
    cadctl::CircleGeom g;
    g.center = {x, y, 0};
    g.radius = r;
    e.geometry = g;
    return e;
}

cadctl::Entity Insert(std::string block, double x, double y, double scale = 1, double rotation = 0) {
    cadctl::Entity e;
    e.kind = cadctl::EntityKind::kInsert;
    e.color = 1;
    cadctl::InsertGeom g;
    g.block = std::move(block);
    g.insert = {x, y, 0};
    g.scale = {scale, scale, 1};
    g.rotation = rotation;
    e.geometry = g;
    return e;
}

cadctl::Drawing BlockDrawing() {
    cadctl::Drawing d;
    cadctl::Block ring;
    ring.name = "RING";
    ring.entities.push_back(Circle(0, 0, 1, "0", 0));  // ByBlock on layer 0
    cadctl::Block pair;
    pair.name = "PAIR";
    pair.base = {-5, 0, 0};
    pair.entities.push_back(Insert("RING", 0, 0));
    pair.entities.push_back(Insert("RING", 10, 0, 2));
    cadctl::Block self;
    self.name = "SELF";
    self.entities.push_back(Circle(0, 0, 1));
    self.entities.push_back(Insert("SELF", 1, 0));  // contains itself
    d.blocks = {ring, pair, self};
    cadctl::Layer frozen;
    frozen.name = "HIDDEN";
    frozen.flags = 1;
    d.layers = {frozen};
    d.IndexTables();
    return d;
}

}  // namespace

TEST(Scene, BlocksExpandNestedScaledAndGuardedAgainstThemselves) {
    cadctl::Drawing d = BlockDrawing();
    d.entities.push_back(Insert("PAIR", 100, 100, 1, 90));
    d.entities.push_back(Insert("SELF", -100, 0));
    d.entities.push_back(Circle(0, 0, 5, "HIDDEN"));
    d.entities.push_back(Insert("MISSING", 0, 0));
    SceneStats stats;
    const DisplayList list = BuildScene(d, SceneOptions(), &stats);
    // PAIR: two rings; SELF: itself once (the nested copy is refused).
    ASSERT_EQ(list.prims.size(), 3u);
    EXPECT_EQ(stats.entities, 2u);
    EXPECT_EQ(stats.skipped, 2u);
    // PAIR's base (-5,0) goes to (100,100), turned 90 degrees: the rings sit above it.
    const Prim& small = list.prims[0];
    // (Boxes are of the circles' polygons: within their chord tolerance.)
    EXPECT_NEAR((small.box.minX + small.box.maxX) / 2, 100, 1e-2);
    EXPECT_NEAR((small.box.minY + small.box.maxY) / 2, 105, 1e-2);
    const Prim& big = list.prims[1];
    EXPECT_NEAR(big.box.Width(), 4, 1e-2);
    EXPECT_NEAR((big.box.minY + big.box.maxY) / 2, 115, 1e-2);
    // ByBlock takes the INSERT's red.
    EXPECT_EQ(small.rgb, 0xFF0000u);
}

TEST(Scene, MInsertArraysAndHatchesAndTexts) {
    cadctl::Drawing d = BlockDrawing();
    cadctl::Entity m = Insert("RING", 0, 0);
    auto& g = *m.As<cadctl::InsertGeom>();
    g.columns = 3;
    g.rows = 2;
    g.columnSpacing = 10;
    g.rowSpacing = 20;
    d.entities.push_back(m);

    cadctl::Entity h;
    h.kind = cadctl::EntityKind::kHatch;
    cadctl::HatchGeom hg;
    hg.solid = true;
    hg.pattern = "SOLID";
    cadctl::HatchPath outer, edges;
    outer.isPolyline = true;
    for (auto p : {cadctl::Point3{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}) {
        cadctl::PolyVertex v;
        v.position = p;
        outer.polyline.push_back(v);
    }
    cadctl::HatchEdge arc;
    arc.type = cadctl::HatchEdgeType::kArc;
    arc.p0 = {5, 5};
    arc.radius = 2;
    arc.startAngle = 0;
    arc.endAngle = 360;
    edges.edges.push_back(arc);
    hg.paths = {outer, edges};
    h.geometry = hg;
    d.entities.push_back(h);

    cadctl::Entity t = cadctl::Entity::MakeText({50, 50, 0}, 2, "centred");
    auto& tg = *t.As<cadctl::TextGeom>();
    tg.hAlign = 1;
    tg.hasAlign = true;
    tg.align = {60, 50, 0};
    d.entities.push_back(t);

    const DisplayList list = BuildScene(d);
    ASSERT_EQ(list.prims.size(), 6u + 2u);
    EXPECT_NEAR(list.prims[5].box.maxX, 21, 1e-2);
    EXPECT_NEAR(list.prims[5].box.maxY, 21, 1e-2);
    const Prim& fill = list.prims[6];
    ASSERT_EQ(fill.kind, PrimKind::kFill);
    EXPECT_EQ(fill.count, 2u);  // the outer loop and the island
    const Prim& text = list.prims[7];
    ASSERT_EQ(text.kind, PrimKind::kText);
    EXPECT_EQ(list.texts[text.first].at.x, 60);  // aligned texts hang on their second point
    EXPECT_EQ(list.texts[text.first].hAlign, 1);
    EXPECT_NEAR((text.box.minX + text.box.maxX) / 2, 60, 1e-9);
}

TEST(Viewport, ZoomKeepsThePointUnderTheCursorAndFitShowsEverything) {
    Viewport v;
    v.width = 800;
    v.height = 600;
    Box b;
    b.Add(Vec2{-50, 10});
    b.Add(Vec2{150, 60});
    v.Fit(b);
    const Box shown = v.WorldBox();
    EXPECT_LE(shown.minX, -50);
    EXPECT_GE(shown.maxX, 150);
    EXPECT_LE(shown.minY, 10);
    EXPECT_GE(shown.maxY, 60);
    const Vec2 cursor{123, 456};
    const Vec2 before = v.ToWorld(cursor);
    v.ZoomAt(cursor, 3.5);
    const Vec2 after = v.ToWorld(cursor);
    EXPECT_NEAR(before.x, after.x, 1e-9);
    EXPECT_NEAR(before.y, after.y, 1e-9);
    v.Pan(10, -20);
    const Vec2 moved = v.ToDevice(before);
    EXPECT_NEAR(moved.x, cursor.x + 10, 1e-9);
    EXPECT_NEAR(moved.y, cursor.y - 20, 1e-9);
}

TEST(Frame, CullsDotsTinyItemsAndClipsWhatReachesFarOut) {
    cadctl::Drawing d;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) d.entities.push_back(Circle(i * 10.0, j * 10.0, 3));
    d.entities.push_back(cadctl::Entity::MakeLine({-1e6, 500, 0}, {1e6, 500, 0}));
    const DisplayList list = BuildScene(d);
    Viewport v;
    v.width = 400;
    v.height = 300;
    Box circles;
    circles.Add(Vec2{-3, -3});
    circles.Add(Vec2{993, 993});
    v.Fit(circles);
    Frame whole, zoomed, far;
    FrameOptions o;
    PrepareFrame(list, v, o, whole);
    EXPECT_EQ(whole.drawn + whole.dots, list.prims.size());
    for (const DevPoint& p : whole.points) EXPECT_TRUE(std::abs(p.x) < 1000 && std::abs(p.y) < 1000);

    // Zoomed in on a few circles: only those are prepared, the long line clipped.
    v.center = {500, 500};
    v.scale = 20;
    PrepareFrame(list, v, o, zoomed);
    EXPECT_LT(zoomed.drawn, 40u);
    EXPECT_GE(zoomed.drawn, 4u);
    for (const DevPoint& p : zoomed.points) {
        EXPECT_GE(p.x, -65);
        EXPECT_LE(p.x, 465);
    }
    // Far out: circles smaller than a pixel become dots, one per pixel.
    v.scale = 0.01;
    PrepareFrame(list, v, o, far);
    EXPECT_EQ(far.drawn, 1u);  // the line
    EXPECT_LE(far.dots, 150u);
}

TEST(Scene, AlignedAndFitTextsSpanTheirTwoPoints) {
    struct Case {
        int hAlign;
        double height, widthFactor;  // expected
    };
    // "ab" is 2 x 0.7 text heights wide by the estimate; the points are 12 apart.
    for (const Case& c : {Case{3, 12 / 1.4, 1}, Case{5, 2, 12 / 2.8}}) {
        cadctl::Drawing d;
        cadctl::Entity t = cadctl::Entity::MakeText({0, 0, 0}, 2, "ab");
        auto& g = *t.As<cadctl::TextGeom>();
        g.hAlign = c.hAlign;
        g.hasAlign = true;
        g.align = {0, 12, 0};  // straight up: the text turns with them
        g.generation = 2;      // backwards
        d.entities.push_back(t);
        const DisplayList list = BuildScene(d);
        ASSERT_EQ(list.texts.size(), 1u);
        const TextItem& item = list.texts[0];
        EXPECT_NEAR(item.height, c.height, 1e-9) << c.hAlign;
        EXPECT_NEAR(item.widthFactor, c.widthFactor, 1e-9) << c.hAlign;
        EXPECT_NEAR(item.rotation, kPi / 2, 1e-12);
        EXPECT_NEAR(item.at.y, 6, 1e-12);
        EXPECT_TRUE(item.mirrorX);
    }
}

TEST(Scene, TallySaysPerKindWhatWasDrawnHiddenOrLeftOut) {
    cadctl::Drawing d = BlockDrawing();
    cadctl::Layer off;
    off.name = "OFF";
    off.color = -7;
    d.layers.push_back(off);
    d.IndexTables();
    auto named = [](cadctl::Entity e, const char* type) {
        e.typeName = type;
        return e;
    };
    d.blocks[0].entities[0].typeName = "CIRCLE";
    d.entities.push_back(named(Insert("PAIR", 0, 0), "INSERT"));       // 2 circles drawn
    d.entities.push_back(named(Circle(0, 0, 5, "HIDDEN"), "CIRCLE"));  // frozen layer
    cadctl::Entity offRef = named(Insert("PAIR", 0, 0), "INSERT");
    offRef.layer = "OFF";
    offRef.As<cadctl::InsertGeom>()->columns = 3;  // 3 copies of 2 circles, hidden with it
    d.entities.push_back(offRef);
    cadctl::Entity invisible = named(Circle(0, 0, 5), "CIRCLE");
    invisible.invisible = true;
    d.entities.push_back(invisible);
    d.entities.push_back(named(cadctl::Entity::MakeText({0, 0, 0}, 1, ""), "TEXT"));     // empty
    d.entities.push_back(named(cadctl::Entity::MakeText({0, 0, 0}, 1, "   "), "TEXT"));  // blanks
    d.entities.push_back(named(cadctl::Entity::MakeText({0, 0, 0}, 1, "x"), "TEXT"));
    cadctl::Entity proxy;
    proxy.kind = cadctl::EntityKind::kOther;
    proxy.typeName = "ACAD_PROXY_ENTITY";
    d.entities.push_back(proxy);

    // A solid hatch whose triangle's edges are written out of order and direction
    // (as some programs do): still one loop with the triangle's area.
    cadctl::Entity h;
    h.kind = cadctl::EntityKind::kHatch;
    h.typeName = "HATCH";
    cadctl::HatchGeom hg;
    hg.solid = true;
    hg.pattern = "SOLID";
    cadctl::HatchPath tri;
    for (auto [a, b] :
         {std::pair<cadctl::Point2, cadctl::Point2>{{0, 0}, {10, 0}}, {{0, 0}, {5, 8}}, {{10, 0}, {5, 8}}}) {
        cadctl::HatchEdge ed;
        ed.p0 = a;
        ed.p1 = b;
        tri.edges.push_back(ed);
    }
    hg.paths = {tri};
    h.geometry = hg;
    d.entities.push_back(h);

    SceneOptions o;
    o.tally = true;
    SceneStats stats;
    const DisplayList list = BuildScene(d, o, &stats);
    const KindTally& circles = stats.kinds["CIRCLE"];
    EXPECT_EQ(circles.walked, 2u + 1 + 6 + 1);
    EXPECT_EQ(circles.drawn, 2u);
    EXPECT_EQ(circles.hidden, 8u);
    const KindTally& texts = stats.kinds["TEXT"];
    EXPECT_EQ(texts.walked, 3u);
    EXPECT_EQ(texts.drawn, 1u);
    EXPECT_EQ(texts.hidden, 2u);
    const KindTally& proxies = stats.kinds["ACAD_PROXY_ENTITY"];
    EXPECT_EQ(proxies.drawn, 0u);
    EXPECT_EQ(proxies.notDrawn.at("a kind that is not drawn"), 1u);
    EXPECT_EQ(stats.kinds.count("INSERT"), 0u);  // references count as what they draw
    ASSERT_EQ(stats.kinds["HATCH"].drawn, 1u);

    const Prim& fill = list.prims.back();
    ASSERT_EQ(fill.kind, PrimKind::kFill);
    ASSERT_EQ(fill.count, 1u);
    const Ring& r = list.rings[fill.first];
    double area = 0;
    for (std::uint32_t k = 0; k < r.count; ++k)
        area += Cross(list.points[r.first + k], list.points[r.first + (k + 1) % r.count]);
    EXPECT_NEAR(std::fabs(area) / 2, 40, 1e-9);
}

TEST(Scene, UnderlineAndOverlineSwitchesOfATextBecomeLinesUnderAndOverTheirRuns) {
    cadctl::Drawing d;
    // "%%uUnder%%u and %%oover": underline over "Under", overline from "over" to the end;
    // centred on (100, 50), turned 90 degrees.
    cadctl::Entity e = cadctl::Entity::MakeText({0, 0, 0}, 2, "Under and over", 90);
    auto& g = *e.As<cadctl::TextGeom>();
    g.hAlign = 1;
    g.hasAlign = true;
    g.align = {100, 50, 0};
    g.marks = {{0, false}, {5, false}, {10, true}};
    d.entities.push_back(e);
    const DisplayList list = BuildScene(d);
    std::vector<const Prim*> strokes;
    for (const Prim& p : list.prims)
        if (p.kind == PrimKind::kStroke) strokes.push_back(&p);
    ASSERT_EQ(strokes.size(), 2u);
    const double w = TextAdvance("Under and over") * 2;
    const double x0 = -w / 2;
    struct Want {
        double from, to, y;
    } want[] = {{x0, x0 + TextAdvance("Under") * 2, -0.3}, {x0 + TextAdvance("Under and ") * 2, x0 + w, 2.2}};
    for (int i = 0; i < 2; ++i) {
        const Vec2 a = list.points[strokes[i]->first], b = list.points[strokes[i]->first + 1];
        // Turned 90 degrees: the text runs up, its up axis points to -x.
        EXPECT_NEAR(a.x, 100 - want[i].y, 1e-9) << i;
        EXPECT_NEAR(b.x, 100 - want[i].y, 1e-9) << i;
        EXPECT_NEAR(a.y, 50 + want[i].from, 1e-9) << i;
        EXPECT_NEAR(b.y, 50 + want[i].to, 1e-9) << i;
    }
}

TEST(Scene, PointsAreDrawnAsTheirDisplayModeAndSizeSay) {
    struct Case {
        int mode;
        double pdsize;
        size_t strokes, segments, dots;
        double half;  // half the symbol's size
    } cases[] = {
        {0, 0, 0, 0, 1, 0},    {1, 0, 0, 0, 0, 0},    {2, 3, 0, 1, 0, 1.5},  {3, 3, 0, 1, 0, 1.5},
        {4, 3, 1, 0, 0, 1.5},  {34, 3, 1, 1, 0, 1.5}, {99, 3, 2, 1, 0, 1.5}, {32, 3, 1, 0, 1, 1.5},
        {65, 3, 1, 0, 0, 1.5}, {1, 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        cadctl::Drawing d;
        d.header.pdmode = c.mode;
        d.header.pdsize = c.pdsize;
        d.entities.push_back(cadctl::Entity::MakeLine({0, 0, 0}, {0, 100, 0}));
        cadctl::Entity pt;
        pt.kind = cadctl::EntityKind::kPoint;
        pt.typeName = "POINT";
        cadctl::PointGeom pg;
        pg.position = {50, 20, 0};
        pt.geometry = pg;
        d.entities.push_back(pt);
        SceneOptions o;
        o.tally = true;
        SceneStats stats;
        const DisplayList list = BuildScene(d, o, &stats);
        size_t strokes = 0, segments = 0, dots = 0;
        Box box;
        for (size_t i = 1; i < list.prims.size(); ++i) {
            const Prim& p = list.prims[i];
            strokes += p.kind == PrimKind::kStroke;
            segments += p.kind == PrimKind::kSegments;
            dots += p.kind == PrimKind::kPoint;
            box.Add(p.box);
        }
        EXPECT_EQ(strokes, c.strokes) << c.mode;
        EXPECT_EQ(segments, c.segments) << c.mode;
        EXPECT_EQ(dots, c.dots) << c.mode;
        if (c.half > 0) {
            EXPECT_NEAR(box.maxY, 20 + c.half, 1e-2) << c.mode;
            EXPECT_NEAR(box.maxX - 50, (c.mode & 7) == 4 ? 0 : c.half, 1e-2) << c.mode;
        }
        // Mode 1 shows nothing on purpose: hidden, not a failure.
        EXPECT_EQ(stats.kinds["POINT"].drawn + stats.kinds["POINT"].hidden, 1u) << c.mode;
    }
    // Sizes of 0 (5 %) and negative (that percentage) follow the view's height: the
    // same number of pixels at every zoom.
    for (double pdsize : {0.0, -10.0}) {
        cadctl::Drawing d;
        d.header.pdmode = 2 + 64;  // a plus in a square
        d.header.pdsize = pdsize;
        cadctl::Entity pt;
        pt.kind = cadctl::EntityKind::kPoint;
        cadctl::PointGeom pg;
        pg.position = {50, 20, 0};
        pt.geometry = pg;
        d.entities.push_back(pt);
        const DisplayList list = BuildScene(d);
        ASSERT_EQ(list.prims.size(), 1u);
        EXPECT_TRUE(list.prims[0].symbol);
        for (double scale : {1.0, 40.0}) {
            Viewport v;
            v.width = 400;
            v.height = 200;
            v.center = {50, 20};
            v.scale = scale;
            Frame f;
            PrepareFrame(list, v, FrameOptions(), f);
            ASSERT_EQ(f.ops.size(), 3u) << pdsize;  // two strokes of the plus, the square
            int minX = 1 << 20, maxX = -(1 << 20);
            for (const DevPoint& q : f.points) minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
            const double half = (pdsize == 0 ? 0.05 : 0.10) * 200 / 2;
            EXPECT_NEAR(minX, 200 - half, 1) << pdsize << " " << scale;
            EXPECT_NEAR(maxX, 200 + half, 1) << pdsize << " " << scale;
        }
    }
}

namespace {

// Whether `p` is inside a fill by the non-zero rule.
bool InsideFill(const DisplayList& list, const Prim& fill, Vec2 p) {
    int winding = 0;
    for (std::uint32_t r = fill.first; r < fill.first + fill.count; ++r) {
        const Ring& ring = list.rings[r];
        for (std::uint32_t k = 0; k < ring.count; ++k) {
            const Vec2 a = list.points[ring.first + k], b = list.points[ring.first + (k + 1) % ring.count];
            if (a.y <= p.y && b.y > p.y && Cross(b - a, p - a) > 0) ++winding;
            if (a.y > p.y && b.y <= p.y && Cross(b - a, p - a) < 0) --winding;
        }
    }
    return winding != 0;
}

cadctl::Entity WidePolyline(std::vector<cadctl::PolyVertex> vs, double constantWidth, bool closed = false) {
    cadctl::Entity e;
    e.kind = cadctl::EntityKind::kLwPolyline;
    cadctl::PolylineGeom g;
    g.vertices = std::move(vs);
    g.constantWidth = constantWidth;
    g.flags = closed ? cadctl::kPolyClosed : 0;
    e.geometry = g;
    return e;
}

cadctl::PolyVertex Vertex(double x, double y, double w0 = 0, double w1 = 0, double bulge = 0) {
    cadctl::PolyVertex v;
    v.position = {x, y, 0};
    v.startWidth = w0;
    v.endWidth = w1;
    v.bulge = bulge;
    return v;
}

}  // namespace

TEST(Scene, WidePolylinesAreBandsMitredAtTheirCornersAndAlongTheirArcs) {
    struct Case {
        const char* what;
        cadctl::Entity e;
        std::vector<Vec2> inside, outside;
    } cases[] = {
        // An L of width 2: the outer corner is mitred, nothing shows beyond it.
        {"mitred corner",
         WidePolyline({Vertex(0, 0), Vertex(10, 0), Vertex(10, 10)}, 2),
         {{10.9, -0.9}, {9.1, 0.9}, {5, 0.9}, {10.9, 5}},
         {{11.1, -1.1}, {5, 1.1}, {-0.1, 0}, {10, 10.1}}},
        // Closed square: the corner where it closes is mitred too.
        {"closed square",
         WidePolyline({Vertex(0, 0), Vertex(10, 0), Vertex(10, 10), Vertex(0, 10)}, 2, true),
         {{-0.9, -0.9}, {10.9, 10.9}, {-0.9, 10.9}},
         {{5, 5}, {-1.1, -1.1}}},
        // A half circle of radius 5 and width 1 (bulge -1: clockwise, above): a band
        // between the radii 4.5 and 5.5.
        {"arc band",
         WidePolyline({Vertex(0, 0, 1, 1, -1), Vertex(10, 0)}, 0),
         {{5, 5.4}, {5, 4.6}, {5 + 5 * std::cos(0.7), 5 * std::sin(0.7)}},
         {{5, 5.6}, {5, 4.4}, {5, 0}}},
        // Tapering from 0 to 4: an arrowhead.
        {"taper",
         WidePolyline({Vertex(0, 0, 0, 4), Vertex(10, 0)}, 0),
         {{9.9, 1.9}, {5, 0.9}, {1, 0}},
         {{5, 1.1}, {1, 0.3}}},
    };
    for (Case& c : cases) {
        cadctl::Drawing d;
        d.entities.push_back(c.e);
        const DisplayList list = BuildScene(d);
        ASSERT_GE(list.prims.size(), 1u) << c.what;
        const Prim& fill = list.prims[0];
        ASSERT_EQ(fill.kind, PrimKind::kFill) << c.what;
        EXPECT_TRUE(fill.winding) << c.what;
        for (Vec2 p : c.inside) EXPECT_TRUE(InsideFill(list, fill, p)) << c.what << " " << p.x << "," << p.y;
        for (Vec2 p : c.outside)
            EXPECT_FALSE(InsideFill(list, fill, p)) << c.what << " " << p.x << "," << p.y;
    }
    // Segments without width in a wide polyline stay lines.
    cadctl::Drawing d;
    d.entities.push_back(WidePolyline({Vertex(0, 0, 1, 1), Vertex(10, 0), Vertex(10, 10)}, 0));
    const DisplayList list = BuildScene(d);
    ASSERT_EQ(list.prims.size(), 2u);
    EXPECT_EQ(list.prims[0].kind, PrimKind::kFill);
    EXPECT_EQ(list.prims[0].count, 1u);
    EXPECT_EQ(list.prims[1].kind, PrimKind::kSegments);
}

TEST(Scene, TextsOfALinetypeRunAlongTheLineInTheirGaps) {
    cadctl::Drawing d;
    // As "A,.5,-.2,["GAS",STANDARD,S=.1,X=-0.1,Y=-.05],-.25" reads from a DXF file.
    cadctl::Linetype gas;
    gas.name = "GAS";
    gas.elements.resize(3);
    gas.elements[0].length = 0.5;
    gas.elements[1].length = -0.2;
    gas.elements[1].type = 2;
    gas.elements[1].text = "GAS";
    gas.elements[1].scale = 0.1;
    gas.elements[1].offset = {-0.1, -0.05};
    gas.elements[2].length = -0.25;
    cadctl::Linetype shapes = gas;  // a shape instead of the text: a gap only
    shapes.name = "SHAPES";
    shapes.elements[1].type = 4;
    shapes.elements[1].text.clear();
    // The same with a style of a fixed height 2 in Arial, named by its handle.
    cadctl::Linetype styled = gas;
    styled.name = "STYLED";
    styled.elements[1].styleHandle = 0x29;
    cadctl::TextStyle arial;
    arial.name = "LT_ARIAL";
    arial.font = "arial.ttf";
    arial.height = 2;
    arial.handle = 0x29;
    d.styles = {arial};
    d.linetypes = {gas, shapes, styled};
    d.IndexTables();
    auto line = [&](cadctl::Point3 a, cadctl::Point3 b, const char* lt) {
        cadctl::Entity e = cadctl::Entity::MakeLine(a, b);
        e.linetype = lt;
        e.linetypeScale = 2;
        d.entities.push_back(e);
    };
    line({0, 0, 0}, {10, 0, 0}, "GAS");
    line({20, 0, 0}, {20, 10, 0}, "GAS");
    line({30, 0, 0}, {40, 0, 0}, "SHAPES");
    line({50, 0, 0}, {60, 0, 0}, "STYLED");
    const DisplayList list = BuildScene(d);
    // A period of 1.9: texts at 1.4, 3.3, 5.2, 7.1 and 9.0 along each line, the last
    // one that would start past the end left out.
    ASSERT_EQ(list.texts.size(), 15u);
    EXPECT_EQ(list.texts[10].font, "Arial");
    EXPECT_NEAR(list.texts[10].height, 0.4, 1e-12);
    EXPECT_NEAR(list.texts[10].at.x, 51.2, 1e-9);
    for (int i = 0; i < 5; ++i) {
        const TextItem& h = list.texts[i];
        EXPECT_NEAR(h.at.x, 1.4 + 1.9 * i - 0.2, 1e-9);
        EXPECT_NEAR(h.at.y, -0.1, 1e-9);
        EXPECT_NEAR(h.height, 0.2, 1e-12);
        EXPECT_NEAR(h.rotation, 0, 1e-12);
        EXPECT_EQ(h.text, "GAS");
        const TextItem& v = list.texts[5 + i];
        EXPECT_NEAR(v.at.x, 20.1, 1e-9);  // across a line going up: to its left
        EXPECT_NEAR(v.at.y, 1.4 + 1.9 * i - 0.2, 1e-9);
        EXPECT_NEAR(v.rotation, kPi / 2, 1e-12);
    }
}

namespace {

// A face whose every character advances one text height, and that says which fonts
// it was asked about.
class WideFace : public TextMeasure {
  public:
    double Advance(std::string_view utf8, const std::string& font, bool, bool) override {
        fonts.push_back(font);
        return static_cast<double>(utf8.size());
    }
    std::vector<std::string> fonts;
};

}  // namespace

TEST(Scene, TextsAreLaidOutByTheMeasureTheViewGivesOrByEstimates) {
    cadctl::Drawing d;
    cadctl::TextStyle arial;
    arial.name = "ARIAL";
    arial.font = "arial.ttf";
    d.styles = {arial};
    d.IndexTables();
    cadctl::Entity m;
    m.kind = cadctl::EntityKind::kMText;
    cadctl::MTextGeom mg;
    mg.text = "aaa bbb ccc";
    mg.height = 1;
    mg.refWidth = 9;
    mg.style = "ARIAL";
    m.geometry = mg;
    d.entities.push_back(m);
    // Underlined "ab" of "abcd" at (0, -10).
    cadctl::Entity t = cadctl::Entity::MakeText({0, -10, 0}, 1, "abcd");
    t.As<cadctl::TextGeom>()->marks = {{0, false}, {2, false}};
    d.entities.push_back(t);

    auto lines = [](const DisplayList& list) {
        std::vector<double> ys;
        for (const TextItem& it : list.texts)
            if (it.at.y > -5 && std::find(ys.begin(), ys.end(), it.at.y) == ys.end()) ys.push_back(it.at.y);
        return ys.size();
    };
    auto underline = [](const DisplayList& list) {
        for (const Prim& p : list.prims)
            if (p.kind == PrimKind::kStroke) return list.points[p.first + 1].x - list.points[p.first].x;
        return -1.0;
    };
    // Estimated, the three words (7.7 heights) fit in 9; measured (11) they do not.
    const DisplayList estimated = BuildScene(d);
    EXPECT_EQ(lines(estimated), 1u);
    EXPECT_NEAR(underline(estimated), TextAdvance("ab"), 1e-9);
    WideFace face;
    SceneOptions o;
    o.measure = &face;
    const DisplayList measured = BuildScene(d, o);
    EXPECT_EQ(lines(measured), 2u);
    EXPECT_NEAR(underline(measured), 2, 1e-9);
    // The runs are measured in the style's face.
    EXPECT_NE(std::find(face.fonts.begin(), face.fonts.end(), "Arial"), face.fonts.end());
}

namespace {

cadctl::Entity Arc(double r, double from, double to) {
    cadctl::Entity e;
    e.kind = cadctl::EntityKind::kArc;
    cadctl::ArcGeom g;
    g.radius = r;
    g.startAngle = from;
    g.endAngle = to;
    e.geometry = g;
    return e;
}

void ExpectBox(const Box& b, double x0, double y0, double x1, double y1, double tol) {
    EXPECT_NEAR(b.minX, x0, tol);
    EXPECT_NEAR(b.minY, y0, tol);
    EXPECT_NEAR(b.maxX, x1, tol);
    EXPECT_NEAR(b.maxY, y1, tol);
}

}  // namespace

TEST(Scene, DrawnExtentsTakeCurvesByTheirExtremesThroughTurnedAndStretchedBlocks) {
    cadctl::Drawing d = BlockDrawing();
    cadctl::Block quarter;
    quarter.name = "QUARTER";
    quarter.entities.push_back(Arc(1, 0, 90));
    cadctl::Entity ellipse;
    ellipse.kind = cadctl::EntityKind::kEllipse;
    cadctl::EllipseGeom eg;
    eg.center = {0, 0, 0};
    eg.majorAxis = {0.5, 0, 0};
    eg.ratio = 0.5;
    eg.startParam = 0;
    eg.endParam = 2 * kPi;
    ellipse.geometry = eg;
    quarter.entities.push_back(ellipse);
    d.blocks.push_back(quarter);
    d.IndexTables();
    // Stretched 2x along its x, turned 90 degrees, at (10,0): the arc runs from (10,2)
    // round to (9,0); the ellipse (radii 1 and 0.25 there) stays inside in x and
    // reaches 0.25 below.
    cadctl::Entity ref = Insert("QUARTER", 10, 0);
    ref.As<cadctl::InsertGeom>()->scale = {2, 1, 1};
    ref.As<cadctl::InsertGeom>()->rotation = 90;
    d.entities.push_back(ref);
    d.entities.push_back(Circle(500, 500, 5, "HIDDEN"));  // frozen: no part of it
    ExpectBox(DrawnExtents(d), 9, -1, 10.25, 2, 1e-12);
    // The display list's own box (chords) is inside and close.
    const Box chords = BuildScene(d).bounds;
    ExpectBox(chords, 9, -1, 10.25, 2, 1e-3);
    EXPECT_TRUE(chords.minX >= 9 - 1e-12 && chords.maxY <= 2 + 1e-12);
    // An empty drawing has no extents.
    EXPECT_TRUE(DrawnExtents(cadctl::Drawing()).Empty());
}

// Every drawing Debian's packages ship: the extents without a display list are the
// display list's bounds, within a thousandth of the drawing's size (where the chords
// of a curve cut inside it), and never inside them.
TEST(Scene, DrawnExtentsAreTheDisplayListsBoundsOnEveryShippedDrawing) {
    size_t files = 0;
    for (const char* root : {"/usr/share/librecad", "/usr/share/openscad/testdata"}) {
        std::error_code ec;
        if (!std::filesystem::is_directory(root, ec)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".dxf") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            cadctl::Drawing d;
            cadctl::DxfError error;
            if (!cadctl::ReadDxf(bytes, d, error)) continue;
            SCOPED_TRACE(entry.path().string());
            ++files;
            const Box want = BuildScene(d).bounds;
            const Box got = DrawnExtents(d);
            ASSERT_EQ(got.Empty(), want.Empty());
            if (want.Empty()) continue;
            const double tol = 1e-3 * std::max({want.Width(), want.Height(), 1e-9});
            ExpectBox(got, want.minX, want.minY, want.maxX, want.maxY, tol);
            EXPECT_TRUE(got.minX <= want.minX + 1e-9 * tol && got.minY <= want.minY + 1e-9 * tol &&
                        got.maxX >= want.maxX - 1e-9 * tol && got.maxY >= want.maxY - 1e-9 * tol);
        }
    }
    if (files == 0) GTEST_SKIP() << "no DXF files of librecad-data or openscad-testing-data";
    EXPECT_GT(files, 100u);
}

// Solid circles, arcs and ellipses stay curves in the display list (four points each)
// and become chords when a frame is prepared: at every size on the screen the chords
// keep within about half a pixel of the curve (a quarter pixel, plus rounding), a
// bigger picture gets more of them, and an arc still ends where it should. A dashed
// circle keeps its points (its dashes run along them).
TEST(Frame, CurvesAreFlattenedForTheirSizeOnTheScreen) {
    cadctl::Drawing d;
    d.entities.push_back(Circle(0, 0, 10));
    d.entities.push_back(Arc(10, 0, 90));
    cadctl::Linetype dashed;
    dashed.name = "DASHED";
    cadctl::LinetypeElement on, off;
    on.length = 2;
    off.length = -1;
    dashed.elements = {on, off};
    d.linetypes = {dashed};
    cadctl::Entity dashedCircle = Circle(0, 0, 10);
    dashedCircle.linetype = "DASHED";
    d.entities.push_back(dashedCircle);
    d.IndexTables();
    const DisplayList list = BuildScene(d);
    ASSERT_EQ(list.prims.size(), 3u);
    EXPECT_EQ(list.prims[0].kind, PrimKind::kCurve);
    EXPECT_EQ(list.prims[0].count, 4u);
    EXPECT_EQ(list.prims[1].kind, PrimKind::kCurve);
    EXPECT_EQ(list.prims[2].kind, PrimKind::kStroke);
    ExpectBox(list.prims[0].box, -10, -10, 10, 10, 1e-12);
    ExpectBox(list.prims[1].box, 0, 0, 10, 10, 1e-12);

    cadctl::Drawing only;
    only.entities = {Circle(0, 0, 10), Arc(10, 0, 90)};
    const DisplayList curves = BuildScene(only);
    size_t before = 0;
    for (double pixelsPerUnit : {0.5, 3.0, 40.0, 200.0}) {
        SCOPED_TRACE(pixelsPerUnit);
        Viewport v;
        v.width = v.height = 800;
        v.scale = pixelsPerUnit;
        Frame f;
        PrepareFrame(curves, v, FrameOptions(), f);
        ASSERT_EQ(f.ops.size(), 2u);
        const FrameOp& circle = f.ops[0];
        const FrameOp& arc = f.ops[1];
        EXPECT_GT(circle.count, before);
        before = circle.count;
        // Each chord's middle is within about half a pixel of the circle (rounding
        // to pixels included), every point on it.
        const Vec2 c = v.ToDevice({0, 0});
        const double r = 10 * pixelsPerUnit;
        for (std::uint32_t k = 0; k + 1 < circle.count; ++k) {
            const DevPoint a = f.points[circle.first + k], b = f.points[circle.first + k + 1];
            const Vec2 mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
            EXPECT_NEAR(Length(Vec2{a.x - c.x, a.y - c.y}), r, 0.75);
            if (r > 4) {
                EXPECT_NEAR(Length(mid - c), r, 1.0);
            }
        }
        // The arc from (10,0) to (0,10), counter-clockwise (up on the screen).
        const DevPoint first = f.points[arc.first], last = f.points[arc.first + arc.count - 1];
        const Vec2 want0 = v.ToDevice({10, 0}), want1 = v.ToDevice({0, 10});
        EXPECT_NEAR(first.x, want0.x, 1);
        EXPECT_NEAR(first.y, want0.y, 1);
        EXPECT_NEAR(last.x, want1.x, 1);
        EXPECT_NEAR(last.y, want1.y, 1);
    }
}

TEST(Scene, XLinesAndRaysStayOutOfTheExtentsAndAreClippedToTheView) {
    cadctl::Drawing d;
    d.entities.push_back(cadctl::Entity::MakeLine({0, 0, 0}, {10, 10, 0}));
    for (auto kind : {cadctl::EntityKind::kXLine, cadctl::EntityKind::kRay}) {
        cadctl::Entity e;
        e.kind = kind;
        e.typeName = kind == cadctl::EntityKind::kXLine ? "XLINE" : "RAY";
        e.geometry = cadctl::RayGeom{
            {5, 5, 0},
            kind == cadctl::EntityKind::kXLine ? cadctl::Point3{1, 0, 0} : cadctl::Point3{0, 1, 0}};
        d.entities.push_back(e);
    }
    const DisplayList list = BuildScene(d);
    EXPECT_DOUBLE_EQ(list.bounds.minX, 0);
    EXPECT_DOUBLE_EQ(list.bounds.maxX, 10);
    EXPECT_DOUBLE_EQ(list.bounds.maxY, 10);
    Viewport v;
    v.width = 400;
    v.height = 300;
    v.Fit(list.bounds);
    Frame frame;
    PrepareFrame(list, v, FrameOptions(), frame);
    // Three strokes: the line and both infinite ones, which cross the whole view.
    size_t strokes = 0;
    int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30;
    for (const FrameOp& op : frame.ops) {
        if (op.kind != OpKind::kPolyline && op.kind != OpKind::kSegments) continue;
        ++strokes;
        for (std::uint32_t k = 0; k < op.count; ++k) {
            minX = std::min(minX, frame.points[op.first + k].x);
            maxX = std::max(maxX, frame.points[op.first + k].x);
            minY = std::min(minY, frame.points[op.first + k].y);
        }
    }
    EXPECT_EQ(strokes, 3u);
    EXPECT_LE(minX, 0);
    EXPECT_GE(maxX, 400);
    EXPECT_LE(minY, 0);
    // The PDF page is chosen for the line alone: A4 (landscape for a square).
    const std::string pdf = cadctl::WritePdf(d);
    EXPECT_NE(pdf.find("/MediaBox [0 0 842 595]"), std::string::npos);
}

TEST(Scene, MTextColumnsFramesBackgroundsAndWipeoutFrames) {
    auto mtext = [](int flags, bool columns) {
        cadctl::Entity e;
        e.kind = cadctl::EntityKind::kMText;
        e.typeName = "MTEXT";
        cadctl::MTextGeom g;
        g.insert = {0, 10, 0};
        g.height = 1;
        g.refWidth = 22;
        g.text = "one\\Ntwo";
        g.backgroundFlags = flags;
        g.backgroundColor = 3;
        if (columns) {
            g.columnsInText = true;
            g.columnType = 2;
            g.columnCount = 2;
            g.columnWidth = 10;
            g.columnGutter = 2;
        }
        e.geometry = g;
        return e;
    };
    struct Case {
        int flags;
        bool columns;
        std::vector<PrimKind> kinds;  // in drawing order
        double secondX;               // where the second text starts
    };
    for (const Case& c :
         {Case{0, true, {PrimKind::kText, PrimKind::kText}, 12},
          Case{0, false, {PrimKind::kText, PrimKind::kText}, 0},
          Case{1, true, {PrimKind::kFill, PrimKind::kFill, PrimKind::kText, PrimKind::kText}, 12},
          Case{16, true, {PrimKind::kStroke, PrimKind::kStroke, PrimKind::kText, PrimKind::kText}, 12},
          Case{16, false, {PrimKind::kStroke, PrimKind::kText, PrimKind::kText}, 0}}) {
        cadctl::Drawing d;
        d.entities.push_back(mtext(c.flags, c.columns));
        const DisplayList list = BuildScene(d);
        std::vector<PrimKind> kinds;
        for (const Prim& p : list.prims) kinds.push_back(p.kind);
        EXPECT_EQ(kinds, c.kinds) << c.flags << " " << c.columns;
        ASSERT_EQ(list.texts.size(), 2u);
        EXPECT_NEAR(list.texts[1].at.x, c.secondX, 1e-9) << c.flags << " " << c.columns;
        if (c.flags == 1) {
            EXPECT_EQ(list.prims[0].rgb, AciRgb(3));  // the fill in colour 63's
            EXPECT_FALSE(list.prims[0].background);
            EXPECT_LT(list.prims[0].box.minX, 0);  // reaching past the frame
        }
        if (c.flags == 16) {
            // A frame around each column, or around the wrapping width.
            EXPECT_TRUE(list.prims[0].closed);
            EXPECT_NEAR(list.prims[0].box.maxX, c.columns ? 10 : 22, 1e-9);
            if (c.columns) {
                EXPECT_NEAR(list.prims[1].box.minX, 12, 1e-9);
            }
        }
    }
    // A wipeout: its area in the background colour, its frame as WIPEOUTVARIABLES says.
    for (bool frame : {true, false}) {
        cadctl::Drawing d;
        d.header.wipeoutFrame = frame;
        cadctl::Entity w;
        w.kind = cadctl::EntityKind::kWipeout;
        w.typeName = "WIPEOUT";
        cadctl::ImageGeom g;
        g.u = {1, 0, 0};
        g.v = {0, 1, 0};
        g.size = {4, 3};
        w.geometry = g;
        d.entities.push_back(w);
        const DisplayList list = BuildScene(d);
        ASSERT_EQ(list.prims.size(), frame ? 2u : 1u) << frame;
        EXPECT_TRUE(list.prims[0].background);
        if (frame) {
            EXPECT_EQ(list.prims[1].kind, PrimKind::kStroke);
        }
    }
}

TEST(Scene, PolylinesInATiltedObjectSystemLieAtTheirElevation) {
    // N = (0, 0.6, 0.8): the OCS x axis is -x, its y axis (0, -0.8, 0.6); the plane 5
    // along N moves everything by (0, 3) in the plan.
    for (auto kind : {cadctl::EntityKind::kPolyline, cadctl::EntityKind::kLwPolyline}) {
        cadctl::Drawing d;
        cadctl::Entity e;
        e.kind = kind;
        e.typeName = kind == cadctl::EntityKind::kPolyline ? "POLYLINE" : "LWPOLYLINE";
        e.extrusion = {0, 0.6, 0.8};
        cadctl::PolylineGeom g;
        for (auto [x, y] : {std::pair{1.0, 0.0}, {0.0, 1.0}}) {
            cadctl::PolyVertex v;
            v.position = {x, y, kind == cadctl::EntityKind::kLwPolyline ? 5.0 : 0.0};
            g.vertices.push_back(v);
        }
        g.elevation = kind == cadctl::EntityKind::kPolyline ? 5 : 0;
        e.geometry = g;
        d.entities.push_back(e);
        const DisplayList list = BuildScene(d);
        EXPECT_NEAR(list.bounds.minX, -1, 1e-9) << e.typeName;
        EXPECT_NEAR(list.bounds.maxX, 0, 1e-9) << e.typeName;
        EXPECT_NEAR(list.bounds.minY, 2.2, 1e-9) << e.typeName;
        EXPECT_NEAR(list.bounds.maxY, 3, 1e-9) << e.typeName;
    }
}
