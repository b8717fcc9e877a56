#pragma once
// The command texts of the CAD control, fixed and built, and the text of the channel's
// COM error report. No Windows header: built and tested on every target.

#include <cstddef>
#include <cstdint>
#include <string>

// The constant command text of `index`: null for CMD_EXPORT_PDF (5), whose text is the
// export buffer, and for an index outside the table (10, 15, negative, ...).
const char16_t* CadConstantCommandText(int index);

// Index 5, the export command, is the one entry whose text is no constant.
constexpr int kCadExportCommandIndex = 5;

// The control's settings query: the settings, how many drawings are open and how many
// entities the current one has.
const char16_t* CadSettingsQueryText();

// The command that makes the drawing at `index` of the drawings-list answer (counted
// from 0) current: the whole command document.
std::u16string BuildSetCurrentCommand(std::size_t index);

// The report printed on standard output for a failed command:
//   _com_error:\nError       : %08lX\nErrorMessage: %s\nDescription : %s\nSource      : %s\n
// with the HRESULT in eight upper-case hex digits and the three texts in UTF-8
// (a missing text is printed empty).
std::string FormatComErrorReport(std::uint32_t hr, const std::u16string& message,
                                 const std::u16string& description, const std::u16string& source);
