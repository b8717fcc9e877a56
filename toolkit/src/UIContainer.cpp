// Containers and the two box layouts.

#include <algorithm>

#include <velmora/win/Owned.h>

#include "internal.h"

namespace DuiLib {

CContainerUI::CContainerUI() {}

CContainerUI::~CContainerUI() {
    std::vector<CControlUI*> items;
    // The list is emptied before any child is deleted, so code that reaches this container
    // meanwhile finds no half-destroyed children.
    items.swap(m_data->items);
    for (CControlUI* c : items) delete c;
}

const wchar_t* CContainerUI::GetClass() const { return L"Container"; }

// Each class answers to its own name and passes others to its base. A box layout thus also answers
// to "Container", which lets CDialogBuilder add children to it.
void* CContainerUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"Container") == 0) return this;
    return CControlUI::GetInterface(name);
}

// On true the container owns the control and will delete it; on false it stays with the caller. A
// control may be added only once, to one container, since every list entry is deleted at the end.
bool CContainerUI::Add(CControlUI* control) {
    if (!control || control == this) return false;
    m_data->items.push_back(control);
    // Hands down the manager, which is still null while a tree is being built; SetManager passes
    // it on to the whole subtree later.
    control->SetManager(m_data->manager, this);
    ManagerNeedUpdate(m_data->manager);
    return true;
}

// Looks at direct children only and deletes the one it finds, so the caller's pointer is dead
// after true.
bool CContainerUI::Remove(CControlUI* control) {
    auto& items = m_data->items;
    auto it = std::find(items.begin(), items.end(), control);
    if (it == items.end()) return false;
    items.erase(it);
    delete control;
    ManagerNeedUpdate(m_data->manager);
    return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_data->items.size()); }

CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_data->items[static_cast<size_t>(index)];
}

