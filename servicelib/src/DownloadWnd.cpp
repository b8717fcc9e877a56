// The download window ("download.xml"): downloads one file on a worker thread into a new
// private folder, shows the heading, a progress bar and a status line.
//
// Threads: the worker only posts to the window (progress at most ten times a second,
// then one completion record) and reads the shared abort flag; everything else runs on
// the UI thread. The worker's state outlives the window (shared_ptr), so a late post to
// a window that is gone simply fails and its record is freed.
#include <chrono>

#include "DownloadLogic.h"
#include "Internal.h"
#include "SafeForms.h"
#include "WindowMessages.h"
#include "sondrel/Sondrel.h"

namespace {

using namespace DuiLib;
using sondrel::download::CloseAction;
using sondrel::download::State;

constexpr int kTrackWidth = 372;

// The transfer's state shared by the window and its worker. The UI thread only sets
// the flag: the worker sees it between two reads (each waits only for the next data to
// arrive), and a transfer stalled in a read ends with the receive timeout, after the
// window has gone. Closing a WinHTTP handle from the UI thread could wait for the read.
struct Shared {
    DownloadData data{0};
    void Stop() { data.abort = 1; }
};

// The worker's outcome, posted as wParam of msg::kDownloadDone.
struct DoneRecord {
    sondrel::Transport transport = sondrel::Transport::Failed;
    int status = 0;
    std::wstring path;
};

}  // namespace

namespace Windows {

struct DownloadWnd::Impl {
    std::string url, fileName;
    std::wstring heading;
    DownloadCompleteFn complete;
    DownloadCloseFn closeRequest;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    State state = State::Idle;
    uint64_t lastShown = ~0ull;
    sondrel::DownloadLimit limit{sondrel::kMaxFileDownloadBytes, false};
};

DownloadWnd::DownloadWnd(const std::string& url, const std::string& fileName, WINDOW /*kind*/)
    : m_impl(new Impl) {
    m_impl->url = url;
    m_impl->fileName = fileName;
}

DownloadWnd::~DownloadWnd() {
    m_impl->shared->Stop();
    delete m_impl;
}

void DownloadWnd::SetDownloadInfo(const std::wstring& heading, DownloadCompleteFn complete,
                                  DownloadCloseFn closeRequest) {
    m_impl->heading = heading;
    m_impl->complete = std::move(complete);
    m_impl->closeRequest = std::move(closeRequest);
    if (CControlUI* h = m_pm.FindControl(L"headinglbl")) h->SetText(heading.c_str());
}

void DownloadWnd::SetExpectedSize(uint64_t bytes) { m_impl->limit = sondrel::DownloadLimit{bytes, true}; }

void DownloadWnd::ShowStatus(HWND downloadWnd, const std::wstring& text) {
    ::SendMessageW(downloadWnd, sondrel::msg::kDownloadStatus, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

const wchar_t* DownloadWnd::GetWindowClassName() const { return L"SondrelDownloadWnd"; }

CDuiString DownloadWnd::GetSkinFile() { return L"download.xml"; }

static void SetStatus(CPaintManagerUI& pm, const std::wstring& text) {
    if (CControlUI* s = pm.FindControl(L"statuslbl")) s->SetText(text.c_str());
}

static void SetBar(CPaintManagerUI& pm, int percent) {
    CControlUI* fg = pm.FindControl(L"progressfg");
    if (!fg) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    const int width = kTrackWidth * percent / 100;
    fg->SetFixedWidth(width < 1 ? 1 : width);
    pm.NeedUpdate();
    if (CControlUI* bg = pm.FindControl(L"progressbg")) bg->Invalidate();
}

void DownloadWnd::InitWindow() {
    Impl& d = *m_impl;
    if (CControlUI* h = m_pm.FindControl(L"headinglbl")) h->SetText(d.heading.c_str());
    SetBar(m_pm, 0);
    // The address and the name come from the web service.
    if (!sondrel::IsWebUrl(d.url)) {
        d.state = State::Failed;
        SetStatus(m_pm, L"下载失败：下载地址无效");
        return;
    }
    if (!sondrel::IsBareFileName(d.fileName)) {
        d.state = State::Failed;
        SetStatus(m_pm, L"下载失败：安装包文件名无效");
        return;
    }
    const std::wstring folder = sondrel::NewPrivateFolder();
    if (folder.empty()) {
        d.state = State::Failed;
        SetStatus(m_pm, L"下载失败：无法创建下载文件夹");
        return;
    }
    const std::wstring path = folder + L"\\" + sondrel::WideFromUtf8(d.fileName);
    SetStatus(m_pm, L"正在连接…");
    d.state = State::Downloading;
    SetTimer(m_hWnd, sondrel::msg::kDownloadAbortTimer, 100, nullptr);

    HWND hwnd = m_hWnd;
    std::shared_ptr<Shared> shared = d.shared;
    const std::string url = d.url;
    const sondrel::DownloadLimit limit = d.limit;
    auto job = [hwnd, shared, url, path, limit](sondrel::CancelToken& token) {
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const auto progress = [&](uint64_t received, uint64_t total) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::milliseconds(100) && received != total) return;
            last = now;
            ::PostMessageW(hwnd, sondrel::msg::kDownloadProgress, static_cast<WPARAM>(received),
                           static_cast<LPARAM>(total));
        };
        const auto stop = [&] { return shared->data.abort != 0; };
        const sondrel::DownloadOutcome out =
            sondrel::PerformDownload(url, path, limit, progress, stop, token);
        auto rec = std::make_unique<DoneRecord>();
        rec->transport = shared->data.abort ? sondrel::Transport::Cancelled : out.transport;
        rec->status = out.status;
        rec->path = path;
        if (!token.Cancelled() && ::IsWindow(hwnd) &&
            ::PostMessageW(hwnd, sondrel::msg::kDownloadDone, reinterpret_cast<WPARAM>(rec.get()), 0)) {
            rec.release();  // the window adopts it
        } else if (sondrel::download::Succeeded(rec->transport, rec->status)) {
            DeleteFileW(path.c_str());  // nobody will take the file
        }
    };
    if (!sondrel::WorkerPool::Get().Submit(job)) {
        d.state = State::Failed;
        SetStatus(m_pm, L"下载失败：程序正在退出");
    }
}

void DownloadWnd::OnFinalMessage(HWND hwnd) {
    m_impl->shared->Stop();
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

void DownloadWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"closebtn") {
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);  // the same path as any other close
    }
}

