#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "StartupRules.h"

namespace {

using Args = std::vector<std::wstring>;

// Command lines and their arguments by the shell's rules (the program path first).
const struct SplitCase {
    const wchar_t* line;
    Args args;
} kSplitCases[] = {
    {L"VelmoraCAD.exe", {L"VelmoraCAD.exe"}},
    {L"VelmoraCAD.exe first", {L"VelmoraCAD.exe", L"first"}},
    {L"VelmoraCAD.exe  \t first \t ", {L"VelmoraCAD.exe", L"first"}},
    // the program path: no escapes, a quoted one ends at the next quote
    {L"\"C:\\Program Files\\VelmoraCAD\\VelmoraCAD.exe\" a.dxf",
     {L"C:\\Program Files\\VelmoraCAD\\VelmoraCAD.exe", L"a.dxf"}},
    {L"C:\\dir\\\"x.exe a", {L"C:\\dir\\\"x.exe", L"a"}},
    {L"\"a b\"c d", {L"a b", L"c", L"d"}},
    // quotes group, the rest of the word joins
    {L"p \"C:\\图纸\\my plan.dxf\" b.dxf", {L"p", L"C:\\图纸\\my plan.dxf", L"b.dxf"}},
    {L"p a\"b c\"d e", {L"p", L"ab cd", L"e"}},
    {L"p \"\" x", {L"p", L"", L"x"}},
    {L"p \"unclosed arg", {L"p", L"unclosed arg"}},
    // backslashes: literal unless before a quote
    {L"p a\\\\b d\"e f\"g h", {L"p", L"a\\\\b", L"de fg", L"h"}},
    {L"p a\\\\\\\"b c d", {L"p", L"a\\\"b", L"c", L"d"}},
    {L"p a\\\\\\\\\"b c\" d e", {L"p", L"a\\\\b c", L"d", L"e"}},
    {L"p \"C:\\dir\\\\\" x", {L"p", L"C:\\dir\\", L"x"}},
    {L"p C:\\dir\\", {L"p", L"C:\\dir\\"}},
    // quotes in a row: the third of each three is a literal one
    {L"p a\"b\"\" c d", {L"p", L"ab\"", L"c", L"d"}},
    {L"p \"\"\"a\"\"\" b", {L"p", L"\"a\"", L"b"}},
    {L"p \"\"\"\" b", {L"p", L"\" b"}},
};

}  // namespace

TEST(CommandLine, SplitsByTheShellRules) {
    for (const SplitCase& c : kSplitCases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
    EXPECT_TRUE(SplitCommandLine(L"").empty());
}

#ifdef _WIN32
// The same lines through the system's own splitter.
TEST(CommandLine, SplitsAsTheSystemDoes) {
    for (const SplitCase& c : kSplitCases) {
        int argc = 0;
        LPWSTR* argv = ::CommandLineToArgvW(c.line, &argc);
        ASSERT_NE(argv, nullptr) << c.line;
        const Args system(argv, argv + argc);
        ::LocalFree(argv);
        EXPECT_EQ(SplitCommandLine(c.line), system) << c.line;
    }
}
#endif

// The word counts only as the sole argument after the program name, so "first" in the program's
// own place does not count.
TEST(FirstRunWord, OnlyTheSingleExactWordCounts) {
    struct Case {
        std::initializer_list<const wchar_t*> args;
        bool first;
    } cases[] = {
        {{L"VelmoraCAD.exe"}, false},
        {{L"VelmoraCAD.exe", L"First"}, false},
        {{L"VelmoraCAD.exe", L"first "}, false},
        {{L"VelmoraCAD.exe", L" first"}, false},
        {{L"VelmoraCAD.exe", L"FIRST"}, false},
        {{L"VelmoraCAD.exe", L"firs"}, false},
        {{L"VelmoraCAD.exe", L""}, false},
        {{L"VelmoraCAD.exe", L"first", L"second"}, false},
        {{L"VelmoraCAD.exe", L"first", L"first"}, false},
        {{L"first"}, false},
        {{L"VelmoraCAD.exe", L"first"}, true},
    };
    for (const Case& c : cases) {
        // The copy gives the contiguous, argv-like array that the function takes; its size is
        // argc.
        std::vector<const wchar_t*> argv(c.args);
        EXPECT_EQ(IsFirstRun(static_cast<int>(argv.size()), argv.data()), c.first) << argv.size();
    }
    EXPECT_FALSE(IsFirstRun(2, nullptr));  // the split failed
    // A null entry inside the array must be survived, not just a null array.
    const wchar_t* holes[] = {L"x", nullptr};
    EXPECT_FALSE(IsFirstRun(2, holes));
}

TEST(StartupFiles, EveryArgumentButTheFirstRunWordAndSwitchesIsAFile) {
    using Files = std::vector<std::wstring>;
    // What exists on this imagined disk: a file whose name begins like a switch.
    const auto exists = [](const std::wstring& path) {
        return path == L"/home/u/plan.dxf" || path == L"-x.dxf";
    };
    struct Case {
        std::initializer_list<const wchar_t*> args;
        Files files;
    } cases[] = {
        {{L"VelmoraCAD.exe"}, {}},
        {{L"VelmoraCAD.exe", L"first"}, {}},
        {{L"VelmoraCAD.exe", L"C:\\图纸\\plan.dxf"}, {L"C:\\图纸\\plan.dxf"}},
        // only the exact word is the first-run word: anything else names a file
        {{L"VelmoraCAD.exe", L"First"}, {L"First"}},
        {{L"VelmoraCAD.exe", L"first", L"b.dxf"}, {L"first", L"b.dxf"}},
        {{L"VelmoraCAD.exe", L"a.dxf", L"", L"b.dxf"}, {L"a.dxf", L"b.dxf"}},
        // a launcher's switches name no file and are skipped; missing files stay (the box names them)
        {{L"VelmoraCAD.exe", L"/S"}, {}},
        {{L"VelmoraCAD.exe", L"-x", L"missing.dxf", L"/D=C:\\x"}, {L"missing.dxf"}},
        {{L"VelmoraCAD.exe", L"/home/u/plan.dxf", L"-x.dxf", L"/gone.dxf"}, {L"/home/u/plan.dxf", L"-x.dxf"}},
        {{L"VelmoraCAD.exe", L"C:\\missing.dxf", L"x-/y"}, {L"C:\\missing.dxf", L"x-/y"}},
    };
    for (const Case& c : cases) {
        std::vector<const wchar_t*> argv(c.args);
        EXPECT_EQ(StartupFiles(static_cast<int>(argv.size()), argv.data(), exists), c.files) << argv.size();
    }
    EXPECT_TRUE(StartupFiles(3, nullptr, exists).empty());
    const wchar_t* noCheck[] = {L"VelmoraCAD.exe", L"/S", L"a.dxf"};
    EXPECT_EQ(StartupFiles(3, noCheck, nullptr), Files{L"a.dxf"});
}

TEST(StartupFailure, EachSkinProblemNamesTheResource) {
    EXPECT_TRUE(SkinProblemText(SkinProblem::None).empty());
    for (SkinProblem p :
         {SkinProblem::NotFound, SkinProblem::NotLoaded, SkinProblem::Empty, SkinProblem::Rejected}) {
        // The failure text must contain the problem text whole, so the resource name reaches the
        // user.
        std::wstring text = SkinProblemText(p);
        EXPECT_NE(text.find(L"IDR_ZIPRES"), std::wstring::npos);
        EXPECT_NE(StartupFailureText(text).find(text), std::wstring::npos);
    }
}
