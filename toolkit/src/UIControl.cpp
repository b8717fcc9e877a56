// CControlUI, CLabelUI, CButtonUI.

#include "attr_list.h"
#include "internal.h"

namespace DuiLib {
namespace {

// A value that cannot be parsed yields fallback. Callers pass the current setting, so a bad skin
// value leaves the control as it was.
bool AttrBool(const wchar_t* value, bool fallback) {
    auto b = duicore::ParseBool(value ? value : L"");
    return b ? *b : fallback;
}

// Writes out only after a successful parse. Callers can therefore hand in a live field and ignore
// the result: on failure the field keeps its old value.
bool AttrRect(const wchar_t* value, RECT& out) {
    auto r = duicore::ParseRect(value ? value : L"");
    if (!r) return false;
    out = ToRECT(*r);
    return true;
}

bool AttrColor(const wchar_t* value, DWORD& out) {
    auto c = duicore::ParseColor(value ? value : L"");
    if (!c) return false;
    out = *c;
    return true;
}

bool AttrInt(const wchar_t* value, int& out) {
    auto v = duicore::ParseInt(value ? value : L"");
    if (!v) return false;
    out = *v;
    return true;
}

}  // namespace

// A control with no size of its own and no bold shares the manager's default font, including that
// font's own bold flag. Otherwise the face comes from the manager, the weight from the control
// alone, and the size is scaled: fontSize 14 at 144 dpi asks for a font of 21 pixels.
HFONT ControlFont(const ControlData& d) {
    if (d.fontSize <= 0 && !d.bold && d.manager) return d.manager->GetDefaultFont();
    std::wstring face = d.manager ? ManagerFontFace(d.manager) : L"Microsoft YaHei";
    int size = d.fontSize > 0 ? d.fontSize : (d.manager ? ManagerFontSize(d.manager) : 12);
    return GetCachedFont(face, Px(d, size), d.bold);
}

// ---------------------------------------------------------------- CControlUI

CControlUI::CControlUI() : m_data(new ControlData()) {}

// The manager holds plain pointers to controls for root, hover, capture and tooltip. They must be
// cleared while m_data still names the manager, so the reap comes before the delete.
CControlUI::~CControlUI() {
    if (m_data->manager) ManagerReapControl(m_data->manager, this);
    delete m_data;
}

const wchar_t* CControlUI::GetClass() const { return L"Control"; }

// Returns the pointer as the class that was asked for, hidden behind void*. The caller must cast
// it back to exactly that class. Derived classes test their own name first and then pass the
// question down to here.
void* CControlUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"Control") == 0) return this;
    return nullptr;
}

CDuiString CControlUI::GetName() const { return CDuiString(m_data->name); }
void CControlUI::SetName(const wchar_t* name) { m_data->name = name ? name : L""; }
CDuiString CControlUI::GetText() const { return CDuiString(m_data->text); }

void CControlUI::SetText(const wchar_t* text) {
    std::wstring t = text ? text : L"";
    // Unchanged text returns early and so causes no repaint.
    if (t == m_data->text) return;
    m_data->text = t;
    Invalidate();
}

CDuiString CControlUI::GetToolTip() const { return CDuiString(m_data->tooltip); }

void CControlUI::SetToolTip(const wchar_t* text) {
    m_data->tooltip = text ? text : L"";
    // The manager refreshes a tooltip that is showing for this control.
    if (m_data->manager) ManagerToolTipChanged(m_data->manager, this);
}

bool CControlUI::IsVisible() const { return m_data->visible; }

// Asks for a new layout instead of calling Invalidate, which skips invisible controls and would
// leave a control that was just hidden on the screen.
void CControlUI::SetVisible(bool visible) {
    if (m_data->visible == visible) return;
    m_data->visible = visible;
    if (!visible) {
        // Clearing both flags keeps a control that is shown again later from coming back
        // highlighted or pushed.
        m_data->hot = false;
        m_data->pressed = false;
    }
    ManagerNeedUpdate(m_data->manager);
}

bool CControlUI::IsEnabled() const { return m_data->enabled; }

void CControlUI::SetEnabled(bool enabled) {
    if (m_data->enabled == enabled) return;
    m_data->enabled = enabled;
    // CButtonUI::DoMouse ignores messages while disabled, so a later leave or button-up could not
    // reset these flags. They have to be cleared here.
    if (!enabled) {
        m_data->hot = false;
        m_data->pressed = false;
    }
    Invalidate();
}

