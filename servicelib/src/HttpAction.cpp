// The web-service requests. Each request is checked, queued on the worker pool and
// answered by posting the request's message to its window; the reply record travels in
// wParam and comes back to the library in ParseResponse, which frees it. Records whose
// message never reached a window (the window was destroyed first) are freed at
// shutdown.
#include <map>

#include "Internal.h"
#include "SafeForms.h"
#include "sondrel/Sondrel.h"

namespace sondrel {
namespace {

// How long shutdown waits for cancelled calls to return (and a cancelled download to
// remove its partial file) before it leaves them behind.
constexpr DWORD kCancelGraceMs = 100;

// The records posted and not yet taken back, owned here until TakeReply adopts one.
std::mutex g_recordsLock;
using LiveMap = std::map<const ReplyRecord*, std::unique_ptr<ReplyRecord>>;
LiveMap& LiveRecords() {
    static auto* records = new LiveMap();  // never destroyed (used until exit)
    return *records;
}

std::string ApiUrl(const std::string& path) { return ServiceAddress(CurrentSettings().serviceUrl, path); }

const wchar_t* KindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::Config:
            return L"config";
        case RequestKind::SoftwareList:
            return L"software list";
        case RequestKind::NewestVersion:
            return L"newest version";
        case RequestKind::UserInfo:
            return L"user";
        case RequestKind::LoginSession:
            return L"sign-in session";
        case RequestKind::Other:
            break;
    }
    return L"request";
}

}  // namespace

void DebugLine(const std::wstring& text) { OutputDebugStringW((L"Sondrel: " + text + L"\n").c_str()); }

void PostReply(HWND hwnd, UINT msg, std::unique_ptr<ReplyRecord> record, LPARAM lParam) {
    if (!record) return;
    const ReplyRecord* raw = record.get();
    {
        std::lock_guard<std::mutex> lock(g_recordsLock);
        LiveRecords().emplace(raw, std::move(record));
    }
    if (IsWindow(hwnd) && PostMessageW(hwnd, msg, reinterpret_cast<WPARAM>(raw), lParam)) return;
    std::lock_guard<std::mutex> lock(g_recordsLock);
    LiveRecords().erase(raw);
}

std::unique_ptr<ReplyRecord> TakeReply(WPARAM wParam) {
    const auto* raw = reinterpret_cast<const ReplyRecord*>(wParam);
    if (!raw) return nullptr;
    std::lock_guard<std::mutex> lock(g_recordsLock);
    const auto it = LiveRecords().find(raw);
    if (it == LiveRecords().end()) return nullptr;
    std::unique_ptr<ReplyRecord> record = std::move(it->second);
    LiveRecords().erase(it);
    return record;
}

void FreeAllReplies() {
    LiveMap gone;
    {
        std::lock_guard<std::mutex> lock(g_recordsLock);
        gone.swap(LiveRecords());
    }
}

void SubmitApiRequest(HWND hwnd, UINT msg, LPARAM lParam, RequestKind kind, HttpRequestSpec spec) {
    auto job = [hwnd, msg, lParam, kind, spec](CancelToken& token) {
        auto record = std::make_unique<ReplyRecord>();
        record->kind = kind;
        record->raw = PerformRequest(spec, token);
        if (record->raw.transport != Transport::Ok || record->raw.status != 200) {
            // Address path only: queries may carry the user's id.
            DebugLine(std::wstring(KindName(kind)) + L" request failed: transport " +
                      std::to_wstring(static_cast<int>(record->raw.transport)) + L", status " +
                      std::to_wstring(record->raw.status));
        }
        // Cancelled means the library is shutting down: nobody reads the reply.
        if (!token.Cancelled()) PostReply(hwnd, msg, std::move(record), lParam);
    };
    if (!WorkerPool::Get().Submit(job)) {
        // Shutting down: answer at once so that the caller's reply path still runs.
        auto record = std::make_unique<ReplyRecord>();
        record->kind = kind;
        record->raw.transport = Transport::Cancelled;
        PostReply(hwnd, msg, std::move(record), lParam);
    }
}

}  // namespace sondrel

using namespace sondrel;

HttpAction::HttpAction() = default;

HttpAction* HttpAction::GetInstance() {
    static HttpAction* instance = new HttpAction();
    return instance;
}

