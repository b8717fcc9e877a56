// Settings: Sondrel.ini in the DLL's folder (or the program's), then the environment.
#include "Internal.h"
#include "SafeForms.h"
#include "sondrel/Sondrel.h"

namespace sondrel {
namespace {

// The folder of the module's file without a trailing slash; a null module means the program
// itself. A path that fills the buffer may have been cut short, so it counts as no folder at all.
std::wstring FolderOf(HMODULE module) {
    wchar_t path[MAX_PATH] = {0};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    std::wstring p(path, n);
    const size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
}

std::string ReadSmallFile(const std::wstring& path) {
    const velmora::win::UniqueFile f(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!f) return std::string();
    std::string text;
    char buf[4096];
    DWORD got = 0;
    // The size is tested before each read, so a long file is cut, not refused: after sixteen full
    // reads of 4096 bytes the text holds 65536 and the loop ends.
    while (text.size() < 65536 && ReadFile(f.get(), buf, sizeof(buf), &got, nullptr) && got > 0)
        text.append(buf, got);
    return text;
}

std::string SettingsFileText() {
    // The library's own folder comes first. A missing, unreadable or empty file there moves on to
    // the program's folder; the two files are never merged.
    for (HMODULE m : {static_cast<HMODULE>(LibraryInstance()), static_cast<HMODULE>(nullptr)}) {
        const std::wstring folder = FolderOf(m);
        if (folder.empty()) continue;
        const std::string text = ReadSmallFile(folder + L"\\Sondrel.ini");
        if (!text.empty()) return text;
    }
    return std::string();
}

std::string Env(const char* name) {
    const std::wstring wname = WideFromUtf8(name);
    wchar_t buf[2048];
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), buf, 2048);
    // On success the count leaves out the terminator; for a value too long for the buffer it is
    // the size needed. Such a value is treated as unset, not cut.
    if (n == 0 || n >= 2048) return std::string();
    return Utf8FromWide(std::wstring(buf, n));
}

struct Resolved {
    ServiceSettings settings;
    DWORD timeoutMs = 15000;
};

const Resolved& Current() {
    // Built once, on the first call, and never freed, so the references handed out stay valid for
    // the life of the process. Later changes to the file or the environment are not seen.
    static const Resolved* resolved = [] {
        auto* r = new Resolved();
        const std::string text = SettingsFileText();
        r->settings = ResolveSettings(text, Env);
        std::string t = Env("VELMORA_HTTP_TIMEOUT_MS");
        // The environment wins; the file's value is looked up only when the variable is unset or
        // empty.
        if (t.empty()) {
            const auto values = ParseSettingsText(text);
            const auto it = values.find("requesttimeoutms");
            if (it != values.end()) t = it->second;
        }
        if (!t.empty()) {
            const long v = strtol(t.c_str(), nullptr, 10);
            // Text that is not a number parses as 0 and falls out of range with the rest: "500" or
            // "abc" leaves 15000, "20000" is taken.
            if (v >= 1000 && v <= 60000) r->timeoutMs = static_cast<DWORD>(v);
        }
        return r;
    }();
    return *resolved;
}

}  // namespace

const ServiceSettings& CurrentSettings() { return Current().settings; }
DWORD RequestTimeoutMs() { return Current().timeoutMs; }

}  // namespace sondrel

namespace Settings {
std::wstring ServiceUrl() { return sondrel::WideFromUtf8(sondrel::CurrentSettings().serviceUrl); }
std::wstring OfficialSite() { return sondrel::WideFromUtf8(sondrel::CurrentSettings().officialSite); }
std::wstring QqChatHost() { return sondrel::WideFromUtf8(sondrel::CurrentSettings().qqChatHost); }
}  // namespace Settings
