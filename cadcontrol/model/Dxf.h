#pragma once
// ASCII DXF: reading LINE and TEXT entities (other entities are counted and
// skipped), writing an R12 file that any DXF reader accepts.
#include <string>
#include <string_view>

#include "Drawing.h"

namespace cadctl {

// Parses a whole DXF file. On failure returns false with `error` saying why and
// leaves `out` untouched.
bool ReadDxf(std::string_view bytes, Drawing& out, std::string& error);

std::string WriteDxf(const Drawing& drawing);

// Number formatting shared with the other writers: the shortest text that reads
// back to the same double.
std::string FormatNumber(double v);

// Strict number parsing: optional surrounding blanks, nothing else, finite.
bool ParseNumber(std::string_view text, double& v);

}  // namespace cadctl
