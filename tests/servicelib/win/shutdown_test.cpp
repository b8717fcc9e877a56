// Shutdown with requests still running: bounded, and later requests are answered at once.
#include <gtest/gtest.h>

#include <sondrel/Sondrel.h>

#include "ServiceFixture.h"

TEST(HttpShutdown, EndsStalledRequestsWithinItsBound) {
    ASSERT_FALSE(testsvc::ServiceRoot().empty());
    SetEnvironmentVariableA("VELMORA_HTTP_TIMEOUT_MS", "30000");
    const std::string base = testsvc::UseOwnScope();
    testsvc::SetFault("/api/v1/config", "stall", 0, 20);
    testsvc::SetFault("/files/", "slow", 0, 0, "\"rate\":4000");
    testsvc::Receiver r;
    // Two requests that wait for data that never comes, two downloads whose data trickles
    // in, and two more that wait in the queue.
    for (int i = 0; i < 2; ++i) HttpAction::GetInstance()->GetConfig(r.hwnd(), WM_USER + 138);
    for (int i = 0; i < 2; ++i) {
        HttpAction::GetInstance()->PullPackage(r.hwnd(), 4, base + "files/VelmoraCAD-setup.exe", "x.exe", "");
    }
    for (int i = 0; i < 2; ++i) HttpAction::GetInstance()->GetConfig(r.hwnd(), WM_USER + 138);
    testsvc::Pump(1000);  // let the workers block in the stalled replies
    const ULONGLONG start = GetTickCount64();
    HttpAction::GetInstance()->Shutdown();
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_LT(took, 3500u);
    testsvc::Pump(300);
    r.taken.clear();  // the cancelled replies (their records went with the shutdown)
    // After shutdown a request is answered at once with a failure.
    testsvc::Received got{};
    HttpAction::GetInstance()->GetConfig(r.hwnd(), WM_USER + 138);
    ASSERT_TRUE(r.WaitFor(WM_USER + 138, 2000, &got));
    Json::Value v;
    std::wstring err;
    EXPECT_FALSE(HttpAction::ParseResponse(v, got.wParam, WM_USER + 138, r.hwnd(), err));
    EXPECT_FALSE(err.empty());
    testsvc::ClearFaults();
}

// Nobody reads the replies of requests still running at shutdown: it cancels them and
// returns without waiting for a reply that stalls, and a request that ends afterwards
// posts nothing and frees its own record.
TEST(HttpShutdown, DoesNotWaitForStalledRequests) {
    ASSERT_FALSE(testsvc::ServiceRoot().empty());
    SetEnvironmentVariableA("VELMORA_HTTP_TIMEOUT_MS", "30000");
    const std::string base = testsvc::UseOwnScope();
    // Half of each reply arrives, the rest after 2 s: the workers block in a read.
    testsvc::SetFault("/api/v1/config", "stall", 0, 2);
    testsvc::SetFault("/files/", "stall", 0, 2);
    testsvc::Receiver r;
    HttpAction::GetInstance()->GetConfig(r.hwnd(), WM_USER + 138);
    HttpAction::GetInstance()->PullPackage(r.hwnd(), 4, base + "files/VelmoraCAD-setup.exe", "y.exe", "");
    testsvc::Pump(700);
    ASSERT_TRUE(r.taken.empty()) << "the replies were meant to stall";
    const ULONGLONG start = GetTickCount64();
    HttpAction::GetInstance()->Shutdown();
    EXPECT_LT(GetTickCount64() - start, 1000u);
    // The stalls end while this process goes on: their late outcomes reach no one.
    testsvc::Pump(3000);
    for (const testsvc::Received& m : r.taken) {
        Json::Value v;
        std::wstring err;
        EXPECT_EQ(m.msg, static_cast<UINT>(WM_USER + 138)) << "a download finished after the shutdown";
        EXPECT_FALSE(HttpAction::ParseResponse(v, m.wParam, m.msg, r.hwnd(), err));
    }
    testsvc::ClearFaults();
}
