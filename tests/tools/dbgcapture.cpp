// dbgcapture: runs a program as its debugger and records its debugger output.
//
//   dbgcapture [-o FILE] [-n] [--] PROGRAM [ARGS...]
//
// Every OutputDebugStringA/W text of PROGRAM (not of its children) is written in
// the order sent, converted to UTF-8 and otherwise exactly as received (no separator,
// no terminating NUL), to FILE or, without -o, to standard output. With -n each text
// that does not end in a line break is followed by "\n". Texts sent as narrow strings
// (Wine converts OutputDebugStringW to the ANSI code page before it reaches a
// debugger) are decoded with the ANSI code page; wide ones are UTF-16. So a test that
// checks non-ASCII debug text byte for byte runs PROGRAM under a Chinese ANSI code page
// (tests/tools/wine-run.sh with VELMORA_WINE_LOCALE=zh_CN gives code page 936).
//
// Exceptions of PROGRAM are passed on to it unhandled, except the initial breakpoint,
// which is continued. The exit code is PROGRAM's exit code; 126 when it cannot be
// started, 2 for bad usage. FILE is complete when dbgcapture exits.
//
// Example (the ctest emulator runs it under Wine):
//   tests/tools/wine-run.sh build/win/tests/tools/dbgcapture.exe -o out.txt -- app.exe first
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string ToUtf8(const wchar_t* text, int length) {
    if (length <= 0) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], bytes, nullptr, nullptr);
    return out;
}

std::string AnsiToUtf8(const std::string& text) {
    if (text.empty()) return text;
    int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], chars);
    return ToUtf8(wide.data(), chars);
}

// Quotes one argument the way CommandLineToArgvW splits it again.
std::wstring QuoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
        } else if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
            out += c;
            backslashes = 0;
        } else {
            out.append(backslashes, L'\\');
            out += c;
            backslashes = 0;
        }
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// Reads a debug string of `bytes` bytes (terminating NUL included) from the child.
bool ReadChildString(HANDLE process, const void* address, size_t bytes, std::string* out) {
    out->assign(bytes, '\0');
    SIZE_T read = 0;
    if (bytes == 0) return true;
    if (!ReadProcessMemory(process, address, &(*out)[0], bytes, &read)) return false;
    out->resize(read);
    return true;
}

void Usage() { std::fputs("usage: dbgcapture [-o FILE] [-n] [--] PROGRAM [ARGS...]\n", stderr); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const wchar_t* outPath = nullptr;
    bool addNewlines = false;
    int first = 1;
    for (; first < argc; ++first) {
        std::wstring a = argv[first];
        if (a == L"-o" && first + 1 < argc) {
            outPath = argv[++first];
        } else if (a == L"-n") {
            addNewlines = true;
        } else if (a == L"--") {
            ++first;
            break;
        } else if (!a.empty() && a[0] == L'-') {
            Usage();
            return 2;
        } else {
            break;
        }
    }
    if (first >= argc) {
        Usage();
        return 2;
    }

    FILE* out = stdout;
    if (outPath) {
        out = _wfopen(outPath, L"wb");
        if (!out) {
            std::fprintf(stderr, "dbgcapture: cannot write %ls\n", outPath);
            return 2;
        }
    }

    std::wstring commandLine;
    for (int i = first; i < argc; ++i) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += QuoteArgument(argv[i]);
    }

    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(L'\0');
    if (!CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        nullptr, &si, &pi)) {
        std::fprintf(stderr, "dbgcapture: cannot start %ls (error %lu)\n", argv[first], GetLastError());
        if (outPath) std::fclose(out);
        return 126;
    }

    // WaitForDebugEventEx (Windows 10) delivers OutputDebugStringW texts as UTF-16;
    // WaitForDebugEvent only in the ANSI code page.
    using WaitFn = BOOL(WINAPI*)(LPDEBUG_EVENT, DWORD);
    WaitFn waitForEvent = WaitForDebugEvent;
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        if (FARPROC ex = GetProcAddress(kernel, "WaitForDebugEventEx"))
            waitForEvent = reinterpret_cast<WaitFn>(reinterpret_cast<void*>(ex));
    }

    bool firstBreakpointSeen = false;
    DWORD exitCode = 0;
    bool done = false;
    while (!done) {
        DEBUG_EVENT ev = {};
        if (!waitForEvent(&ev, INFINITE)) {
            std::fprintf(stderr, "dbgcapture: WaitForDebugEvent failed (error %lu)\n", GetLastError());
            exitCode = 126;
            break;
        }
        DWORD status = DBG_CONTINUE;
        switch (ev.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (ev.u.CreateProcessInfo.hFile) CloseHandle(ev.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (ev.u.LoadDll.hFile) CloseHandle(ev.u.LoadDll.hFile);
                break;
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& info = ev.u.DebugString;
                size_t unit = info.fUnicode ? sizeof(wchar_t) : 1;
                std::string raw;
                if (ReadChildString(pi.hProcess, info.lpDebugStringData, info.nDebugStringLength * unit,
                                    &raw)) {
                    std::string text;
                    if (info.fUnicode) {
                        int chars = static_cast<int>(raw.size() / sizeof(wchar_t));
                        const wchar_t* w = reinterpret_cast<const wchar_t*>(raw.data());
                        while (chars > 0 && w[chars - 1] == L'\0') --chars;
                        text = ToUtf8(w, chars);
                    } else {
                        size_t n = raw.find('\0');
                        if (n != std::string::npos) raw.resize(n);
                        text = AnsiToUtf8(raw);
                    }
                    if (addNewlines && (text.empty() || text.back() != '\n')) text += '\n';
                    std::fwrite(text.data(), 1, text.size(), out);
                    std::fflush(out);
                }
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                if (!firstBreakpointSeen &&
                    ev.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
                    firstBreakpointSeen = true;
                } else {
                    status = DBG_EXCEPTION_NOT_HANDLED;
                }
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                exitCode = ev.u.ExitProcess.dwExitCode;
                done = true;
                break;
            default:
                break;
        }
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
    }

    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (outPath) std::fclose(out);
    return static_cast<int>(exitCode);
}
