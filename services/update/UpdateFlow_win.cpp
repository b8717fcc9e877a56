#include "UpdateFlow.h"

#include <shellapi.h>

#include <memory>

#include <sondrel/Sondrel.h>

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

// Download window callback: the file is complete.
void OnDownloadComplete(HWND downloadWnd, char* path, const UpdateOffer& offer) {
    UINT code = DOWNLOAD_INSTALL_DECLINED;
    const std::wstring widePath = path ? Utf8::AnsiToUtf16(path) : std::wstring();
    delete[] path;
    if (MessageWnd::MsgBox(downloadWnd, kInstallQuestion, UniversialConst::MSG_PROMPT,
                           BUTTON_TYPE_CONFIRM_CANCEL) == 1) {
        code = DOWNLOAD_INSTALLER_FAILED;
        const InstallerCheck check = VerifyInstaller(widePath, offer, kUpdatePublicKeyXY);
        if (check == InstallerCheck::Verified) {
            const HINSTANCE started =
                ::ShellExecuteW(nullptr, L"runas", widePath.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            if (reinterpret_cast<INT_PTR>(started) > 32) code = DOWNLOAD_INSTALLER_STARTED;
        } else {
            ::OutputDebugStringA("update: installer refused: ");
            ::OutputDebugStringA(InstallerCheckName(check));
            ::OutputDebugStringA("\n");
        }
        if (code == DOWNLOAD_INSTALLER_FAILED) SendToOfficialSite(downloadWnd);
    }
    ::PostMessageW(downloadWnd, UM_DOWNLOAD_RESULT, code, 0);
}

UINT DownloadAndInstall(const UpdateHost& host, const UpdateOffer& offer) {
    // An address or a file name the editor would not fetch or start is refused before
    // anything is downloaded.
    if (!IsWebAddress(offer.url) || !IsAcceptableInstallerName(offer.exeName)) {
        SendToOfficialSite(host.mainWnd);
        return DOWNLOAD_INSTALLER_FAILED;
    }
    if (!host.showDownload) return DOWNLOAD_ABANDONED;
    return host.showDownload(offer.url, offer.exeName,
                             [offer](HWND wnd, char* path) { OnDownloadComplete(wnd, path, offer); });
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
    // A declined mandatory update closes the editor along its ordinary path.
    if (offer.mandatory && host.closeMain) host.closeMain(0);
}

}  // namespace update
