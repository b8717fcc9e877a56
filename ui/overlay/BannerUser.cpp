// The signed-in user on the overlay's avatar button.

#include <memory>

#include <sondrel/Sondrel.h>

#include "BannerWnd.h"
#include "WebAddress.h"
#include "Messages.h"
#include "SignIn.h"

using namespace DuiLib;

void CBannerWnd::RefreshUserDisplay(bool forceSignedOut) {
    User* user = User::GetInstance();
    const bool signedOut = forceSignedOut || user->Unionid().empty();
    auto* button = m_pUserInfoBtn != nullptr
                       ? static_cast<CButtonUI*>(m_pUserInfoBtn->GetInterface(L"Button"))
                       : nullptr;
    if (signedOut) {
        if (m_pUserInfoBtn != nullptr) {
            m_pUserInfoBtn->SetText(banner::kSignedOutText);
            if (button != nullptr) button->SetNormalImage(banner::kHeadNormalImage);
            m_pUserInfoBtn->SetToolTip(banner::kSignedOutToolTip);
            m_pUserInfoBtn->ApplyAttributeList(banner::kSignedOutImageAttributes);
        }
        user->ClearUser();
        return;
    }

    // Only a web address is fetched; the button keeps its images until the download
    // completes.
    const std::string headUrl = Utf8::Utf16ToAnsi(user->HeadImgurl());
    if (IsWebAddress(headUrl)) {
        HttpAction::GetInstance()->PullPackage(m_hWnd, PULL_TAG_HEAD_IMAGE, headUrl, "headimg.png", "");
    }
    const std::wstring nickname = user->Nickname();
    if (m_pUserInfoBtn != nullptr) {
        m_pUserInfoBtn->SetText(nickname.c_str());
        m_pUserInfoBtn->SetToolTip(nickname.c_str());
    }
}

void CBannerWnd::OnUserInfo(WPARAM wParam) {
    Json::Value reply;
    std::wstring error;
    if (!HttpAction::ParseResponse(reply, wParam, UM_USER_INFO, m_hWnd, error)) return;  // silent

    if (signin::RecordUserInfoReply(reply)) RefreshUserDisplay(false);
}

void CBannerWnd::OnHeadImagePulled(WPARAM wParam) {
    // The path text is ours to free, whatever happens to it.
    const std::unique_ptr<char[]> path(reinterpret_cast<char*>(wParam));
    if (path == nullptr) return;
    // A download that completes after signing out leaves the signed-out avatar.
    if (!User::GetInstance()->Unionid().empty() && m_pUserInfoBtn != nullptr) {
        const std::wstring localPath = Utf8::AnsiToUtf16(path.get());
        if (auto* button = static_cast<CButtonUI*>(m_pUserInfoBtn->GetInterface(L"Button"))) {
            button->SetNormalImage(ImageFileDescription(localPath.c_str(), L"0,0,25,25"));
        }
        m_pUserInfoBtn->ApplyAttributeList(banner::kHeadImageStateAttributes);
    }
}
