/*
 * Converts the settings' wide text to UTF-8 for the link builders and the finished link back to
 * wide text; the chat then opens through File, the site through RunShellRequest.
 */
#include "HelpLinksShell.h"

#include <windows.h>

#include <sondrel/Sondrel.h>

#include "HelpLinks.h"
#include "Utf.h"

namespace config {

void OpenQqHelpChat(const std::string& helpQq) {
    const std::wstring number = Utf8::AnsiToUtf16(helpQq);
    const std::string link = QqChatLink(WideToUtf8(Settings::QqChatHost()), WideToUtf8(number));
    File::OpenFileBySystem(Utf8ToWide(link), std::wstring());
}

void OpenOfficialSite(int showCommand) {
    const std::wstring site = Settings::OfficialSite();
    if (site.empty()) return;
    RunShellRequest(ShellRequest{Utf8ToWide(OfficialSiteLink(WideToUtf8(site))), nullptr, showCommand});
}

}  // namespace config
