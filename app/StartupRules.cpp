/*
 * Turns the raw command line into arguments and start-up choices, and words the message shown when
 * starting fails. SplitCommandLine makes the list; IsFirstRun and StartupFiles read it as
 * argc/argv, entry 0 being the program path. The functions keep no state and reach the file system
 * only through the `exists` callback.
 */
#include "StartupRules.h"

#include <cstddef>
#include <cwchar>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine) {
    std::vector<std::wstring> args;
    if (!commandLine || !*commandLine) return args;
    const wchar_t* s = commandLine;
    std::wstring arg;
    // The program path: no escapes, a quoted one ends at the next quote whatever follows.
    if (*s == L'"') {
        for (++s; *s && *s != L'"'; ++s) arg += *s;
        if (*s) ++s;
    } else {
        for (; *s && !IsBlank(*s); ++s) arg += *s;
    }
    // Pushed even when empty, so the first real argument is always at index 1.
    args.push_back(arg);
    while (IsBlank(*s)) ++s;
    if (!*s) return args;

    arg.clear();
    std::size_t backslashes = 0;  // in a row just before *s, already in `arg`
    int quotes = 0;               // 1 inside a quoted part; 2 a closing quote just seen
    while (*s) {
        if (IsBlank(*s) && quotes == 0) {
            args.push_back(arg);
            arg.clear();
            backslashes = 0;
            while (IsBlank(*s)) ++s;
            if (!*s) return args;
        } else if (*s == L'\\') {
            arg += L'\\';
            ++backslashes;
            ++s;
        } else if (*s == L'"') {
            // `a\\\"b` has three backslashes: two characters are dropped, leaving `a\`, then the
            // quote is added, giving `a\"b`.
            if (backslashes % 2 == 0) {
                arg.resize(arg.size() - backslashes / 2);
                ++quotes;
            } else {
                arg.resize(arg.size() - backslashes / 2 - 1);
                arg += L'"';
            }
            backslashes = 0;
            // `"a b""c d"` gives `a b"c` and `d`: the third count adds a quote and ends the quoted
            // part, so the next blank splits.
            for (++s; *s == L'"'; ++s) {
                if (++quotes == 3) {
                    arg += L'"';
                    quotes = 0;
                }
            }
            // Left at 2, later blanks would no longer split.
            if (quotes == 2) quotes = 0;
        } else {
            arg += *s++;
            backslashes = 0;
        }
    }
    // Reached without trailing blanks; an unclosed quote simply ends here, and `""` yields an
    // empty argument.
    args.push_back(arg);
    return args;
}

bool IsFirstRun(int argc, const wchar_t* const* argv) {
    return argv != nullptr && argc == 2 && argv[1] != nullptr && std::wcscmp(argv[1], L"first") == 0;
}

std::vector<std::wstring> StartupFiles(int argc, const wchar_t* const* argv,
                                       const std::function<bool(const std::wstring&)>& exists) {
    std::vector<std::wstring> files;
    if (!argv || IsFirstRun(argc, argv)) return files;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !argv[i][0]) continue;
        const std::wstring arg = argv[i];
        const bool looksLikeSwitch = arg[0] == L'/' || arg[0] == L'-';
        // With no `exists` callback, every switch-like argument is skipped.
        if (looksLikeSwitch && !(exists && exists(arg))) continue;
        files.push_back(arg);
    }
    return files;
}

std::wstring SkinProblemText(SkinProblem problem) {
    switch (problem) {
        case SkinProblem::None:
            return std::wstring();
        case SkinProblem::NotFound:
            return L"程序资源中缺少皮肤资源包 (ZIPRES \"IDR_ZIPRES\")。";
        case SkinProblem::NotLoaded:
            return L"程序资源中的皮肤资源包 (ZIPRES \"IDR_ZIPRES\") 无法加载。";
        case SkinProblem::Empty:
            return L"程序资源中的皮肤资源包 (ZIPRES \"IDR_ZIPRES\") 是空的。";
        case SkinProblem::Rejected:
            return L"程序资源中的皮肤资源包 (ZIPRES \"IDR_ZIPRES\") 已损坏，无法打开。";
    }
    return std::wstring();
}

std::wstring StartupFailureText(const std::wstring& what) { return L"程序无法启动：" + what; }
