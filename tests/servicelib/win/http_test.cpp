// Requests of the service library against the local web service, under Wine.
#include <gtest/gtest.h>

#include <sondrel/Sondrel.h>

#include <fstream>

#include "ServiceFixture.h"

using testsvc::Received;
using testsvc::Receiver;

namespace {

// The caller chooses the reply message: the request posts its answer under the id passed in, and
// the same id goes to ParseResponse. PullPackage takes no such id and posts UM_PACKAGE_PULLED.
constexpr UINT kConfig = WM_USER + 138;
constexpr UINT kList = WM_USER + 124;
constexpr UINT kNewest = WM_USER + 108;
constexpr UINT kUser = WM_USER + 126;

// Gives each test the service scope and timeout it needs, and clears the faults afterwards so that
// one test's fault cannot fail the next.
class HttpActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(testsvc::ServiceRoot().empty()) << "the local web service is not running";
        base = testsvc::UseOwnScope();
        // Two seconds is the limit the delays below are chosen around: a 6 s stall runs into it, a
        // 1 s delay stays under it.
        SetEnvironmentVariableA("VELMORA_HTTP_TIMEOUT_MS", "2000");
    }
    void TearDown() override { testsvc::ClearFaults(); }
    std::string base;  // this process's scope of the service

    // Waits for the reply and hands it to ParseResponse.
    bool Reply(Receiver& r, UINT msg, Json::Value& value, std::wstring& error, LPARAM* lParam = nullptr,
               DWORD ms = 15000) {
        // Zeroed, so that after a failed wait ParseResponse gets a null record, which it refuses,
        // instead of garbage.
        Received got{};
        EXPECT_TRUE(r.WaitFor(msg, ms, &got)) << "no reply message " << msg;
        if (lParam) *lParam = got.lParam;
        bool ok = false;
        // ParseResponse consumes the record, so a reply may pass through here once. Broken bodies
        // must come back as false with a text, never as an exception in the window procedure.
        EXPECT_NO_THROW(ok = HttpAction::ParseResponse(value, got.wParam, msg, r.hwnd(), error));
        return ok;
    }
};

TEST_F(HttpActionTest, EachRequestIsAnsweredAtItsWindowAndMessage) {
    Receiver r;
    HttpAction* http = HttpAction::GetInstance();
    Json::Value v;
    std::wstring err;
    // Starts at a value no reply here carries, so the check for 0 shows that lParam really came
    // from the message.
    LPARAM lp = -1;

    http->GetConfig(r.hwnd(), kConfig);
    ASSERT_TRUE(Reply(r, kConfig, v, err, &lp));
    EXPECT_EQ(v["helpqq"].asString(), "800123456");
    EXPECT_EQ(lp, 0);
    EXPECT_TRUE(err.empty());

    // A fresh value keeps fields of the previous reply from satisfying the checks that follow.
    v = Json::Value();
    http->GetNewSoftwareList(r.hwnd(), kList);
    ASSERT_TRUE(Reply(r, kList, v, err));
    ASSERT_EQ(v["list"].size(), 3u);
    EXPECT_EQ(v["list"][0]["literal"].asString(), "维墨 PDF 阅读器");
    EXPECT_EQ(v["list"][1]["regkey"].asString(), "VelmoraViewer");

    // The pattern comes back in lParam, which lets a window tell the answer to a user's check from
    // that to an automatic one although both use the same message.
    for (UPDATE_PATTERN pattern : {UPDATE_PATTERN_USER, UPDATE_PATTERN_AUTO}) {
        v = Json::Value();
        http->GetNewestVersion(r.hwnd(), kNewest, pattern);
        ASSERT_TRUE(Reply(r, kNewest, v, err, &lp));
        EXPECT_EQ(lp, static_cast<LPARAM>(pattern));
        EXPECT_EQ(v["exeName"].asString(), "VelmoraCAD-setup.exe");
        EXPECT_EQ(v["url"].asString().compare(0, 7, "http://"), 0);
        EXPECT_FALSE(v["mandatory"].asBool());
        // A SHA-256 digest is 32 bytes, so its hexadecimal text has 64 characters.
        EXPECT_EQ(v["sha256"].asString().size(), 64u);
    }

    v = Json::Value();
    http->GetWxUserInfo(r.hwnd(), kUser, "o6_demo_wang", WXUSERINFO_MODE_DEFAULT);
    ASSERT_TRUE(Reply(r, kUser, v, err));
    EXPECT_EQ(v["nickname"].asString(), "设计师小王");
    EXPECT_EQ(v["unionid"].asString(), "o6_demo_wang");

    // What the service saw: the test program has version 2.5.0.0 and asked with both patterns.
    const Json::Value seen = testsvc::Requests();
    // Doubles as counter and expected pattern: the first version request must carry "0", the
    // second "1". This holds because the loop above waits for one reply before sending the next
    // request, and it ties the test to the order and values of the enumerators.
    int newest = 0;
    for (const Json::Value& q : seen) {
        if (q["path"].asString() == "/api/v1/version/newest") {
            EXPECT_EQ(q["query"]["current"].asString(), "2.5.0.0");
            EXPECT_EQ(q["query"]["pattern"].asString(), std::to_string(newest));
            ++newest;
        }
    }
    EXPECT_EQ(newest, 2);
}

