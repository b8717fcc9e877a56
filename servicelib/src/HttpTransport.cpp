// WinHTTP on worker threads: one request into memory, or one download into a file.
// Every wait is bounded: resolve and connect 5 s, send and receive RequestTimeoutMs,
// and an API request's whole exchange kOverallMs. A CancelToken closes the request
// handle from another thread, which ends a blocked call at once.
#include <cstdio>
#include <vector>

#include "Internal.h"
#include "SafeForms.h"
#include "velmora/win/OwnedHttp.h"

namespace sondrel {
namespace {

// Turns a URL into one HTTP exchange and reports how it went as a Transport value, with the HTTP
// status kept apart: Ok says that an answer came, not that the server agreed. PerformRequest and
// PerformDownload take the same path: parse the URL, check that WinHTTP is loaded, call Open,
// compare ContentLength with the limit, then loop over ReadSome until it yields 0 bytes. Session
// and connection belong to the caller's Exchange, while the request handle lives in the
// CancelToken for the whole loop. Both callers declare the Exchange before the RequestHandle, so
// the request is closed before its parents.
constexpr ULONGLONG kOverallMs = 30000;

using velmora::win::UniqueFile;
using velmora::win::UniqueHttpHandle;

// The request handle, owned by the token while the request runs so that Cancel can
// close it from another thread; given back (and closed) when the request ends.
class RequestHandle {
  public:
    // m_h copies the raw handle before the body moves `h` into the token; afterwards `h` is empty.
    // An empty handle is never attached, so the destructor detaches only what Attach accepted.
    RequestHandle(UniqueHttpHandle h, CancelToken& token) : m_h(h.get()), m_token(token) {
        m_attached = h && token.Attach(std::move(h));
    }
    RequestHandle(const RequestHandle&) = delete;
    RequestHandle& operator=(const RequestHandle&) = delete;
    ~RequestHandle() {
        if (m_attached) m_token.Detach();  // closes it unless Cancel already has
    }
    HINTERNET get() const { return m_h; }
    bool usable() const { return m_attached; }

