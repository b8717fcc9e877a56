// Pop-up menus: CMenuWnd, CMenuUI, CMenuElementUI.

#include <new>

#include <velmora/win/Owned.h>

#include "internal.h"

namespace DuiLib {
namespace {

// Shows a pop-up window built from a layout, sizes it to its content and reports the chosen item
// to the main manager's window. Init creates the window, measures its control tree and hands over
// to ResizeMenu, which places it on the monitor's work area. A mouse release on an item and the
// Return key both end in ItemChosen, which closes the menu and posts WM_MENUCLICK with a
// heap-allocated MenuCmd. The m_open flag ties these paths together: it is set once the window
// exists and dropped at the first choice, so one opening reports at most one item.
constexpr int kDefaultItemHeight = 30;
constexpr int kDefaultMenuWidth = 160;
constexpr DWORD kDefaultHotColor = 0xFFE5F0FB;

// The size a subtree needs: fixed sizes, box layouts summed along their axis.
SIZE Measure(CControlUI* c) {
    SIZE none = {0, 0};
    if (!c || !c->IsVisible()) return none;
    const ControlData& d = ControlAccess::Data(c);
    void* box = c->GetInterface(L"Container");
    // Menu elements are containers too, but the walk stops at them: their own EstimateSize gives
    // the row height, and their children add nothing.
    if (!box || c->GetInterface(L"MenuElement")) return c->EstimateSize(SIZE{0, 0});
    CContainerUI* container = static_cast<CContainerUI*>(box);
    bool vertical = c->GetInterface(L"VerticalLayout") != nullptr;
    bool horizontal = c->GetInterface(L"HorizontalLayout") != nullptr;
    int w = 0, h = 0, n = 0;
    for (int i = 0; i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        if (!child->IsVisible()) continue;
        SIZE s = Measure(child);
        const RECT pad = Px(d, ControlAccess::Data(child).padding);
        int cw = s.cx + pad.left + pad.right, ch = s.cy + pad.top + pad.bottom;
        if (vertical) {
            h += ch;
            w = std::max<int>(w, cw);
        } else if (horizontal) {
            w += cw;
            h = std::max<int>(h, ch);
        } else {
            // Without a box direction the children share the same area, so the largest one decides
            // each axis.
            w = std::max<int>(w, cw);
            h = std::max<int>(h, ch);
        }
        ++n;
    }
    // Gaps lie only between visible children: three rows of 30 with a scaled gap of 2 need 90 + 2
    // * 2 = 94.
    if (n > 1 && vertical) h += Px(d, d.childPadding) * (n - 1);
    if (n > 1 && horizontal) w += Px(d, d.childPadding) * (n - 1);
    const RECT inset = Px(d, d.inset);
    w += inset.left + inset.right;
    h += inset.top + inset.bottom;
    // A fixed size replaces the measured one per axis, and the inset is not added to it.
    return SIZE{d.fixedWidth > 0 ? Px(d, d.fixedWidth) : w, d.fixedHeight > 0 ? Px(d, d.fixedHeight) : h};
}

// The check map handed to Init, per menu object (the class keeps no room for it).
std::map<const CMenuWnd*, std::map<CDuiString, bool>*>& CheckMaps() {
    // The values are the callers' maps, not copies, so each must outlive its menu or be replaced
    // by another Init.
    static std::map<const CMenuWnd*, std::map<CDuiString, bool>*> maps;  // UI thread only
    return maps;
}

// The menu's items in display order (visible and enabled ones).
void CollectItems(CControlUI* c, std::vector<CMenuElementUI*>& out) {
    if (!c || !c->IsVisible()) return;
    if (void* item = c->GetInterface(L"MenuElement")) {
        if (c->IsEnabled()) out.push_back(static_cast<CMenuElementUI*>(item));
        // Returns for a disabled item as well, so elements nested inside an item never become
        // choices of their own.
        return;
    }
    if (void* box = c->GetInterface(L"Container")) {
        auto* container = static_cast<CContainerUI*>(box);
        for (int i = 0; i < container->GetCount(); ++i) CollectItems(container->GetItemAt(i), out);
    }
}

// Finds the menu that hosts a control through the pointer kept in the window's user data. The
// dynamic_cast gives null for other kinds of window, and DoMouse then sends an ordinary click
// notification.
CMenuWnd* MenuOf(CControlUI* c) {
    CPaintManagerUI* m = c->GetManager();
    if (!m || !m->GetPaintWindow()) return nullptr;
    auto* wnd = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(m->GetPaintWindow(), GWLP_USERDATA));
    return dynamic_cast<CMenuWnd*>(wnd);
}

}  // namespace

