#pragma once
// The editor's diagnostics, in one place. Two channels, because the lines each carries
// are fixed and read by others: standard output for whoever watches the process (the
// start-up report, the command channel's error report), and the debugger's output
// (the overlay's message lines and clicked names). Calls whose failure the editor goes
// on after are written to the debugger's output too, so none is silently dropped.

#include <windows.h>

#include <string>

namespace diag {

// Writes `utf8` to standard output as it is and flushes it.
void ToStdout(const std::string& utf8);

// Hands `text` to the debugger (OutputDebugStringW) as it is.
void ToDebugger(const std::wstring& text);

// "VelmoraCAD: <what> failed (<code in hex>)\n" to the debugger, e.g. for an HRESULT.
void CallFailed(const wchar_t* what, unsigned long code);

}  // namespace diag
