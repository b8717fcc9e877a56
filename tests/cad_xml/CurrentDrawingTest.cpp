/*
 * Feeds XML answers to CXmlDocument and checks which file name FindCurrentDrawing picks from the
 * tree. A table covers the choice of element, the order of the search and damaged or empty
 * answers; separate tests cover a repeated search, extreme depth and DecodeXmlReferences on its
 * own. A search uses up the cursors kept in the tree, so a fresh parse is needed before searching
 * the same answer again.
 */
#include "CurrentDrawing.h"
#include "TreeDump.h"
#include "XmlDocument.h"
#include "XmlReferences.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Parses into a new document on each call, so no case sees cursors moved by another. The name is
// returned as a UTF-8 string of its own, which outlives the document.
std::string FindIn(const std::string& answer) {
    CXmlDocument doc;
    doc.Parse(answer.c_str());
    return ToUtf8(FindCurrentDrawing(doc.root));
}

// An empty file means that no name is expected, whether nothing matched or the matching element
// had no file attribute.
struct SearchCase {
    const char* what;
    const char* answer;
    const char* file;
};

// Attribute values are matched exactly, so "True" and "1" do not mark a drawing as current. Where
// several could match, the cases fix the winner: the later of two siblings, but the outer of two
// nested ones.
const SearchCase kSearchCases[] = {
    {"one current among others",
     u8R"(<?xml version="1.0" encoding="UTF-8"?><cadsofttools version="2"><Drawings>)"
     u8R"(<Drawing file="C:\a.dwg" current="false"/><Drawing file="D:\图纸\平面图.dwg" current="true"/>)"
     u8R"(<Drawing file="C:\c.dwg"/></Drawings></cadsofttools>)",
     u8R"(D:\图纸\平面图.dwg)"},
    {"current before file", R"(<r><Drawing current="true" file="b.dwg"/></r>)", "b.dwg"},
    {"True is not true", R"(<r><Drawing file="a.dwg" current="True"/></r>)", ""},
    {"1 is not true", R"(<r><Drawing file="a.dwg" current="1"/></r>)", ""},
    {"current without value", R"(<r><Drawing file="a.dwg" current=x/></r>)", ""},
    {"nested at any depth", R"(<a><b><c><d><Drawing file="deep.dwg" current="true"/></d></c></b></a>)",
     "deep.dwg"},
    {"of two current ones the later in the text",
     R"(<r><Drawing file="first.dwg" current="true"/><Drawing file="second.dwg" current="true"/></r>)",
     "second.dwg"},
    {"lower-case drawing is no drawing, its children are searched",
     R"(<drawing file="no.dwg" current="true"><Drawing file="yes.dwg" current="true"/></drawing>)",
     "yes.dwg"},
    {"Drawings is no drawing, its children are searched",
     R"(<Drawings file="no.dwg" current="true"><Drawing file="yes.dwg" current="true"/></Drawings>)",
     "yes.dwg"},
    {"a channel failure", "error", ""},
    {"empty answer", "", ""},
    {"no drawing at all", R"(<cadsofttools version="2"><result/></cadsofttools>)", ""},
    {"current without file: the search goes on after it",
     R"(<r><Drawing file="other.dwg" current="true"/><Drawing current="true"/></r>)", "other.dwg"},
    {"current without file: its children are not searched",
     R"(<r><Drawing current="true"><Drawing file="inner.dwg" current="true"/></Drawing></r>)", ""},
    {"a current drawing hides the current ones inside it",
     R"(<Drawing file="outer.dwg" current="true"><Drawing file="inner.dwg" current="true"/></Drawing>)",
     "outer.dwg"},
    {"a drawing not current: its children are searched",
     R"(<Drawing file="outer.dwg"><Drawing file="inner.dwg" current="true"/></Drawing>)", "inner.dwg"},
    {"of repeated attributes the one first in the text counts (list order is reversed)",
     R"(<Drawing file="a.dwg" file="b.dwg" current="true" current="false"/>)", "a.dwg"},
    {"blank before > keeps the list's elements",
     R"(<Drawings ><Drawing file="x.dwg" current="true" /></Drawings >)", "x.dwg"},
    {"entities and character references in the file are decoded",
     R"(<Drawing file="C:\R&amp;D\&lt;&quot;&apos;&gt;\&#x56FE;&#32440;&#x1F600;.dwg" current="true"/>)",
     u8R"(C:\R&D\<"'>\图纸😀.dwg)"},
    {"unknown references stay",
     R"(<Drawing file="a&b&nbsp;&#0;&#xD800;&#x;&#X41;&amp&#1114112;.dwg" current="true"/>)",
     R"(a&b&nbsp;&#0;&#xD800;&#x;&#X41;&amp&#1114112;.dwg)"},
    {"the comment before the list does not matter",
     "<!-- list -->\n<Drawings>\n  <Drawing file=\"c.dwg\" current=\"true\"/>\n</Drawings>", "c.dwg"},
};

// GoogleTest finds this by argument type and prints the description instead of the struct's raw
// bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.what; }

class SearchTable : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, FindsFile) { EXPECT_EQ(FindIn(GetParam().answer), GetParam().file) << GetParam().what; }

