// The attribute-list parser, the layout XML parser and the value parsers.

#include <gtest/gtest.h>

#include <string>

#include "attr_list.h"
#include "layout_xml.h"
#include "text.h"
#include "values.h"

using namespace duicore;

// ---------------------------------------------------------------- attribute lists

struct AttrCase {
    const wchar_t* list;
    // Pairs in the order in which they stand in the list, with quotes removed and blanks inside
    // the values kept.
    AttributePairs expected;
    // The expected return value: false when parsing stopped at a fault, in which case the expected
    // pairs are those completed before it.
    bool complete;
};

TEST(AttributeList, Cases) {
    // Either quote character may enclose a value, and the other kind is then plain text. Blanks
    // may surround the equals sign, but at least one must separate two pairs: a="1"b="2" yields
    // only a. A value that is never closed is dropped whole, not kept in part.
    const AttrCase cases[] = {
        {L"", {}, true},
        {L"   ", {}, true},
        {L"name=\"exitme\"", {{L"name", L"exitme"}}, true},
        {L"text=\"  QQ\" textcolor=\"#FF0072c1\" cursor=\"hand\" tooltip=\"tip\" align=\"center\"",
         {{L"text", L"  QQ"},
          {L"textcolor", L"#FF0072c1"},
          {L"cursor", L"hand"},
          {L"tooltip", L"tip"},
          {L"align", L"center"}},
         true},
        // Image descriptions carry single quotes inside double-quoted values.
        {L"normalimage=\"file='img/head_normal.png' dest='0,0,25,25'\" hotimage=\"\" pushedimage=\"\"",
         {{L"normalimage", L"file='img/head_normal.png' dest='0,0,25,25'"},
          {L"hotimage", L""},
          {L"pushedimage", L""}},
         true},
        {L"  a = \"1\"\t\nb='x\"y'  ", {{L"a", L"1"}, {L"b", L"x\"y"}}, true},
        {L"text=\"用户未登录\"", {{L"text", L"用户未登录"}}, true},
        // Faults: what comes before them is applied, the rest ignored.
        {L"a=\"1\" b=\"2", {{L"a", L"1"}}, false},
        {L"a=\"1\" b", {{L"a", L"1"}}, false},
        {L"a=\"1\" b=2", {{L"a", L"1"}}, false},
        {L"a=\"1\"b=\"2\"", {{L"a", L"1"}}, false},
        {L"=\"1\"", {}, false},
        {L"\"x\"", {}, false},
    };
    for (const AttrCase& c : cases) {
        // A fresh container for each case, so that pairs from an earlier list cannot hide a fault.
        AttributePairs got;
        EXPECT_EQ(ParseAttributeList(c.list, got), c.complete) << WideToUtf8(c.list);
        EXPECT_EQ(got, c.expected) << WideToUtf8(c.list);
    }
}

// ---------------------------------------------------------------- layout XML

