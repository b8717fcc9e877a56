#pragma once
// The command log for tests: when CADCONTROL_LOG names a file, every command text
// is appended as received (UTF-8, one line; CR and LF inside it written as \r and
// \n), followed by a status line "-> OK", "-> NOOP <why>" or
// "-> FAILED 0x%08X <description>".
#include <string>

#include <windows.h>

void LogCommand(const std::string& utf8Text);
void LogStatus(HRESULT hr, const std::string& utf8Message);