// ---------------------------------------------------------------- CMenuElementUI

CMenuElementUI::CMenuElementUI() {
    m_data->mouse = MouseRole::Interactive;
    m_data->hotBkColor = kDefaultHotColor;
}
CMenuElementUI::~CMenuElementUI() {}

const wchar_t* CMenuElementUI::GetClass() const { return L"MenuElement"; }

// Measure and CollectItems use this name to tell items from plain containers. CollectItems casts
// the void pointer straight back to CMenuElementUI, so exactly that type must be returned here.
void* CMenuElementUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"MenuElement") == 0) return this;
    return CContainerUI::GetInterface(name);
}

// Paints from back to front: background, image, children, border, then the item's own text over
// everything.
void CMenuElementUI::DoPaint(HDC dc, const RECT& paintRect) {
    const ControlData& d = *m_data;
    if (!d.visible || !RectIntersects(d.pos, paintRect)) return;
    FillColor(dc, d.pos, d.hot && d.enabled ? d.hotBkColor : d.bkColor);
    if (!d.bkImage.empty()) DrawImageDescription(dc, d.pos, d.bkImage, ControlDpi(d));
    {
        velmora::win::SavedDcState clip(dc);  // the children are clipped to this control
        ::IntersectClipRect(dc, d.pos.left, d.pos.top, d.pos.right, d.pos.bottom);
        for (CControlUI* c : d.items) c->DoPaint(dc, paintRect);
    }
    DrawBorder(dc, d.pos, d.borderColor, Px(d, d.borderSize));
    // The text is inset by 12 on the left and 8 on the right before scaling. Text that is too long
    // ends in an ellipsis, and an ampersand is drawn as it is.
    if (!d.text.empty())
        DrawTextIn(dc, ControlFont(d), d.text,
                   RECT{d.pos.left + Px(d, 12), d.pos.top, d.pos.right - Px(d, 8), d.pos.bottom}, d.textColor,
                   DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// Also called by the keyboard handler, which moves the highlight with hover and leave messages at
// (-1, -1). That works because the point is read only on button release.
void CMenuElementUI::DoMouse(UINT message, POINT pt) {
    ControlData& d = *m_data;
    if (!d.enabled) return;
    switch (message) {
        case WM_MOUSEHOVER:
            d.hot = true;
            Invalidate();
            break;
        case WM_MOUSELEAVE:
            d.hot = false;
            Invalidate();
            break;
        case WM_LBUTTONDOWN:
            d.pressed = true;
            break;
        case WM_LBUTTONUP: {
            // A click needs both press and release on the item. The flag is cleared before the
            // choice is reported, so a later release without a new press does nothing.
            bool wasPressed = d.pressed;
            d.pressed = false;
            if (wasPressed && RectContains(d.pos, pt)) {
                if (CMenuWnd* menu = MenuOf(this))
                    menu->ItemChosen(this);
                else if (d.manager)
                    d.manager->SendNotify(this, DUI_MSGTYPE_CLICK);
            }
            break;
        }
        default:
            break;
    }
}

// The available size is ignored. An item without a fixed width reports 0, which lets Init fall
// back to the default menu width when nothing else in the tree has one.
SIZE CMenuElementUI::EstimateSize(SIZE available) {
    return SIZE{Px(*m_data, m_data->fixedWidth),
                Px(*m_data, m_data->fixedHeight > 0 ? m_data->fixedHeight : kDefaultItemHeight)};
}

// ---------------------------------------------------------------- CMenuUI

const wchar_t* CMenuUI::GetClass() const { return L"Menu"; }

void* CMenuUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"Menu") == 0) return this;
    return CVerticalLayoutUI::GetInterface(name);
}

// ---------------------------------------------------------------- CMenuWnd

CMenuWnd::CMenuWnd()
    : m_point{0, 0},
      m_alignment(eMenuAlignment_Left | eMenuAlignment_Top),
      m_mainManager(nullptr),
      m_open(false),
      m_size{0, 0} {}

CMenuWnd::~CMenuWnd() {
    // Deleting the object closes a menu that is still open (while this is still a CMenuWnd).
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    // The table is keyed by address: a stale entry would be picked up by a later menu created at
    // the same place.
    CheckMaps().erase(this);
}

