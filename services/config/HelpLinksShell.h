#pragma once
// Opening the help links with the shell: the QQ help chat and the official web site,
// the latter shared by the more menu and the failed-update path. What the shell does
// with them is not checked (the caller has nothing to tell the user).

#include <string>

namespace config {

// Opens the QQ help chat for `helpQq`, the number as the configuration reply gave it
// (narrow text, widened in the ANSI code page), with File::OpenFileBySystem.
void OpenQqHelpChat(const std::string& helpQq);

// Hands the official web site (the setting, with "https://" before an address without
// scheme) to the shell's default action: no owner window, no verb, no parameters, no
// working folder, show command `showCommand` (SW_SHOWDEFAULT from the menu, SW_SHOW
// after a failed update). Without a site setting nothing is opened.
void OpenOfficialSite(int showCommand);

// One request to the shell: ShellExecuteW with no owner window, `verb` (null: the
// default action), `file`, no parameters, no working folder and `showCommand`.
struct ShellRequest {
    std::wstring file;
    const wchar_t* verb;
    int showCommand;
};

// Carries out `request` and ignores the result. Defined alone in ShellRequest_win.cpp,
// so that a test program can link its own definition in its place and see what would
// have been opened.
void RunShellRequest(const ShellRequest& request);

}  // namespace config