// Takes an attribute by its exact, case-sensitive name and routes it to a setter or straight into
// the data. Derived classes handle their own names first and send the rest down, ending here. A
// null value counts as an empty string.
void CControlUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    if (!name) return;
    if (!value) value = L"";
    std::wstring n = name;
    ControlData& d = *m_data;
    if (n == L"name")
        SetName(value);
    else if (n == L"text")
        SetText(value);
    else if (n == L"tooltip")
        SetToolTip(value);
    else if (n == L"width") {
        int v;
        // The setter runs only for a number that parsed; otherwise v was never written and the old
        // width stays.
        if (AttrInt(value, v)) SetFixedWidth(v);
    } else if (n == L"height") {
        int v;
        if (AttrInt(value, v)) SetFixedHeight(v);
    } else if (n == L"padding") {
        AttrRect(value, d.padding);
        ManagerNeedUpdate(d.manager);
    } else if (n == L"bkcolor") {
        AttrColor(value, d.bkColor);
        Invalidate();
    } else if (n == L"bordercolor") {
        AttrColor(value, d.borderColor);
        Invalidate();
    } else if (n == L"bordersize") {
        AttrInt(value, d.borderSize);
        Invalidate();
    } else if (n == L"visible")
        SetVisible(AttrBool(value, d.visible));
    else if (n == L"enabled")
        SetEnabled(AttrBool(value, d.enabled));
    else if (n == L"bkimage") {
        d.bkImage = value;
        Invalidate();
    } else if (n == L"cursor") {
        // A value other than hand or arrow selects Default, which makes the manager's WM_SETCURSOR
        // handling look to the parent for a cursor.
        if (wcscmp(value, L"hand") == 0)
            d.cursor = CursorKind::Hand;
        else if (wcscmp(value, L"arrow") == 0)
            d.cursor = CursorKind::Arrow;
        else
            d.cursor = CursorKind::Default;
    }
    // Unknown attributes are ignored: a newer skin must not break an older toolkit.
}

void CControlUI::ApplyAttributeList(const wchar_t* list) {
    if (!list) return;
    duicore::AttributePairs pairs;
    if (!duicore::ParseAttributeList(list, pairs))
        LogFailure(L"malformed attribute list, applied up to the fault: %.200ls", list);
    // SetAttribute is virtual, so one list can mix attributes of a derived class with those of its
    // bases. After a parse failure the pairs read before it are still applied.
    for (const auto& p : pairs) SetAttribute(p.first.c_str(), p.second.c_str());
}

// Custom attributes live in a map of their own and do not touch the built-in settings. Setting a
// name again replaces its value; a null or empty name is ignored.
void CControlUI::AddCustomAttribute(const wchar_t* name, const wchar_t* value) {
    if (!name || !*name) return;
    m_data->custom[name] = value ? value : L"";
}

CDuiString CControlUI::GetCustomAttribute(const wchar_t* name) const {
    if (!name) return CDuiString();
    auto it = m_data->custom.find(name);
    return it == m_data->custom.end() ? CDuiString() : CDuiString(it->second);
}

RECT CControlUI::GetPos() const { return m_data->pos; }

// An inverted rectangle collapses to zero size at its left or top edge: left 50 with right 40 is
// stored as 50 to 50. No repaint is requested here.
void CControlUI::SetPos(RECT rc) {
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    m_data->pos = rc;
}

int CControlUI::GetFixedWidth() const { return m_data->fixedWidth; }
// The width is stored unscaled, and EstimateSize converts it to pixels. Negative input becomes 0,
// and the change triggers a new layout because neighbouring controls may have to move.
void CControlUI::SetFixedWidth(int cx) {
    if (cx < 0) cx = 0;
    m_data->fixedWidth = cx;
    ManagerNeedUpdate(m_data->manager);
}
int CControlUI::GetFixedHeight() const { return m_data->fixedHeight; }
void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0) cy = 0;
    m_data->fixedHeight = cy;
    ManagerNeedUpdate(m_data->manager);
}

CControlUI* CControlUI::GetParent() const { return m_data->parent; }
CPaintManagerUI* CControlUI::GetManager() const { return m_data->manager; }

// Does nothing without a manager or while hidden, so setters can call it at any time, even before
// the control joins a window.
void CControlUI::Invalidate() {
    if (m_data->manager && m_data->visible) ManagerInvalidate(m_data->manager, m_data->pos);
}

// On a move to another manager, or to none, the old one must first drop its pointers to this
// control. With the same manager only the parent changes.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    if (m_data->manager && m_data->manager != manager) ManagerReapControl(m_data->manager, this);
    m_data->manager = manager;
    m_data->parent = parent;
}

CControlUI* CControlUI::FindControlByName(const wchar_t* name) {
    if (name && m_data->name == name) return this;
    return nullptr;
}

