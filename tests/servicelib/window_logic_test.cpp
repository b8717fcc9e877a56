// Decisions of the library's windows, without the windows.
#include <gtest/gtest.h>

#include "BoxText.h"
#include "ButtonFocus.h"
#include "DownloadLogic.h"
#include "LoginLogic.h"

using namespace sondrel;
using namespace sondrel::download;

// OnCloseRequest is a plain function of the state and of whether the owner wants to be asked. That
// flag matters while Downloading, where it chooses between AskOwner and StopAndClose, and makes no
// difference once Completed.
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
        // The rows have no names, so the state's number and the flag are streamed to show which
        // row failed.
        EXPECT_EQ(OnCloseRequest(c.state, c.ownerAsks), c.action)
            << static_cast<int>(c.state) << " asks=" << c.ownerAsks;
    }
}

// Maps the end of a transfer to the window's next state. Completed needs three things together:
// the state is still Downloading, the transport is Ok and the status is exactly 200.
TEST(DownloadLogic, OutcomeCountsOnlyWhileDownloading) {
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Ok, 200), State::Completed);
    // A response that is not 200 carries an error page, not the file.
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Ok, 206), State::Failed);
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Ok, 404), State::Failed);
    // A status of 200 can arrive before the body breaks off, so a failed transport outweighs it.
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Failed, 200), State::Failed);
    EXPECT_EQ(OnOutcome(State::Downloading, Transport::Cancelled, 0), State::Failed);
    // A late outcome (the window is closing or already failed) changes nothing.
    EXPECT_EQ(OnOutcome(State::Closing, Transport::Ok, 200), State::Closing);
    // Failed is final for outcomes: a success that comes in later does not turn it into Completed.
    EXPECT_EQ(OnOutcome(State::Failed, Transport::Ok, 200), State::Failed);
}

TEST(DownloadLogic, ProgressTextAndBar) {
    // A megabyte is 1048576 bytes here: 1048576 of 4194304 is a quarter, hence 25%, 1.0 MB and 4.0
    // MB.
    EXPECT_EQ(ProgressText(1048576, 4194304), L"正在下载… 25%（1.0 MB / 4.0 MB）");
    // A total of 0 means that the length is not known, so the text drops both percentage and total
    // and shows just 1572864 / 1048576 = 1.5 MB.
    EXPECT_EQ(ProgressText(1572864, 0), L"正在下载… 1.5 MB");
    // An unknown total must not lead to a division by zero; the bar stays empty.
    EXPECT_EQ(ProgressPercent(0, 0), 0);
    EXPECT_EQ(ProgressPercent(1, 3), 33);
    EXPECT_EQ(ProgressPercent(3, 3), 100);
    // More than announced (a server that lies about the length) stays a full bar.
    EXPECT_EQ(ProgressPercent(5, 3), 100);
    // Sizes past 4 GB do not overflow the percentage.
    EXPECT_EQ(ProgressPercent(3000000000ull * 3, 3000000000ull * 4), 75);
}

TEST(DownloadLogic, FailureTexts) {
    // With the transport Ok the fault lies in the server's answer, so the text names the HTTP
    // status. The other calls pass status 0 and their text follows from the transport.
    EXPECT_EQ(FailureText(Transport::Ok, 404), L"下载失败：服务器错误（HTTP 404）");
    EXPECT_EQ(FailureText(Transport::TimedOut, 0), L"下载失败：网络连接超时，请稍后重试");
    EXPECT_EQ(FailureText(Transport::Refused, 0), L"下载失败：下载地址无效");
    // A cancel is the user's own doing, so its text does not begin with "download failed" as the
    // others do.
    EXPECT_EQ(FailureText(Transport::Cancelled, 0), L"下载已取消");
    // A body longer than allowed: not the network's fault.
    EXPECT_EQ(FailureText(Transport::TooLarge, 0), L"下载失败：文件大小与更新信息不符");
    for (Transport t : {Transport::ConnectFailed, Transport::Failed}) {
        EXPECT_EQ(FailureText(t, 0), L"下载失败：网络连接失败，请检查网络后重试");
    }
}

namespace {

// Runs a raw reply through DecodeReply, so that the login readers get their input in the form the
// decoder gives it, for bad bodies and failed transports too. The poll tests use it as well.
DecodedReply Session(int status, const std::string& body, Transport t = Transport::Ok) {
    RawReply raw;
    raw.transport = t;
    raw.status = status;
    raw.body = body;
    return DecodeReply(RequestKind::LoginSession, raw);
}

}  // namespace