TEST_F(HttpActionTest, RefusalsCarryTheServicesText) {
    Receiver r;
    testsvc::Control(L"POST", "_control/data", R"({"newest":"2.5.0.0"})");
    Json::Value v;
    std::wstring err;
    HttpAction::GetInstance()->GetNewestVersion(r.hwnd(), kNewest, UPDATE_PATTERN_USER);
    EXPECT_FALSE(Reply(r, kNewest, v, err));
    EXPECT_EQ(err, L"当前已是最新版本");
    // A refusal still fills the value, so callers can read msg even though ParseResponse returned
    // false.
    EXPECT_EQ(v["msg"].asString(), "当前已是最新版本");

    v = Json::Value();
    err.clear();
    HttpAction::GetInstance()->GetWxUserInfo(r.hwnd(), kUser, "nobody", WXUSERINFO_MODE_DEFAULT);
    EXPECT_FALSE(Reply(r, kUser, v, err));
    EXPECT_EQ(v["msg"].asString(), "用户不存在或已注销");
}

TEST_F(HttpActionTest, EveryFaultModeGivesAFailureWithAText) {
    struct Case {
        const char* mode;
        int status;
        double delay;
        const wchar_t* error;  // nullptr: any non-empty text
    };
    // A status of 0 means the mode does not use it. Rows with a text pin the exact message: 429
    // has its own wording, the other statuses share one with the number filled in, and a body that
    // arrives but is not the expected object gives the parse error.
    const Case cases[] = {
        {"stall", 0, 6, L"网络连接超时，请稍后重试"},
        {"reset", 0, 0, nullptr},
        {"status", 503, 0, L"服务器错误（HTTP 503）"},
        {"status", 500, 0, L"服务器错误（HTTP 500）"},
        {"status", 429, 0, L"服务器繁忙，请稍后重试（HTTP 429）"},
        {"status", 404, 0, L"服务器错误（HTTP 404）"},
        {"truncated", 0, 0, nullptr},
        {"wrongtypes", 0, 0, L"服务器返回的数据无法解析"},
        {"array", 0, 0, L"服务器返回的数据无法解析"},
        {"huge", 0, 0, L"服务器返回的数据无法解析"},
        {"html", 0, 0, L"服务器返回的数据无法解析"},
        {"empty", 0, 0, L"服务器返回的数据无法解析"},
    };
    Receiver r;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.status));
        // Nothing is cleared between rows, so a new fault has to replace the previous one on this
        // endpoint.
        testsvc::SetFault("/api/v1/config", c.mode, c.status, c.delay);
        HttpAction::GetInstance()->GetConfig(r.hwnd(), kConfig);
        Json::Value v;
        std::wstring err;
        EXPECT_FALSE(Reply(r, kConfig, v, err));
        EXPECT_FALSE(err.empty());
        if (c.error) {
            EXPECT_EQ(err, c.error);
        }
    }
    // The list, version and user replies with wrong types are refused as well.
    for (const char* ep : {"/api/v1/software/recommended", "/api/v1/version/newest", "/api/v1/user"}) {
        SCOPED_TRACE(ep);
        testsvc::SetFault(ep, "wrongtypes");
    }
    // All three are sent before any reply is read; their distinct message ids let the loop below
    // match the replies in whatever order they arrive.
    HttpAction::GetInstance()->GetNewSoftwareList(r.hwnd(), kList);
    HttpAction::GetInstance()->GetNewestVersion(r.hwnd(), kNewest, UPDATE_PATTERN_USER);
    HttpAction::GetInstance()->GetWxUserInfo(r.hwnd(), kUser, "o6_demo_wang", WXUSERINFO_MODE_DEFAULT);
    for (UINT msg : {kList, kNewest, kUser}) {
        Json::Value v;
        std::wstring err;
        EXPECT_FALSE(Reply(r, msg, v, err));
        EXPECT_EQ(err, L"服务器返回的数据无法解析");
    }
    // A delay shorter than the timeouts is only slow.
    testsvc::SetFault("/api/v1/config", "delay", 0, 1);
    // The 1 s delay is half the receive timeout, so the request has to succeed. It also takes the
    // place of the last row's fault on this endpoint.
    HttpAction::GetInstance()->GetConfig(r.hwnd(), kConfig);
    Json::Value v;
    std::wstring err;
    EXPECT_TRUE(Reply(r, kConfig, v, err));
}

