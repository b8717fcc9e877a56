#pragma once
// The main window's placement kept between runs: its normal rectangle and whether it
// was maximised, as one text value, and where it goes at the next start on the
// monitors present then. No Windows header: tested on every target.

#include <optional>
#include <string>
#include <vector>

#include "Placement.h"

namespace placement {

struct Stored {
    Rect normal;  // the window rectangle when not maximised, screen coordinates
    bool maximized = false;
};

// "left top right bottom maximised" in decimal, e.g. "90 40 1190 760 0".
std::u16string FormatStored(const Stored& stored);
// The value read back; nothing for anything else than what FormatStored writes with a
// rectangle of a usable size (at least kMinStoredSize each way, coordinates within
// ±kMaxCoordinate).
std::optional<Stored> ParseStored(const std::u16string& text);
constexpr int kMinStoredSize = 100;
constexpr int kMaxCoordinate = 100000;

// Where a stored rectangle goes on the monitors' work areas: on the monitor it overlaps
// most (the nearest one when it overlaps none, e.g. a monitor unplugged since), no
// larger than that work area and moved inside it. Unchanged when it lies within one.
// `workAreas` must not be empty.
Rect ClampToMonitors(const Rect& window, const std::vector<Rect>& workAreas);

}  // namespace placement
