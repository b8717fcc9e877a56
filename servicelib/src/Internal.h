#pragma once
// Internal pieces of the service library shared by its source files.

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ReplyDecode.h"
#include "ServiceSettings.h"
#include "velmora/win/OwnedHttp.h"

namespace sondrel {

HINSTANCE LibraryInstance();

// Wide <-> UTF-8 (Windows wide text is UTF-16).
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
std::string AnsiFromWide(const std::wstring& text);
std::wstring WideFromAnsi(const std::string& text);

// Settings resolved once per process (file beside the DLL, then the environment).
const ServiceSettings& CurrentSettings();
// Receive/send timeout of one request in milliseconds (VELMORA_HTTP_TIMEOUT_MS or the
// settings file's RequestTimeoutMs, 1000..60000; default 15000).
DWORD RequestTimeoutMs();

// Lets another thread stop a running request: sets the flag and closes the request
// handle, which makes a blocked WinHTTP call return.
class CancelToken {
  public:
    bool Cancelled() const { return m_cancelled.load(); }
    void Cancel();
    // The running request hands its handle over for as long as it runs (and goes on
    // using it); false, and the handle closed, when already cancelled.
    bool Attach(velmora::win::UniqueHttpHandle request);
    // Gives the handle back: empty when Cancel has closed it.
    velmora::win::UniqueHttpHandle Detach();

  private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock;
    velmora::win::UniqueHttpHandle m_request;
};

struct HttpRequestSpec {
    std::string url;  // checked by the caller
    const wchar_t* method = L"GET";
    std::string body;  // sent as application/json when not empty
    bool followRedirects = false;
};

// Loads WinHTTP (delay-loaded) on first use; false when it cannot be used, and then no
// WinHTTP function may be called.
bool WinHttpAvailable();

// Whether shell32.dll (delay-loaded) loads and has `function`; a "no" is logged, and
// the caller fails as that function's own failure would.
bool ShellAvailable(const char* function);

// One request into memory (at most kMaxReplyBytes). Runs on a worker thread.
RawReply PerformRequest(const HttpRequestSpec& spec, CancelToken& token);

struct DownloadOutcome {
    Transport transport = Transport::Failed;
    int status = 0;
    uint64_t bytes = 0;
};
// The size a download may have. A body longer than maxBytes (announced or arriving) is
// refused with TooLarge as soon as that is known; with `exact`, a body of any other
// length than maxBytes fails (a body cut off, also a chunked one whose end the system
// reports as complete).
struct DownloadLimit {
    uint64_t maxBytes = 0;
    bool exact = false;
};
constexpr uint64_t kMaxImageDownloadBytes = 2u << 20;  // head images
constexpr uint64_t kMaxFileDownloadBytes = 1u << 30;   // anything else

// Downloads `url` into `path` (created new, replaced on success only through a temporary
// name, which is deleted at once when the download fails). `progress(received, total)` is
// called for every chunk (total 0 when unknown); `stop()` is polled between chunks.
DownloadOutcome PerformDownload(const std::string& url, const std::wstring& path, const DownloadLimit& limit,
                                const std::function<void(uint64_t, uint64_t)>& progress,
                                const std::function<bool()>& stop, CancelToken& token);

// A bounded set of worker threads (at most kMaxWorkers) that run submitted jobs; a
// worker ends after kIdleExitMs without a job.
class WorkerPool {
  public:
    static constexpr int kMaxWorkers = 4;
    static constexpr int kIdleExitMs = 1500;
    using Job = std::function<void(CancelToken&)>;
    static WorkerPool& Get();
    // False (and the job is dropped) once shutdown started.
    bool Submit(Job job);
    // Cancels every running job, drops queued ones and waits up to `waitMs` for the
    // workers to end; workers still blocked after that are detached (a cancelled job
    // must then touch nothing but itself and post nothing).
    void Shutdown(DWORD waitMs);
    // For the DLL's detach: only flags the stop, never waits.
    void SignalStop();
    bool Stopping() const { return m_stopping.load(); }

  private:
    WorkerPool() = default;
    void WorkerMain();
    struct State;
    static void JoinEnded(State& s);
    State* m_state = nullptr;
    std::atomic<bool> m_stopping{false};
    std::mutex m_init;
    State& S();
};

// The library's private download folder under the user's local application data,
// created new (with an unpredictable name) on first use in this process. Empty when it
// cannot be made.
std::wstring PrivateDownloadFolder();
// A new private folder for one download (the download window's installer).
std::wstring NewPrivateFolder();
// A path as narrow text in the ANSI code page that converts back to the same path
// (never a best-fit look-alike); when the path has characters the code page lacks, its
// short (8.3) form is tried. Empty when neither works.
std::string NarrowPath(const std::wstring& path);

// Reply records (wParam of reply messages): owned by the library until ParseResponse.
struct ReplyRecord {
    RequestKind kind = RequestKind::Other;
    RawReply raw;
};
// Posts `msg` with a new record to `hwnd`; frees it when the window is gone or the post
// fails.
void PostReply(HWND hwnd, UINT msg, std::unique_ptr<ReplyRecord> record, LPARAM lParam);
// Takes a record back (null when wParam is no live record). Each record once.
std::unique_ptr<ReplyRecord> TakeReply(WPARAM wParam);
void FreeAllReplies();

// Runs one API request on the pool and posts the decoded-later record.
void SubmitApiRequest(HWND hwnd, UINT msg, LPARAM lParam, RequestKind kind, HttpRequestSpec spec);
// The program's file version "a.b.c.d" ("0.0.0.0" without a version resource).
std::string ProgramVersion();

void DebugLine(const std::wstring& text);

// Writes `bytes` into a new file at `path` (replacing one that is there) and closes it.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);

}  // namespace sondrel
