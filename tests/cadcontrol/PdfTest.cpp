/*
 * Turns small drawings into PDF bytes with WritePdf and checks the result from two sides. The
 * first two tests write the bytes into a temporary directory of their own and let Poppler's
 * command line tools judge the file, by exit code and by report. The last one runs no tool and
 * counts drawing operators in the bytes themselves, which works only while the page content is
 * written uncompressed.
 */
#include <gtest/gtest.h>

#include "NativePlatform.h"
#include "Pdf.h"

namespace {
// pdfinfo's report with runs of blanks made one.
std::string Squeezed(const std::string& s) {
    std::string out;
    // Only spaces are merged and line ends stay, so a search for "Pages: 1\n" cannot match a
    // report of 12 pages.
    for (char c : s)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}
}  // namespace

TEST(Pdf, PopplerOpensItAndExtractsTheTextsChineseIncluded) {
    cadctl::Drawing d;
    d.name = "欢迎 drawing";
    d.entities.push_back(cadctl::Entity::MakeLine({0, 0, 0}, {25, 0, 0}));
    d.entities.push_back(cadctl::Entity::MakeLine({0, 0, 0}, {0, 10, 0}));
    d.entities.push_back(cadctl::Entity::MakeText({0.5, 0.5, 0}, 1, "您好！ 欢迎使用VelmoraCAD编辑器!!!"));
    // Parentheses delimit a PDF literal string and the backslash escapes in it, so this text comes
    // back whole only if the writer encodes them properly.
    d.entities.push_back(cadctl::Entity::MakeText({2, 5, 0}, 0.8, "Second line (with) \\ specials"));
    const std::string pdf = cadctl::WritePdf(d);
    EXPECT_NE(pdf.find(" l S"), std::string::npos);  // vector lines, not an image

    const std::string dir = MakeTempDir();
    const std::string path = dir + "/out.pdf";
    WriteAll(path, pdf);
    int status = 0;
    // Joining stderr to the output lets the search for "Syntax Error" below see Poppler's
    // complaints too.
    std::string info = RunCommand("pdfinfo " + path + " 2>&1", &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(Squeezed(info).find("Pages: 1\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("Syntax Error"), std::string::npos) << info;
    EXPECT_NE(Squeezed(info).find("Title: 欢迎 drawing\n"), std::string::npos) << info;

    std::string text = RunCommand("pdftotext -enc UTF-8 " + path + " - 2>&1", &status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("您好！ 欢迎使用VelmoraCAD编辑器!!!"), std::string::npos) << text;
    EXPECT_NE(text.find("Second line (with) \\ specials"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    RunCommand("rm -rf " + dir);
}

TEST(Pdf, EmptyDrawingIsStillAValidPage) {
    const std::string dir = MakeTempDir();
    // A default Drawing has no entities, so there are no extents to fit the page to.
    WriteAll(dir + "/empty.pdf", cadctl::WritePdf(cadctl::Drawing()));
    int status = 0;
    std::string info = RunCommand("pdfinfo " + dir + "/empty.pdf 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    RunCommand("rm -rf " + dir);
}

TEST(Pdf, EntitiesLyingOnTheDrawingsExtentsArePrinted) {
    // A closed polyline whose edges are the extents, a line along its left edge and
    // points on its corners and on its bottom edge: every one of them is on the page.
    for (double size : {10.0, 297.0, 1e5}) {
        cadctl::Drawing d;
        cadctl::Entity square;
        square.kind = cadctl::EntityKind::kLwPolyline;
        square.typeName = "LWPOLYLINE";
        cadctl::PolylineGeom g;
        // The flag supplies the fourth edge, from (0, size) back to (0, 0), without repeating the
        // first vertex.
        g.flags = cadctl::kPolyClosed;
        for (auto [x, y] : {std::pair{0.0, 0.0}, {2 * size, 0.0}, {2 * size, size}, {0.0, size}}) {
            cadctl::PolyVertex v;
            v.position = {x, y, 0};
            g.vertices.push_back(v);
        }
        square.geometry = g;
        d.entities.push_back(square);
        d.entities.push_back(cadctl::Entity::MakeLine({0, 0, 0}, {0, size, 0}));
        for (auto [x, y] :
             {std::pair{0.0, 0.0}, {2 * size, 0.0}, {2 * size, size}, {0.0, size}, {size, 0.0}}) {
            cadctl::Entity p;
            p.kind = cadctl::EntityKind::kPoint;
            p.typeName = "POINT";
            p.geometry = cadctl::PointGeom{{x, y, 0}, 0};
            d.entities.push_back(p);
        }
        const std::string pdf = cadctl::WritePdf(d);
        auto count = [&](const char* what) {
            size_t n = 0;
            for (size_t at = pdf.find(what); at != std::string::npos; at = pdf.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count(" l S"), 2u) << size;  // the polyline and the line
        // Four polyline edges plus one line make 5, so the closing edge must be an explicit "l"
        // too; the two that end in " l S" are counted here again.
        EXPECT_EQ(count(" l "), 5u) << size;   // all their segments
        EXPECT_EQ(count("re f"), 5u) << size;  // all five points
    }
}
