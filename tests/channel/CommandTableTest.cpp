// The command texts go to the control byte for byte: each is compared, as UTF-8, with
// the text the control's command language expects, typed out here independently.
#include <gtest/gtest.h>

#include <string>

#include "CadCommands.h"
#include "LoadCommand.h"
#include "Utf.h"

namespace {

// Checks the text-building functions by themselves, with no control running. Constant commands are
// looked up by index, converted with Utf16ToUtf8 and compared with the list below; the load and
// set-current commands, which carry an argument, are compared directly as UTF-16. The error report
// is checked for layout and encoding. Since the table comparison goes through Utf16ToUtf8, a fault
// in that converter can also show up as a wrong command text.
struct Entry {
    int index;
    const char* utf8;
};

// The declarations differ on purpose between "utf-8" and "UTF-8" (2, 9 and 11 have capitals), and
// the comparison is case-sensitive. Entry 2 keeps its "%s" unfilled; the text with a path in it is
// checked under LoadCommand.
const Entry kExpected[] = {
    {0,
     R"(<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><command text="New"/></cadsofttools>)"},
    {1,
     R"(<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><command text="Open"/></cadsofttools>)"},
    {2,
     R"(<?xml version="1.0" encoding="UTF-8"?><cadsofttools version="2"><load file="%s"/></cadsofttools>)"},
    {3,
     R"(<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><command text="Save"/></cadsofttools>)"},
    {4,
     R"(<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><command text="SaveAs"/></cadsofttools>)"},
    {6,
     R"(<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><command text="Print"/></cadsofttools>)"},
    {7,
     R"(<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><command text="Undo"/></cadsofttools>)"},
    {8,
     R"(<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><command text="Redo"/></cadsofttools>)"},
    {9,
     R"(<?xml version="1.0" encoding="UTF-8"?><cadsofttools version="2"><getdrawingslist/></cadsofttools>)"},
    {11,
     R"(<?xml version="1.0" encoding="UTF-8"?><cadsofttools version="2"><command text="SetLanguage Chinese" /><command text="hiding measurements off" /><command text="hiding texts off" /><command text="lineweight off" /><command text="Ribbon on" /></cadsofttools>)"},
    {12,
     R"(<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><command text="BlackBackground on"/></cadsofttools>)"},
    {13,
     R"(<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><command text="BlackBackground on"/><command text="FittoWindow" /></cadsofttools>)"},
    {14,
     "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><add><cstText Text=\""
     "\xE6\x82\xA8\xE5\xA5\xBD\xEF\xBC\x81 \xE6\xAC\xA2\xE8\xBF\x8E\xE4\xBD\xBF\xE7\x94\xA8"
     "VelmoraCAD\xE7\xBC\x96\xE8\xBE\x91\xE5\x99\xA8!!!\" Point=\"0.5, 0.5\" Height=\"1\"/>"
     "<cstLine point=\"0,0,0\" Point1=\"25,0,0\"/></add><FitToSize/></cadsofttools> "},
};

std::string Utf8Of(int index) {
    const char16_t* text = CadConstantCommandText(index);
    return text ? Utf16ToUtf8(std::u16string(text)) : std::string("<none>");
}

}  // namespace

// Exact texts, quirks included, which are easy to "tidy" away and part of what the control
// is sent: 13's two commands with and without a blank before "/>", 14's "point" beside
// "Point1", its greeting's full-width "!" (U+FF01) before one ASCII blank and its
// trailing blank.
TEST(CommandTable, EveryConstantEntryIsExact) {
    for (const Entry& e : kExpected) {
        EXPECT_EQ(Utf8Of(e.index), e.utf8) << "index " << e.index;
    }
}

TEST(CommandTable, ExportAndUnknownIndicesHaveNoConstantText) {
    EXPECT_EQ(CadConstantCommandText(kCadExportCommandIndex), nullptr);
    // 10 is a gap inside the table and 15 the first index after its last entry. The smallest int
    // is written as a subtraction because 2147483648 does not fit an int.
    for (int index : {-1, 10, 15, 1000, -2147483647 - 1, 2147483647}) {
        EXPECT_EQ(CadConstantCommandText(index), nullptr) << index;
    }
}

