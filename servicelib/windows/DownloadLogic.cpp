/*
 * Holds the download window's decisions and texts as plain functions of their arguments, with no
 * window or network calls. An outcome is turned into the next state, and that state decides what a
 * request to close does.
 */
#include "DownloadLogic.h"

#include <cwchar>

namespace sondrel::download {
namespace {

std::wstring Megabytes(uint64_t bytes) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace

bool Succeeded(Transport transport, int status) { return transport == Transport::Ok && status == 200; }

CloseAction OnCloseRequest(State state, bool ownerAsks) {
    switch (state) {
        case State::Downloading:
            return ownerAsks ? CloseAction::AskOwner : CloseAction::StopAndClose;
        case State::Completed:
            // After a completed download a request to close is ignored, whether or not the owner
            // wants to be asked.
            return CloseAction::Ignore;
        case State::Idle:
        case State::Failed:
        case State::Closing:
            break;
    }
    return CloseAction::CloseNow;
}

State OnOutcome(State state, Transport transport, int status) {
    // Only a running download can be completed or failed, so an outcome that arrives while the
    // window is closing changes nothing.
    if (state != State::Downloading) return state;
    return Succeeded(transport, status) ? State::Completed : State::Failed;
}

int ProgressPercent(uint64_t received, uint64_t total) {
    if (total == 0) return 0;
    if (received >= total) return 100;
    // Rounds down, so 100 appears only when everything has arrived: 199 of 200 bytes gives 99.
    return static_cast<int>(received * 100 / total);
}

std::wstring ProgressText(uint64_t received, uint64_t total) {
    if (total == 0) return L"正在下载… " + Megabytes(received);
    return L"正在下载… " + std::to_wstring(ProgressPercent(received, total)) + L"%（" + Megabytes(received) +
           L" / " + Megabytes(total) + L"）";
}

std::wstring FailureText(Transport transport, int status) {
    switch (transport) {
        // The transfer itself worked but the status was not 200, for example 404, so the status is
        // shown.
        case Transport::Ok:
            return L"下载失败：服务器错误（HTTP " + std::to_wstring(status) + L"）";
        case Transport::TimedOut:
            return L"下载失败：网络连接超时，请稍后重试";
        case Transport::Refused:
            return L"下载失败：下载地址无效";
        case Transport::Cancelled:
            return L"下载已取消";
        case Transport::TooLarge:
            return L"下载失败：文件大小与更新信息不符";
        default:
            return L"下载失败：网络连接失败，请检查网络后重试";
    }
}

}  // namespace sondrel::download