// The base version knows only itself: it returns this when visible and hit. The manager starts
// here at the root and then walks up through GetParent to find a control that wants the mouse.
CControlUI* CControlUI::FindControlAt(POINT pt) {
    if (!m_data->visible || !RectContains(m_data->pos, pt)) return nullptr;
    return this;
}

void CControlUI::DoPaint(HDC dc, const RECT& paintRect) {
    const ControlData& d = *m_data;
    if (!d.visible || !RectIntersects(d.pos, paintRect)) return;
    // The order matters, as each step draws over the one before: colour, then image, then border
    // on top.
    FillColor(dc, d.pos, d.bkColor);
    if (!d.bkImage.empty()) DrawImageDescription(dc, d.pos, d.bkImage, ControlDpi(d));
    DrawBorder(dc, d.pos, d.borderColor, Px(d, d.borderSize));
}

void CControlUI::DoMouse(UINT message, POINT pt) {}

// The available space is not used; the result is just the fixed size in pixels. A fixed width of
// 100 at 120 dpi gives 125, and an unset size of 0 stays 0.
SIZE CControlUI::EstimateSize(SIZE available) {
    return SIZE{Px(*m_data, m_data->fixedWidth), Px(*m_data, m_data->fixedHeight)};
}

// ---------------------------------------------------------------- CLabelUI

CLabelUI::CLabelUI() {}
CLabelUI::~CLabelUI() {}

const wchar_t* CLabelUI::GetClass() const { return L"Label"; }

void* CLabelUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"Label") == 0) return this;
    return CControlUI::GetInterface(name);
}

void CLabelUI::SetTextColor(DWORD argb) {
    m_data->textColor = argb;
    Invalidate();
}

void CLabelUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    if (!name) return;
    if (!value) value = L"";
    std::wstring n = name;
    ControlData& d = *m_data;
    if (n == L"textcolor") {
        DWORD c;
        if (AttrColor(value, c)) SetTextColor(c);
    } else if (n == L"font") {
        // A size of 0 or less is allowed and makes ControlFont fall back to the manager's size.
        AttrInt(value, d.fontSize);
        Invalidate();
    } else if (n == L"bold") {
        d.bold = AttrBool(value, d.bold);
        Invalidate();
    } else if (n == L"align") {
        if (wcscmp(value, L"center") == 0)
            d.textAlign = DT_CENTER;
        else if (wcscmp(value, L"right") == 0)
            d.textAlign = DT_RIGHT;
        else
            d.textAlign = DT_LEFT;
        Invalidate();
    } else if (n == L"textpadding") {
        AttrRect(value, d.textPadding);
        Invalidate();
    } else if (n == L"multiline") {
        d.multiline = AttrBool(value, d.multiline);
        Invalidate();
    } else
        CControlUI::SetAttribute(name, value);
}

void CLabelUI::DoPaint(HDC dc, const RECT& paintRect) {
    const ControlData& d = *m_data;
    // The test is repeated from the base class because a return there ends only the base call, and
    // the text below would still be drawn.
    if (!d.visible || !RectIntersects(d.pos, paintRect)) return;
    CControlUI::DoPaint(dc, paintRect);
    const RECT tp = Px(d, d.textPadding);
    // Shrinks the text area by the scaled padding. With pos from 10 to 110, left padding 4 and
    // right padding 6, text runs from 14 to 104.
    RECT rc = {d.pos.left + tp.left, d.pos.top + tp.top, d.pos.right - tp.right, d.pos.bottom - tp.bottom};
    DWORD color = d.enabled ? d.textColor : 0xFFA0A0A0;
    // DT_VCENTER works only together with DT_SINGLELINE, so multiline text starts at the top and
    // wraps, while single-line text is centred vertically and cut with an ellipsis. DT_NOPREFIX
    // shows an ampersand as it is.
    UINT format = d.multiline ? d.textAlign | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX
                              : d.textAlign | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    DrawTextIn(dc, ControlFont(d), d.text, rc, color, format);
}

// ---------------------------------------------------------------- CButtonUI

CButtonUI::CButtonUI() {
    // The Interactive role is what lets the manager pick the button as a mouse target; without it
    // DoMouse would not be reached from there.
    m_data->mouse = MouseRole::Interactive;
    m_data->cursor = CursorKind::Hand;
    m_data->textAlign = DT_CENTER;
}
CButtonUI::~CButtonUI() {}

const wchar_t* CButtonUI::GetClass() const { return L"Button"; }

void* CButtonUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"Button") == 0) return this;
    return CLabelUI::GetInterface(name);
}