TEST(LayoutXml, ParsesALayout) {
    // Covers a byte order mark, a declaration, comments, both quote kinds, named and numeric
    // references, and both ways to close an element.
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!-- a comment -->\n"
        "<Window size=\"1100,36\" caption='0,0,0,36'>\n"
        "  <Font face=\"Microsoft YaHei\" size=\"13\" default=\"true\"/>\n"
        "  <HorizontalLayout>\n"
        "    <!-- inside -->\n"
        "    <Label name=\"apptitlelbl\" text=\"VelmoraCAD编辑器 &amp; &lt;&#x4E2D;&#25991;&gt; "
        "&quot;&apos;\"/>\n"
        "    <Button name=\"x\" normalimage=\"file='img/a.png' dest='0,0,25,25'\"></Button>\n"
        "  </HorizontalLayout>\n"
        "</Window>\n";
    XmlParseResult r = ParseXml(text);
    // On failure the root is empty and the error and line are set, so this must be fatal before
    // the root is dereferenced.
    ASSERT_TRUE(r.root) << r.error << " line " << r.errorLine;
    const XmlElement& win = *r.root;
    EXPECT_EQ(win.name, "Window");
    ASSERT_NE(win.Attribute("caption"), nullptr);
    EXPECT_EQ(*win.Attribute("caption"), "0,0,0,36");
    // A missing attribute gives null, which keeps it distinct from one that is present but empty.
    EXPECT_EQ(win.Attribute("missing"), nullptr);
    // Only elements become children: Font and HorizontalLayout count, while the comments and the
    // blanks between tags do not.
    ASSERT_EQ(win.children.size(), 2u);
    EXPECT_EQ(win.children[0]->name, "Font");
    const XmlElement& box = *win.children[1];
    ASSERT_EQ(box.children.size(), 2u);
    // Hexadecimal 4E2D and decimal 25991 are the two Chinese characters between the angle
    // brackets, so both number forms are checked.
    EXPECT_EQ(*box.children[0]->Attribute("text"), "VelmoraCAD编辑器 & <中文> \"'");
    // Lines count from 1 and include the declaration and the comments: declaration 1, comment 2,
    // Window 3, Font 4, HorizontalLayout 5, comment 6, Label 7.
    EXPECT_EQ(box.children[0]->line, 7);
    EXPECT_EQ(*box.children[1]->Attribute("normalimage"), "file='img/a.png' dest='0,0,25,25'");
}

TEST(LayoutXml, FaultsAreReportedWithTheirLine) {
    struct Case {
        const char* text;
        // A fragment looked for anywhere in the message, so the parser may add details such as
        // element names.
        const char* error;
        int line;
    };
    const Case cases[] = {
        {"", "no root element", 1},
        {"<Window>", "not closed", 1},
        {"<Window>\n<Label></Button>\n</Window>", "closes", 2},
        {"<Window a=\"1\" a=\"2\"/>", "duplicate attribute", 1},
        {"<Window a=1/>", "quoted attribute value expected", 1},
        {"<Window a=\"1\"b=\"2\"/>", "blank expected", 1},
        {"<Window a=\"&bogus;\"/>", "unknown entity", 1},
        {"<Window a=\"&#0;\"/>", "bad character reference", 1},
        {"<Window a=\"&#x110000;\"/>", "bad character reference", 1},
        {"<Window a=\"<\"/>", "'<' in attribute value", 1},
        {"<Window/>\n<Extra/>", "content after the root element", 2},
        {"<!-- never closed", "unterminated comment", 1},
        {"<Window>\n\n<![CDATA[ x", "unterminated CDATA", 3},
    };
    for (const Case& c : cases) {
        XmlParseResult r = ParseXml(c.text);
        EXPECT_FALSE(r.root) << c.text;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " -> " << r.error;
        EXPECT_EQ(r.errorLine, c.line) << c.text;
    }
}

TEST(LayoutXml, DeepNestingIsRefusedNotRecursedInto) {
    std::string deep;
    // None of these elements is closed, yet the depth error has to come first: parsing must stop
    // at the limit and not at the end of the input.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    XmlParseResult r = ParseXml(deep);
    EXPECT_FALSE(r.root);
    EXPECT_NE(r.error.find("nested too deeply"), std::string::npos);

    std::string ok;
    // Exactly kMaxXmlDepth open elements are still accepted, so the limit itself is an allowed
    // depth.
    for (int i = 0; i < kMaxXmlDepth; ++i) ok += "<a>";
    for (int i = 0; i < kMaxXmlDepth; ++i) ok += "</a>";
    EXPECT_TRUE(ParseXml(ok).root);
}

TEST(LayoutXml, EveryTruncationFailsWithoutOverread) {
    const std::string text =
        "<Window size=\"10,10\"><VerticalLayout><Label text=\"a&amp;b&#x4E2D;\"/><!-- c -->"
        "<Button name='b'></Button><![CDATA[z]]></VerticalLayout></Window>";
    // The whole text must parse first; only then can a failure below be put down to the cut.
    ASSERT_TRUE(ParseXml(text).root);
    // The root closes with the very last character, so each proper prefix, from empty to one
    // character short, is incomplete.
    for (size_t len = 0; len < text.size(); ++len) {
        std::string cut = text.substr(0, len);  // a separate, exactly sized buffer
        XmlParseResult r = ParseXml(cut.data(), cut.size());
        EXPECT_FALSE(r.root) << "cut at " << len;
        EXPECT_FALSE(r.error.empty());
    }
}