const wchar_t* CMenuWnd::GetWindowClassName() const { return L"DuiMenuWnd"; }
CDuiString CMenuWnd::GetSkinFile() { return m_layout; }
// The flag and the window are both checked, because after a choice m_open is already false while
// the window may still exist.
bool CMenuWnd::IsOpen() const { return m_open && m_hWnd && ::IsWindow(m_hWnd); }

// Opens the menu at `point`, in screen coordinates, and may be called again on the same object.
// The check map is kept by pointer and read only when an item is chosen, so it reflects the values
// at that moment.
void CMenuWnd::Init(CMenuElementUI* owner, const wchar_t* layout, POINT point, CPaintManagerUI* mainManager,
                    std::map<CDuiString, bool>* checkInfo, DWORD alignment) {
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);  // Init again: a new menu
    // Stored before Create, because GetSkinFile returns it and the control tree is measured right
    // after creation.
    m_layout = layout ? layout : L"";
    m_point = point;
    m_alignment = alignment ? alignment : (eMenuAlignment_Left | eMenuAlignment_Top);
    m_mainManager = mainManager;
    if (checkInfo)
        CheckMaps()[this] = checkInfo;
    else
        CheckMaps().erase(this);
    // The owner element only supplies a window to open over. Clicks are posted to the main
    // manager's window, so without a manager the menu opens but reports nothing.
    HWND ownerWnd = mainManager ? mainManager->GetPaintWindow() : nullptr;
    if (!ownerWnd && owner && owner->GetManager()) ownerWnd = owner->GetManager()->GetPaintWindow();
    // Created hidden and with no size, since the size is known only after the tree has been
    // measured.
    if (!Create(ownerWnd, L"", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0))
        return;
    m_open = true;
    // A menu opens over its owner and is drawn at the owner's DPI.
    if (ownerWnd) {
        HWND ownerWindow = ownerWnd;
        auto* owner = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(ownerWindow, GWLP_USERDATA));
        auto* skinned = dynamic_cast<WindowImplBase*>(owner);
        m_pm.SetDpi(skinned ? skinned->GetPaintManager().GetDpi()
                            : CPaintManagerUI::GetDpiOfWindow(ownerWindow));
    }
    // The layout's size first (or the size of the last opening when it has none); items
    // the layout does not size are measured.
    SIZE init = m_pm.GetInitSize();
    // The earlier size is used only if the layout gives neither axis; one given axis is enough to
    // have the other measured.
    if (init.cx <= 0 && init.cy <= 0) init = m_size;
    SIZE need = Measure(m_pm.GetRoot());
    // Each axis takes the layout's size, then the measured one, then the default: a layout of 200
    // x 0 with three rows of 30 opens at 200 x 90.
    int cx = init.cx > 0 ? init.cx : (need.cx > 0 ? need.cx : m_pm.Scale(kDefaultMenuWidth));
    int cy = init.cy > 0 ? init.cy : (need.cy > 0 ? need.cy : m_pm.Scale(kDefaultItemHeight));
    m_size = SIZE{cx, cy};
    ResizeMenu();
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
}

// Measures the tree again and repositions the window around the original point, so it can also be
// called after the items have changed.
void CMenuWnd::ResizeMenu() {
    if (!m_hWnd || !::IsWindow(m_hWnd)) return;
    SIZE init = m_size;
    SIZE need = Measure(m_pm.GetRoot());
    int cx = init.cx > 0 ? init.cx : (need.cx > 0 ? need.cx : m_pm.Scale(kDefaultMenuWidth));
    // Unlike the width, the height prefers the measured value over the stored one: with m_size at
    // 200 x 90, a fourth row of 30 gives 200 x 120.
    int cy = need.cy > 0 ? need.cy : (init.cy > 0 ? init.cy : m_pm.Scale(kDefaultItemHeight));
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromPoint(m_point, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT& work = mi.rcWork;
    // The size is limited before the position, otherwise the clamps below could not satisfy both
    // edges.
    if (cx > work.right - work.left) cx = work.right - work.left;
    if (cy > work.bottom - work.top) cy = work.bottom - work.top;
    // With right alignment the point is the menu's right edge, and with bottom alignment its lower
    // edge.
    int x = (m_alignment & eMenuAlignment_Right) ? m_point.x - cx : m_point.x;
    bool up = (m_alignment & eMenuAlignment_Bottom) != 0;
    int y = up ? m_point.y - cy : m_point.y;
    // Keep the menu on the work area: flip to the other side of the point when it does
    // not fit, then clamp.
    if (x + cx > work.right) x = (m_alignment & eMenuAlignment_Right) ? work.right - cx : m_point.x - cx;
    if (x < work.left) x = work.left;
    if (x + cx > work.right) x = work.right - cx;
    // With a work area ending at 1040, a menu 90 high at y = 1000 would reach 1090, so it opens
    // upwards from 910.
    if (!up && y + cy > work.bottom) y = m_point.y - cy;
    if (up && y < work.top) y = m_point.y;
    if (y + cy > work.bottom) y = work.bottom - cy;
    if (y < work.top) y = work.top;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE);
    m_pm.NeedUpdate();
}

