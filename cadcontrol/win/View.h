#pragma once
// The control's window and the drawing's rendering with GDI (screen and printer).
#include <windows.h>

#include "Drawing.h"
#include "Editor.h"

// Draws `drawing` (null: nothing open) fitted into `area` of `dc`. On a printer
// the background stays white and the ribbon strip is left out.
void RenderDrawing(HDC dc, const RECT& area, const cadctl::Drawing* drawing, const cadctl::Settings& settings,
                   bool printer);

// Creates the control's child window; `editor` must outlive it.
HWND CreateViewWindow(HWND parent, const RECT& pos, const cadctl::Editor* editor);
void UnregisterViewClass();
