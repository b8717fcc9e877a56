#include "HelpLinksShell.h"

#include <windows.h>
#include <shellapi.h>

#include <sondrel/Sondrel.h>

#include "HelpLinks.h"

namespace config {
namespace {

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                            nullptr);
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

}  // namespace

void OpenQqHelpChat(const std::string& helpQq) {
    const std::wstring number = Utf8::AnsiToUtf16(helpQq);
    const std::string link = QqChatLink(WideToUtf8(Settings::QqChatHost()), WideToUtf8(number));
    File::OpenFileBySystem(Utf8ToWide(link), std::wstring());
}

void OpenOfficialSite(int showCommand) {
    const std::wstring site = Settings::OfficialSite();
    if (site.empty()) return;
    const std::wstring address = Utf8ToWide(OfficialSiteLink(WideToUtf8(site)));
    ::ShellExecuteW(nullptr, nullptr, address.c_str(), nullptr, nullptr, showCommand);
}

}  // namespace config
