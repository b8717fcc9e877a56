/*
 * Interprets the split command line and words the start-up errors, without touching any state.
 */
#include "StartupRules.h"

#include <cwchar>

// The program path counts in argc, so "first" alone gives 2. With "first a.dxf" argc is 3, and
// both words are then taken as files.
bool IsFirstRun(int argc, const wchar_t* const* argv) {
    return argv != nullptr && argc == 2 && argv[1] != nullptr && std::wcscmp(argv[1], L"first") == 0;
}

std::vector<std::wstring> StartupFiles(int argc, const wchar_t* const* argv) {
    std::vector<std::wstring> files;
    if (!argv || IsFirstRun(argc, argv)) return files;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0]) files.emplace_back(argv[i]);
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
    // Reached only by a value outside the enumerators; each named case returns above.
    return std::wstring();
}

std::wstring StartupFailureText(const std::wstring& what) { return L"程序无法启动：" + what; }