TEST_F(HttpActionTest, TheUiThreadKeepsRunningWhileARequestStalls) {
    Receiver r;
    testsvc::SetFault("/api/v1/config", "stall", 0, 6);
    const ULONGLONG start = GetTickCount64();
    HttpAction::GetInstance()->GetConfig(r.hwnd(), kConfig);
    const ULONGLONG returned = GetTickCount64() - start;
    // A request made on the calling thread would hold it for about the 2 s timeout, ten times this
    // bound.
    EXPECT_LT(returned, 200u) << "the request blocked its caller";
    // WM_TIMER is delivered through the message loop, so the tick count grows only while this
    // thread keeps pumping.
    SetTimer(r.hwnd(), 7, 50, nullptr);
    Received got{};
    ASSERT_TRUE(r.WaitFor(kConfig, 15000, &got));
    const ULONGLONG took = GetTickCount64() - start;
    KillTimer(r.hwnd(), 7);
    // The receive timeout is 2 s here: the timer ticked all along.
    EXPECT_GE(took, 1500u);
    // Half the ideal count is enough, since timer messages are late or merged under load: for 2000
    // ms, 2000 / 50 / 2 asks for 20 of about 40 ticks.
    EXPECT_GE(r.timerTicks, static_cast<int>(took / 50 / 2))
        << "ticks " << r.timerTicks << " in " << took << " ms";
    Json::Value v;
    std::wstring err;
    // Besides checking the failure, this call releases the record that the wait above only
    // received.
    EXPECT_FALSE(HttpAction::ParseResponse(v, got.wParam, kConfig, r.hwnd(), err));
}

TEST_F(HttpActionTest, ARecordIsFreedOnceAndUnknownRecordsAreRefused) {
    Receiver r;
    HttpAction::GetInstance()->GetConfig(r.hwnd(), kConfig);
    Received got{};
    ASSERT_TRUE(r.WaitFor(kConfig, 15000, &got));
    Json::Value v;
    std::wstring err;
    EXPECT_TRUE(HttpAction::ParseResponse(v, got.wParam, kConfig, r.hwnd(), err));
    Json::Value again;
    // The first call used up the record, so the same wParam is now unknown. The refusal must leave
    // the value null and must not touch the freed memory.
    EXPECT_FALSE(HttpAction::ParseResponse(again, got.wParam, kConfig, r.hwnd(), err));
    EXPECT_TRUE(again.isNull());
    EXPECT_FALSE(HttpAction::ParseResponse(again, 0, kConfig, r.hwnd(), err));
    int local = 0;
    // Readable memory is not enough: a record counts because the library handed it out, so this
    // address must be refused without being interpreted.
    EXPECT_FALSE(HttpAction::ParseResponse(again, reinterpret_cast<WPARAM>(&local), kConfig, r.hwnd(), err));
}

