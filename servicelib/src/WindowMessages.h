#pragma once
// Every message and timer number the library's windows use among themselves, in one
// place so that no two collide. The numbers the editor sees (UM_PACKAGE_PULLED,
// UM_DOWNLOAD_RESULT) are fixed in sondrel/Sondrel.h; the private ones sit in WM_APP's
// range, apart from them and from the toolkit's WM_USER messages.

#include <windows.h>

#include "sondrel/Sondrel.h"

namespace sondrel::msg {

// Download window: from its worker.
constexpr UINT kDownloadProgress = WM_APP + 0x51;  // wParam received bytes, lParam total (0: unknown)
constexpr UINT kDownloadDone = WM_APP + 0x52;      // wParam heap download::DoneRecord, adopted at once
constexpr UINT kDownloadStatus = WM_APP + 0x53;    // sent: lParam const wchar_t* status text

// Sign-in window: reply records of its requests (wParam, taken with TakeReply).
constexpr UINT kLoginSession = WM_APP + 0x61;
constexpr UINT kLoginPoll = WM_APP + 0x62;

// Timer ids, apart from any the toolkit or a subclass may use.
constexpr UINT_PTR kDownloadAbortTimer = 0x5D01;  // watches the abort flag the editor may set
constexpr UINT_PTR kLoginPollTimer = 0x5D11;
constexpr UINT_PTR kLoginRetryTimer = 0x5D12;

static_assert(kDownloadProgress != UM_PACKAGE_PULLED && kDownloadProgress != UM_DOWNLOAD_RESULT);
static_assert(kDownloadProgress < kDownloadDone && kDownloadDone < kDownloadStatus &&
              kDownloadStatus < kLoginSession && kLoginSession < kLoginPoll);

}  // namespace sondrel::msg
