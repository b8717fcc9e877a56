// Decisions of the library's windows, without the windows.
#include <gtest/gtest.h>

#include "DownloadLogic.h"

using namespace sondrel;
using namespace sondrel::download;

TEST(DownloadLogic, CloseRequestInEveryState) {
    struct Case {
        State state;
        bool ownerAsks;
        CloseAction action;
    };
    const Case cases[] = {
        {State::Idle, true, CloseAction::CloseNow},
        {State::Failed, true, CloseAction::CloseNow},
        {State::Closing, true, CloseAction::CloseNow},
        {State::Downloading, true, CloseAction::AskOwner},
        {State::Downloading, false, CloseAction::StopAndClose},
        // The finished file is with the completion callback: a close must not drop it.
        {State::Completed, true, CloseAction::Ignore},
        {State::Completed, false, CloseAction::Ignore},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnCloseRequest(c.state, c.ownerAsks), c.action)
            << static_cast<int>(c.state) << " asks=" << c.ownerAsks;
    }
}

TEST(DownloadLogic, OutcomeCountsOnlyWhileDownloading) {
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Ok, 200), State::Completed);
    // A response that is not 200 carries an error page, not the file.
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Ok, 206), State::Failed);
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Ok, 404), State::Failed);
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Failed, 200), State::Failed);
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Cancelled, 0), State::Failed);
    // A late outcome (the window is closing or already failed) changes nothing.
    EXPECT_EQ(OnOutcome(State::Closing, Transport::Ok, 200), State::Closing);
    EXPECT_EQ(OnOutcome(State::Failed, Transport::Ok, 200), State::Failed);
}

TEST(DownloadLogic, ProgressTextAndBar) {
    EXPECT_EQ(ProgressText(1048576, 4194304), L"正在下载… 25%（1.0 MB / 4.0 MB）");
    EXPECT_EQ(ProgressText(1572864, 0), L"正在下载… 1.5 MB");
    EXPECT_EQ(ProgressPercent(0, 0), 0);
    EXPECT_EQ(ProgressPercent(1, 3), 33);
    EXPECT_EQ(ProgressPercent(3, 3), 100);
    // More than announced (a server that lies about the length) stays a full bar.
    EXPECT_EQ(ProgressPercent(5, 3), 100);
    // Sizes past 4 GB do not overflow the percentage.
    EXPECT_EQ(ProgressPercent(3000000000ull * 3, 3000000000ull * 4), 75);
}

TEST(DownloadLogic, FailureTexts) {
    EXPECT_EQ(FailureText(Transport::Ok, 404), L"下载失败：服务器错误（HTTP 404）");
    EXPECT_EQ(FailureText(Transport::TimedOut, 0), L"下载失败：网络连接超时，请稍后重试");
    EXPECT_EQ(FailureText(Transport::Refused, 0), L"下载失败：下载地址无效");
    EXPECT_EQ(FailureText(Transport::Cancelled, 0), L"下载已取消");
    for (Transport t : {Transport::ConnectFailed, Transport::TooLarge, Transport::Failed}) {
        EXPECT_EQ(FailureText(t, 0), L"下载失败：网络连接失败，请检查网络后重试");
    }
}
