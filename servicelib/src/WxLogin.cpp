// The sign-in window ("login.xml"). It asks the web service for a sign-in session,
// shows the session's sign-in code and a picture of it, and polls the session until it
// is confirmed; then it records the user and closes with 1. Closed earlier, it returns
// 0. Requests run on the library's workers and come back as reply records; a reply to
// the window after it is gone is freed by the library.
#include "CodePicture.h"
#include "Internal.h"
#include "LoginLogic.h"
#include "WindowMessages.h"
#include "sondrel/Sondrel.h"

namespace {

using namespace DuiLib;
namespace login = sondrel::login;

using sondrel::msg::kLoginPoll;
using sondrel::msg::kLoginPollTimer;
using sondrel::msg::kLoginRetryTimer;
using sondrel::msg::kLoginSession;

}  // namespace

// State of one sign-in window. An empty session means there is nothing to poll; once done is set,
// replies are dropped and timer ticks send no more requests.
struct WxLogin::Impl {
    GetWXUserInfoMode mode = WXUSERINFO_MODE_DEFAULT;
    std::string session;
    std::wstring picture;  // the picture file, deleted with the window
    bool pollInFlight = false;
    bool done = false;
};

WxLogin::WxLogin(GetWXUserInfoMode mode) : m_impl(new Impl) { m_impl->mode = mode; }

WxLogin::~WxLogin() {
    if (!m_impl->picture.empty()) DeleteFileW(m_impl->picture.c_str());
    delete m_impl;
}

const wchar_t* WxLogin::GetWindowClassName() const { return L"SondrelWxLogin"; }

CDuiString WxLogin::GetSkinFile() { return L"login.xml"; }

static void SetLabel(CPaintManagerUI& pm, const wchar_t* name, const std::wstring& text) {
    if (CControlUI* c = pm.FindControl(name)) c->SetText(text.c_str());
}

// Returns without waiting; the answer arrives later as kLoginSession. It is used when the window
// opens, after a failed session reply and after a session has expired.
static void RequestSession(HWND hwnd, GetWXUserInfoMode mode) {
    sondrel::HttpRequestSpec spec;
    spec.method = L"POST";
    spec.url = sondrel::ServiceAddress(sondrel::CurrentSettings().serviceUrl,
                                       "api/v1/login/session?mode=" + std::to_string(static_cast<int>(mode)));
    spec.body = "{\"mode\":" + std::to_string(static_cast<int>(mode)) + "}";
    sondrel::SubmitApiRequest(hwnd, kLoginSession, 0, sondrel::RequestKind::LoginSession, spec);
}

// The picture: a file of our own folder, given to the control as its image.
// `picture` holds the file shown (deleted with the window).
static void ShowCodePicture(CPaintManagerUI& pm, std::wstring& picture, const std::string& session,
                            const std::string& payload) {
    const std::string bmp = sondrel::EncodeGridBmp(sondrel::MakeCodeGrid(payload), 7);
    const std::wstring folder = sondrel::PrivateDownloadFolder();
    // Leaves before the old picture is touched, so without a folder the sign-in code on the label
    // is all the user gets.
    if (folder.empty()) return;
    // The file is named after the session, so a renewed session writes another file. The old one
    // must go now, because the destructor knows only the latest path.
    if (!picture.empty()) DeleteFileW(picture.c_str());
    picture = folder + L"\\signin-" + sondrel::WideFromUtf8(session) + L".bmp";
    const bool ok = sondrel::WriteWholeFile(picture, bmp);
    // The control gets the image only after the whole file was written. The path is remembered
    // either way, so a partial file is deleted too.
    if (CControlUI* img = pm.FindControl(L"qrimg"); img && ok) {
        img->SetAttribute(L"bkimage", ImageFileDescription(picture.c_str(), L"4,4,212,212"));
    }
}

void WxLogin::InitWindow() {
    SetLabel(m_pm, L"codelbl", L"");
    SetLabel(m_pm, L"statuslbl", L"正在获取登录码…");
    RequestSession(m_hWnd, m_impl->mode);
}

void WxLogin::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    // The window owns itself, so it must be created with new and not touched after it has closed.
    // This must stay the last statement.
    delete this;
}

void WxLogin::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"closebtn") Close(0);
}

