#include "UpdateFlow.h"

#include <shellapi.h>

#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include <velmora/win/Owned.h>

#include <sondrel/Sondrel.h>

#include "Diagnostics.h"
#include "HelpLinksShell.h"
#include "InstallerCheck.h"
#include "UpdateKey.h"
#include "UpdateOffer.h"

namespace update {
namespace {

const wchar_t kAnnouncement[] = L"新版本来了。";
const wchar_t kAnnouncementCaption[] = L"新版提示";
const wchar_t kInstallQuestion[] = L"已完成更新包的下载,是否开始安装";
const wchar_t kInstallerFailureCaption[] = L"更新出现新错误";

// The installer could not be used: ask the user to fetch it from the web site, and open
// the site whichever button closes the box.
void SendToOfficialSite(HWND owner) {
    const std::wstring text = L"请点击确定到官网" + Settings::OfficialSite() + L"下载最新版";
    ::MessageBoxW(owner, text.c_str(), kInstallerFailureCaption, MB_OKCANCEL);
    config::OpenOfficialSite(SW_SHOW);
}

// Runs a box of the main window with the overlay disabled around it.
void AroundBox(const UpdateHost& host, const std::function<void()>& box) {
    if (host.aroundBox)
        host.aroundBox(box);
    else
        box();
}

const wchar_t kChecking[] = L"正在校验安装包…";

void LogRefusal(InstallerCheck check) {
    const std::string name = InstallerCheckName(check);
    diag::ToDebugger(L"update: installer refused: " + std::wstring(name.begin(), name.end()) + L"\n");
}

Version RunningVersion() {
    Version v;  // 0.0.0.0 when the program has no version resource: any record is newer
    ParseVersion(VersionInfo::GetInstance()->FileVersion(), v);
    return v;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Runs `work` on a thread of its own while this (the UI) thread goes on dispatching its
// messages, so the windows stay painted and responsive; returns when `work` has ended.
void RunOffUiThread(const std::function<void()>& work) {
    velmora::win::UniqueHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done) {
        work();
        return;
    }
    HANDLE signal = done.get();
    std::thread worker([&work, signal] {
        work();
        ::SetEvent(signal);
    });
    bool quit = false;
    int quitCode = 0;
    while (::MsgWaitForMultipleObjects(1, &signal, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {  // for the loop that owns it, once the check is over
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                continue;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    worker.join();
    if (quit) ::PostQuitMessage(quitCode);
}

// Download window callback: the file is complete.
void OnDownloadComplete(HWND downloadWnd, char* path, const UpdateOffer& offer, const UpdateHost& host) {
    // The window hands over the path on the heap; it is ours from here.
    const std::unique_ptr<char[]> ownedPath(path);
    UINT code = DOWNLOAD_INSTALL_DECLINED;
    const std::wstring widePath = ownedPath ? Utf8::AnsiToUtf16(ownedPath.get()) : std::wstring();
    if (MessageWnd::MsgBox(downloadWnd, kInstallQuestion, UniversialConst::MSG_PROMPT,
                           BUTTON_TYPE_CONFIRM_CANCEL) == 1) {
        code = DOWNLOAD_INSTALLER_FAILED;
        // Hashing a large file takes a while: off the UI thread, the window saying so and
        // taking no input meanwhile.
        Windows::DownloadWnd::ShowStatus(downloadWnd, kChecking);
        ::EnableWindow(downloadWnd, FALSE);
        HeldInstaller held;
        InstallerCheck check = InstallerCheck::Unreadable;
        const Version running = RunningVersion();
        RunOffUiThread(
            [&] { check = VerifyInstaller(widePath, offer, kUpdatePublicKeyXY, running, Now(), held); });
        ::EnableWindow(downloadWnd, TRUE);
        // The checked file stays held until its process has started. The questions about
        // unsaved drawings come first, in front of this window: once the installer runs,
        // it is in front and waits for the editor to end.
        if (check == InstallerCheck::Verified) {
            if (host.confirmUnsaved && !host.confirmUnsaved(downloadWnd))
                code = DOWNLOAD_INSTALL_DECLINED;  // the user stays with the editor
            else if (held.StartElevated())
                code = DOWNLOAD_INSTALLER_STARTED;
        } else {
            LogRefusal(check);
            if (check != InstallerCheck::Unreadable) ::DeleteFileW(widePath.c_str());  // never to be started
        }
        if (code == DOWNLOAD_INSTALLER_FAILED) SendToOfficialSite(downloadWnd);
    }
    ::PostMessageW(downloadWnd, UM_DOWNLOAD_RESULT, code, 0);
}

UINT DownloadAndInstall(const UpdateHost& host, const UpdateOffer& offer) {
    // An address or a file name the editor would not fetch or start, or an offer whose
    // signed record does not hold (forged, replayed, a downgrade, expired, for another
    // file), is refused before anything is downloaded.
    UpdateRecord record;
    InstallerCheck proof = InstallerCheck::MalformedProof;
    if (IsWebAddress(offer.url) && IsAcceptableInstallerName(offer.exeName))
        proof = VerifyRecord(offer, kUpdatePublicKeyXY, RunningVersion(), Now(), record);
    if (proof != InstallerCheck::Verified) {
        LogRefusal(proof);
        // A box of the main window: the overlay is disabled around it like around every other.
        AroundBox(host, [&] { SendToOfficialSite(host.mainWnd); });
        return DOWNLOAD_INSTALLER_FAILED;
    }
    if (!host.showDownload) return DOWNLOAD_ABANDONED;
    // The download may bring exactly the record's size, no more.
    return host.showDownload(offer.url, offer.exeName, record.size, [offer, host](HWND wnd, char* path) {
        OnDownloadComplete(wnd, path, offer, host);
    });
}

}  // namespace

void UpdateFlow::OnNewestVersionReply(const UpdateHost& host, bool ok, const Json::Value& reply,
                                      const std::wstring& error, LPARAM lParam) {
    if (!ok) {
        if (!error.empty() && lParam == 0) {
            AroundBox(host, [&] {
                MessageWnd::MsgBox(host.mainWnd, error, UniversialConst::MSG_PROMPT, BUTTON_TYPE_ONE);
            });
        }
        return;
    }
    if (m_busy) return;  // one update flow at a time
    m_busy = true;
    struct BusyReset {
        bool& flag;
        ~BusyReset() { flag = false; }
    } reset{m_busy};

    const UpdateOffer offer = ReadUpdateOffer(reply);
    const std::wstring announcement = kAnnouncement + Utf8(offer.msg, true).Utf8ToUtf16();
    int answer = 0;
    AroundBox(host, [&] {
        answer = MessageWnd::UpdateInfoBox(host.mainWnd, announcement, kAnnouncementCaption,
                                           BUTTON_TYPE_CONFIRM_CANCEL);
    });
    if (answer == 1) {
        if (DownloadAndInstall(host, offer) == DOWNLOAD_INSTALLER_STARTED && host.closeMain)
            host.closeMain(0);
        return;
    }
    // A declined mandatory update ends the editor once its drawings are saved or discarded.
    if (!offer.mandatory) return;
    if (host.endAfterSaveOrDiscard)
        host.endAfterSaveOrDiscard();
    else if (host.closeMain)
        host.closeMain(0);
}

}  // namespace update