void CMenuWnd::Notify(TNotifyUI& msg) { WindowImplBase::Notify(msg); }

LRESULT CMenuWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = FALSE;
    // Keyboard: Up and Down move the highlight, Return chooses the highlighted item.
    if (uMsg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_RETURN) && m_open) {
        std::vector<CMenuElementUI*> items;
        CollectItems(m_pm.GetRoot(), items);
        // With nothing to choose from, bHandled stays FALSE and the key goes on to the normal
        // handling.
        if (items.empty()) return 0;
        int current = -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (ControlAccess::Data(items[i]).hot) current = static_cast<int>(i);
        bHandled = TRUE;
        if (wParam == VK_RETURN) {
            if (current >= 0) ItemChosen(items[static_cast<size_t>(current)]);
            return 0;
        }
        int n = static_cast<int>(items.size());
        // Wraps at both ends. Adding n - 1 steps back without a negative remainder: with three
        // items, Up from 0 gives (0 + 2) % 3 = 2, and Down from 2 gives 0.
        int next =
            current < 0 ? (wParam == VK_DOWN ? 0 : n - 1) : (current + (wParam == VK_DOWN ? 1 : n - 1)) % n;
        POINT none = {-1, -1};
        // The old highlight goes first, including one set by the mouse, so that a single item
        // stays hot for Return to find.
        for (CMenuElementUI* item : items)
            if (ControlAccess::Data(item).hot) item->DoMouse(WM_MOUSELEAVE, none);
        items[static_cast<size_t>(next)]->DoMouse(WM_MOUSEHOVER, none);
        return 0;
    }
    // A click elsewhere activates another window: the menu closes.
    if (uMsg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && m_open) Close(0);
    return 0;
}

// Escape closes the menu without a choice, so no WM_MENUCLICK is posted.
LRESULT CMenuWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_ESCAPE) {
        Close(0);
        return TRUE;
    }
    return FALSE;
}

void CMenuWnd::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    m_open = false;  // the object stays; it belongs to its creator
}

void CMenuWnd::ItemChosen(CMenuElementUI* item) {
    if (!item || !m_open) return;
    // Dropped before Close, so the loss of activation that follows does not close the menu a
    // second time.
    m_open = false;  // one choice per menu
    HWND target = m_mainManager ? m_mainManager->GetPaintWindow() : nullptr;
    Close(0);  // posted first: the menu is gone when the receiver handles the click
    if (!target || !::IsWindow(target)) return;
    // Owned here until the post succeeds; from then on the receiver frees it.
    MenuCmdPtr cmd(new (std::nothrow) MenuCmd());
    if (!cmd) return;
    CDuiString name = item->GetName();
    wcsncpy(cmd->szName, name.GetData(), 255);
    CDuiString text = item->GetText();
    // An item without its own text reports the text of its first child, which covers items whose
    // label is a nested control.
    if (text.IsEmpty() && item->GetCount() > 0) text = item->GetItemAt(0)->GetText();
    wcsncpy(cmd->szText, text.GetData(), 1023);
    CDuiString user = item->GetCustomAttribute(L"userdata");
    wcsncpy(cmd->szUserData, user.GetData(), 1023);
    // With a check map, a chosen item's state is reported: the map's entry for its name.
    cmd->bChecked = FALSE;
    auto maps = CheckMaps().find(this);
    if (maps != CheckMaps().end() && maps->second) {
        // Looked up by the full name, not the copy cut to 255 characters. A name missing from the
        // map is reported as unchecked and is not added.
        auto entry = maps->second->find(name);
        if (entry != maps->second->end()) cmd->bChecked = entry->second ? TRUE : FALSE;
    }
    if (::PostMessageW(target, WM_MENUCLICK, reinterpret_cast<WPARAM>(cmd.get()), 0))
        cmd.release();
    else
        LogFailure(L"menu click not posted (%lu)", ::GetLastError());
}

}  // namespace DuiLib
