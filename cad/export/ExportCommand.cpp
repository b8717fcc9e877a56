/*
 * Joins a fixed head, the escaped path and a fixed tail, and copies the result to the caller's
 * buffer only when it fits whole. The finished text is measured, not the path, because escaping
 * lengthens it: one "&" becomes five units.
 */
#include "ExportCommand.h"

#include <cstring>

namespace {

constexpr char16_t kHead[] =
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><save><ExportParams FileName = "
    u"\"";
constexpr char16_t kTail[] = u"\" Format = \".pdf\"></ExportParams></save></cadsofttools>";

// sizeof includes the literal's terminator, hence the minus 1; otherwise a zero unit would end the
// command before the path.
constexpr std::size_t kHeadUnits = sizeof(kHead) / sizeof(char16_t) - 1;
constexpr std::size_t kTailUnits = sizeof(kTail) / sizeof(char16_t) - 1;
static_assert(kHeadUnits + kTailUnits == kExportCommandFixedUnits, "fixed part of the export command");

}  // namespace

std::u16string EscapeXmlAttribute(const char16_t* text) {
    std::u16string out;
    if (!text) return out;
    // A single pass over the source, so the "&" of an entity just written is not escaped again.
    for (; *text; ++text) {
        switch (*text) {
            case u'&':
                out += u"&amp;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            case u'"':
                out += u"&quot;";
                break;
            default:
                out += *text;
                break;
        }
    }
    return out;
}

std::u16string BuildExportCommand(const char16_t* pdfPath) {
    std::u16string command(kHead, kHeadUnits);
    command += EscapeXmlAttribute(pdfPath);
    command.append(kTail, kTailUnits);
    return command;
}

bool FormatExportCommand(char16_t* buffer, std::size_t capacity, const char16_t* pdfPath) {
    if (!buffer || !pdfPath || !*pdfPath) return false;
    const std::u16string command = BuildExportCommand(pdfPath);
    // The added 1 is the terminator: 151 fixed units and 3944 path units make 4095, which just
    // fits 4096.
    if (command.size() + 1 > capacity) return false;
    std::memcpy(buffer, command.c_str(), (command.size() + 1) * sizeof(char16_t));
    return true;
}
