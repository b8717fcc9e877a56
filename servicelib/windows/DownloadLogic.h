#pragma once
// What the download window decides, apart from the window: its states, what a close
// request, a progress report and the worker's outcome do, and the texts it shows.

#include <cstdint>
#include <string>

#include "ReplyDecode.h"

namespace sondrel::download {

enum class State { Idle, Downloading, Completed, Failed, Closing };

// The worker's outcome is a finished file only for a complete transfer answered with 200.
bool Succeeded(Transport transport, int status);

// What a close request (the close button, WM_CLOSE) does in `state`.
enum class CloseAction {
    CloseNow,      // nothing is running (or it failed): stop and close
    AskOwner,      // a transfer runs and the owner gave a close callback: it decides
    StopAndClose,  // a transfer runs and nobody is asked: stop it and close
    Ignore,        // the completion callback decides; it posts UM_DOWNLOAD_RESULT
};
CloseAction OnCloseRequest(State state, bool ownerAsks);

// The state after the worker's outcome arrived in `state` (unchanged when the window no
// longer waits for it).
State OnOutcome(State state, Transport transport, int status);

// The status line during a transfer: "正在下载… 42%（1.0 MB / 2.4 MB）", or only the bytes
// when the total is unknown (0).
std::wstring ProgressText(uint64_t received, uint64_t total);
// The bar's share in percent, 0..100 (0 while the total is unknown).
int ProgressPercent(uint64_t received, uint64_t total);
// The status line of a failed transfer.
std::wstring FailureText(Transport transport, int status);

}  // namespace sondrel::download
