#pragma once
// The control's window and the drawing's rendering with GDI (screen and printer).
#include <windows.h>

#include <string>
#include <vector>

#include "Drawing.h"
#include "Editor.h"
#include "render/DisplayList.h"
#include "render/Frame.h"

// Draws `drawing` (null: nothing open) fitted into `area` of `dc`. On a printer
// the background stays white, colours are mapped for paper and the ribbon strip is
// left out.
void RenderDrawing(HDC dc, const RECT& area, const cadctl::Drawing* drawing, const cadctl::Settings& settings,
                   bool printer);

// Draws a prepared frame into `dc` (offset by `origin`). `bits` may give the 32-bit
// top-down pixels of the DC's bitmap (width `stride` pixels): single dots are then
// written there directly.
void DrawFrame(HDC dc, const cadctl::render::Frame& frame, POINT origin, std::uint32_t* bits = nullptr,
               int stride = 0, int rows = 0);

// How GDI draws a text of the display list: the characters (the diameter signs most
// faces lack become the Latin letter, as CAD programs draw them), the face (the
// style's, or one with Chinese glyphs for texts that need one or name none) and the
// font at an em height in pixels (`width` 0: the face's own proportions).
std::wstring DrawnText(const std::string& utf8);
std::wstring DrawnFace(const std::string& font, const std::wstring& text);
HFONT CreateDrawnFont(const std::wstring& face, int em, int width, int angle, bool bold, bool italic);

// Creates the control's child window; `editor` must outlive it (the window edits the
// current drawing through it).
HWND CreateViewWindow(HWND parent, const RECT& pos, cadctl::Editor* editor);
void UnregisterViewClass();

// The drawing or a setting changed: the window rebuilds what it shows; `fit` brings
// the whole drawing into view.
void ViewChanged(HWND view, bool fit);

// The command line's commands (edit/Commands.h): whether the control has one of this
// name, and starting it as if typed (ending the one running); false when unknown.
bool ViewHasCommand(const std::string& name);
bool ViewRunCommand(HWND view, const std::string& name);
// The model-space positions of the entities selected in the view, ascending.
std::vector<size_t> ViewSelection(HWND view);

// A file is being read: `percent` (0..100) shows in the strip at once; -1 ends it.
void ViewProgress(HWND view, int percent);

// A command is about to be carried out (`hold` true) or is done: the view's builder
// thread stops first (it reads the drawing, which the command may change) and none
// starts until the hold ends.
void ViewHold(HWND view, bool hold);
