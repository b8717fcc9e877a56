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

}  // namespace config
