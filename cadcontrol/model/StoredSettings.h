#pragma once
// The control's settings as the user's store keeps them (name and text pairs; on
// Windows the values of HKCU\Software\VelmoraCAD\CADControl), so that what a host set
// once (the language, the strip, lineweights ...) holds in every later session.
// Portable, tested natively.

#include <string>
#include <utility>
#include <vector>

#include "Editor.h"

namespace cadctl {

using StoredValues = std::vector<std::pair<std::string, std::string>>;

// Every setting: "BlackBackground", "HidingMeasurements", "HidingTexts", "Lineweight",
// "Ribbon" as "on" or "off", and "Language" as its word.
StoredValues SettingsToStore(const Settings& settings);

// `settings` with the stored values applied. A value that is not well-formed (a flag
// other than "on"/"off" in any case, a language that is not 1 to 32 ASCII letters) and
// names it does not know are ignored: a damaged store costs only what it damaged.
Settings SettingsFromStore(const StoredValues& values, Settings settings = Settings());

}  // namespace cadctl
