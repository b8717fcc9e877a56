#pragma once
// The main window's side of a software update: the announcement of a newer version, the
// download in the service library's window, the check of the downloaded installer and
// its start with administrator rights.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include <json/value.h>

#include <sondrel/Sondrel.h>

namespace update {

// Download window results (the download window's modal result).
enum DownloadResult : UINT {
    DOWNLOAD_ABANDONED = 0,         // the user stopped the download, or it failed
    DOWNLOAD_INSTALL_DECLINED = 1,  // downloaded, the user did not want to install now
    DOWNLOAD_INSTALLER_STARTED = 2,
    DOWNLOAD_INSTALLER_FAILED = 3,  // refused by the check or could not be started
};

// What the flow needs from the main window.
struct UpdateHost {
    HWND mainWnd = nullptr;
    // Shows the service library's download window for `url` / `exeName` modally (the
    // main window's common steps; it asks itself before a download is abandoned) with
    // the flow's completion callback, and returns its modal result. The file must have
    // `expectedSize` bytes (DownloadWnd::SetExpectedSize).
    std::function<UINT(const std::string& url, const std::string& exeName, uint64_t expectedSize,
                       Windows::DownloadCompleteFn complete)>
        showDownload;
    // Closes the main window along its ordinary path (CWindowWnd::Close with the code).
    std::function<void(UINT code)> closeMain;
    // Asks about every drawing with unsaved changes (save, discard or stay), the boxes
    // owned by `owner` so that they are in front; true when the editor may end, which it
    // then does without asking again. Called before the installer starts: the installer
    // waits for the editor to end. Without it nothing is asked.
    std::function<bool(HWND owner)> confirmUnsaved;
    // A declined mandatory update: asks about every drawing with unsaved changes, only
    // save or discard, then ends the process at once with exit code 0. Without it the
    // main window is closed along its ordinary path.
    std::function<void()> endAfterSaveOrDiscard;
    // Runs `box` (a box the flow shows owned by the main window) with the main window's
    // overlay disabled around it, as every box of the main window is; without it the
    // box runs as it is.
    std::function<void(const std::function<void()>& box)> aroundBox;
};

class UpdateFlow {
  public:
    // UM_NEWEST_VERSION, after HttpAction::ParseResponse. `ok` and `reply` / `error` are
    // its result, `lParam` the message's (0: a failure is shown).
    void OnNewestVersionReply(const UpdateHost& host, bool ok, const Json::Value& reply,
                              const std::wstring& error, LPARAM lParam);

    // True while an announcement, a download or an install question is open; a newer
    // version reported meanwhile is dropped.
    bool Busy() const { return m_busy; }

  private:
    bool m_busy = false;
};

}  // namespace update
