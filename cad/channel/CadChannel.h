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

// The export command's text; written only by the PDF export right before it sends
// CMD_EXPORT_PDF.
extern wchar_t g_szExportCmd[CAD_EXPORT_CMD_UNITS];

// The command text of `index`, or null for an index outside the table.
const wchar_t* CadCommandText(int index);

// Releases the interface held so far, then takes the control's command interface from
// the container (no interface: every later command fails with E_POINTER).
void AttachCadControl(DuiLib::CActiveXUI* container);

// Releases the control's interface; called at shutdown before COM is shut down.
void ReleaseCadControl();

// Sends command `index` and returns the control's answer, or "error" after a COM error
// (the error report then goes to standard output).
std::wstring SendCadCommand(int index);