TEST_F(HttpActionTest, RepliesToAWindowThatIsGoneAreDropped) {
    // Declared outside the block because the window is destroyed with its Receiver, while the
    // handle is still needed for the check afterwards.
    HWND gone;
    {
        Receiver r;
        gone = r.hwnd();
        testsvc::SetFault("/api/v1/config", "delay", 0, 0.5);
        HttpAction::GetInstance()->GetConfig(gone, kConfig);
    }
    // Long enough for the 0.5 s delay to pass and the late reply to meet the destroyed window.
    testsvc::Pump(1500);
    EXPECT_FALSE(IsWindow(gone));
    // The library still answers new requests.
    testsvc::ClearFaults();
    Receiver r2;
    HttpAction::GetInstance()->GetConfig(r2.hwnd(), kConfig);
    Json::Value v;
    std::wstring err;
    EXPECT_TRUE(Reply(r2, kConfig, v, err));
}

TEST_F(HttpActionTest, PullPackageDeliversAHeapPathInThePrivateFolder) {
    Receiver r;
    const std::string url = base + "files/headimg/wang.png";
    HttpAction::GetInstance()->PullPackage(r.hwnd(), 4, url, "headimg.png", "");
    Received got{};
    ASSERT_TRUE(r.WaitFor(UM_PACKAGE_PULLED, 15000, &got));
    EXPECT_EQ(got.lParam, 4);
    // wParam carries a heap array that now belongs to the receiver, who must release it with
    // delete[]. It is copied first, so a failing check later cannot leak it.
    char* path = reinterpret_cast<char*>(got.wParam);
    ASSERT_NE(path, nullptr);
    const std::string p(path);
    delete[] path;
    EXPECT_NE(p.find("\\VelmoraCAD\\Downloads\\"), std::string::npos) << p;
    // The backslash and "headimg.png" make 12 characters, so this checks the whole file name, not
    // just its ending.
    EXPECT_EQ(p.substr(p.size() - 12), "\\headimg.png");
    std::ifstream in(p, std::ios::binary);
    char sig[4] = {0};
    in.read(sig, 4);
    // A PNG file starts with the byte 0x89 followed by "PNG", hence the comparison from the second
    // byte. A file that did not open leaves zeros and fails here.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");

    // A second pull with another tag reaches the same window with that tag.
    HttpAction::GetInstance()->PullPackage(r.hwnd(), 9, url, "headimg.png", "");
    ASSERT_TRUE(r.WaitFor(UM_PACKAGE_PULLED, 15000, &got));
    EXPECT_EQ(got.lParam, 9);
    delete[] reinterpret_cast<char*>(got.wParam);
}

// Head images are small: a body over 2 MiB, announced or chunked without a length, is
// refused (nothing posted) and its partial file does not stay.
TEST_F(HttpActionTest, PullPackageRefusesAHeadImageOver2MiB) {
    for (const char* mode : {"announced", "chunked"}) {
        SCOPED_TRACE(mode);
        testsvc::ClearFaults();
        // 3 << 20 is 3145728 bytes, 3 MiB, clearly over the 2 MiB limit.
        const std::string extra = std::to_string(3 << 20);
        testsvc::Control(
            L"POST", "_control/faults",
            std::string("{\"endpoint\": \"/files/headimg/\", \"mode\": \"chunked\", \"extra\": ") + extra +
                (std::string(mode) == "announced" ? ", \"announce\": true}" : "}"));
        Receiver r;
        HttpAction::GetInstance()->PullPackage(r.hwnd(), 4, base + "files/headimg/wang.png", "big-head.png",
                                               "");
        // Success here is silence, so a passing run waits the full 4 s in both modes.
        EXPECT_FALSE(r.WaitFor(UM_PACKAGE_PULLED, 4000));
        wchar_t local[MAX_PATH] = {0};
        ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
        const std::wstring pattern = std::wstring(local) + L"\\VelmoraCAD\\Downloads\\*";
        WIN32_FIND_DATAW fd;
        // Lists the entries of Downloads, since a download sits in a folder below it. If there is
        // no such folder the handle is invalid and the count rightly stays 0.
        HANDLE find = FindFirstFileW(pattern.c_str(), &fd);
        int left = 0;
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring dir = std::wstring(local) + L"\\VelmoraCAD\\Downloads\\" + fd.cFileName;
                // Both names matter: the finished file and the .part file that holds a download in
                // progress.
                for (const wchar_t* name : {L"\\big-head.png", L"\\big-head.png.part"})
                    if (GetFileAttributesW((dir + name).c_str()) != INVALID_FILE_ATTRIBUTES) ++left;
            } while (FindNextFileW(find, &fd));
            FindClose(find);
        }
        EXPECT_EQ(left, 0);
    }
}