  private:
    HINTERNET m_h;  // borrowed from the token
    CancelToken& m_token;
    bool m_attached = false;
};

// The token is asked first because closing the handle under a blocked call can surface as
// different error codes. A timeout code on a cancelled token thus gives Cancelled, not TimedOut.
// Call it with GetLastError() straight after the failing call, before another API call can
// overwrite the code.
Transport FromError(DWORD error, const CancelToken& token) {
    if (token.Cancelled() || error == ERROR_WINHTTP_OPERATION_CANCELLED || error == ERROR_INVALID_HANDLE) {
        return Transport::Cancelled;
    }
    switch (error) {
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT:  // what Wine reports for a receive timeout
            return Transport::TimedOut;
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return Transport::ConnectFailed;
        default:
            return Transport::Failed;
    }
}

struct Exchange {
    UniqueHttpHandle session, connect;
};

// Opens session, connection and request and sends it; fills `status`.
// Returns Transport::Ok when response headers arrived.
Transport Open(const WebUrl& u, const HttpRequestSpec& spec, Exchange& x,
               std::unique_ptr<RequestHandle>& handle, CancelToken& token, int& status) {
    const bool loopback = IsLoopbackHost(u.host);
    x.session.reset(WinHttpOpen(L"VelmoraCAD-Sondrel/1.0",
                                loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!x.session) return Transport::Failed;
    const int timeout = static_cast<int>(RequestTimeoutMs());
    // A name is resolved within 5 s. An address needs no resolving: without a resolve
    // timeout WinHTTP takes it as it is, where with one Wine's WinHTTP starts a thread of
    // the system pool for it that stays 5 s (about 1 MB written under Wine).
    const int resolveTimeout = IsAddressLiteral(u.host) ? 0 : 5000;
    WinHttpSetTimeouts(x.session.get(), resolveTimeout, 5000, timeout, timeout);
    std::wstring host = WideFromUtf8(u.host);
    if (host.size() > 2 && host.front() == L'[') host = host.substr(1, host.size() - 2);
    x.connect.reset(WinHttpConnect(x.session.get(), host.c_str(), u.port, 0));
    if (!x.connect) return FromError(GetLastError(), token);
    const std::wstring path = WideFromUtf8(u.path);
    UniqueHttpHandle opened(WinHttpOpenRequest(x.connect.get(), spec.method, path.c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               u.https ? WINHTTP_FLAG_SECURE : 0));
    if (!opened) return FromError(GetLastError(), token);
    handle = std::make_unique<RequestHandle>(std::move(opened), token);
    if (!handle->usable()) return Transport::Cancelled;
    const HINTERNET req = handle->get();
    if (!spec.followRedirects) {
        DWORD feature = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(req, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof(feature));
    }
    const wchar_t* headers =
        spec.body.empty() ? L"Accept: application/json\r\n"
                          : L"Accept: application/json\r\nContent-Type: application/json; charset=utf-8\r\n";
    if (!WinHttpSendRequest(req, headers, static_cast<DWORD>(-1L),
                            spec.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(spec.body.data()),
                            static_cast<DWORD>(spec.body.size()), static_cast<DWORD>(spec.body.size()), 0)) {
        return FromError(GetLastError(), token);
    }
    if (!WinHttpReceiveResponse(req, nullptr)) return FromError(GetLastError(), token);
    DWORD code = 0, size = sizeof(code);
    if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
        return Transport::Failed;
    }
    status = static_cast<int>(code);
    return Transport::Ok;
}

// The announced length, or -1.
long long ContentLength(HINTERNET req) {
    wchar_t text[32] = {0};
    DWORD size = sizeof(text);
    if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return -1;
    }
    wchar_t* end = nullptr;
    const long long v = wcstoll(text, &end, 10);
    return (end && *end == 0 && v >= 0) ? v : -1;
}

// Reads what has arrived (waiting only until something has): a read of a whole buffer
// would wait until the buffer is full, and the stop flags are checked between reads.
bool ReadSome(HINTERNET req, std::vector<char>& chunk, DWORD& got) {
    got = 0;
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(req, &available)) return false;
    if (available == 0) return true;  // the end of the body
    // Never more than the buffer holds: with 20000 bytes waiting and a 16384-byte chunk, 16384 are
    // read now and the rest on a later call.
    const DWORD want = available < chunk.size() ? available : static_cast<DWORD>(chunk.size());
    return WinHttpReadData(req, chunk.data(), want, &got) != 0;
}

}  // namespace

// Reads the body whatever the status is, so a 404 returns Ok with status 404 and its text. Callers
// must check both fields.
RawReply PerformRequest(const HttpRequestSpec& spec, CancelToken& token) {
    RawReply r;
    WebUrl u;
    if (!ParseWebUrl(spec.url, u)) {
        r.transport = Transport::Refused;
        return r;
    }
    if (!WinHttpAvailable()) return r;  // Transport::Failed
    // Taken before Open, so time spent connecting and waiting for headers counts against the body
    // loop.
    const ULONGLONG deadline = GetTickCount64() + kOverallMs;
    Exchange x;
    std::unique_ptr<RequestHandle> handle;
    int status = 0;
    r.transport = Open(u, spec, x, handle, token, status);
    if (r.transport != Transport::Ok) return r;
    r.status = status;
    const long long announced = ContentLength(handle->get());
    // Refuses an oversized reply before reading any of it. An unknown length (-1) passes, and the
    // loop's own check catches it.
    if (announced > static_cast<long long>(kMaxReplyBytes)) {
        r.transport = Transport::TooLarge;
        return r;
    }
    std::vector<char> chunk(16384);
    for (;;) {
        if (token.Cancelled()) {
            r.transport = Transport::Cancelled;
            return r;
        }
        if (GetTickCount64() > deadline) {
            r.transport = Transport::TimedOut;
            return r;
        }
        DWORD got = 0;
        if (!ReadSome(handle->get(), chunk, got)) {
            r.transport = FromError(GetLastError(), token);
            return r;
        }
        if (got == 0) break;
        // Tested before appending, so the body never grows past the limit; exactly kMaxReplyBytes
        // is still accepted.
        if (r.body.size() + got > kMaxReplyBytes) {
            r.transport = Transport::TooLarge;
            r.body.clear();
            return r;
        }
        r.body.append(chunk.data(), got);
    }
    if (announced >= 0 && static_cast<long long>(r.body.size()) != announced) {
        r.transport = Transport::Failed;  // the connection ended before the body did
        r.body.clear();
    }
    return r;
}

