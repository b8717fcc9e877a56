/*
 * Connects the Windows tests to a local web service and gives them a window that collects posted
 * replies. The port file is read once, and its port and token then serve every control call.
 * UseOwnScope has to run before the other control calls, because Control builds its request path
 * from the scope set there. Faults and recorded requests travel as JSON through Control, which
 * blocks until the reply is read. Receiver and Pump run the message loop of the calling thread, so
 * replies are recorded only while a test is pumping.
 */
#include "ServiceFixture.h"

#include "velmora/win/OwnedHttp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

namespace testsvc {

// The first call measures and the second converts. Passing the length explicitly keeps a
// terminator out of the result, and empty text returns early because the API rejects a length of
// zero.
std::string Narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring Wide(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), &w[0], n);
    return w;
}

namespace {

// The port file of the service the test fixture started: its port, then the token of
// its control calls.
struct PortFile {
    std::string root;
    std::string token;
};

// The result is fixed at the first call, so the environment variable and the port file must be in
// place by then. If the variable, the file or a positive port is missing, root stays empty.
const PortFile& Announced() {
    static const PortFile announced = [] {
        PortFile f;
        char dir[1024] = {0};
        if (!GetEnvironmentVariableA("VELMORA_TEST_SERVICE_DIR", dir, sizeof(dir))) return f;
        std::string path = std::string(dir) + "/port";
        if (path[0] == '/') path = "Z:" + path;  // a Unix path as Wine sees it
        std::ifstream in(path);
        int port = 0;
        if (!(in >> port) || port <= 0) return f;
        in >> f.token;
        f.root = "http://127.0.0.1:" + std::to_string(port) + "/";
        return f;
    }();
    return announced;
}

}  // namespace

std::string ServiceRoot() { return Announced().root; }

static std::string g_scope;

std::string UseOwnScope() {
    if (g_scope.empty()) g_scope = "sl-" + std::to_string(GetCurrentProcessId());
    const std::string base = ServiceRoot() + "t/" + g_scope + "/";
    SetEnvironmentVariableA("VELMORA_SERVICE_URL", base.c_str());
    ClearFaults();
    Control(L"DELETE", "_control/requests");
    return base;
}

Json::Value Control(const wchar_t* method, const std::string& path, const std::string& body) {
    Json::Value out;
    const std::string root = ServiceRoot();
    if (root.empty()) return out;
    const int port = std::stoi(root.substr(root.rfind(':') + 1));
    using velmora::win::UniqueHttpHandle;
    // Declared in the order session, connection, request, the handles are closed in reverse, each
    // child before its parent.
    const UniqueHttpHandle s(WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
    const UniqueHttpHandle c(WinHttpConnect(s.get(), L"127.0.0.1", (INTERNET_PORT)port, 0));
    const std::wstring p = Wide("/t/" + g_scope + "/" + path);
    const UniqueHttpHandle request(
        WinHttpOpenRequest(c.get(), method, p.c_str(), nullptr, nullptr, nullptr, 0));
    const HINTERNET r = request.get();
    const std::wstring header = L"X-Velmora-Control-Token: " + Wide(Announced().token);
    std::string reply;
    // A header length of -1 tells WinHTTP to measure the null-terminated text itself.
    if (r &&
        WinHttpSendRequest(r, header.c_str(), (DWORD)-1L, (void*)body.data(), (DWORD)body.size(),
                           (DWORD)body.size(), 0) &&
        WinHttpReceiveResponse(r, nullptr)) {
        char buf[8192];
        // A successful read of zero bytes marks the end of the reply.
        DWORD got = 0;
        while (WinHttpReadData(r, buf, sizeof(buf), &got) && got) reply.append(buf, got);
    }
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    std::string errs;
    reader->parse(reply.data(), reply.data() + reply.size(), &out, &errs);
    return out;
}

// Endpoint, mode and extraJson are pasted in without escaping, so they must already be valid JSON
// text. For example, "/files/", "slow" and "\"rate\":4000" give
// {"endpoint":"/files/","mode":"slow","rate":4000}.
void SetFault(const std::string& endpoint, const std::string& mode, int status, double delay,
              const std::string& extraJson) {
    std::string body = "{\"endpoint\":\"" + endpoint + "\",\"mode\":\"" + mode + "\"";
    if (status) body += ",\"status\":" + std::to_string(status);
    if (delay > 0) body += ",\"delay\":" + std::to_string(delay);
    if (!extraJson.empty()) body += "," + extraJson;
    body += "}";
    const Json::Value r = Control(L"POST", "_control/faults", body);
    // A fatal assertion leaves only this function; the calling test carries on.
    ASSERT_EQ(r["code"].asInt(), 0) << body;
}

void ClearFaults() { Control(L"DELETE", "_control/faults"); }

Json::Value Requests() { return Control(L"GET", "_control/requests")["requests"]; }

Receiver::Receiver() {
    // A class name can be registered only once per module, while tests create many receivers.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SondrelTestReceiver";
        RegisterClassW(&wc);
        registered = true;
    }
    m_hwnd = CreateWindowExW(0, L"SondrelTestReceiver", L"receiver", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                             nullptr, GetModuleHandleW(nullptr), this);
}

Receiver::~Receiver() {
    // Must run on the thread that created the window. Proc can still use the object during this
    // call, since its members outlive the destructor body.
    if (m_hwnd) DestroyWindow(m_hwnd);
}

LRESULT CALLBACK Receiver::Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Messages that arrive before WM_NCCREATE find no stored pointer and fall through to the
    // default handling.
    if (m == WM_NCCREATE) {
        SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTW*)l)->lpCreateParams);
    }
    auto* self = (Receiver*)GetWindowLongPtrW(h, GWLP_USERDATA);
    // The range ends below WM_APP (0x8000). The parameters are stored raw, so anything they refer
    // to is left to the test.
    if (self && m >= WM_USER && m < 0x8000) {
        self->taken.push_back({m, w, l});
        return 0;
    }
    if (self && m == WM_TIMER) {
        ++self->timerTicks;
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// Recorded messages are checked before the deadline, so one that already arrived is found even
// with ms at 0. The match is removed, so a second wait needs another message.
bool Receiver::WaitFor(UINT msg, DWORD ms, Received* out) {
    const ULONGLONG end = GetTickCount64() + ms;
    size_t seen = 0;
    for (;;) {
        for (; seen < taken.size(); ++seen) {
            if (taken[seen].msg == msg) {
                if (out) *out = taken[seen];
                taken.erase(taken.begin() + seen);
                return true;
            }
        }
        if (GetTickCount64() >= end) return false;
        // Waits at most 20 ms so the deadline is checked again. The queue is then emptied, because
        // this wait wakes only for input that is new since the last look.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
}

// With an empty function it runs for the full time. It does not report whether done was met, so
// callers check that themselves.
void Pump(DWORD ms, const std::function<bool()>& done) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        if (done && done()) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
}

}  // namespace testsvc
