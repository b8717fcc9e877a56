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
