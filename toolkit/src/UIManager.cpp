// CPaintManagerUI: one per window. Lays the control tree out, paints it double-buffered,
// routes the mouse, keeps hover and pressed states, shows tooltips.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include <velmora/win/Owned.h>
#include <velmora/win/SystemLibrary.h>

#include "internal.h"

namespace DuiLib {
namespace {

using Access = PaintManagerAccess;

// comctl32.dll is delay-loaded: mapped with the first tooltip, not at start. False
// when it cannot be loaded (no tooltips then).
bool EnsureCommonControls() {
    // Set only after the class registration call, so a failed load is tried again with the next
    // tooltip.
    static bool done = false;
    if (done) return true;
    if (!velmora::win::SystemLibraryHas(L"comctl32.dll", {"InitCommonControlsEx"})) return false;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    done = true;
    return true;
}

// A disabled control does not count, so the walk in MouseTarget passes over it and one of its
// ancestors may receive the mouse instead.
bool IsInteractive(CControlUI* c) {
    const ControlData& d = ControlAccess::Data(c);
    return d.mouse == MouseRole::Interactive && d.enabled;
}

// The control that receives the mouse at pt: the deepest one under it that is
// interactive, or null.
CControlUI* MouseTarget(PaintManagerData& d, POINT pt) {
    if (!d.root) return nullptr;
    for (CControlUI* c = d.root->FindControlAt(pt); c; c = c->GetParent())
        if (IsInteractive(c)) return c;
    return nullptr;
}

// Same walk as MouseTarget, but the test is the text alone: a disabled or non-interactive control
// still shows its tip, and a child without text shows that of its nearest ancestor that has one.
CControlUI* ToolTipTarget(PaintManagerData& d, POINT pt) {
    if (!d.root) return nullptr;
    for (CControlUI* c = d.root->FindControlAt(pt); c; c = c->GetParent())
        if (!ControlAccess::Data(c).tooltip.empty()) return c;
    return nullptr;
}

// Goes through the whole subtree depth first. GetInterface returns an untyped pointer, so each
// cast has to match the name asked for; a null item ends its branch.
void ReleaseActiveX(CControlUI* c) {
    if (!c) return;
    if (void* ax = c->GetInterface(L"ActiveX")) static_cast<CActiveXUI*>(ax)->ReleaseControl();
    if (void* box = c->GetInterface(L"Container")) {
        CContainerUI* container = static_cast<CContainerUI*>(box);
        for (int i = 0; i < container->GetCount(); ++i) ReleaseActiveX(container->GetItemAt(i));
    }
}

void LayoutNow(PaintManagerData& d) {
    // The inLayout guard makes a nested call return at once when a control's SetPos leads back
    // here. Without a window there is no client area to lay out, and needUpdate stays set for
    // later.
    if (!d.root || !d.hwnd || d.inLayout) return;
    d.inLayout = true;
    // Cleared before SetPos, not after: a control that calls NeedUpdate while being placed sets it
    // again, and the next paint then does another layout.
    d.needUpdate = false;
    RECT rc;
    ::GetClientRect(d.hwnd, &rc);
    d.root->SetPos(rc);
    d.inLayout = false;
}

// The window has a single tool, id 1, which is deleted and added again whenever the target or its
// text changes. A null target, or one without text, only removes it. If the tooltip window cannot
// be created, tipControl and tipText stay as they were, so the next mouse move tries again.
void UpdateToolTip(PaintManagerData& d, CControlUI* target) {
    if (!d.hwnd) return;
    std::wstring text = target ? ControlAccess::Data(target).tooltip : std::wstring();
    RECT rc = target ? target->GetPos() : RECT{0, 0, 0, 0};
    if (target == d.tipControl && text == d.tipText) return;
    if (!d.tooltip && !text.empty()) {
        if (!EnsureCommonControls()) {
            LogFailure(L"tooltip window not created: comctl32.dll not loaded (%lu)", ::GetLastError());
            return;
        }
        // As a WS_POPUP window it has d.hwnd as its owner, not its parent, so Windows destroys it
        // together with that window. The manager's destructor depends on this.
        d.tooltip.reset(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                          WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, d.hwnd, nullptr,
                                          CPaintManagerUI::GetInstance(), nullptr));
        if (!d.tooltip) {
            LogFailure(L"tooltip window not created (%lu)", ::GetLastError());
            return;
        }
        ::SendMessageW(d.tooltip.get(), TTM_SETMAXTIPWIDTH, 0, d.dpi == 96 ? 400 : ::MulDiv(400, d.dpi, 96));
    }
    if (!d.tooltip) return;
    TOOLINFOW ti = {};
    ti.cbSize = sizeof(ti);
    // With TTF_SUBCLASS the tooltip control watches the window's mouse messages itself;
    // MessageHandler does not have to relay them.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = d.hwnd;
    ti.uId = 1;
    // A tool is identified by hwnd and uId, which are the same for each target here, so the old
    // one has to go before the next is added.
    if (d.toolAdded) {
        ::SendMessageW(d.tooltip.get(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        d.toolAdded = false;
    }
    // Stored before the tool is added, because lpszText below points into d.tipText and not into
    // the local copy.
    d.tipControl = target;
    d.tipText = text;
    if (!text.empty()) {
        ti.rect = rc;
        ti.lpszText = const_cast<wchar_t*>(d.tipText.c_str());
        d.toolAdded = ::SendMessageW(d.tooltip.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
    }
}

void UpdateHover(PaintManagerData& d, POINT pt, bool inside) {
    CControlUI* target = inside ? MouseTarget(d, pt) : nullptr;
    // Example: press button A and drag onto B. The target becomes null, A gets WM_MOUSELEAVE and B
    // stays unlit; back over A, A gets WM_MOUSEHOVER again.
    if (d.captured && target != d.captured) target = nullptr;  // while pressed only it can be hot
    if (target != d.hover) {
        // d.hover is switched before either control is called, so a handler that leads back into
        // the manager finds the new state. The old control is told to leave before the new one is
        // told to light up.
        CControlUI* old = d.hover;
        d.hover = target;
        if (old) old->DoMouse(WM_MOUSELEAVE, pt);
        if (target) target->DoMouse(WM_MOUSEHOVER, pt);
    }
    // Looked up apart from the hover target and on each move, since the tip may belong to a
    // control that takes no mouse. UpdateToolTip returns early when nothing changed.
    UpdateToolTip(d, inside ? ToolTipTarget(d, pt) : nullptr);
}

// The rectangles of `paintRect` that a window DC shows, in client coordinates: without
// the parts its child windows cover (WS_CLIPCHILDREN), so that a window mostly covered
// by a child (the main window and its drawing control) fills and copies only its frame,
// not the whole client area twice. `paintRect` itself for a DC that is not the window's
// (WM_PRINTCLIENT) or a region of many pieces; empty when nothing of it shows.
std::vector<RECT> VisibleParts(HWND hwnd, HDC target, const RECT& paintRect) {
    // Each part costs its own fill, tree paint and copy, so a region of more than 16 rectangles is
    // painted as the one rectangle paintRect.
    constexpr DWORD kMostParts = 16;
    std::vector<RECT> whole(1, paintRect);
    if (!::GetWindow(hwnd, GW_CHILD)) return whole;  // nothing covers any of it
    velmora::win::UniqueRegion visible(::CreateRectRgn(0, 0, 0, 0));
    velmora::win::UniqueRegion wanted(::CreateRectRgnIndirect(&paintRect));
    // A memory DC belongs to no window, so WindowFromDC differs from hwnd and the whole rectangle
    // is used. GetRandomRgn returns 1 only when it has delivered a region; 0 means there is none
    // and -1 an error.
    if (::WindowFromDC(target) != hwnd || !visible || !wanted ||
        ::GetRandomRgn(target, visible.get(), SYSRGN) != 1)
        return whole;
    // For a client area that starts at screen (100, 50), a region edge at x = 300 becomes client x
    // = 200, comparable with paintRect.
    POINT origin = {0, 0};  // the region is in screen coordinates
    ::ClientToScreen(hwnd, &origin);
    ::OffsetRgn(visible.get(), -origin.x, -origin.y);
    // An empty list is not a failure: it tells Paint that nothing shows and there is nothing to
    // do. The failures around it return the whole rectangle instead, so that the window still gets
    // painted.
    if (::CombineRgn(visible.get(), visible.get(), wanted.get(), RGN_AND) == NULLREGION) return {};
    // Called first without a buffer to learn the size, then again to fill it. The data is a header
    // followed by nCount rectangles, which are copied out before the buffer goes.
    const DWORD bytes = ::GetRegionData(visible.get(), 0, nullptr);
    std::vector<unsigned char> buffer(bytes);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (bytes < sizeof(RGNDATAHEADER) || ::GetRegionData(visible.get(), bytes, data) != bytes ||
        data->rdh.nCount == 0 || data->rdh.nCount > kMostParts)
        return whole;
    const RECT* first = reinterpret_cast<const RECT*>(data->Buffer);
    return std::vector<RECT>(first, first + data->rdh.nCount);
}

void Paint(PaintManagerData& d, HDC target, const RECT& paintRect) {
    // A layout still pending is done first, so controls are drawn at their new places. This is
    // where the changes collected by NeedUpdate normally take effect.
    if (d.needUpdate) LayoutNow(d);
    RECT client;
    ::GetClientRect(d.hwnd, &client);
    int w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0) return;
    const std::vector<RECT> parts = VisibleParts(d.hwnd, target, paintRect);
    if (parts.empty()) return;
    velmora::win::UniqueMemDc mem(::CreateCompatibleDC(target));
    // The buffer has the size of the whole client area even when little is painted, so client
    // coordinates hold in both DCs and no control needs an offset.
    velmora::win::UniqueBitmap bmp(::CreateCompatibleBitmap(target, w, h));
    if (!mem || !bmp) {
        LogFailure(L"no memory for painting %dx%d", w, h);
        return;
    }
    // The bitmap is selected out again before it and the DC are deleted (reverse order).
    velmora::win::SelectScope selected(mem.get(), bmp.get());
    for (const RECT& part : parts) {
        // A new bitmap has no defined content, so each part is filled before the controls draw on
        // it. Forcing alpha to 255 (0x00F0F0F0 becomes 0xFFF0F0F0) makes FillColor use a plain GDI
        // brush and leaves GDI+ unloaded.
        FillColor(mem.get(), part, d.bkColor | 0xFF000000u);
        if (d.root) d.root->DoPaint(mem.get(), part);
        ::BitBlt(target, part.left, part.top, part.right - part.left, part.bottom - part.top, mem.get(),
                 part.left, part.top, SRCCOPY);
    }
}

POINT PointFromLParam(LPARAM l) {
    // The words are signed: while the mouse is captured it can be left of or above the client
    // area, and 0xFFF6 has to be read as -10, not 65526.
    return POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
}

}  // namespace

// ---------------------------------------------------------------- internal helpers

void ManagerNeedUpdate(CPaintManagerUI* manager) {
    if (manager) manager->NeedUpdate();
}

void ManagerInvalidate(CPaintManagerUI* manager, const RECT& rc) {
    if (manager) manager->Invalidate(rc);
}

// The manager keeps plain pointers to controls. This drops those that name the given control, so
// that no later mouse message is sent to it once it is gone. Unlike the two helpers above, it
// needs a non-null manager.
void ManagerReapControl(CPaintManagerUI* manager, CControlUI* control) {
    PaintManagerData& d = Access::Data(manager);
    if (d.hover == control) d.hover = nullptr;
    if (d.captured == control) d.captured = nullptr;
    if (d.root == control) d.root = nullptr;
    if (d.tipControl == control) UpdateToolTip(d, nullptr);
}

void ManagerToolTipChanged(CPaintManagerUI* manager, CControlUI* control) {
    PaintManagerData& d = Access::Data(manager);
    // UpdateToolTip compares the text too, so the same control with new text replaces the tool. A
    // change on a control whose tip is not current needs no work.
    if (d.tipControl == control) UpdateToolTip(d, control);
}

std::wstring ManagerFontFace(const CPaintManagerUI* manager) { return Access::Data(manager).fontFace; }
int ManagerFontSize(const CPaintManagerUI* manager) { return Access::Data(manager).fontSize; }
CControlUI* ManagerCaptured(const CPaintManagerUI* manager) { return Access::Data(manager).captured; }

// Control sizes are kept in 96-dpi units and converted on use: 10 at 144 dpi gives 15. A control
// without a manager yet is treated as being at 96 dpi.
int Px(const ControlData& d, int value) { return d.manager ? d.manager->Scale(value) : value; }
RECT Px(const ControlData& d, const RECT& rc) { return d.manager ? d.manager->Scale(rc) : rc; }
UINT ControlDpi(const ControlData& d) { return d.manager ? d.manager->GetDpi() : 96; }
int FixedWidthPx(CControlUI* c) { return Px(ControlAccess::Data(c), c->GetFixedWidth()); }
int FixedHeightPx(CControlUI* c) { return Px(ControlAccess::Data(c), c->GetFixedHeight()); }

// ---------------------------------------------------------------- CPaintManagerUI

CPaintManagerUI::CPaintManagerUI() : m_data(new PaintManagerData()) {}

CPaintManagerUI::~CPaintManagerUI() {
    // The root is detached before it is deleted, so a call that comes back from the controls finds
    // no tree to search. m_data itself goes last, because ManagerReapControl and its neighbours
    // read it.
    CControlUI* root = m_data->root;
    m_data->root = nullptr;
    delete root;
    // An owned window is destroyed with its owner; only a tooltip that outlived it is left.
    if (m_data->tooltip && !::IsWindow(m_data->tooltip.get())) m_data->tooltip.release();
    delete m_data;
}

unsigned CPaintManagerUI::GetFailureCount() { return FailureCount(); }

// Until a window is set here, MessageHandler ignores messages and no layout runs. Reading the DPI
// now lets the first layout use the right scale.
void CPaintManagerUI::Init(HWND hwnd, const wchar_t* name) {
    m_data->hwnd = hwnd;
    m_data->name = name ? name : L"";
    if (hwnd) m_data->dpi = GetDpiOfWindow(hwnd);
}

UINT CPaintManagerUI::GetDpiOfWindow(HWND hwnd) {
    // GetDpiForWindow exists from Windows 10 1607 on.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // Zero stands for "not known": the function is missing, or the window is null or invalid. The
    // screen's own DPI is used then.
    UINT dpi = getDpiForWindow && hwnd ? getDpiForWindow(hwnd) : 0;
    if (dpi == 0) {
        velmora::win::WindowDc screen(nullptr);
        dpi = screen ? static_cast<UINT>(::GetDeviceCaps(screen.get(), LOGPIXELSY)) : 0;
    }
    // A value outside 48 to 960 (half to ten times 96) is replaced by 96, not moved to the nearer
    // limit.
    return dpi >= 48 && dpi <= 960 ? dpi : 96;
}

UINT CPaintManagerUI::GetDpi() const { return m_data->dpi; }

int CPaintManagerUI::Scale(int value) const {
    // MulDiv rounds to the nearest value and has a 64-bit intermediate product: 3 at 120 dpi is
    // 3.75 and gives 4.
    return m_data->dpi == 96 ? value : ::MulDiv(value, static_cast<int>(m_data->dpi), 96);
}

RECT CPaintManagerUI::Scale(const RECT& rc) const {
    // Edges are scaled one by one, so rectangles that share an edge still share it, while equal
    // widths may differ by a pixel. At 120 dpi, 1 to 3 becomes 1 to 4, and 2 to 4 becomes 3 to 5.
    return RECT{Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)};
}

SIZE CPaintManagerUI::Scale(SIZE size) const { return SIZE{Scale(size.cx), Scale(size.cy)}; }

void CPaintManagerUI::SetDpi(UINT dpi) {
    if (dpi < 48 || dpi > 960 || dpi == m_data->dpi) return;
    m_data->dpi = dpi;
    UpdateToolTip(*m_data, nullptr);  // its rectangle was in the old pixels
    NeedUpdate();
}

HWND CPaintManagerUI::GetPaintWindow() const { return m_data->hwnd; }

// Takes ownership of root, which must not be the tree already attached: the old tree is deleted
// here and the last one in the destructor. A null root changes nothing.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    CControlUI* old = m_data->root;
    // Root, hover, capture and tooltip are cleared before the old tree is deleted, so nothing
    // reached during the deletion can lead to a control of it.
    m_data->root = nullptr;
    m_data->hover = m_data->captured = nullptr;
    UpdateToolTip(*m_data, nullptr);
    delete old;
    m_data->root = root;
    // Has to come before the layout, because controls get their scale from the manager.
    root->SetManager(this, nullptr);
    // Without a window LayoutNow returns early and the flag stays set, so the first paint after
    // Init does the layout.
    m_data->needUpdate = true;
    LayoutNow(*m_data);
    if (m_data->hwnd) ::InvalidateRect(m_data->hwnd, nullptr, FALSE);
    return true;
}

