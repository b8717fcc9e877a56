/*
 * Pins down which XML texts ParseXml accepts, how it decodes them and what it refuses, and then
 * checks the escaping and the UTF conversions. Each parse fills an element tree and, on refusal,
 * an error message. Child counts are asserted before children are indexed, so a wrong tree ends
 * the test instead of reading past the vector.
 */
#include <gtest/gtest.h>

#include "Utf.h"
#include "Xml.h"

using cadctl::ParseXml;
using cadctl::XmlElement;
using cadctl::XmlError;

// White space after the root element is legal, so the blank at the end must not count as content.
TEST(Xml, ParsesTheWelcomeCommandWithItsTrailingSpace) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><add><cstText Text=\"您好！ "
        "欢迎使用VelmoraCAD编辑器!!!\" Point=\"0.5, 0.5\" Height=\"1\"/><cstLine point=\"0,0,0\" "
        "Point1=\"25,0,0\"/></add><FitToSize/></cadsofttools> ";
    XmlElement root;
    XmlError err;
    ASSERT_TRUE(ParseXml(text, root, err)) << err.message;
    EXPECT_EQ(root.name, "cadsofttools");
    ASSERT_EQ(root.children.size(), 2u);
    const XmlElement& add = root.children[0];
    ASSERT_EQ(add.children.size(), 2u);
    EXPECT_EQ(*add.children[0].Attribute("Text"), "您好！ 欢迎使用VelmoraCAD编辑器!!!");
    EXPECT_EQ(*add.children[1].Attribute("point"), "0,0,0");
    // Attribute compares names exactly and returns null when there is no match; AttributeNoCase
    // finds the lower-case "point" as well.
    EXPECT_EQ(add.children[1].Attribute("Point"), nullptr);
    EXPECT_EQ(*add.children[1].AttributeNoCase("Point"), "0,0,0");
    EXPECT_EQ(root.children[1].name, "FitToSize");
}

// Covers the five predefined entities, a hexadecimal and a decimal reference (25991 is 0x6587),
// and a value in single quotes.
TEST(Xml, BlanksAroundEqualsAndReferencesAreDecoded) {
    XmlElement root;
    XmlError err;
    ASSERT_TRUE(
        ParseXml("<save><ExportParams FileName = \"C:\\a&amp;b &lt;&gt;&quot;&apos;&#x4E2D;&#25991;.pdf\" "
                 "Format = '.pdf'></ExportParams></save>",
                 root, err))
        << err.message;
    EXPECT_EQ(*root.children[0].Attribute("FileName"), "C:\\a&b <>\"'中文.pdf");
    EXPECT_EQ(*root.children[0].Attribute("Format"), ".pdf");
}

// The byte order mark is skipped and a line break inside an attribute value turns into a blank.
// The root's text joins "x", the CDATA content "<&>" and reference 65, which is "A"; the comment
// and the processing instruction add nothing.
TEST(Xml, ContentCommentsCdataAndWhitespace) {
    XmlElement root;
    XmlError err;
    ASSERT_TRUE(ParseXml(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><r a=\"1\n2\">x<![CDATA[<&>]]>&#65;<?pi x?><e "
        "/></r>\n\t ",
        root, err))
        << err.message;
    EXPECT_EQ(*root.Attribute("a"), "1 2");
    EXPECT_EQ(root.text, "x<&>A");
    ASSERT_EQ(root.children.size(), 1u);
}

TEST(Xml, RefusesWhatIsNotWellFormed) {
    // Each entry breaks a rule. 0xD800 is a surrogate and 0x110000 lies past the last code point;
    // C3 28 lacks a continuation byte, and ED A0 80 is a surrogate encoded as UTF-8. Entities
    // declared in a DOCTYPE are refused as well.
    const char* bad[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a b=\"1\" b=\"2\"/>",
        "<a b=1/>",
        "<a b=\"<\"/>",
        "<a>&unknown;</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>& </a>",
        "<a/><b/>",
        "<a/>x",
        "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>",
        "<?xml version=\"1.0\" encoding=\"latin-1\"?><a/>",
        "<a b=\"1\"c=\"2\"/>",
        "<a><!-- x -- y --></a>",
        "<a>\xC3\x28</a>",
        "<a>\xED\xA0\x80</a>",
        "<a>\x01</a>",
        "text",
        "<1a/>",
        "<a></a><?xml version=\"1.0\"?>",
        "<a>]]></a>",
    };
    for (const char* text : bad) {
        // Fresh objects on each round, so a message left by one text cannot satisfy the check for
        // the next.
        XmlElement root;
        XmlError err;
        EXPECT_FALSE(ParseXml(text, root, err)) << "accepted: " << text;
        EXPECT_FALSE(err.message.empty()) << text;
    }
}

TEST(Xml, DeepNestingIsRefusedNotOverflowed) {
    std::string deep;
    // The missing end tags would be an error at any depth; what counts is that ParseXml returns at
    // all instead of using up the stack.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    XmlElement root;
    XmlError err;
    EXPECT_FALSE(ParseXml(deep, root, err));
}

TEST(Xml, EscapeRoundTrips) {
    // Holds all five characters with predefined entities; a bare "<" or double quote would break
    // the attribute it is placed in.
    const std::string raw = "a&b<c>d\"e'f 中";
    XmlElement root;
    XmlError err;
    ASSERT_TRUE(ParseXml("<x v=\"" + cadctl::XmlEscape(raw) + "\"/>", root, err));
    EXPECT_EQ(*root.Attribute("v"), raw);
}

TEST(Utf, ConversionsRoundTripAndReplaceBadInput) {
    // The last character takes a surrogate pair in UTF-16 and four bytes in UTF-8.
    const std::u16string s = u"A中\U0001F600";
    EXPECT_EQ(cadctl::Utf8ToUtf16(cadctl::Utf16ToUtf8(s)), s);
    // EF BF BD is U+FFFD, the replacement character, in UTF-8.
    EXPECT_EQ(cadctl::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(cadctl::Utf8ToUtf16("\xFF"), std::u16string(1, char16_t(0xFFFD)));
    EXPECT_FALSE(cadctl::IsValidUtf8("\xC0\x80"));  // overlong
}
