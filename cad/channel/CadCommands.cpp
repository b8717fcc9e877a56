/*
 * Supplies XML command documents as UTF-16 text and formats the text of a COM error report. Fixed
 * commands sit in a table whose position is the command index, and a lookup returns a pointer to
 * static storage that callers must not free. The command that carries a drawing index is assembled
 * as a new string on each call. Nothing here calls the control or keeps state between calls.
 */
#include "CadCommands.h"

#include <cstdio>

#include "Utf.h"

namespace {

// Each entry is one complete document exactly as the control expects it: keep the
// spacing, the spelling and the trailing blank of index 14 as they are.
const char16_t* const kCommands[] = {
    /* 0 CMD_NEW */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    u"text=\"New\"/></cadsofttools>",
    /* 1 CMD_OPEN */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    u"text=\"Open\"/></cadsofttools>",
    /* 2 CMD_LOAD_FILE (a format nobody fills) */
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><load "
    u"file=\"%s\"/></cadsofttools>",
    /* 3 CMD_SAVE */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    u"text=\"Save\"/></cadsofttools>",
    /* 4 CMD_SAVE_AS */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    u"text=\"SaveAs\"/></cadsofttools>",
    /* 5 CMD_EXPORT_PDF: the export buffer */
    nullptr,
    /* 6 CMD_PRINT */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    u"text=\"Print\"/></cadsofttools>",
    /* 7 CMD_UNDO */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    u"text=\"Undo\"/></cadsofttools>",
    /* 8 CMD_REDO */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    u"text=\"Redo\"/></cadsofttools>",
    /* 9 CMD_GET_DRAWINGS_LIST */
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools "
    u"version=\"2\"><getdrawingslist/></cadsofttools>",
    /* 10: no entry */
    nullptr,
    /* 11 CMD_FIRST_RUN_SETTINGS */
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">"
    u"<command text=\"SetLanguage Chinese\" /><command text=\"hiding measurements off\" />"
    u"<command text=\"hiding texts off\" /><command text=\"lineweight off\" />"
    u"<command text=\"Ribbon on\" /></cadsofttools>",
    /* 12 CMD_BLACK_BACKGROUND */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command text=\"BlackBackground "
    u"on\"/></cadsofttools>",
    /* 13 CMD_BLACK_BACKGROUND_FIT */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command text=\"BlackBackground "
    u"on\"/>"
    u"<command text=\"FittoWindow\" /></cadsofttools>",
    /* 14 CMD_WELCOME */
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><add>"
    u"<cstText Text=\"\u60A8\u597D\uFF01 \u6B22\u8FCE\u4F7F\u7528VelmoraCAD\u7F16\u8F91\u5668!!!\" "
    u"Point=\"0.5, 0.5\" Height=\"1\"/>"
    u"<cstLine point=\"0,0,0\" Point1=\"25,0,0\"/></add><FitToSize/></cadsofttools> ",
};

constexpr int kCommandCount = static_cast<int>(sizeof(kCommands) / sizeof(kCommands[0]));
// Position is the only link between an entry and its CadCommand value, so the null entries at 5
// and 10 must stay to keep the later ones in place. A changed entry count stops the build here; a
// changed order does not.
static_assert(kCommandCount == 15, "indices 0 to 14");

}  // namespace

const char16_t* CadConstantCommandText(int index) {
    // -1 and 15 are stopped here, while 5 and 10 pass and yield the null stored in the table, so a
    // caller cannot tell the two cases apart.
    if (index < 0 || index >= kCommandCount) return nullptr;
    return kCommands[index];
}

// This text has no index in the table, so it has to be sent as a text, not through SendCadCommand.
const char16_t* CadSettingsQueryText() {
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools "
           u"version=\"2\"><getsettings/></cadsofttools>";
}

std::u16string BuildSetCurrentCommand(std::size_t index) {
    const std::string digits = std::to_string(index);
    // Decimal digits are plain ASCII, so widening them one by one is exact and nothing needs
    // escaping: 12 gives index="12".
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><setcurrentdrawing "
           u"index=\"" +
           std::u16string(digits.begin(), digits.end()) + u"\"/></cadsofttools>";
}

std::string FormatComErrorReport(std::uint32_t hr, const std::u16string& message,
                                 const std::u16string& description, const std::u16string& source) {
    char code[16];
    // The cast makes the argument match %lX on every target. Eight digits and the terminator take
    // 9 of the 16 chars; a value of 5 prints as 00000005.
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
    // The report grows by appending, so a long description is not cut off.
    std::string out = "_com_error:\nError       : ";
    out += code;
    out += "\nErrorMessage: ";
    out += Utf16ToUtf8(message);
    out += "\nDescription : ";
    out += Utf16ToUtf8(description);
    out += "\nSource      : ";
    out += Utf16ToUtf8(source);
    out += "\n";
    return out;
}
