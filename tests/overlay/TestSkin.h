#pragma once
// A small skin for the overlay's window tests, written to a folder under the temporary
// directory: the owner's layout and the overlay's layouts with every control name the
// overlay looks up. Text only, no images, so nothing in it can fail to load.

#include <windows.h>

#include <string>

// Writes the skin files and returns the folder (ending in a backslash).
std::wstring WriteTestSkin();