LRESULT DownloadWnd::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Impl& d = *m_impl;
    switch (sondrel::download::OnCloseRequest(d.state, static_cast<bool>(d.closeRequest))) {
        case CloseAction::CloseNow:
            d.state = State::Closing;
            d.shared->Stop();
            return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);  // closes; result as set
        case CloseAction::AskOwner: {
            bHandled = TRUE;
            DownloadCloseFn ask = d.closeRequest;  // the callback may run a nested loop
            ask(m_hWnd, &d.shared->data);
            return 0;
        }
        case CloseAction::StopAndClose:
            bHandled = TRUE;
            d.shared->Stop();
            Close(0);
            d.state = State::Closing;
            return 0;
        case CloseAction::Ignore:
            bHandled = TRUE;  // the completion callback decides; it posts UM_DOWNLOAD_RESULT
            return 0;
    }
    return 0;
}

LRESULT DownloadWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Impl& d = *m_impl;
    bHandled = FALSE;
    if (uMsg == sondrel::msg::kDownloadProgress) {
        bHandled = TRUE;
        if (d.state != State::Downloading) return 0;
        const uint64_t received = static_cast<uint64_t>(wParam);
        const uint64_t total = static_cast<uint64_t>(static_cast<unsigned long>(lParam));
        if (total > 0) SetBar(m_pm, sondrel::download::ProgressPercent(received, total));
        SetStatus(m_pm, sondrel::download::ProgressText(received, total));
        return 0;
    }
    if (uMsg == sondrel::msg::kDownloadDone) {
        bHandled = TRUE;
        std::unique_ptr<DoneRecord> rec(reinterpret_cast<DoneRecord*>(wParam));
        KillTimer(m_hWnd, sondrel::msg::kDownloadAbortTimer);
        if (d.state != State::Downloading) return 0;
        d.state = sondrel::download::OnOutcome(d.state, rec->transport, rec->status);
        if (d.state == State::Completed) {
            SetBar(m_pm, 100);
            SetStatus(m_pm, L"下载完成");
            const std::string narrow = sondrel::NarrowPath(rec->path);
            if (d.complete && !narrow.empty()) {
                std::unique_ptr<char[]> path(new char[narrow.size() + 1]);
                memcpy(path.get(), narrow.c_str(), narrow.size() + 1);
                DownloadCompleteFn complete = d.complete;
                complete(m_hWnd, path.release());  // takes the path over
            } else {
                d.state = State::Closing;
                Close(narrow.empty() ? 0 : 1);
            }
        } else {
            SetStatus(m_pm, sondrel::download::FailureText(rec->transport, rec->status));
        }
        return 0;
    }
    if (uMsg == sondrel::msg::kDownloadStatus) {
        bHandled = TRUE;
        if (lParam) SetStatus(m_pm, reinterpret_cast<const wchar_t*>(lParam));
        return 0;
    }
    if (uMsg == UM_DOWNLOAD_RESULT) {
        bHandled = TRUE;
        d.state = State::Closing;
        d.shared->Stop();
        KillTimer(m_hWnd, sondrel::msg::kDownloadAbortTimer);
        Close(static_cast<UINT>(wParam));
        return 0;
    }
    if (uMsg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
        // Esc is the close button; Enter closes only what has nothing running any more.
        bHandled = TRUE;
        if (wParam == VK_ESCAPE ||
            sondrel::download::OnCloseRequest(d.state, false) == CloseAction::CloseNow) {
            ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        }
        return 0;
    }
    if (uMsg == WM_TIMER && wParam == sondrel::msg::kDownloadAbortTimer) {
        bHandled = TRUE;
        if (d.shared->data.abort) {
            d.shared->Stop();
            if (d.state == State::Downloading) SetStatus(m_pm, L"正在取消下载…");
        }
        return 0;
    }
    return 0;
}

}  // namespace Windows
