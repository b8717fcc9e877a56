#pragma once
// Texts of DXF files: the byte encoding (UTF-8 from AutoCAD 2007 on, the Windows
// code page of $DWGCODEPAGE before), the escapes \U+XXXX and \M+nXXXX, and the
// control codes %%c %%d %%p %%u %%o %%% of single-line texts.
#include <string>
#include <string_view>
#include <vector>

#include "Entities.h"

namespace cadctl::dxf {

// The Windows code page a $DWGCODEPAGE value names ("ANSI_936" -> 936); 1252 for
// names it does not know. 0 stands for UTF-8.
int CodePageFromName(std::string_view name);

// True if texts in `codePage` can be decoded (0, 874, 932, 936, 949, 950, 1250..1258).
bool KnownCodePage(int codePage);

// Appends `raw` decoded from `codePage` as UTF-8. Bytes that are not valid in the
// code page become U+FFFD. With code page 1252 (the default most writers leave in
// place) a value that is valid UTF-8 is taken as UTF-8; with 0, invalid UTF-8 falls
// back to 1252 byte by byte.
void AppendDecoded(std::string& out, std::string_view raw, int codePage);

enum class TextKind {
    kName,    // table and block names: only the byte encoding
    kSingle,  // TEXT, ATTRIB, ATTDEF, DIMENSION texts: escapes and %% codes
    kMText,   // MTEXT: escapes; inline formatting codes stay
};

// A text value as UTF-8. `marks` (kSingle only, may be null) receives the %%u / %%o
// switches, which are taken out of the text.
std::string DecodeText(std::string_view raw, int codePage, TextKind kind,
                       std::vector<TextMark>* marks = nullptr);

// A UTF-8 text as the value of a DXF group: control characters become blanks; with
// `utf8` false (files before AutoCAD 2007) non-ASCII characters are written as
// \U+XXXX (characters beyond the BMP as '?').
std::string EncodeText(std::string_view utf8, bool utf8File);

}  // namespace cadctl::dxf