CControlUI* CPaintManagerUI::GetRoot() const { return m_data->root; }

CControlUI* CPaintManagerUI::FindControl(const wchar_t* name) const {
    if (!name || !*name || !m_data->root) return nullptr;
    return m_data->root->FindControlByName(name);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_data->root) return nullptr;
    // A pending layout is done first; otherwise the point would be tested against old positions.
    if (m_data->needUpdate) LayoutNow(*m_data);
    return m_data->root->FindControlAt(pt);
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    auto& v = m_data->notifiers;
    // Notifiers are not owned. A second registration is refused, so one RemoveNotifier is enough
    // and nobody is told twice.
    if (!notifier || std::find(v.begin(), v.end(), notifier) != v.end()) return false;
    v.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    auto& v = m_data->notifiers;
    auto it = std::find(v.begin(), v.end(), notifier);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* control, const wchar_t* type, WPARAM wParam, LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.dwTimestamp = ::GetTickCount();
    ::GetCursorPos(&msg.ptMouse);
    // ptMouse is in client coordinates; without a window it stays in screen coordinates.
    if (m_data->hwnd) ::ScreenToClient(m_data->hwnd, &msg.ptMouse);
    msg.wParam = wParam;
    msg.lParam = lParam;
    // A notifier may end the window; work on a copy of the list.
    std::vector<INotifyUI*> notifiers = m_data->notifiers;
    // A notifier removed by an earlier one in this round is still called, because the copy is
    // walked. It has to stay alive until the round ends.
    for (INotifyUI* n : notifiers) n->Notify(msg);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
    auto& v = m_data->filters;
    if (!filter || std::find(v.begin(), v.end(), filter) != v.end()) return false;
    v.push_back(filter);
    return true;
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (m_data->hwnd) ::InvalidateRect(m_data->hwnd, &rc, FALSE);
}