// Has no overall deadline, as a large file may rightly take long: the receive timeout bounds each
// wait, and the token and `stop` are polled between reads. `progress` and `stop` run on the
// calling thread and may be empty.
DownloadOutcome PerformDownload(const std::string& url, const std::wstring& path, const DownloadLimit& limit,
                                const std::function<void(uint64_t, uint64_t)>& progress,
                                const std::function<bool()>& stop, CancelToken& token) {
    DownloadOutcome out;
    WebUrl u;
    if (!ParseWebUrl(url, u)) {
        out.transport = Transport::Refused;
        return out;
    }
    if (!WinHttpAvailable()) return out;  // Transport::Failed
    HttpRequestSpec spec;
    spec.url = url;
    spec.followRedirects = true;
    Exchange x;
    std::unique_ptr<RequestHandle> handle;
    int status = 0;
    out.transport = Open(u, spec, x, handle, token, status);
    out.status = status;
    if (out.transport != Transport::Ok) return out;
    // An error page must not end up in the file, so nothing is created unless the status is 200.
    if (status != 200) {
        out.transport = Transport::Ok;  // the status tells the failure
        return out;
    }
    const long long announced = ContentLength(handle->get());
    if (announced >= 0 && static_cast<uint64_t>(announced) > limit.maxBytes) {
        out.transport = Transport::TooLarge;
        return out;  // nothing written
    }
    // With `exact`, a wrong announced length fails before any file exists. Longer ones were
    // already refused as TooLarge, so this catches the shorter ones.
    if (announced >= 0 && limit.exact && static_cast<uint64_t>(announced) != limit.maxBytes) {
        out.transport = Transport::Failed;
        return out;
    }
    // Data goes to a neighbouring ".part" name, so `path` keeps its earlier file until the new one
    // is complete. CREATE_ALWAYS empties a leftover part file.
    const std::wstring part = path + L".part";
    UniqueFile file(
        CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        out.transport = Transport::Failed;
        return out;
    }
    bool ok = true;
    std::vector<char> chunk(65536);
    const uint64_t total = announced > 0 ? static_cast<uint64_t>(announced) : 0;
    for (;;) {
        if (token.Cancelled() || (stop && stop())) {
            out.transport = Transport::Cancelled;
            ok = false;
            break;
        }
        DWORD got = 0;
        if (!ReadSome(handle->get(), chunk, got)) {
            out.transport = FromError(GetLastError(), token);
            // A stop requested while the read was blocked is reported as Cancelled rather than as
            // the read's error.
            if (stop && stop()) out.transport = Transport::Cancelled;
            ok = false;
            break;
        }
        if (got == 0) break;
        // Checked before the write: with maxBytes 1000 and 990 bytes stored, a chunk of 10 is
        // accepted and one of 11 ends in TooLarge.
        if (out.bytes + got > limit.maxBytes) {
            out.transport = Transport::TooLarge;
            ok = false;
            break;
        }
        DWORD written = 0;
        if (!WriteFile(file.get(), chunk.data(), got, &written, nullptr) || written != got) {
            out.transport = Transport::Failed;
            ok = false;
            break;
        }
        out.bytes += got;
        if (progress) progress(out.bytes, total);
    }
    // The file was opened without sharing, so the rename and the delete below would both fail
    // while it is open.
    file.reset();  // closed before the rename
    // Catches a body that ended early without a read error. With `exact`, maxBytes 1000 and no
    // announced length, 990 received bytes fail here.
    if (ok && ((announced >= 0 && out.bytes != static_cast<uint64_t>(announced)) ||
               (limit.exact && out.bytes != limit.maxBytes))) {
        out.transport = Transport::Failed;
        ok = false;
    }
    if (ok && !MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        out.transport = Transport::Failed;
        ok = false;
    }
    // Each failure after the part file was created arrives here with ok false, including a failed
    // rename, so no partial file is meant to stay behind.
    if (!ok) DeleteFileW(part.c_str());
    return out;
}

}  // namespace sondrel
