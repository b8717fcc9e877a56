#pragma once
// The control's settings kept for the user in HKCU\Software\VelmoraCAD\CADControl, one
// string value per setting (StoredSettings.h).

#include "Editor.h"

namespace cadctl {

// Applies what the user's key holds to `settings`; no key, or no value: unchanged.
void LoadSettingsFromRegistry(Settings& settings);
// Writes every setting; a key that cannot be written is left as it is (the settings
// then hold for this session only).
void StoreSettingsInRegistry(const Settings& settings);

}  // namespace cadctl