void CPaintManagerUI::NeedUpdate() {
    // Only marks the layout as due. Several changes in a row cost one layout, done by the next
    // paint or mouse message that needs it. The whole window is invalidated because any control
    // may move.
    m_data->needUpdate = true;
    if (m_data->hwnd) ::InvalidateRect(m_data->hwnd, nullptr, FALSE);
}

// Window measures are stored for 96 dpi and scaled when read, so they follow a later SetDpi: 800 x
// 600 reads as 1200 x 900 at 144 dpi.
SIZE CPaintManagerUI::GetInitSize() const { return Scale(m_data->initSize); }
void CPaintManagerUI::SetInitSize(int cx, int cy) { m_data->initSize = SIZE{cx, cy}; }
RECT CPaintManagerUI::GetCaptionRect() const { return Scale(m_data->caption); }
RECT CPaintManagerUI::GetSizeBox() const { return Scale(m_data->sizeBox); }
SIZE CPaintManagerUI::GetMinInfo() const { return Scale(m_data->minInfo); }

void CPaintManagerUI::SetDefaultFont(const wchar_t* face, int size, bool bold) {
    // An empty face or a size of zero or less keeps the current value; bold is always replaced.
    if (face && *face) m_data->fontFace = face;
    if (size > 0) m_data->fontSize = size;
    m_data->fontBold = bold;
    NeedUpdate();
}

