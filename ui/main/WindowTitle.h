#pragma once
// The main window's title, which the taskbar shows: the current drawing's file name
// before the product name. No Windows header: tested on every target.

#include <string>

// "plan.dxf - <product>" for a current drawing with a file, "Drawing2 - <product>" for
// one never saved (its shown name), else the product name.
std::u16string MainWindowTitle(const std::u16string& drawingPath, const std::u16string& product,
                               const std::u16string& shownName = std::u16string());
