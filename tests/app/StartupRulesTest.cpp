/*
 * Checks how the command line is read at start-up and what a skin failure tells the user. Two
 * tables of argument lists go through IsFirstRun and StartupFiles, which must agree on when
 * "first" is the first-run word and when it is a file name. The last test ties SkinProblemText to
 * StartupFailureText.
 */
#include <gtest/gtest.h>

#include "StartupRules.h"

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

TEST(StartupFiles, EveryArgumentButTheFirstRunWordIsAFile) {
    using Files = std::vector<std::wstring>;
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
    };
    for (const Case& c : cases) {
        std::vector<const wchar_t*> argv(c.args);
        EXPECT_EQ(StartupFiles(static_cast<int>(argv.size()), argv.data()), c.files) << argv.size();
    }
    // A count without an array must yield no files.
    EXPECT_TRUE(StartupFiles(3, nullptr).empty());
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
