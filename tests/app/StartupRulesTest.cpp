#include <gtest/gtest.h>

#include "StartupRules.h"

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
        std::vector<const wchar_t*> argv(c.args);
        EXPECT_EQ(IsFirstRun(static_cast<int>(argv.size()), argv.data()), c.first) << argv.size();
    }
    EXPECT_FALSE(IsFirstRun(2, nullptr));  // the split failed
    const wchar_t* holes[] = {L"x", nullptr};
    EXPECT_FALSE(IsFirstRun(2, holes));
}

TEST(StartupFailure, EachSkinProblemNamesTheResource) {
    EXPECT_TRUE(SkinProblemText(SkinProblem::None).empty());
    for (SkinProblem p :
         {SkinProblem::NotFound, SkinProblem::NotLoaded, SkinProblem::Empty, SkinProblem::Rejected}) {
        std::wstring text = SkinProblemText(p);
        EXPECT_NE(text.find(L"IDR_ZIPRES"), std::wstring::npos);
        EXPECT_NE(StartupFailureText(text).find(text), std::wstring::npos);
    }
}