HFONT CPaintManagerUI::GetDefaultFont() const {
    return GetCachedFont(m_data->fontFace, Scale(m_data->fontSize), m_data->fontBold);
}

HWND CPaintManagerUI::GetTooltipWindow() const { return m_data->tooltip.get(); }

// True means that the message is finished and result is its answer; false leaves it to the
// caller's default handling, even where some work was done here.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    PaintManagerData& d = *m_data;
    result = 0;
    if (!d.hwnd) return false;
    {
        // Filters are asked in the order they were added, and the first that handles the message
        // ends it. The copy lets a filter register another one without disturbing the loop.
        std::vector<IMessageFilterUI*> filters = d.filters;
        for (IMessageFilterUI* f : filters) {
            bool handled = false;
            LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
            if (handled) {
                result = r;
                return true;
            }
        }
    }
    switch (uMsg) {
        case WM_ERASEBKGND:
            // Claims the background as erased. Paint fills it in the buffer, and erasing on the
            // screen first would flicker.
            result = 1;
            return true;
        case WM_PAINT: {
            velmora::win::PaintScope paint(d.hwnd);
            if (paint.dc()) Paint(d, paint.dc(), paint.dirty());
            return true;
        }
        case WM_PRINTCLIENT: {
            RECT client;
            ::GetClientRect(d.hwnd, &client);
            Paint(d, reinterpret_cast<HDC>(wParam), client);
            return true;
        }
        case WM_SIZE:
            // A minimized window has no useful client area, so the tree keeps its last layout.
            if (wParam != SIZE_MINIMIZED && d.root) {
                d.needUpdate = true;
                LayoutNow(d);
                ::InvalidateRect(d.hwnd, nullptr, FALSE);
            }
            return false;
        case WM_MOUSEMOVE: {
            // One TrackMouseEvent request gives one WM_MOUSELEAVE, so it is made again after each
            // leave. If it fails, the flag stays false and the next move retries.
            if (!d.trackingLeave) {
                TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, d.hwnd, 0};
                d.trackingLeave = ::TrackMouseEvent(&tme) != FALSE;
            }
            POINT pt = PointFromLParam(lParam);
            if (d.needUpdate) LayoutNow(d);
            UpdateHover(d, pt, true);
            // The pressed control gets the moves even when the mouse is outside it, as dragging
            // needs.
            if (d.captured) d.captured->DoMouse(WM_MOUSEMOVE, pt);
            return true;
        }
        case WM_MOUSELEAVE: {
            d.trackingLeave = false;
            POINT pt = {-1, -1};
            // During a press the captured moves decide what is hot, so the leave message is
            // ignored.
            if (!d.captured) UpdateHover(d, pt, false);
            return true;
        }
        case WM_LBUTTONDOWN:
        // The second press of a double click arrives as its own message. It is passed on as
        // WM_LBUTTONDOWN, so that quick clicks are not lost.
        case WM_LBUTTONDBLCLK: {
            POINT pt = PointFromLParam(lParam);
            if (d.needUpdate) LayoutNow(d);
            UpdateHover(d, pt, true);
            CControlUI* target = MouseTarget(d, pt);
            if (!target) return false;
            // Set before DoMouse, so the control's handler already finds itself through
            // ManagerCaptured.
            d.captured = target;
            ::SetCapture(d.hwnd);
            target->DoMouse(WM_LBUTTONDOWN, pt);
            return true;
        }
        case WM_LBUTTONUP: {
            POINT pt = PointFromLParam(lParam);
            CControlUI* target = d.captured;
            d.captured = nullptr;  // before ReleaseCapture: WM_CAPTURECHANGED must not cancel it
            // Another window may have taken the capture meanwhile; only this window's own is
            // released.
            if (::GetCapture() == d.hwnd) ::ReleaseCapture();
            if (!target) return false;
            // The control may end the window (a click handler); nothing of this manager is
            // touched after it.
            target->DoMouse(WM_LBUTTONUP, pt);
            return true;
        }
        case WM_CAPTURECHANGED:
            // The capture went elsewhere in the middle of a press. The press is cancelled by
            // resetting the state directly, without WM_LBUTTONUP, so the control does not take it
            // for a click.
            if (d.captured && reinterpret_cast<HWND>(lParam) != d.hwnd) {
                CControlUI* c = d.captured;
                d.captured = nullptr;
                ControlAccess::Data(c).pressed = false;
                c->Invalidate();
            }
            return false;
        case WM_SETCURSOR: {
            // Borders and caption are left to the default handling, which sets the sizing arrows.
            if (LOWORD(lParam) != HTCLIENT || !d.root) return false;
            POINT pt;
            ::GetCursorPos(&pt);
            ::ScreenToClient(d.hwnd, &pt);
            for (CControlUI* c = d.root->FindControlAt(pt); c; c = c->GetParent()) {
                const ControlData& cd = ControlAccess::Data(c);
                // The nearest control with a cursor of its own decides. A disabled one with the
                // hand shows the arrow and still ends the walk, so its parent's cursor does not
                // show through.
                if (cd.cursor == CursorKind::Default) continue;
                ::SetCursor(::LoadCursorW(
                    nullptr, cd.cursor == CursorKind::Hand && cd.enabled ? IDC_HAND : IDC_ARROW));
                result = TRUE;
                return true;
            }
            return false;
        }
        case WM_DESTROY:
            // Hosted controls are taken down while their windows still exist.
            ReleaseActiveX(d.root);
            return false;
        default:
            return false;
    }
}

// Takes no message, so MessageLoop translates and dispatches each one in the usual way.
bool CPaintManagerUI::TranslateMessage(const LPMSG msg) { return false; }

int CPaintManagerUI::MessageLoop() {
    NoteMessageLoopStarted();
    MSG msg = {};
    for (;;) {
        // The null window asks for messages of all windows of this thread. The result has three
        // cases, so it cannot be used as a plain truth value: -1 would count as a message.
        BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0) break;  // WM_QUIT
        if (r == -1) {
            LogFailure(L"GetMessage failed (%lu)", ::GetLastError());
            return -1;
        }
        if (!TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // The exit code given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

}  // namespace DuiLib
