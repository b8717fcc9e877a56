/*
 * Checks the XML reader and its UTF-8 decoder, mainly by parsing short texts and comparing the
 * resulting tree with a one-line picture. The table cases go through ParseAndDump, which parses
 * into a fresh document and hands the root to DumpTree; the other tests look at fields, encodings,
 * cursors, edits and large inputs directly. Reading a tree moves its cursors, so the order of
 * dumps, walks and additions within a test decides what the next dump shows. New children and
 * attributes go to the front of their list, which is why expected trees read in reverse order of
 * the input.
 */
#include "TreeDump.h"
#include "Utf.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "WideView.h"
#include <windows.h>
#endif

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// c_str() makes a zero byte the end of the input. The returned string is a copy of its own, so it
// outlives doc and the tree.
std::string ParseAndDump(const std::string& text) {
    CXmlDocument doc;
    EXPECT_TRUE(doc.Parse(text.c_str()));
    return DumpTree(doc.root);
}

// One row of the table. The rows pin down the reader's lenient behaviour as well as plain XML: in
// <a x = "1">t</a> the name becomes "x " with its blank, the blank after = is stepped over where a
// quote was expected, and "1">t is left as text.
struct TreeCase {
    const char* what;
    std::string input;
    // Quotes inside texts are not escaped in the dump, so :""1">t" is the text "1">t between two
    // outer quotes. A lone ~ means that the root itself has no name, as after an empty input.
    std::string tree;
};

