#pragma once
// How a second start of the program recognises the running editor and how the running
// editor recognises a second start: the main window's property, and the check of the
// process that sends it files.

#include <windows.h>

// Set on the main window while it lives.
constexpr wchar_t kEditorWindowProperty[] = L"Velmora.VelmoraCAD.Editor";

// True when `sender` is a window of a process running the same program file as this
// one (a second start of the editor).
bool IsSameProgramWindow(HWND sender);
