#pragma once
// The one channel to the hosted CAD control: a fixed table of XML command texts and the
// call that sends one of them through the control's command interface. UI thread only.

#include <windows.h>

#include <string>

#include <duilib/UIlib.h>

enum CadCommand {
    CMD_NEW = 0,
    CMD_OPEN = 1,
    CMD_LOAD_FILE = 2,
    CMD_SAVE = 3,
    CMD_SAVE_AS = 4,
    CMD_EXPORT_PDF = 5,
    CMD_PRINT = 6,
    CMD_UNDO = 7,
    CMD_REDO = 8,
    CMD_GET_DRAWINGS_LIST = 9,
    CMD_FIRST_RUN_SETTINGS = 11,
    CMD_BLACK_BACKGROUND = 12,
    CMD_BLACK_BACKGROUND_FIT = 13,
    CMD_WELCOME = 14,
};

constexpr size_t CAD_EXPORT_CMD_UNITS = 4096;  // terminator included

// The control's command interface ({71CC3B83-5821-4476-A8B6-A1C55B0A0B1C}, a dual
// interface whose command method sits in v-table slot 7).
struct ICadEditor;

// The one reference to the control's command interface: empty until AttachCadControl,
// released by ReleaseCadControl at shutdown.
extern ICadEditor* g_pCadEditor;

// The export command's text; written only by the PDF export right before it sends
// CMD_EXPORT_PDF.
extern wchar_t g_szExportCmd[CAD_EXPORT_CMD_UNITS];

// The command text of `index`, or null for an index outside the table.
const wchar_t* CadCommandText(int index);

// Releases the interface held so far, then takes the control's command interface from
// the container (no interface: every later command fails with E_POINTER).
void AttachCadControl(DuiLib::CActiveXUI* container);

// The same from the control object itself (QueryInterface); null empties the channel.
void AttachCadControlObject(IUnknown* control);

// Releases the control's interface; called at shutdown before COM is shut down.
void ReleaseCadControl();

// Sends one command text (null: an empty command) and returns the control's answer, or
// "error" after a COM error, as SendCadCommand does for the table's texts.
std::wstring SendCadText(const wchar_t* text);

// Loads the drawing file `path` with the table's load text (the path escaped). An
// empty path sends nothing and returns "".
std::wstring LoadDrawing(const std::wstring& path);

// Makes the drawing at `index` of the drawings list current (the control's answer, or
// "error" when it refuses, e.g. for an index past the list).
std::wstring MakeDrawingCurrent(std::size_t index);

// Sends command `index` and returns the control's answer, or "error" after a COM error
// (the error report then goes to standard output).
std::wstring SendCadCommand(int index);

// The file of the drawing that is current in the control, or "" when the control names
// none (or the channel failed).
std::wstring CurrentDrawingPath();

// The file and the shown name ("Drawing2") of the current drawing, from one drawings-list
// query; both empty when the control names none (or the channel failed).
void CurrentDrawingNames(std::wstring& file, std::wstring& shownName);

// Formats the export command for `pdfPath` into g_szExportCmd and sends it. An empty
// path (a cancelled dialog) or a path whose command does not fit the buffer sends
// nothing, leaves g_szExportCmd as it was and returns "".
std::wstring ExportPdf(const std::wstring& pdfPath);
