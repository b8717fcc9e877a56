/*
 * Builds the load command by splitting the table's template at its "%s" and joining the escaped
 * path between the two halves.
 */
#include "LoadCommand.h"

#include "CadCommands.h"
#include "ExportCommand.h"

namespace {
constexpr int kLoadFileIndex = 2;  // CMD_LOAD_FILE
}

std::u16string BuildLoadCommand(const char16_t* path) {
    if (!path || !*path) return std::u16string();
    const std::u16string format = CadConstantCommandText(kLoadFileIndex);
    const std::size_t at = format.find(u"%s");
    if (at == std::u16string::npos) return std::u16string();
    // Joined by position rather than printf, so a "%" in the path stays literal.
    return format.substr(0, at) + EscapeXmlAttribute(path) + format.substr(at + 2);
}
