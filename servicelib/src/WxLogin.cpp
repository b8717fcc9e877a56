// The sign-in window ("login.xml"). It asks the web service for a sign-in session,
// shows the session's sign-in code and a picture of it, and polls the session until it
// is confirmed; then it records the user and closes with 1. Closed earlier, it returns
// 0. Requests run on the library's workers and come back as reply records; a reply to
// the window after it is gone is freed by the library.
#include <cctype>

#include "CodePicture.h"
#include "Internal.h"
#include "WindowMessages.h"
#include "sondrel/Sondrel.h"

namespace {

using namespace DuiLib;

using sondrel::msg::kLoginPoll;
using sondrel::msg::kLoginPollTimer;
using sondrel::msg::kLoginRetryTimer;
using sondrel::msg::kLoginSession;

bool IsSessionId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    }
    return true;
}

std::string Text(const Json::Value& v, const char* key) {
    const Json::Value& x = v[key];
    return x.isString() ? x.asString() : std::string();
}

}  // namespace

struct WxLogin::Impl {
    GetWXUserInfoMode mode = WXUSERINFO_MODE_DEFAULT;
    std::string session;
    std::wstring picture;  // the picture file, deleted with the window
    bool pollInFlight = false;
    bool done = false;
    UINT intervalMs = 1000;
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

static void RequestSession(HWND hwnd, GetWXUserInfoMode mode) {
    sondrel::HttpRequestSpec spec;
    spec.method = L"POST";
    spec.url = sondrel::ServiceAddress(sondrel::CurrentSettings().serviceUrl,
                                       "api/v1/login/session?mode=" + std::to_string(static_cast<int>(mode)));
    spec.body = "{\"mode\":" + std::to_string(static_cast<int>(mode)) + "}";
    sondrel::SubmitApiRequest(hwnd, kLoginSession, 0, sondrel::RequestKind::LoginSession, spec);
}

void WxLogin::InitWindow() {
    SetLabel(m_pm, L"codelbl", L"");
    SetLabel(m_pm, L"statuslbl", L"正在获取登录码…");
    RequestSession(m_hWnd, m_impl->mode);
}

void WxLogin::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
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
        std::unique_ptr<sondrel::ReplyRecord> record = sondrel::TakeReply(wParam);
        if (!record || d.done) return 0;
        const sondrel::DecodedReply reply = sondrel::DecodeReply(record->kind, record->raw);
        if (uMsg == kLoginSession) {
            const std::string id = reply.ok ? Text(reply.value, "session") : std::string();
            if (!reply.ok || !IsSessionId(id)) {
                const std::wstring why =
                    reply.ok ? L"服务器返回的数据无法解析" : sondrel::WideFromUtf8(reply.error);
                SetLabel(m_pm, L"statuslbl", why + L"，正在重试…");
                SetTimer(m_hWnd, kLoginRetryTimer, 3000, nullptr);
                return 0;
            }
            d.session = id;
            const std::string code = Text(reply.value, "signcode");
            SetLabel(m_pm, L"codelbl", L"登录码 " + sondrel::WideFromUtf8(code));
            SetLabel(m_pm, L"statuslbl", L"等待扫码确认…");
            // The picture: a file of our own folder, given to the control as its image.
            const std::string bmp =
                sondrel::EncodeGridBmp(sondrel::MakeCodeGrid("velmora-signin:" + id + ":" + code), 7);
            const std::wstring folder = sondrel::PrivateDownloadFolder();
            if (!folder.empty()) {
                if (!d.picture.empty()) DeleteFileW(d.picture.c_str());
                d.picture = folder + L"\\signin-" + sondrel::WideFromUtf8(id) + L".bmp";
                HANDLE f =
                    CreateFileW(d.picture.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD written = 0;
                const bool ok = f != INVALID_HANDLE_VALUE &&
                                WriteFile(f, bmp.data(), static_cast<DWORD>(bmp.size()), &written, nullptr) &&
                                written == bmp.size();
                if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
                if (CControlUI* img = m_pm.FindControl(L"qrimg"); img && ok) {
                    img->SetAttribute(L"bkimage", ImageFileDescription(d.picture.c_str(), L"4,4,212,212"));
                }
            }
            int interval = reply.value["interval"].isIntegral() ? reply.value["interval"].asInt() : 1;
            if (interval < 1) interval = 1;
            if (interval > 5) interval = 5;
            d.intervalMs = static_cast<UINT>(interval) * 1000;
            SetTimer(m_hWnd, kLoginPollTimer, d.intervalMs, nullptr);
            return 0;
        }
        d.pollInFlight = false;
        if (!reply.ok) {
            if (reply.value.isObject() && record->raw.status == 200) {
                // The service refused the session (expired): start a new one.
                KillTimer(m_hWnd, kLoginPollTimer);
                d.session.clear();
                SetLabel(m_pm, L"statuslbl", L"登录码已过期，正在刷新…");
                RequestSession(m_hWnd, d.mode);
            } else {
                SetLabel(m_pm, L"statuslbl", sondrel::WideFromUtf8(reply.error) + L"，正在重试…");
            }
            return 0;
        }
        const std::string state = Text(reply.value, "state");
        const std::string unionid = Text(reply.value, "unionid");
        if (state == "confirmed" && !unionid.empty()) {
            d.done = true;
            KillTimer(m_hWnd, kLoginPollTimer);
            User::GetInstance()->RecordUser(sondrel::WideFromUtf8(Text(reply.value, "nickname")),
                                            sondrel::WideFromUtf8(unionid),
                                            sondrel::WideFromUtf8(Text(reply.value, "headimgurl")));
            SetLabel(m_pm, L"statuslbl", L"登录成功");
            Close(1);
        } else {
            SetLabel(m_pm, L"statuslbl", L"等待扫码确认…");
        }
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
        if (d.done || d.pollInFlight || d.session.empty()) return 0;
        d.pollInFlight = true;
        sondrel::HttpRequestSpec spec;
        spec.url = sondrel::ServiceAddress(sondrel::CurrentSettings().serviceUrl,
                                           "api/v1/login/session/" + d.session);
        sondrel::SubmitApiRequest(m_hWnd, kLoginPoll, 0, sondrel::RequestKind::LoginSession, spec);
        return 0;
    }
    return 0;
}