// Values that do not parse keep the old setting. Lengths are stored as written and converted with
// Px at each layout.
void CContainerUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    if (!name) return;
    if (!value) value = L"";
    if (wcscmp(name, L"inset") == 0) {
        auto r = duicore::ParseRect(value);
        if (r) m_data->inset = ToRECT(*r);
        ManagerNeedUpdate(m_data->manager);
    } else if (wcscmp(name, L"hotbkcolor") == 0) {  // used by menu items
        auto c = duicore::ParseColor(value);
        if (c) m_data->hotBkColor = *c;
    } else if (wcscmp(name, L"childpadding") == 0) {
        auto v = duicore::ParseInt(value);
        if (v) m_data->childPadding = *v;
        ManagerNeedUpdate(m_data->manager);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// A plain container lays its visible children over each other, each in the same inner rectangle.
// With a width of 200, an inset of 10 and a padding of 5, all in pixels, a child spans 15 to 185.
void CContainerUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    const ControlData& d = *m_data;
    const RECT inset = Px(d, d.inset);
    RECT inner = {d.pos.left + inset.left, d.pos.top + inset.top, d.pos.right - inset.right,
                  d.pos.bottom - inset.bottom};
    for (CControlUI* c : d.items) {
        if (!c->IsVisible()) continue;
        const RECT pad = Px(d, ControlAccess::Data(c).padding);
        RECT r = {inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                  inner.bottom - pad.bottom};
        // A fixed size is measured from the top left corner and may reach past the inner
        // rectangle; in the example above, a width of 50 gives 15 to 65.
        if (c->GetFixedWidth() > 0) r.right = r.left + FixedWidthPx(c);
        if (c->GetFixedHeight() > 0) r.bottom = r.top + FixedHeightPx(c);
        c->SetPos(r);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CControlUI::SetManager(manager, parent);
    for (CControlUI* c : m_data->items) c->SetManager(manager, this);
}

// Searches depth first with the container itself in front, so of several controls with the same
// name the first in layout order is returned.
CControlUI* CContainerUI::FindControlByName(const wchar_t* name) {
    if (CControlUI* self = CControlUI::FindControlByName(name)) return self;
    for (CControlUI* c : m_data->items)
        if (CControlUI* found = c->FindControlByName(name)) return found;
    return nullptr;
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
    // The parts of a child outside this rectangle cannot be hit, which matches the clipping in
    // DoPaint.
    if (!m_data->visible || !RectContains(m_data->pos, pt)) return nullptr;
    // Later children are painted over earlier ones: search them first.
    for (auto it = m_data->items.rbegin(); it != m_data->items.rend(); ++it)
        if (CControlUI* found = (*it)->FindControlAt(pt)) return found;
    return this;
}

void CContainerUI::DoPaint(HDC dc, const RECT& paintRect) {
    const ControlData& d = *m_data;
    if (!d.visible || !RectIntersects(d.pos, paintRect)) return;
    FillColor(dc, d.pos, d.bkColor);
    if (!d.bkImage.empty()) DrawImageDescription(dc, d.pos, d.bkImage, ControlDpi(d));
    {
        // The saved state is restored at the end of this block, so the clipping does not carry
        // over to the border or to siblings.
        velmora::win::SavedDcState clip(dc);  // the children are clipped to this control
        ::IntersectClipRect(dc, d.pos.left, d.pos.top, d.pos.right, d.pos.bottom);
        for (CControlUI* c : d.items) c->DoPaint(dc, paintRect);
    }
    // Drawn last so that the children cannot cover it.
    DrawBorder(dc, d.pos, d.borderColor, Px(d, d.borderSize));
}

// ---------------------------------------------------------------- box layouts

namespace {

// Places the visible children one after the other along one axis: fixed sizes first,
// the rest shares what remains equally. Across the axis a child takes the whole inner
// extent unless it has a fixed size there.
void LayoutLine(ControlData& d, bool horizontal) {
    const RECT inset = Px(d, d.inset);
    const int gap = Px(d, d.childPadding);
    RECT inner = {d.pos.left + inset.left, d.pos.top + inset.top, d.pos.right - inset.right,
                  d.pos.bottom - inset.bottom};
    std::vector<CControlUI*> visible;
    for (CControlUI* c : d.items)
        if (c->IsVisible()) visible.push_back(c);
    // Must come before the gaps are counted: with no entries, size() - 1 would wrap around.
    if (visible.empty()) return;
    int length = horizontal ? inner.right - inner.left : inner.bottom - inner.top;
    // First pass: adds up the gaps, paddings and fixed sizes, and counts the children without a
    // fixed size.
    int used = gap * static_cast<int>(visible.size() - 1);
    int flexible = 0;
    for (CControlUI* c : visible) {
        const RECT pad = Px(d, ControlAccess::Data(c).padding);
        int fixed = horizontal ? FixedWidthPx(c) : FixedHeightPx(c);
        used += horizontal ? pad.left + pad.right : pad.top + pad.bottom;
        if (fixed > 0)
            used += fixed;
        else
            ++flexible;
    }
    // With a length of 301, a gap of 10 and three unpadded children, one fixed at 100, used is 120
    // and remaining 181. The two flexible ones share 90 each with 1 left over, so they get 90 and
    // 91. If the fixed parts need more than the length, flexible children get 0 and the line runs
    // past the inner edge.
    int remaining = std::max(0, length - used);
    int share = flexible > 0 ? remaining / flexible : 0;
    int extra = flexible > 0 ? remaining - share * flexible : 0;
    int cursor = horizontal ? inner.left : inner.top;
    for (CControlUI* c : visible) {
        const RECT pad = Px(d, ControlAccess::Data(c).padding);
        int fixed = horizontal ? FixedWidthPx(c) : FixedHeightPx(c);
        int size = fixed;
        if (fixed <= 0) {
            size = share;
            // The count from the first pass is used up here to recognise the last flexible child.
            if (--flexible == 0) size += extra;  // the last flexible child takes the rounding
        }
        RECT r;
        if (horizontal) {
            cursor += pad.left;
            r.left = cursor;
            r.right = cursor + size;
            r.top = inner.top + pad.top;
            r.bottom = c->GetFixedHeight() > 0 ? r.top + FixedHeightPx(c) : inner.bottom - pad.bottom;
            // The gap is also added after the last child, where nothing uses the cursor any more.
            cursor = r.right + pad.right + gap;
        } else {
            cursor += pad.top;
            r.top = cursor;
            r.bottom = cursor + size;
            r.left = inner.left + pad.left;
            r.right = c->GetFixedWidth() > 0 ? r.left + FixedWidthPx(c) : inner.right - pad.right;
            cursor = r.bottom + pad.bottom + gap;
        }
        c->SetPos(r);
    }
}

}  // namespace

void CHorizontalLayoutUI::SetPos(RECT rc) {
    // Calls CControlUI's version and not CContainerUI's, which would first place the children over
    // each other and so position each one twice. It must come before LayoutLine, which reads the
    // stored position.
    CControlUI::SetPos(rc);
    LayoutLine(*m_data, true);
}

void CVerticalLayoutUI::SetPos(RECT rc) {
    // Bypasses CContainerUI::SetPos for the same reason as the horizontal layout.
    CControlUI::SetPos(rc);
    LayoutLine(*m_data, false);
}

const wchar_t* CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

void* CHorizontalLayoutUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"HorizontalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayout"; }

void* CVerticalLayoutUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"VerticalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

}  // namespace DuiLib
