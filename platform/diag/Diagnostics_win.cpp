/*
 * Writes diagnostics to flushed standard output or to the debugger.
 */
#include "Diagnostics.h"

#include <cstdio>
#include <cwchar>

namespace diag {

void ToStdout(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void ToDebugger(const std::wstring& text) { ::OutputDebugStringW(text.c_str()); }

void CallFailed(const wchar_t* what, unsigned long code) {
    wchar_t number[16];
    // Pads to eight digits, so code 5 prints as 00000005; the buffer also holds the terminator.
    std::swprintf(number, sizeof number / sizeof number[0], L"%08lX", code);
    ToDebugger(std::wstring(L"VelmoraCAD: ") + what + L" failed (0x" + number + L")\n");
}

}  // namespace diag
