#pragma once
// The main window's title after the current drawing, shared with the tests of the
// overlay's file buttons.

#include <windows.h>

// Asks the control once for its drawings list and names the current drawing in the
// title of `window` ("plan.dxf - <product>", "Drawing2 - <product>"). Without a control
// nothing is asked and the title stays.
void RefreshMainWindowTitle(HWND window);