// ---------------------------------------------------------------- values

TEST(Values, Colors) {
    struct Case {
        const wchar_t* text;
        std::optional<uint32_t> value;
    };
    // Eight digits fill all four bytes, while six digits get FF as the top byte: #0072c1 becomes
    // 0xFF0072C1. Other digit counts are refused, as is a missing prefix. Blanks may surround the
    // value, but nothing else may follow it.
    const Case cases[] = {
        {L"#FF0072c1", 0xFF0072C1u},
        {L"#ff0072C1", 0xFF0072C1u},
        {L"#0072c1", 0xFF0072C1u},
        {L"#00000000", 0x00000000u},
        {L" #80FFFFFF ", 0x80FFFFFFu},
        {L"0xFF112233", 0xFF112233u},
        {L"", std::nullopt},
        {L"#", std::nullopt},
        {L"#12345", std::nullopt},
        {L"#1234567", std::nullopt},
        {L"#GG000000", std::nullopt},
        {L"FF0072c1", std::nullopt},
        {L"#FF0072c1 x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColor(c.text), c.value) << WideToUtf8(c.text);
}

TEST(Values, IntegersRectsSizesBools) {
    EXPECT_EQ(ParseInt(L" -42 "), -42);
    EXPECT_EQ(ParseInt(L"+7"), 7);
    EXPECT_EQ(ParseInt(L"2147483647"), 2147483647);
    // One past the largest 32-bit signed value is refused, neither wrapped nor clamped.
    EXPECT_EQ(ParseInt(L"2147483648"), std::nullopt);
    // The whole text has to be a number; a valid beginning is not enough.
    EXPECT_EQ(ParseInt(L"12px"), std::nullopt);
    EXPECT_EQ(ParseInt(L"-"), std::nullopt);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(ParseRect(L"0,0,25,25"), (Rect4{0, 0, 25, 25}));
    EXPECT_EQ(ParseRect(L" 1, -2 ,3,4"), (Rect4{1, -2, 3, 4}));
    EXPECT_EQ(ParseRect(L"0,0,0,-36"), (Rect4{0, 0, 0, -36}));
    // Exactly four numbers are needed. Three, five or an empty field refuse the whole value, and
    // no field is filled with zero.
    EXPECT_EQ(ParseRect(L"1,2,3"), std::nullopt);
    EXPECT_EQ(ParseRect(L"1,2,3,4,5"), std::nullopt);
    EXPECT_EQ(ParseRect(L"1,,3,4"), std::nullopt);
    EXPECT_EQ(ParseSize(L"1100,720"), (Size2{1100, 720}));
    EXPECT_EQ(ParseSize(L"1100"), std::nullopt);
    EXPECT_EQ(ParseBool(L"true"), true);
    // Letter case does not matter for the words.
    EXPECT_EQ(ParseBool(L"FALSE"), false);
    EXPECT_EQ(ParseBool(L"1"), true);
    EXPECT_EQ(ParseBool(L"yes"), std::nullopt);
}

TEST(Values, ImageDescriptions) {
    // Text without key='value' pairs is taken whole as the file name, and the optional parts stay
    // unset.
    auto plain = ParseImageDescription(L"img/logo.png");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->file, L"img/logo.png");
    EXPECT_FALSE(plain->dest);

    auto full = ParseImageDescription(L"file='img/head_normal.png' dest='0,0,25,25'");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->file, L"img/head_normal.png");
    ASSERT_TRUE(full->dest);
    EXPECT_EQ(*full->dest, (Rect4{0, 0, 25, 25}));

    // Backslashes are ordinary characters in a description; they are doubled here only for the C++
    // literal.
    auto path = ParseImageDescription(L"file='C:\\Users\\me\\AppData\\headimg.png' dest='0,0,25,25'");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->file, L"C:\\Users\\me\\AppData\\headimg.png");
    EXPECT_TRUE(IsAbsolutePath(path->file));

    auto more = ParseImageDescription(L"  file='a.png'  source='0,0,8,8' fade='128' corner='2,2,2,2' ");
    ASSERT_TRUE(more);
    EXPECT_EQ(*more->source, (Rect4{0, 0, 8, 8}));
    EXPECT_EQ(more->fade, 128);

    // An empty description is valid and names no file, so an attribute such as hotimage="" is not
    // an error.
    auto empty = ParseImageDescription(L"");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->file.empty());

    // One bad part refuses the whole description: an unclosed quote, a rectangle of three numbers,
    // no file key, a fade of 300, or a missing opening quote.
    for (const wchar_t* bad : {L"file='a.png", L"file='a.png' dest='0,0,25'", L"dest='0,0,1,1'",
                               L"file='a.png' fade='300'", L"file=a.png' dest='1,1,1,1'"})
        EXPECT_FALSE(ParseImageDescription(bad)) << WideToUtf8(bad);

    EXPECT_TRUE(IsAbsolutePath(L"D:/x.png"));
    EXPECT_TRUE(IsAbsolutePath(L"\\\\server\\share\\x.png"));
    EXPECT_FALSE(IsAbsolutePath(L"img/x.png"));
    // A drive letter without a slash is relative to the current directory of that drive, so it
    // does not count as absolute.
    EXPECT_FALSE(IsAbsolutePath(L"C:x.png"));
}