void HttpAction::GetConfig(HWND hwnd, UINT msg) {
    HttpRequestSpec spec;
    spec.url = ApiUrl("api/v1/config");
    SubmitApiRequest(hwnd, msg, 0, RequestKind::Config, spec);
}

void HttpAction::GetNewSoftwareList(HWND hwnd, UINT msg) {
    HttpRequestSpec spec;
    spec.url = ApiUrl("api/v1/software/recommended");
    SubmitApiRequest(hwnd, msg, 0, RequestKind::SoftwareList, spec);
}

void HttpAction::GetNewestVersion(HWND hwnd, UINT msg, UPDATE_PATTERN pattern) {
    HttpRequestSpec spec;
    spec.url = ApiUrl("api/v1/version/newest?current=" + EncodeQueryValue(ProgramVersion()) +
                      "&pattern=" + std::to_string(static_cast<int>(pattern)));
    SubmitApiRequest(hwnd, msg, static_cast<LPARAM>(pattern), RequestKind::NewestVersion, spec);
}

void HttpAction::GetWxUserInfo(HWND hwnd, UINT msg, const std::string& unionid, GetWXUserInfoMode mode) {
    HttpRequestSpec spec;
    spec.url = ApiUrl("api/v1/user?unionid=" + EncodeQueryValue(unionid) +
                      "&mode=" + std::to_string(static_cast<int>(mode)));
    SubmitApiRequest(hwnd, msg, 0, RequestKind::UserInfo, spec);
}

void HttpAction::PullPackage(HWND hwnd, int tag, const std::string& url, const std::string& fileName,
                             const std::string& /*extra*/) {
    // The URL and the name come from the service: only web addresses, only bare names.
    if (!IsWebUrl(url)) {
        DebugLine(L"download refused: not an http or https address");
        return;
    }
    if (!IsBareFileName(fileName)) {
        DebugLine(L"download refused: the file name is not a bare name");
        return;
    }
    auto job = [hwnd, tag, url, fileName](CancelToken& token) {
        std::wstring folder = PrivateDownloadFolder();
        if (folder.empty()) return;
        std::wstring path = folder + L"\\" + WideFromUtf8(fileName);
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(path.c_str())) {
            // The earlier copy is still open (an image being shown): use a new folder.
            folder = NewPrivateFolder();
            if (folder.empty()) return;
            path = folder + L"\\" + WideFromUtf8(fileName);
        }
        // Head images are small: a longer body is cut off and refused.
        const DownloadOutcome out =
            PerformDownload(url, path, DownloadLimit{kMaxImageDownloadBytes, false}, nullptr, nullptr, token);
        if (out.transport != Transport::Ok || out.status != 200) {
            DebugLine(L"download failed: transport " + std::to_wstring(static_cast<int>(out.transport)) +
                      L", status " + std::to_wstring(out.status));
            return;
        }
        if (token.Cancelled()) return;  // shutting down: nobody takes the file
        const std::string narrow = NarrowPath(path);
        if (narrow.empty()) return;
        std::unique_ptr<char[]> text(new char[narrow.size() + 1]);
        memcpy(text.get(), narrow.c_str(), narrow.size() + 1);
        if (IsWindow(hwnd) && PostMessageW(hwnd, UM_PACKAGE_PULLED, reinterpret_cast<WPARAM>(text.get()),
                                           static_cast<LPARAM>(tag))) {
            text.release();  // the receiver delete[]s it
        }
    };
    WorkerPool::Get().Submit(job);
}

bool HttpAction::ParseResponse(Json::Value& value, WPARAM wParam, UINT /*msg*/, HWND /*hwnd*/,
                               std::wstring& error) {
    try {
        std::unique_ptr<ReplyRecord> record = TakeReply(wParam);
        if (!record) return false;
        DecodedReply d = DecodeReply(record->kind, record->raw);
        value = std::move(d.value);
        if (!d.ok) error = WideFromUtf8(d.error);
        return d.ok;
    } catch (...) {
        return false;
    }
}

void HttpAction::Shutdown() {
    // Requests still running have no reader any more. A cancelled call returns at once
    // where closing its handle ends it; one that does not is left to end with the process.
    WorkerPool::Get().Shutdown(kCancelGraceMs);
    FreeAllReplies();
}
