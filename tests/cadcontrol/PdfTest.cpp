/*
 * Checks generated PDFs from the outside: each test builds a drawing, writes its PDF into a fresh
 * temporary directory and lets Poppler's command line tools judge it. The exit status shows
 * whether the file could be opened, and the captured output is searched for expected content and
 * error messages. Both tools must be on the PATH.
 */
#include <gtest/gtest.h>

#include "NativePlatform.h"
#include "Pdf.h"

namespace {
// pdfinfo's report with runs of blanks made one.
std::string Squeezed(const std::string& s) {
    // Drops a space only when the last kept character is one, so "Pages:    1" becomes "Pages: 1"
    // while newlines survive.
    std::string out;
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
    // Parentheses delimit PDF literal strings and the backslash escapes, so these characters test
    // the writer's encoding.
    d.entities.push_back(cadctl::Entity::MakeText({2, 5, 0}, 0.8, "Second line (with) \\ specials"));
    const std::string pdf = cadctl::WritePdf(d);
    EXPECT_NE(pdf.find(" l S"), std::string::npos);  // vector lines, not an image

    const std::string dir = MakeTempDir();
    const std::string path = dir + "/out.pdf";
    WriteAll(path, pdf);
    int status = 0;
    // RunCommand captures standard output only; 2>&1 brings the diagnostics in for the error
    // search.
    std::string info = RunCommand("pdfinfo " + path + " 2>&1", &status);
    ASSERT_EQ(status, 0) << info;
    // The newline keeps "Pages: 12" from matching.
    EXPECT_NE(Squeezed(info).find("Pages: 1\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("Syntax Error"), std::string::npos) << info;
    EXPECT_NE(Squeezed(info).find("Title: 欢迎 drawing\n"), std::string::npos) << info;

    // The lone "-" sends the extracted text to standard output.
    std::string text = RunCommand("pdftotext -enc UTF-8 " + path + " - 2>&1", &status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("您好！ 欢迎使用VelmoraCAD编辑器!!!"), std::string::npos) << text;
    EXPECT_NE(text.find("Second line (with) \\ specials"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    RunCommand("rm -rf " + dir);
}

TEST(Pdf, EmptyDrawingIsStillAValidPage) {
    const std::string dir = MakeTempDir();
    WriteAll(dir + "/empty.pdf", cadctl::WritePdf(cadctl::Drawing()));
    int status = 0;
    std::string info = RunCommand("pdfinfo " + dir + "/empty.pdf 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    RunCommand("rm -rf " + dir);
}