TEST(ComErrorReport, ExactFormat) {
    EXPECT_EQ(FormatComErrorReport(0x80004003u, u"Invalid pointer", u"", u""),
              "_com_error:\nError       : 80004003\nErrorMessage: Invalid pointer\n"
              "Description : \nSource      : \n");
    // Small codes are padded with zeros to eight digits.
    EXPECT_EQ(FormatComErrorReport(0x1u, u"x", u"d", u"s"),
              "_com_error:\nError       : 00000001\nErrorMessage: x\nDescription : d\nSource      : s\n");
    // The code starts at 26: "_com_error:" and its line break take 12 characters, the padded
    // "Error" label with colon and blank 14. The letters A and F pin upper-case hex.
    EXPECT_EQ(FormatComErrorReport(0x8004A00Fu, u"", u"", u"").substr(26, 8), "8004A00F");
}

TEST(ComErrorReport, TextsAreUtf8AndWhole) {
    std::string r = FormatComErrorReport(0x80070057u, u"\u53C2\u6570\u9519\u8BEF",
                                         u"bad \U0001F600 <drawing>", u"CADEditorLib.SgCADEditor");
    // The report is plain text: the emoji's surrogate pair becomes one four-byte sequence, and
    // "<drawing>" is not escaped as it would be in a command.
    EXPECT_NE(r.find("ErrorMessage: \xE5\x8F\x82\xE6\x95\xB0\xE9\x94\x99\xE8\xAF\xAF\n"), std::string::npos);
    EXPECT_NE(r.find("Description : bad \xF0\x9F\x98\x80 <drawing>\n"), std::string::npos);
    EXPECT_NE(r.find("Source      : CADEditorLib.SgCADEditor\n"), std::string::npos);
    // A description longer than any fixed buffer is printed in full.
    std::u16string longText(5000, u'a');
    EXPECT_NE(FormatComErrorReport(1, u"", longText, u"").find(std::string(5000, 'a')), std::string::npos);
}

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacementCharacter) {
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
    // The length is passed because the array has no terminator. 0xD800 is followed by "b" instead
    // of a low surrogate and 0xDC00 has no high one before it; each becomes EF BF BD and "b"
    // survives. The expected literal is split because "b" would otherwise be read as part of the
    // hex escape.
    EXPECT_EQ(Utf16ToUtf8(lone, 4),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // A null pointer gives an empty string even when the length is not 0.
    EXPECT_EQ(Utf16ToUtf8(nullptr, 3), "");
}

// Each special character is escaped once: the ampersand of an inserted "&quot;" is not escaped
// again.
TEST(LoadCommand, TheTablesLoadTextWithTheEscapedPath) {
    EXPECT_EQ(BuildLoadCommand(u"C:\\图纸\\plan.dxf"),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">"
              u"<load file=\"C:\\图纸\\plan.dxf\"/></cadsofttools>");
    // Characters that would end the attribute or start markup stay text.
    EXPECT_EQ(BuildLoadCommand(u"Z:\\a&b\\\"x\"<y>.dxf"),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">"
              u"<load file=\"Z:\\a&amp;b\\&quot;x&quot;&lt;y&gt;.dxf\"/></cadsofttools>");
    // A path holding "%s" is no second format.
    EXPECT_EQ(BuildLoadCommand(u"%s.dxf"),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">"
              u"<load file=\"%s.dxf\"/></cadsofttools>");
    // Without a path there is no command at all, rather than one with an empty file attribute.
    EXPECT_EQ(BuildLoadCommand(u""), u"");
    EXPECT_EQ(BuildLoadCommand(nullptr), u"");
}

TEST(SetCurrentCommand, NamesTheDrawingByItsPlaceInTheList) {
    EXPECT_EQ(BuildSetCurrentCommand(0),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">"
              u"<setcurrentdrawing index=\"0\"/></cadsofttools>");
    // The largest 32-bit unsigned value must not come out as -1. The builder does not check the
    // index against a list; refusing one past the end is left to the control.
    EXPECT_EQ(BuildSetCurrentCommand(4294967295u),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">"
              u"<setcurrentdrawing index=\"4294967295\"/></cadsofttools>");
}