// Input text -> the tree it gives, written as DumpTree shows it.
const TreeCase kTreeCases[] = {
    {"declaration and root element",
     R"(<?xml version="1.0" encoding="UTF-8"?><cadsofttools version="2"><x/></cadsofttools>)",
     R"(XML_DOC{cadsofttools[version="2"]{x} xml#d[encoding="UTF-8" version="1.0"]})"},
    {"empty text", "", "~"},
    {"text without any tag", "error", R"(XML_DOC{~:"error"})"},
    {"children in reverse order", "<a><b/><c/></a>", "XML_DOC{a{c b}}"},
    {"attributes in reverse order, both quotes", R"(<a x='1' y="2" z="it's"/>)",
     R"(XML_DOC{a[z="it's" y="2" x="1"]})"},
    {"empty element", "<a/>", "XML_DOC{a}"},
    {"start and end tag", "<a></a>", "XML_DOC{a}"},
    {"text of an element", "<a>hi</a>", R"(XML_DOC{a:"hi"})"},
    {"line breaks and tabs vanish from names, values and texts", "<a\nb x=\"1\r\n2\">t\te\nxt</a\n>",
     R"(XML_DOC{ab[x="12"]:"text"})"},
    {"indentation replaces the earlier text with its spaces", "<a>hi<b/>\n  </a>", R"(XML_DOC{a:"  "{b}})"},
    {"indentation of a document", "<a>\n  <b>x</b>\n  <c/>\n</a>\n", R"(XML_DOC{a:"  "{c b:"x"}})"},
    {"second of two spaces starts the attribute name", R"(<a  x="1"/>)", R"(XML_DOC{a[ x="1"]})"},
    {"spaces around = leave a name with a space and the rest as text", R"(<a x = "1">t</a>)",
     R"(XML_DOC{a[x =~]:""1">t"})"},
    {"unquoted value: no value, its first character stepped over", "<x a=bc>", R"(XML_DOC{x[a=~]:"c>"})"},
    {"comment before the first element fills the free slot", "<!-- note\n -->\n<a/>",
     R"(XML_DOC{a Comment#c:" note\n "})"},
    {"comment inside an element", "<a><!--x--><b/></a>", R"(XML_DOC{a{b Comment#c:"x"}})"},
    {"empty comment is named but has no text", "<a><!----></a>", "XML_DOC{a{Comment#c}}"},
    {"references stay as they are", R"(<a&amp; b="&lt;&#65;">&quot;x&gt;</a&amp;>)",
     R"(XML_DOC{a&amp;[b="&lt;&#65;"]:"&quot;x&gt;"})"},
    {"CDATA becomes the text, characters kept", "<a>t<![CDATA[<b>&amp;\n]]></a>",
     R"(XML_DOC{a:"<b>&amp;\n"})"},
    {"empty CDATA keeps the earlier text", "<a>t<![CDATA[]]>\n</a>", R"(XML_DOC{a:"t"})"},
    {"declaration without attributes is an open element", "<?xml?><a/><b/>", "XML_DOC{xml?{b a}}"},
    {"declaration with a blank before ?>", R"(<?xml version="1.0" ?><a/>)",
     R"(XML_DOC{a xml#d[version="1.0"]})"},
    {"blank before > ends the attributes", R"(<Drawings ><Drawing file="a" /></Drawings >)",
     R"(XML_DOC{Drawings{Drawing[file="a"]}})"},
    {"blank after an attribute before >", R"(<a x="1" ><b/></a>)", R"(XML_DOC{a[x="1"]{b}})"},
    // Any run of blanks and line breaks before the tag's end ends the attributes, as
    // pretty-printed answers have them.
    {"two blanks before >", R"(<Drawings  ><Drawing file="x" current="true"/></Drawings>)",
     R"(XML_DOC{Drawings{Drawing[current="true" file="x"]}})"},
    {"line break before /> after an attribute", "<Drawings><Drawing file=\"x\"\n/></Drawings>",
     R"(XML_DOC{Drawings{Drawing[file="x"]}})"},
    {"blanks and line breaks before > after an attribute", "<a x=\"1\" \r\n\t >t</a>",
     R"(XML_DOC{a[x="1"]:"t"})"},
    {"line break after the name's blank before />", "<a \n/><b/>", "XML_DOC{b a}"},
    {"line break before ?> of a declaration", "<?xml version=\"1.0\"\n?><a/>",
     R"(XML_DOC{a xml#d[version="1.0"]})"},
    {"line break after an unquoted value before >", "<x a=b\n>t</x>", R"(XML_DOC{x[a=~]:"t"})"},
    {"line break before ? without a declaration is text", "<a x=\"1\"\n?>", R"(XML_DOC{a[x="1"]:"?>"})"},
    {"line break before another attribute is text", "<a x=\"1\"\ny=\"2\"/>",
     R"(XML_DOC{a[x="1"]:"y="2"/>"})"},
    {"blanks before another attribute: the second starts its name", R"(<a x="1"  y="2"/>)",
     R"(XML_DOC{a[ y="2" x="1"]})"},
    {"more ends than starts stay at the root", "</a></b><c/></d>/><e/>", "XML_DOC{e c ~}"},
    {"stray > and / are skipped, then text of the root", "<a/>>/x", R"(XML_DOC:"x"{a})"},
    {"empty name leaves the free slot", "<><b/>", "XML_DOC{b}"},
    {"text before the first tag stays on the free slot", "pre<a/>", R"(XML_DOC{a:"pre"})"},
    {"end tag name is not compared", "<a><b></a>c</x>", R"(XML_DOC{a:"c"{b}})"},
    {"< after an attribute is stepped over", R"(<a x="1"<b>)", R"(XML_DOC{a[x="1"]:"b>"})"},
    {"? without a declaration is text", R"(<a x="1"?>)", R"(XML_DOC{a[x="1"]:"?>"})"},
    {"cut off: comment dropped", "<a><!-- open", "XML_DOC{a}"},
    {"cut off: CDATA dropped", "<a>t<![CDATA[ open ]]", R"(XML_DOC{a:"t"})"},
    {"cut off: attribute without closing quote dropped", R"(<a y="0" x="1)", R"(XML_DOC{a[y="0"]})"},
    {"cut off: attribute without value dropped", "<a x", "XML_DOC{a}"},
    {"cut off: tag keeps its name", "<a><bc", "XML_DOC{a{bc}}"},
    {"cut off: text kept", "<a>text", R"(XML_DOC{a:"text"})"},
    {"UTF-8 becomes UTF-16", u8"<Drawing file=\"D:\\图纸\\平面图😀.dwg\"/>",
     u8"XML_DOC{Drawing[file=\"D:\\图纸\\平面图😀.dwg\"]}"},
    {"ill-formed UTF-8 becomes U+FFFD", "<a>\xC3(\xFF</a>", u8"XML_DOC{a:\"\uFFFD(\uFFFD\"}"},
    {"EF without the rest of the mark is plain UTF-8", "\xEF<a/>", u8"XML_DOC{a:\"\uFFFD\"}"},
    {"UTF-8 mark is not part of the text", "\xEF\xBB\xBF<a>x</a>", R"(XML_DOC{a:"x"})"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TreeCase; failures then show the row's title instead of raw bytes.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.what; }

class TreeTable : public testing::TestWithParam<TreeCase> {};

TEST_P(TreeTable, GivesTree) {
    EXPECT_EQ(ParseAndDump(GetParam().input), GetParam().tree) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Reader, TreeTable, testing::ValuesIn(kTreeCases),
                         [](const testing::TestParamInfo<TreeCase>& info) {
                             // Test names may hold only letters, digits and underscores, which the
                             // titles in what do not keep to, so the index is used: the first row
                             // is case0. Inserting a row renumbers those after it.
                             return "case" + std::to_string(info.index);
                         });

TEST(Reader, FieldsAndResult) {
    CXmlDocument doc;
    EXPECT_EQ(doc.length, 0);
    EXPECT_EQ(doc.encoding, 0);
    EXPECT_EQ(doc.root->name, nullptr);
    EXPECT_FALSE(doc.Parse(nullptr));

    // The input is ten bytes: seven ASCII characters and three bytes for the CJK character, which
    // is a single UTF-16 unit, hence a length of 8.
    EXPECT_TRUE(doc.Parse(u8"<a>图</a>"));
    EXPECT_EQ(doc.length, 8);  // UTF-16 units, the terminator not counted
    EXPECT_EQ(doc.encoding, XML_ENC_PLAIN);

    CXmlDocument bom;
    bom.Parse("\xEF\xBB\xBF<a/>");
    EXPECT_EQ(bom.encoding, XML_ENC_UTF8_BOM);
    EXPECT_EQ(bom.length, 4);
}

TEST(Reader, DetectEncoding) {
    // A mark counts only when it is whole: EF BB or FF alone is plain. "\xEF" "a" is written as
    // two literals because the hex escape would otherwise take in the a.
    struct {
        const char* text;
        int encoding;
    } cases[] = {
        {"\xEF\xBB\xBF", XML_ENC_UTF8_BOM},
        {"\xEF\xBB", XML_ENC_PLAIN},
        {"\xEF"
         "a",
         XML_ENC_PLAIN},
        {"\xFF\xFE", XML_ENC_UTF16_BOM},
        {"\xFE\xFF", XML_ENC_UTF16_BOM},
        {"\xFF", XML_ENC_PLAIN},
        {"", XML_ENC_PLAIN},
        {"<a/>", XML_ENC_PLAIN},
    };
    for (const auto& c : cases) {
        // Exactly the text's bytes on the heap, so reading past the zero would show.
        std::unique_ptr<char[]> copy(new char[std::strlen(c.text) + 1]);
        std::strcpy(copy.get(), c.text);
        CXmlDocument doc;
        doc.DetectEncoding(copy.get());
        EXPECT_EQ(doc.encoding, c.encoding) << testing::PrintToString(c.text);
    }
}

std::vector<char> Utf16Bytes(const std::u16string& text, bool little, bool terminator) {
    std::vector<char> bytes;
    // Each unit is split by arithmetic rather than copied from memory, so the result does not
    // depend on the machine's byte order: '<' is 3C 00 when little is true and 00 3C otherwise.
    for (char16_t u : text + (terminator ? std::u16string(1, u'\0') : std::u16string())) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        bytes.push_back(little ? lo : hi);
        bytes.push_back(little ? hi : lo);
    }
    return bytes;
}

TEST(Reader, Utf16WithMarkAndSize) {
    const std::u16string text = u"\uFEFF<a x=\"图\">t</a>";
    for (bool little : {true, false}) {
        // No terminator is added, so the size alone has to stop the reader. The mark is not
        // counted in the length: nine units of start tag, one of text and four of end tag make 14.
        std::vector<char> bytes = Utf16Bytes(text, little, false);
        CXmlDocument doc;
        EXPECT_TRUE(doc.Parse(bytes.data(), bytes.size()));
        EXPECT_EQ(doc.encoding, XML_ENC_UTF16_BOM);
        EXPECT_EQ(doc.length, 14);
        EXPECT_EQ(DumpTree(doc.root), u8"XML_DOC{a[x=\"图\"]:\"t\"}") << little;
    }

    // A zero unit ends the text early, and an odd last byte is dropped.
    std::vector<char> bytes = Utf16Bytes(u"\uFEFF<a/>", true, true);
    // These bytes spell a second element in little-endian order behind the zero unit, plus one odd
    // byte; the dump must show no b.
    bytes.insert(bytes.end(), {'<', 0, 'b', 0, '/', 0, '>', 0, 'x'});
    CXmlDocument early;
    early.Parse(bytes.data(), bytes.size());
    EXPECT_EQ(DumpTree(early.root), "XML_DOC{a}");

    std::vector<char> odd = Utf16Bytes(u"\uFEFF<a/>", true, false);
    odd.push_back('x');
    CXmlDocument dropped;
    dropped.Parse(odd.data(), odd.size());
    EXPECT_EQ(DumpTree(dropped.root), "XML_DOC{a}");
}

TEST(Reader, Utf16MarkInZeroTerminatedTextStopsAtItsZeroByte) {
    // "<" is 3C 00: the narrow text ends there, and nothing after it is read.
    std::vector<char> le = Utf16Bytes(u"\uFEFF<a/>", true, true);
    // Just FF FE 3C 00 are copied to the heap, so a memory checker can catch a read past the zero.
    // Behind the mark only 3C is left, less than one unit, so the length is 0 and the root stays
    // unnamed.
    std::unique_ptr<char[]> exact(new char[4]);
    std::memcpy(exact.get(), le.data(), 4);
    CXmlDocument doc;
    EXPECT_TRUE(doc.Parse(exact.get()));
    EXPECT_EQ(doc.encoding, XML_ENC_UTF16_BOM);
    EXPECT_EQ(doc.length, 0);
    EXPECT_EQ(DumpTree(doc.root), "~");

    // Big-endian CJK text has no zero byte: it is read in full.
    std::vector<char> be = Utf16Bytes(u"\uFEFF\u56FE\u7EB8", false, true);
    CXmlDocument cjk;
    cjk.Parse(be.data());
    // Text without a tag sits on an unnamed child node, shown as ~, the slot that a first element
    // would have taken.
    EXPECT_EQ(DumpTree(cjk.root), u8"XML_DOC{~:\"图纸\"}");
}

TEST(Reader, SizedTextStopsAtZeroByte) {
    const char text[] = {'<', 'a', '/', '>', 0, '<', 'b', '/', '>'};
    CXmlDocument doc;
    doc.Parse(text, sizeof text);
    EXPECT_EQ(DumpTree(doc.root), "XML_DOC{a}");
}

TEST(Reader, WalkConsumesCursorsUntilAnAddRewinds) {
    CXmlDocument doc;
    doc.Parse(R"(<a x="1" y="2"><b/><c/></a>)");
    CXmlNode* a = doc.root->NextChild();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(doc.root->NextChild(), nullptr);
    EXPECT_EQ(doc.root->NextChild(), nullptr);  // the cursor stays at the end

    EXPECT_EQ(a->parent, doc.root);
    EXPECT_EQ(DumpTree(a), R"(a[y="2" x="1"]{c b})");
    EXPECT_EQ(DumpTree(a), "a");  // a second walk finds nothing

    // AddChild and AddAttribute put the new item first and rewind the cursor of its list, so the
    // dump below is complete again although the one above was empty.
    CXmlNode* d = a->AddChild();
    EXPECT_EQ(d->parent, a);
    auto* z = new CXmlAttribute;
    EXPECT_TRUE(z->SetName(u"z"));
    // The test hands z over here and never deletes it; a null attribute is refused.
    EXPECT_TRUE(a->AddAttribute(z));
    EXPECT_FALSE(a->AddAttribute(nullptr));
    EXPECT_EQ(DumpTree(a), "a[z=~ y=\"2\" x=\"1\"]{~ c b}");
}

TEST(Reader, ParsedTreeCanBeEditedAndDestroyed) {
    // Parsed nodes live in the document's pool, texts set afterwards on the heap:
    // replacing, adding and destroying must free each from the right place.
    auto doc = std::make_unique<CXmlDocument>();
    doc->Parse(R"(<a x="1">t<b y="2"/></a>)");
    CXmlNode* a = doc->root->NextChild();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->SetName(u"A"));
    EXPECT_TRUE(a->SetText(u"T"));
    // This replaces a text that is itself on the heap, where the call before it replaced one from
    // the pool.
    EXPECT_TRUE(a->SetText(u"U"));
    CXmlAttribute* x = a->NextAttribute();
    EXPECT_TRUE(x->SetValue(u"one"));
    EXPECT_TRUE(x->SetName(u"X"));
    CXmlNode* c = a->AddChild();
    EXPECT_TRUE(c->SetName(u"c"));
    auto* z = new CXmlAttribute;
    z->SetValue(u"3");
    a->AddAttribute(z);
    EXPECT_EQ(DumpTree(a), R"(A[~="3" X="one"]:"U"{c b[y="2"]})");
    // The new child rewinds the root's cursor, so both children show. A appears without attributes
    // and children because the dump above left its own cursors at the end.
    doc->Parse("<second/>");  // a second parse adds to the same tree
    EXPECT_EQ(DumpTree(doc->root), R"(XML_DOC{second A:"U"})");
    doc.reset();
}

TEST(Reader, SettersRefuseEmptyTexts) {
    CXmlNode node;
    EXPECT_TRUE(node.SetName(u"n"));
    EXPECT_FALSE(node.SetName(u""));
    EXPECT_FALSE(node.SetName(nullptr));
    EXPECT_EQ(std::u16string(node.name), u"n");
    EXPECT_TRUE(node.SetText(u"t"));
    EXPECT_TRUE(node.SetText(u"u"));
    EXPECT_FALSE(node.SetText(u""));
    EXPECT_EQ(std::u16string(node.text), u"u");

    CXmlAttribute attribute;
    EXPECT_FALSE(attribute.SetValue(u""));
    EXPECT_EQ(attribute.value, nullptr);
    EXPECT_TRUE(attribute.SetValue(u"v"));
    EXPECT_FALSE(attribute.SetName(nullptr));
    EXPECT_EQ(attribute.name, nullptr);
}

TEST(Reader, LongItemsAndDeepNestingAreWhole) {
    // Items far beyond the 256-unit start of the work buffers, and a nesting depth
    // that recursion over the tree would not survive.
    const std::string longText(100000, 'x');
    const std::string longValue(70000, 'v');
    CXmlDocument doc;
    // The joined string is a temporary that is gone after this statement, so the texts read below
    // must be held by the document.
    doc.Parse(("<a v=\"" + longValue + "\">" + longText + "<!--" + longText + "--></a>").c_str());
    CXmlNode* a = doc.root->NextChild();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::u16string(a->text).size(), longText.size());
    EXPECT_EQ(std::u16string(a->NextAttribute()->value).size(), longValue.size());
    EXPECT_EQ(std::u16string(a->NextChild()->text).size(), longText.size());

    std::string deep;
    for (int i = 0; i < 300000; ++i) deep += "<d>";
    CXmlDocument nested;
    nested.Parse(deep.c_str());
    int depth = 0;
    // The walk is a loop because DumpTree calls itself for each level.
    for (CXmlNode* n = nested.root->NextChild(); n; n = n->NextChild()) ++depth;
    EXPECT_EQ(depth, 300000);
}

#ifdef _WIN32
TEST(Reader, TextsAreWideStringsOnWindows) {
    CXmlDocument doc;
    doc.Parse(u8"<a>图纸 plan</a>");
    CXmlNode* a = doc.root->NextChild();
    ASSERT_NE(a, nullptr);
    // Two CJK characters, a blank and four letters make 7; a UTF-16 unit and a wchar_t have the
    // same width on Windows.
    EXPECT_EQ(lstrlenW(AsWide(a->text)), 7);
    EXPECT_EQ(ToWString(a->text), L"图纸 plan");
    EXPECT_EQ(ToU16String(L"x&y"), u"x&y");
}
#endif

// UTF-8 bytes -> UTF-16 units, ill-formed parts replaced per maximal subpart.
TEST(Utf8ToUtf16, Table) {
    // A maximal subpart is the longest start of a valid sequence: F0 9F 98 could still have become
    // a character and gives one U+FFFD, while 80 may not follow E0, so E0 80 80 gives three.
    struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"A", u"A"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE4\xBD\xA0", u"\u4F60"},
        {"\xEF\xBF\xBD", u"\uFFFD"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},  // overlong NUL
        {"\xC1\xBF", u"\uFFFD\uFFFD"},
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF5\x80", u"\uFFFD\uFFFD"},
        {"\xE4\xBD", u"\uFFFD"},  // cut off: one replacement
        {"\xE4\xBD"
         "A",
         u"\uFFFD"
         "A"},
        {"\xF0\x9F\x98", u"\uFFFD"},
        {"\xF0\x9F\x98\xE4\xBD\xA0", u"\uFFFD\u4F60"},
        {"\x80\xBF", u"\uFFFD\uFFFD"},
        {"\xFE\xFF", u"\uFFFD\uFFFD"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        // One unit per input byte is enough: one to three bytes give one unit, four bytes give
        // two, and a replacement uses up at least one byte.
        std::vector<char16_t> out(c.in.size() + 1);
        const std::size_t n = Utf8ToUtf16(c.in.data(), c.in.size(), out.data());
        EXPECT_EQ(std::u16string(out.data(), n), c.out) << testing::PrintToString(c.in);
    }
}

}  // namespace
