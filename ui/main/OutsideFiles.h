#pragma once
// Drawings handed to the editor from outside (the command line, a drop, a second start
// of the program): which names are drawings, what the user is told about a refused
// one, and the hand-over message's payload between two editors. No Windows header:
// tested on every target.

#include <cstdint>
#include <string>
#include <vector>

namespace outside {

// A drawing file by its name: the control reads DXF files (".dxf", any case).
bool IsDrawingFileName(const std::u16string& path);

enum class Refusal {
    Missing,     // no such file
    Folder,      // a folder, not a file
    NotDrawing,  // a file, but not a drawing by its name
    Unreadable,  // the control could not load it
};
// One line for the refused file by its name, e.g. "“b.txt” 不是图纸文件 (*.dxf)。".
std::u16string RefusalLine(Refusal why, const std::u16string& path);
// The box's text for refused files: a heading and one line each, at most
// kRefusalLinesShown lines of files (the last then counts the rest).
constexpr std::size_t kRefusalLinesShown = 3;
std::u16string RefusalText(const std::vector<std::u16string>& lines);

// The hand-over message (WM_COPYDATA) from a second start to the running editor.
constexpr std::uint32_t kHandOverTag = 0x56434144;  // its dwData: "VCAD"
constexpr std::size_t kMaxHandOverBytes = 1 << 20;
constexpr std::size_t kMaxPathUnits = 32767;
// The paths, each followed by one NUL, then one more NUL (no paths: one NUL).
std::u16string EncodeHandOver(const std::vector<std::u16string>& paths);
// The paths of a payload of `bytes` bytes; false (and no paths) for anything else than
// what EncodeHandOver writes: an odd or oversized length, a missing final NUL, an empty
// or overlong path.
bool DecodeHandOver(const void* data, std::size_t bytes, std::vector<std::u16string>& paths);

}  // namespace outside
