// The overlay's pop-up menus: the user menu, the more menu with its recommended
// applications, and the items chosen in them.

#include "BannerWnd.h"
#include "WebAddress.h"

#include <cwchar>

#include <sondrel/Sondrel.h>

#include "HelpLinksShell.h"
#include "Messages.h"

using namespace DuiLib;

namespace {

// A text of the software list: UTF-8 from the server, read as a list text.
std::wstring ListText(const std::string& utf8) { return Utf8(utf8, false).Utf8ToUtf16(); }

}  // namespace

// The server's texts go through the setters, so no quote in them can add attributes;
// only the constant attributes are a list.
CMenuElementUI* CBannerWnd::BuildRecommendedEntry(const banner::RecommendedEntry& entry) {
    const std::wstring regkey = ListText(entry.regkey);
    const std::wstring literal = ListText(entry.literal);
    const std::wstring url = ListText(entry.url);
    const std::wstring tooltip = ListText(entry.tooltip);

    auto* label = new CLabelUI;
    label->ApplyAttributeList(banner::kRecommendedLabelAttributes);
    label->SetText(banner::RecommendedLabelText(literal).c_str());
    label->SetToolTip(tooltip.c_str());

    auto* element = new CMenuElementUI;
    element->AddCustomAttribute(L"regkey", regkey.c_str());
    element->AddCustomAttribute(L"url", url.c_str());
    element->Add(label);
    element->SetName(regkey.c_str());
    element->SetToolTip(tooltip.c_str());
    return element;
}

void CBannerWnd::ShowMenu(MenuKind kind) {
    if (m_pMenu != nullptr) {
        delete m_pMenu;
        m_pMenu = nullptr;
    }
    m_pMenu = new CMenuWnd;

    POINT cursor = {};
    ::GetCursorPos(&cursor);
    const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    const wchar_t* layout = kind == MenuKind::More ? L"More.xml" : L"Menu.xml";
    m_pMenu->Init(nullptr, layout, cursor, &m_pm, nullptr, banner::MenuAlignmentFor(cursor.y, screenHeight));

    CPaintManagerUI* menuManager = m_pMenu->GetManager();
    if (kind == MenuKind::User) {
        if (CControlUI* nickname = menuManager->FindControl(L"nicknamelbl")) {
            nickname->SetText(User::GetInstance()->Nickname().c_str());
        }
        return;
    }

    if (!banner::SoftwareListShown(m_softwareList)) return;
    CControlUI* menuControl = menuManager->FindControl(L"menu");
    auto* menu = menuControl != nullptr ? static_cast<CContainerUI*>(menuControl->GetInterface(L"Container"))
                                        : nullptr;
    if (menu != nullptr) {
        for (const banner::RecommendedEntry& entry : banner::RecommendedEntries(m_softwareList)) {
            menu->Add(BuildRecommendedEntry(entry));
        }
    }
    m_pMenu->ResizeMenu();
}

void CBannerWnd::OnSoftwareList(WPARAM wParam) {
    Json::Value reply;
    std::wstring error;
    if (HttpAction::ParseResponse(reply, wParam, UM_SOFTWARE_LIST, m_hWnd, error)) m_softwareList = reply;
}

void CBannerWnd::OnMenuClick(WPARAM wParam) {
    const MenuCmdPtr record = AdoptMenuCmd(wParam);
    // The record's name is zero-terminated within its field; never read past it.
    const std::wstring name(record->szName,
                            wcsnlen(record->szName, sizeof(record->szName) / sizeof(wchar_t)));
    RunAction([&] { RunMenuItem(name); });
}

void CBannerWnd::RunMenuItem(const std::wstring& name) {
    const HWND owner = Owner();
    switch (banner::LookupMenuItem(name.c_str())) {
        case banner::MenuItemAction::SignOut:
            RefreshUserDisplay(true);
            return;
        case banner::MenuItemAction::CheckUpdate:
            ::SendMessageW(owner, UM_CHECK_UPDATE, 0, 0);
            return;
        case banner::MenuItemAction::QqChat:
            ::SendMessageW(owner, UM_OPEN_QQ_CHAT, 0, 0);
            return;
        case banner::MenuItemAction::OfficialSite:
            config::OpenOfficialSite(SW_SHOWDEFAULT);
            return;
        case banner::MenuItemAction::None:
            break;
    }
    for (const banner::RecommendedEntry& entry : banner::RecommendedEntries(m_softwareList)) {
        const std::wstring regkey = ListText(entry.regkey);
        if (regkey != name) continue;
        // Only a web address is handed on; an installed application still starts.
        const std::wstring url = ListText(entry.url);
        OpenRcmdApp(regkey, IsWebAddress(url) ? url : std::wstring(), std::wstring());
        return;
    }
}