INSTANTIATE_TEST_SUITE_P(CurrentDrawing, SearchTable, testing::ValuesIn(kSearchCases),
                         [](const testing::TestParamInfo<SearchCase>& info) {
                             // Test names may not contain blanks, so the index is used instead of
                             // the description. A case added in the middle renumbers those after
                             // it.
                             return "case" + std::to_string(info.index);
                         });

TEST(CurrentDrawing, NoNodeAndSecondSearch) {
    // A null root is allowed and gives an empty name.
    EXPECT_EQ(FindCurrentDrawing(nullptr), u"");

    CXmlDocument doc;
    doc.Parse(R"(<r><Drawing file="a.dwg" current="true"/></r>)");
    EXPECT_EQ(FindCurrentDrawing(doc.root), u"a.dwg");
    EXPECT_EQ(FindCurrentDrawing(doc.root), u"");  // the cursors are consumed
}

// The 200000 elements are never closed, yet the drawing inside them must be found. Parsing or
// searching with one call per level would risk running out of stack at this depth.
TEST(CurrentDrawing, DeepAnswerIsSearched) {
    std::string answer;
    for (int i = 0; i < 200000; ++i) answer += "<n>";
    answer += R"(<Drawing file="bottom.dwg" current="true"/>)";
    EXPECT_EQ(FindIn(answer), "bottom.dwg");
}

TEST(XmlReferences, DecodesOnlyWhatIsKnown) {
    // The text is decoded once: the "&" that comes out is not joined with the following "amp;" and
    // read again.
    EXPECT_EQ(DecodeXmlReferences(u"&amp;amp;"), u"&amp;");
    // Decimal 65 is A, hexadecimal 42 is B, and leading zeros are allowed before 43, which is C.
    EXPECT_EQ(DecodeXmlReferences(u"&#65;&#x42;&#x0043;"), u"ABC");
    // Twenty nines exceed even 64 bits, so an overflowing number must leave the reference as text
    // and not wrap to some other character.
    EXPECT_EQ(DecodeXmlReferences(u"&#99999999999999999999;"), u"&#99999999999999999999;");
    // Without the closing semicolon a reference stays as it was written.
    EXPECT_EQ(DecodeXmlReferences(u"&#65"), u"&#65");
    EXPECT_EQ(DecodeXmlReferences(u"&"), u"&");
    EXPECT_EQ(DecodeXmlReferences(u"&lt"), u"&lt");
    EXPECT_EQ(DecodeXmlReferences(u"&#"), u"&#");
    // The highest code point there is; in UTF-16 it takes two units, a surrogate pair.
    EXPECT_EQ(DecodeXmlReferences(u"&#x10FFFF;"), u"\U0010FFFF");
}

}  // namespace
