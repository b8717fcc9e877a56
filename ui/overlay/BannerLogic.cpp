/*
 * Turns plain values into the overlay's decisions, so that CBannerWnd only gathers the input and
 * carries out the result. Control names go through two lookup tables, server replies become list
 * entries, and message values become debugger lines or positions. Only ActionGuard keeps state:
 * RunAction brackets each action with TryBegin and End, and a close deferred in between comes out
 * of End.
 */
#include "BannerLogic.h"

#include <cwchar>

#include <json/value.h>

#include "ReplyRead.h"

namespace banner {
namespace {

std::wstring Unsigned(std::uint32_t n) { return std::to_wstring(static_cast<unsigned long>(n)); }
std::wstring Signed(std::int32_t n) { return std::to_wstring(static_cast<long>(n)); }

// Neither pointer may be null; the lookups test the name before they compare.
bool Equal(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b) == 0; }

// A new button needs a row here and a case in CBannerWnd::PerformAction.
struct ClickRow {
    const wchar_t* name;
    ClickAction action;
};

// In the order the names are compared.
const ClickRow kClickTable[] = {
    {L"userinfobtn", ClickAction::UserInfo}, {L"morebtn", ClickAction::More},
    {L"minbtn", ClickAction::Minimize},      {L"max1btn", ClickAction::Maximize},
    {L"restorebtn", ClickAction::Restore},   {L"closebtn", ClickAction::Close},
    {L"newbtn", ClickAction::New},           {L"openbtn", ClickAction::Open},
    {L"savebtn", ClickAction::Save},         {L"savepdfbtn", ClickAction::SavePdf},
    {L"printbtn", ClickAction::Print},       {L"undobtn", ClickAction::Undo},
    {L"redobtn", ClickAction::Redo},
};

// RunMenuItem looks here before the recommended applications, so an entry whose regkey equals one
// of these names gets the static action.
struct MenuRow {
    const wchar_t* name;
    MenuItemAction action;
};

const MenuRow kMenuTable[] = {
    {L"exitme", MenuItemAction::SignOut},
    {L"updateme", MenuItemAction::CheckUpdate},
    {L"qqme", MenuItemAction::QqChat},
    {L"siteme", MenuItemAction::OfficialSite},
};

}  // namespace

// For lParam 0x0028FFF8 the line shows xPos 65528 and yPos 40.
std::wstring MoveDebugLine(std::uint32_t wParam, std::uint32_t lParam) {
    return L"MAIN WM_MOVE wParam:" + Unsigned(wParam) + L".xPos:" + Unsigned(lParam & 0xFFFFu) + L".yPos:" +
           Unsigned(lParam >> 16) + L"\n";
}

std::wstring SizeDebugLine(std::uint32_t wParam, std::uint32_t lParam) {
    return L"Banner WM_SIZE wParam:" + Unsigned(wParam) + L".height:" + Unsigned(lParam >> 16) + L".width:" +
           Unsigned(lParam & 0xFFFFu) + L"\n";
}

std::wstring TogetherDebugLine(std::uint32_t wParam, std::int32_t heightBefore, std::int32_t ownerWidth) {
    return L"Banner TOGETHER wParam:" + Unsigned(wParam) + L".height:" + Signed(heightBefore) + L".width:" +
           Signed(ownerWidth) + L"\n";
}

// An owner from -8 to 1928 across gives x = -8 and a width of 1936; Snap passes the height already
// scaled to the DPI.
Placement SnapToOwner(int left, int top, int right, int bottom, int height) {
    (void)bottom;  // the owner's height does not matter: the overlay is always 36 high
    return Placement{left, top, right - left, height};
}

ClickAction LookupClick(const wchar_t* name) {
    if (name == nullptr) return ClickAction::None;
    for (const ClickRow& row : kClickTable) {
        if (Equal(row.name, name)) return row.action;
    }
    return ClickAction::None;
}

MenuItemAction LookupMenuItem(const wchar_t* name) {
    if (name == nullptr) return MenuItemAction::None;
    for (const MenuRow& row : kMenuTable) {
        if (Equal(row.name, name)) return row.action;
    }
    return MenuItemAction::None;
}

// On a screen 1080 high, y = 823 gives 1079 and opens downwards; y = 824 reaches 1080 and opens
// upwards.
unsigned MenuAlignmentFor(long cursorY, long screenHeight) { return cursorY + 256 < screenHeight ? 6u : 18u; }

const wchar_t* const kRecommendedLabelAttributes =
    L"textcolor=\"#FF0072c1\" cursor=\"hand\" align=\"center\"";

std::wstring RecommendedLabelText(const std::wstring& literal) { return L"  " + literal; }

bool SoftwareListShown(const Json::Value& reply) {
    // A reply without an integer "code" (also the null value before any reply) shows
    // no entries.
    return ReplyInt(reply, "code", -1) == 0;
}

// Without a usable list the result is empty. ShowMenu builds the menu from these entries, and
// RunMenuItem reads them again to find the clicked regkey, where the first of two equal ones wins.
std::vector<RecommendedEntry> RecommendedEntries(const Json::Value& reply) {
    std::vector<RecommendedEntry> entries;
    const Json::Value* list = ReplyObjectArray(reply, "list");
    if (list == nullptr) return entries;
    entries.reserve(list->size());
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        const Json::Value& element = (*list)[i];
        entries.push_back(RecommendedEntry{ReplyText(element, "regkey"), ReplyText(element, "literal"),
                                           ReplyText(element, "url"), ReplyText(element, "tooltip")});
    }
    return entries;
}

const wchar_t* const kSignedOutText = L"用户未登录";
const wchar_t* const kSignedOutToolTip = L"用户未登陆,点击头像开始登录";
const wchar_t* const kHeadNormalImage = L"file='img/head_normal.png' dest='0,0,25,25'";
// The image descriptions sit inside double quotes, so their own values need single ones.
const wchar_t* const kSignedOutImageAttributes =
    L"normalimage=\"file='img/head_normal.png' dest='0,0,25,25'\" "
    L"hotimage=\"file='img/head_hover.png' dest='0,0,25,25'\" "
    L"pushedimage=\"file='img/head_pushed.png' dest='0,0,25,25'\"";
const wchar_t* const kHeadImageStateAttributes = L"hotimage=\"\" pushedimage=\"\"";

// A refused call leaves the depth alone, so it never passes 1 and the refused caller must not call
// End.
bool ActionGuard::TryBegin() {
    if (m_depth > 0) return false;
    ++m_depth;
    return true;
}

// The request is cleared before it is reported, so one deferred close, however often asked for,
// yields a single true.
bool ActionGuard::End() {
    if (m_depth > 0) --m_depth;
    if (m_depth == 0 && m_closePending) {
        m_closePending = false;
        return true;
    }
    return false;
}

}  // namespace banner