TEST_F(HttpActionTest, PullPackageRefusesUnsafeAddressesAndNames) {
    Receiver r;
    const std::string url = base + "files/headimg/wang.png";
    HttpAction* http = HttpAction::GetInstance();
    // The refused calls cover a non-web scheme, both path separators, a device name, a
    // drive-relative name and a trailing dot, which Windows would strip. The last call is well
    // formed and fails only at the service.
    http->PullPackage(r.hwnd(), 4, "file:///C:/windows/win.ini", "headimg.png", "");
    http->PullPackage(r.hwnd(), 4, url, "..\\headimg.png", "");
    http->PullPackage(r.hwnd(), 4, url, "../headimg.png", "");
    http->PullPackage(r.hwnd(), 4, url, "CON", "");
    http->PullPackage(r.hwnd(), 4, url, "C:headimg.png", "");
    http->PullPackage(r.hwnd(), 4, url, "headimg.png.", "");
    http->PullPackage(r.hwnd(), 4, base + "files/missing.png", "headimg.png", "");
    // One wait covers all seven calls, because none of them may post.
    EXPECT_FALSE(r.WaitFor(UM_PACKAGE_PULLED, 2000));
    // Nothing refused reached the network: the service saw only the missing file.
    std::vector<std::string> fetched;
    for (const Json::Value& q : testsvc::Requests()) fetched.push_back(q["path"].asString());
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0], "/files/missing.png");
}

}  // namespace

namespace {

// A name whose ANSI form (ACP 1252 under the tests' Wine) is lossy: best fit would name
// another file, a missing character the default one.
TEST_F(HttpActionTest, PullPackagePathNamesTheDownloadedFileWhateverItsName) {
    Receiver r;
    const std::string url = base + "files/headimg/wang.png";
    // The names are UTF-8 bytes. The first literal is split after \x93 because the following "e"
    // is a hexadecimal digit and would otherwise be read as part of the escape.
    const char* const names[] = {
        "\xEF\xBD\x93"
        "etup.png",                      // fullwidth s: best fit gives "setup.png"
        "\xE5\x9B\xBE\xE5\x83\x8F.png",  // CJK: not in the code page at all
        "caf\xC3\xA9.png",               // é: exact in 1252
    };
    for (const char* name : names) {
        HttpAction::GetInstance()->PullPackage(r.hwnd(), 4, url, name, "");
        Received got{};
        ASSERT_TRUE(r.WaitFor(UM_PACKAGE_PULLED, 15000, &got)) << name;
        char* path = reinterpret_cast<char*>(got.wParam);
        ASSERT_NE(path, nullptr);
        const std::string p(path);
        delete[] path;
        // The narrow path, read as the receiver reads it, opens the file just downloaded.
        std::ifstream in(p, std::ios::binary);
        char sig[4] = {0};
        in.read(sig, 4);
        EXPECT_EQ(std::string(sig + 1, 3), "PNG") << name << " -> " << p;
        // Opening a PNG is not proof enough: a best-fit path could name some other existing file,
        // so the substituted name is ruled out explicitly.
        EXPECT_EQ(p.find("\\setup.png"), std::string::npos) << p;
    }
}

}  // namespace
