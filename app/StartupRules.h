#pragma once
// Start-up decisions that need no Windows header: tested on every target.

#include <functional>
#include <string>
#include <vector>

// Exit codes of the program.
enum ExitCode {
    EXIT_LOOP_ENDED = 0,         // the message loop ended normally
    EXIT_COM_FAILED = 1,         // CoInitialize failed; nothing else was started
    EXIT_NO_MEMORY = 2,          // the main window object could not be allocated
    EXIT_STARTUP_INCOMPLETE = 3  // the skin or the main window is missing (a box said what)
};

// The arguments of a command line (GetCommandLineW), split as the shell's
// CommandLineToArgvW splits them: the program path first, up to the next quote when it
// starts with one, else up to the first space or tab; then arguments separated by spaces
// and tabs, where quotes group, 2n backslashes before a quote give n backslashes and the
// quote groups, 2n+1 give n backslashes and a literal quote, other backslashes stay,
// and of each three quotes in a row the third is a literal one (so "" inside quotes is
// a quote and ends the quoted part). Null or empty: no arguments at all.
std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine);

// The first-run word counts only as the one argument after the program path, exactly
// "first" (whole text, case-sensitive). `argv` may be null (a failed split).
bool IsFirstRun(int argc, const wchar_t* const* argv);

// The drawing files named on the command line: every argument after the program path
// (empty ones skipped), unless the command line is the first-run word. A launcher's
// switch ("/S", "-x": an argument that begins with '/' or '-' and names no existing
// file, `exists` tells) is no file and is skipped; every other argument is a file, a
// missing one too (the user is told about it).
std::vector<std::wstring> StartupFiles(int argc, const wchar_t* const* argv,
                                       const std::function<bool(const std::wstring&)>& exists);

// What is wrong with the skin archive resource, as told to the user; empty when the
// resource was found, loaded and is not empty.
enum class SkinProblem { None, NotFound, NotLoaded, Empty, Rejected };
std::wstring SkinProblemText(SkinProblem problem);

// The text of the box for a start-up that cannot go on.
std::wstring StartupFailureText(const std::wstring& what);