void CButtonUI::SetNormalImage(const wchar_t* image) {
    m_data->normalImage = image ? image : L"";
    Invalidate();
}
void CButtonUI::SetHotImage(const wchar_t* image) {
    m_data->hotImage = image ? image : L"";
    Invalidate();
}
void CButtonUI::SetPushedImage(const wchar_t* image) {
    m_data->pushedImage = image ? image : L"";
    Invalidate();
}
CDuiString CButtonUI::GetNormalImage() const { return CDuiString(m_data->normalImage); }
CDuiString CButtonUI::GetHotImage() const { return CDuiString(m_data->hotImage); }
CDuiString CButtonUI::GetPushedImage() const { return CDuiString(m_data->pushedImage); }

void CButtonUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    if (!name) return;
    if (!value) value = L"";
    std::wstring n = name;
    ControlData& d = *m_data;
    if (n == L"normalimage")
        SetNormalImage(value);
    else if (n == L"hotimage")
        SetHotImage(value);
    else if (n == L"pushedimage")
        SetPushedImage(value);
    else if (n == L"disabledimage") {
        d.disabledImage = value;
        Invalidate();
    } else if (n == L"hotbkcolor") {
        // A colour of 0 counts as not set: DoPaint then moves on to the colour of a plainer state.
        AttrColor(value, d.hotBkColor);
        Invalidate();
    } else if (n == L"pushedbkcolor") {
        AttrColor(value, d.pushedBkColor);
        Invalidate();
    } else if (n == L"hottextcolor") {
        AttrColor(value, d.hotTextColor);
        Invalidate();
    } else
        CLabelUI::SetAttribute(name, value);
}

// Paints everything itself instead of calling the label version, because the background colour
// depends on the state and the state image has to lie between background and border.
void CButtonUI::DoPaint(HDC dc, const RECT& paintRect) {
    const ControlData& d = *m_data;
    if (!d.visible || !RectIntersects(d.pos, paintRect)) return;
    // Pushed needs hot as well as pressed. Dragging off the button with the mouse held clears hot,
    // so it looks released, and it looks pushed again when the mouse returns.
    bool pushed = d.enabled && d.pressed && d.hot;
    bool hot = d.enabled && d.hot;
    DWORD bk = d.bkColor;
    // A pushed button is also hot, so without a pushed colour it takes the hot colour, and without
    // that the plain one.
    if (pushed && d.pushedBkColor)
        bk = d.pushedBkColor;
    else if (hot && d.hotBkColor)
        bk = d.hotBkColor;
    FillColor(dc, d.pos, bk);
    if (!d.bkImage.empty()) DrawImageDescription(dc, d.pos, d.bkImage, ControlDpi(d));
    // An empty state image falls back to the next plainer state.
    const std::wstring* image = &d.normalImage;
    if (!d.enabled && !d.disabledImage.empty())
        image = &d.disabledImage;
    else if (pushed && !d.pushedImage.empty())
        image = &d.pushedImage;
    else if (hot && !d.hotImage.empty())
        image = &d.hotImage;
    if (!image->empty()) DrawImageDescription(dc, d.pos, *image, ControlDpi(d));
    DrawBorder(dc, d.pos, d.borderColor, Px(d, d.borderSize));
    const RECT tp = Px(d, d.textPadding);
    RECT rc = {d.pos.left + tp.left, d.pos.top + tp.top, d.pos.right - tp.right, d.pos.bottom - tp.bottom};
    DWORD color = !d.enabled ? 0xFFA0A0A0 : (hot && d.hotTextColor ? d.hotTextColor : d.textColor);
    DrawTextIn(dc, ControlFont(d), d.text, rc, color,
               d.textAlign | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// Keeps the hot and pressed flags that DoPaint reads and turns a press followed by a release into
// a click notification. The manager sends the hover and leave messages as the mouse target
// changes.
void CButtonUI::DoMouse(UINT message, POINT pt) {
    ControlData& d = *m_data;
    if (!d.enabled) return;
    switch (message) {
        case WM_MOUSEHOVER:  // the mouse entered the button
            d.hot = true;
            Invalidate();
            break;
        case WM_MOUSELEAVE:
            d.hot = false;
            Invalidate();
            break;
        case WM_LBUTTONDOWN:
            d.pressed = true;
            d.hot = true;
            Invalidate();
            break;
        case WM_LBUTTONUP: {
            // The old state is saved and the flag cleared before the notification, since the
            // button may not exist afterwards.
            bool wasPressed = d.pressed;
            d.pressed = false;
            Invalidate();
            // A click needs the press to have begun here and the release to fall inside the
            // button. Letting go outside cancels it.
            if (wasPressed && RectContains(d.pos, pt) && d.visible && d.manager)
                d.manager->SendNotify(this, DUI_MSGTYPE_CLICK);  // may delete this button
            break;
        }
        default:
            break;
    }
}

}  // namespace DuiLib