TEST(Values, QuotedImageFilesReadBackWhateverTheyHold) {
    // Quotes are doubled inside a value; a description built by QuoteImageFile gives its
    // file back, with the keys after it.
    for (const wchar_t* file : {L"C:\\Users\\O'Brien\\AppData\\headimg.png", L"'", L"''", L"a'", L"'a",
                                L"C:\\a=b\\it's.png", L"img/logo.png", L""}) {
        SCOPED_TRACE(WideToUtf8(file));
        // A file named by a single quote becomes file='''': the opening quote, the doubled one and
        // the closing one. The dest after it shows that the reader stopped at the right quote,
        // even when the name itself ends in one.
        auto d = ParseImageDescription(duicore::QuoteImageFile(file) + L" dest='0,0,25,25'");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->file, file);
        ASSERT_TRUE(d->dest);
        EXPECT_EQ(*d->dest, (Rect4{0, 0, 25, 25}));
    }
    EXPECT_EQ(duicore::QuoteImageFile(L"C:\\O'Brien\\a.png"), L"file='C:\\O''Brien\\a.png'");
    // A bare path with a quote and no '=' is a plain name.
    auto plain = ParseImageDescription(L"C:\\Users\\O'Brien\\head.png");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->file, L"C:\\Users\\O'Brien\\head.png");
    // Pasted between quotes unescaped, the path still makes the description malformed.
    EXPECT_FALSE(ParseImageDescription(L"file='C:\\O'Brien\\a.png' dest='0,0,25,25'"));
}

TEST(Text, Utf8RoundTripAndInvalidInput) {
    // One character each of one, two, three and four UTF-8 bytes.
    const std::string s = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a é 中 😀
    std::wstring w = Utf8ToWide(s);
    EXPECT_EQ(WideToUtf8(w), s);
    // With a 16-bit wchar_t the last character needs a surrogate pair, giving 3 + 2 = 5 units;
    // with a 32-bit one each character is one unit.
    EXPECT_EQ(w.size(), sizeof(wchar_t) == 2 ? 5u : 4u);
    // In these three inputs each rejected byte gives one U+FFFD, so one, two and three bytes give
    // as many replacement characters.
    EXPECT_EQ(Utf8ToWide("\xC3"), L"\xFFFD");                      // truncated sequence
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), L"\xFFFD\xFFFD");            // overlong
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), L"\xFFFD\xFFFD\xFFFD");  // a surrogate
}