TEST(LoginLogic, SessionReplyStartsPollingOrRetries) {
    const login::SessionStart s = login::ReadSessionReply(
        Session(200, R"({"code":0,"session":"ab-1_Z","signcode":"482913","interval":3})"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.id, "ab-1_Z");
    EXPECT_EQ(s.code, "482913");
    // The interval comes in seconds and is kept in milliseconds: 3 becomes 3000, which lies inside
    // the limits tested in PollIntervalHeldToOneToFiveSeconds.
    EXPECT_EQ(s.pollMs, 3000u);
    EXPECT_EQ(s.status, "等待扫码确认…");
    EXPECT_EQ(login::CodePayload(s.id, s.code), "velmora-signin:ab-1_Z:482913");

    // The id goes into an address and a file name: anything but a plain token is refused.
    for (const char* id : {"", "../x", "a/b", "a b", "a%2F", "ab\\\\c",
                           "0123456789012345678901234567890123456789012345678901234567890123x"}) {
        // The id is pasted into JSON text, so backslashes are undone twice: the literal with four
        // of them puts two into the body, and the parsed id has one. The long id holds just
        // letters and digits and is there for its length.
        const login::SessionStart bad =
            login::ReadSessionReply(Session(200, std::string(R"({"code":0,"session":")") + id + "\"}"));
        EXPECT_FALSE(bad.ok) << id;
        // The body is well-formed JSON, yet a refused id is reported like a reply that could not
        // be read, and the text announces a retry.
        EXPECT_EQ(bad.status, "服务器返回的数据无法解析，正在重试…") << id;
    }
    const login::SessionStart down = login::ReadSessionReply(Session(0, "", Transport::ConnectFailed));
    EXPECT_FALSE(down.ok);
    // Just the retry ending is fixed here, so the wording of the reason can change without
    // breaking the test.
    EXPECT_NE(down.status.find("，正在重试…"), std::string::npos);
    EXPECT_GT(down.status.size(), std::string("，正在重试…").size());  // the reason comes first
}

TEST(LoginLogic, PollIntervalHeldToOneToFiveSeconds) {
    // A default-constructed Json::Value is null, which stands for a reply without the field.
    Json::Value real(2.5), text("2"), big(60), zero(0), negative(-3), missing;
    EXPECT_EQ(login::PollIntervalMs(missing), 1000u);
    // Zero and negative values are raised to one second, so polling cannot run without a pause.
    EXPECT_EQ(login::PollIntervalMs(zero), 1000u);
    EXPECT_EQ(login::PollIntervalMs(negative), 1000u);
    // 60 seconds is cut to the upper limit of 5.
    EXPECT_EQ(login::PollIntervalMs(big), 5000u);
    // Text is not converted: "2" gives the default of 1000, not 2000. The real 2.5 below is
    // likewise neither rounded nor cut to 2.
    EXPECT_EQ(login::PollIntervalMs(text), 1000u);
    EXPECT_EQ(login::PollIntervalMs(real), 1000u);
    EXPECT_EQ(login::PollIntervalMs(Json::Value(4)), 4000u);
}

TEST(LoginLogic, PollReplySteps) {
    // Confirmed is the step that signs the user in, and it needs a non-empty unionid beside the
    // state, as the rows further down show.
    const login::PollOutcome ok = login::ReadPollReply(
        Session(
            200,
            R"({"code":0,"state":"confirmed","unionid":"o6_x","nickname":"王","headimgurl":"http://h/a.png"})"),
        200);
    EXPECT_EQ(ok.step, login::PollStep::Confirmed);
    EXPECT_EQ(ok.unionid, "o6_x");
    EXPECT_EQ(ok.nickname, "王");
    EXPECT_EQ(ok.headimgurl, "http://h/a.png");
    EXPECT_EQ(ok.status, "登录成功");

    struct Case {
        int status;
        const char* body;
        Transport transport;
        login::PollStep step;
    };
    const Case cases[] = {
        {200, R"({"code":0,"state":"pending"})", Transport::Ok, login::PollStep::Waiting},
        // Confirmed without a user is no sign-in.
        {200, R"({"code":0,"state":"confirmed"})", Transport::Ok, login::PollStep::Waiting},
        {200, R"({"code":0,"state":"confirmed","unionid":""})", Transport::Ok, login::PollStep::Waiting},
        // The service answered and refused the session: a new one is started.
        {200, R"({"code":40102,"msg":"会话已过期"})", Transport::Ok, login::PollStep::Expired},
        // Everything else is a failed poll: the same session is polled again.
        {503, R"({"code":503,"msg":"服务暂时不可用"})", Transport::Ok, login::PollStep::Retry},
        {200, "<html>", Transport::Ok, login::PollStep::Retry},
        {0, "", Transport::TimedOut, login::PollStep::Retry},
    };
    for (const Case& c : cases) {
        // The HTTP status is handed over beside the decoded reply. Error bodies of the same shape,
        // a non-zero code with a msg, give Expired under 200 and Retry under 503.
        const login::PollOutcome o = login::ReadPollReply(Session(c.status, c.body, c.transport), c.status);
        EXPECT_EQ(o.step, c.step) << c.body;
        // No step but Confirmed may carry a user id, so a caller cannot mistake one of these
        // replies for a sign-in.
        EXPECT_TRUE(o.unionid.empty()) << c.body;
        EXPECT_FALSE(o.status.empty()) << c.body;
    }
}

TEST(ButtonFocus, KeysMoveAndPressAsInADialog) {
    using keys::Key;
    using keys::KeyResult;
    struct Case {
        const char* what;
        std::vector<Key> keys;  // the last one's result is checked
        KeyResult::Kind kind;
        // Empty where the result concerns no button, as for Cancel and None.
        const wchar_t* button;
    };
    const Case cases[] = {
        {"Enter presses the default", {Key::Enter}, KeyResult::Press, L"okbtn"},
        {"Space presses the default", {Key::Space}, KeyResult::Press, L"okbtn"},
        {"Tab moves to the next", {Key::Tab}, KeyResult::Moved, L"cancelbtn"},
        {"Tab, Enter", {Key::Tab, Key::Enter}, KeyResult::Press, L"cancelbtn"},
        {"Tab wraps round", {Key::Tab, Key::Tab, Key::Enter}, KeyResult::Press, L"okbtn"},
        {"Shift+Tab from the first goes to the last",
         {Key::ShiftTab, Key::Space},
         KeyResult::Press,
         L"cancelbtn"},
        {"Esc cancels wherever the focus is", {Key::Tab, Key::Escape}, KeyResult::Cancel, L""},
        {"other keys are not the buttons'", {Key::Other}, KeyResult::None, L""},
    };
    for (const Case& c : cases) {
        // A new object for each row starts with the focus on the first button, which is the
        // default. Tab, Tab, Enter then goes okbtn, cancelbtn, okbtn and presses okbtn.
        keys::ButtonFocus focus({L"okbtn", L"cancelbtn"});
        KeyResult r;
        // The earlier keys just move the focus; their results are overwritten.
        for (Key k : c.keys) r = focus.OnKey(k);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.button, c.button) << c.what;
    }
}

TEST(ButtonFocus, ShownOnlyOnceTabMovedItAndSafeWithoutButtons) {
    keys::ButtonFocus one({L"okbtn"});
    EXPECT_FALSE(one.Shown());
    EXPECT_EQ(one.OnKey(keys::Key::Enter).button, L"okbtn");
    EXPECT_FALSE(one.Shown());                              // Enter alone draws nothing
    EXPECT_EQ(one.OnKey(keys::Key::Tab).button, L"okbtn");  // one button keeps the focus
    // Tab turns the focus mark on even though the focus had nowhere else to go.
    EXPECT_TRUE(one.Shown());

    // With an empty list Tab and Enter have no button to move to or press and must report None.
    // Escape needs no button, so it still cancels.
    keys::ButtonFocus none;
    EXPECT_EQ(none.OnKey(keys::Key::Tab).kind, keys::KeyResult::None);
    EXPECT_EQ(none.OnKey(keys::Key::Enter).kind, keys::KeyResult::None);
    EXPECT_EQ(none.OnKey(keys::Key::Escape).kind, keys::KeyResult::Cancel);
    EXPECT_TRUE(none.Focused().empty());
}

TEST(BoxText, LineEndsBecomeCrLfAndTheLayoutIsTheSystemBoxCopy) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } ends[] = {
        {L"a\nb", L"a\r\nb"},       {L"a\r\nb", L"a\r\nb"},
        {L"a\rb", L"a\r\nb"},       {L"a\r\r\nb", L"a\r\n\r\nb"},
        {L"a\n\rb", L"a\r\n\r\nb"}, {L"\n", L"\r\n"},
        {L"a\r", L"a\r\n"},         {L"", L""},
    };
    // A CR LF pair counts as one line end, and a lone CR or LF as one each. So CR CR LF is read as
    // CR and then CR LF and gives two line ends, and LF CR gives two as well. PrintToString
    // escapes these characters, which would be invisible in a failure message.
    for (const auto& e : ends)
        EXPECT_EQ(box::WithCrLf(e.in), e.out) << testing::PrintToString(std::wstring(e.in));

    // The same line goes above the title, between title and text, below the text and at the very
    // end.
    const std::wstring rule = L"---------------------------\r\n";
    // Three spaces follow each label, the last one included, and the message's bare LF is turned
    // into CR LF.
    EXPECT_EQ(box::ClipboardText(L"提示", L"第一行\n第二行", {L"确定", L"取消"}),
              rule + L"提示\r\n" + rule + L"第一行\r\n第二行\r\n" + rule + L"确定   取消   \r\n" + rule);
    // Without buttons their line stays, but empty.
    EXPECT_EQ(box::ClipboardText(L"提示", L"x", {}),
              rule + L"提示\r\n" + rule + L"x\r\n" + rule + L"\r\n" + rule);
}

TEST(BoxText, CopyKeys) {
    // The first flag is Ctrl and the second Alt. Windows reports AltGr as both held together, so
    // Ctrl alone is not enough to decide.
    EXPECT_TRUE(box::IsCopyKey('C', true, false));
    EXPECT_TRUE(box::IsCopyKey(0x2D, true, false));  // Insert
    EXPECT_FALSE(box::IsCopyKey('C', false, false));
    EXPECT_FALSE(box::IsCopyKey('C', true, true));  // AltGr+C types a character
    EXPECT_FALSE(box::IsCopyKey('V', true, false));
}
