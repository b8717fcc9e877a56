/*
 * Turns a command or its result into one line of text and appends it to the file named by the
 * environment. Both entry points end in Append, which looks up the path and opens and closes the
 * file for every line, so no state is kept between calls. Without a path, or when the file cannot
 * be opened, the line is dropped silently.
 */
#include "CommandLog.h"

#include <cstdio>

#include "velmora/win/Owned.h"

namespace {

std::wstring LogPath() {
    wchar_t buf[2048];
    DWORD n = GetEnvironmentVariableW(L"CADCONTROL_LOG", buf, ARRAYSIZE(buf));
    // For a value that does not fit, the call returns the size needed, so such a path counts as
    // unset.
    if (n == 0 || n >= ARRAYSIZE(buf)) return std::wstring();
    return std::wstring(buf, n);
}

void Append(const std::string& line) {
    const std::wstring path = LogPath();
    if (path.empty()) return;
    // Append access puts the write at the end of the file without a seek, and the sharing flags
    // let others read it meanwhile.
    velmora::win::UniqueFile h(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return;
    DWORD wrote;
    WriteFile(h.get(), line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
}

std::string OneLine(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 1);
    for (char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

}  // namespace

void LogCommand(const std::string& utf8Text) { Append(OneLine(utf8Text) + "\n"); }

void LogStatus(HRESULT hr, const std::string& message) {
    std::string line;
    if (hr == S_OK) {
        line = "-> OK\n";
    } else if (SUCCEEDED(hr)) {
        // Success codes other than S_OK, such as S_FALSE, land here.
        line = "-> NOOP " + OneLine(message) + "\n";
    } else {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
        line = std::string("-> FAILED ") + code + " " + OneLine(message) + "\n";
    }
    Append(line);
}
