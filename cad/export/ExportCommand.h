#pragma once

// The text of the PDF export command sent to the CAD control:
//   <?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><save>
//   <ExportParams FileName = "PATH" Format = ".pdf"></ExportParams></save></cadsofttools>
// as one line, with the spaces around both "=" that the control's format has.
// PATH is the chosen file's path with "&", "<", ">" and '"' written as "&amp;",
// "&lt;", "&gt;" and "&quot;" (the control decodes them back), so no path can
// change the command's structure.
//
// Use on Windows (the command table's buffer holds 4096 units):
//   if (FormatExportCommand(AsU16(g_szExportCmd), 4096, AsU16(pdfPath.c_str())))
//       answer = SendCadCommand(CMD_EXPORT_PDF);
// A refusal leaves the buffer as it was, so nothing incomplete is ever sent.

#include <cstddef>
#include <string>

// Units of the command without the path (and without the terminator).
constexpr std::size_t kExportCommandFixedUnits = 151;

// The path with the four characters above escaped.
std::u16string EscapeXmlAttribute(const char16_t* text);

// The whole command for a path (no size limit; for tests and logging).
std::u16string BuildExportCommand(const char16_t* pdfPath);

// Writes the command, zero-terminated, into buffer[0..capacity). Returns false
// and leaves the buffer untouched for a null or empty path (a cancelled or failed
// save dialog) and when the command with its terminator needs more than
// `capacity` units; with 4096 units a path of up to 3944 units without any
// character to escape fits.
bool FormatExportCommand(char16_t* buffer, std::size_t capacity, const char16_t* pdfPath);