LRESULT WxLogin::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Impl& d = *m_impl;
    bHandled = FALSE;
    if (uMsg == kLoginSession || uMsg == kLoginPoll) {
        bHandled = TRUE;
        // Ownership is taken before anything else is checked, so a reply that arrives after
        // sign-in is done is still freed on return.
        std::unique_ptr<sondrel::ReplyRecord> record = sondrel::TakeReply(wParam);
        if (!record || d.done) return 0;
        const sondrel::DecodedReply reply = sondrel::DecodeReply(record->kind, record->raw);
        if (uMsg == kLoginSession) {
            const login::SessionStart start = login::ReadSessionReply(reply);
            SetLabel(m_pm, L"statuslbl", sondrel::WideFromUtf8(start.status));
            if (!start.ok) {
                // A failed session request is tried again after 3 seconds. The timer handler kills
                // the timer on its first tick, so each failure leads to one new request.
                SetTimer(m_hWnd, kLoginRetryTimer, 3000, nullptr);
                return 0;
            }
            // Stored before the poll timer starts, because a tick with an empty session does
            // nothing.
            d.session = start.id;
            SetLabel(m_pm, L"codelbl", L"登录码 " + sondrel::WideFromUtf8(start.code));
            ShowCodePicture(m_pm, d.picture, d.session, login::CodePayload(start.id, start.code));
            SetTimer(m_hWnd, kLoginPollTimer, start.pollMs, nullptr);
            return 0;
        }
        // Cleared for every outcome, failures included; otherwise the timer handler would skip all
        // further ticks and polling would stop for good.
        d.pollInFlight = false;
        const login::PollOutcome poll = login::ReadPollReply(reply, record->raw.status);
        switch (poll.step) {
            case login::PollStep::Expired:
                // The timer is stopped and the id cleared before a new session is requested, so a
                // tick already in the queue cannot poll the expired one. The reply to the new
                // request starts the timer again.
                KillTimer(m_hWnd, kLoginPollTimer);
                d.session.clear();
                SetLabel(m_pm, L"statuslbl", sondrel::WideFromUtf8(poll.status));
                RequestSession(m_hWnd, d.mode);
                break;
            case login::PollStep::Confirmed:
                d.done = true;
                KillTimer(m_hWnd, kLoginPollTimer);
                // Recorded before the window closes, so a caller that sees the result 1 finds the
                // user filled in.
                User::GetInstance()->RecordUser(sondrel::WideFromUtf8(poll.nickname),
                                                sondrel::WideFromUtf8(poll.unionid),
                                                sondrel::WideFromUtf8(poll.headimgurl));
                SetLabel(m_pm, L"statuslbl", sondrel::WideFromUtf8(poll.status));
                Close(1);
                break;
            case login::PollStep::Waiting:
            case login::PollStep::Retry:
                // The poll timer is still running, so the next tick asks again; nothing has to be
                // restarted here.
                SetLabel(m_pm, L"statuslbl", sondrel::WideFromUtf8(poll.status));
                break;
        }
        return 0;
    }
    if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        bHandled = TRUE;  // the close button
        Close(0);
        return 0;
    }
    if (uMsg == WM_TIMER && wParam == kLoginRetryTimer) {
        bHandled = TRUE;
        KillTimer(m_hWnd, kLoginRetryTimer);
        if (!d.done) RequestSession(m_hWnd, d.mode);
        return 0;
    }
    if (uMsg == WM_TIMER && wParam == kLoginPollTimer) {
        bHandled = TRUE;
        // At most one poll is under way, and ticks that find one pending are skipped. With a
        // 2-second interval and a reply that takes 5, the tick at 2 seconds sends, those at 4 and
        // 6 do nothing, and the one at 8 sends again.
        if (d.done || d.pollInFlight || d.session.empty()) return 0;
        d.pollInFlight = true;
        sondrel::HttpRequestSpec spec;
        // The session id goes into the path, and the reply comes back as kLoginPoll, which clears
        // the in-flight flag set above.
        spec.url = sondrel::ServiceAddress(sondrel::CurrentSettings().serviceUrl,
                                           "api/v1/login/session/" + d.session);
        sondrel::SubmitApiRequest(m_hWnd, kLoginPoll, 0, sondrel::RequestKind::LoginSession, spec);
        return 0;
    }
    return 0;
}
