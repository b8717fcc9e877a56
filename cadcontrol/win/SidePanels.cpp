/*
 * Shows the layer list and the properties of the selection in one child window at the right of the
 * drawing view, and turns clicks there into edits. The window's state belongs to the window and is
 * found either from its handle or through a property on the view. Place positions the window,
 * Layout splits it into sections, and Refresh copies rows out of the drawing; painting and hit
 * testing then work from those copies alone. Edits leave through the host's callbacks, whose
 * returned text is shown to the user, and the rows are read again afterwards.
 */
#include "SidePanels.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "Chrome.h"
#include "ControlSeams.h"
#include "Module.h"
#include "Utf.h"
#include "Xml.h"
#include "edit/Layers.h"
#include "render/Color.h"
#include "ui/Panels.h"
#include "velmora/win/Owned.h"

using velmora::win::PaintScope;
using velmora::win::SelectScope;
using velmora::win::UniqueBitmap;
using velmora::win::UniqueBrush;
using velmora::win::UniqueFont;
using velmora::win::UniqueMemDc;
using velmora::win::UniqueMenu;
using velmora::win::UniqueModule;
using velmora::win::UniquePen;
using velmora::win::UniqueRegKey;

namespace ui = cadctl::ui;
namespace edit = cadctl::edit;

namespace {

const wchar_t kPanelsClass[] = L"CADEditorSidePanels";
// Set on the view window and holding the panels' handle; this is how the functions that get only a
// view find the state.
const wchar_t kPanelsProp[] = L"CADEditorSidePanels";
// Set on the in-place edit box and holding the window procedure it had before EditProc took over.
const wchar_t kOldEditProc[] = L"CADEditorPanelEditProc";
const wchar_t kSettingsKey[] = L"Software\\VelmoraCAD\\CADControl";
// Above zero because TrackPopupMenu returns 0 when the menu is dismissed.
const UINT kMenuBase = 100;

std::wstring W(const std::string& utf8) {
    const std::u16string u = cadctl::Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}
std::string U(const std::wstring& w) {
    // The cast relies on wchar_t being a 16-bit UTF-16 unit, as it is on Windows.
    return cadctl::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

bool Chinese(const cadctl::Editor* e) {
    return e && cadctl::EqualsNoCase(e->GetSettings().language, "Chinese");
}

// Gives the fallback for a missing key, a missing value, another type or data larger than a DWORD,
// so a caller needs no error path.
DWORD ReadSetting(const wchar_t* name, DWORD fallback) {
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return fallback;
    DWORD v = 0, type = 0, size = sizeof v;
    if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return fallback;
    return v;
}

// A failure is silent: the panel still toggles for this session, and the next start reads the old
// value.
void WriteSetting(const wchar_t* name, DWORD v) {
    UniqueRegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Falls back to 96, the scale at which Px changes nothing, so later divisions and scaling get a
// positive number.
int DpiOf(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(hwnd, dc);
    return dpi > 0 ? dpi : 96;
}

HFONT MakeFont(int dpi, bool zh, bool bold = false) {
    // The negative height asks for character height without the internal leading. Nine points at
    // 96 dpi give MulDiv(9, 96, 72) = 12, so -12 is passed; at 144 dpi it is -18.
    return CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0,
                       0, CLEARTYPE_QUALITY, 0, zh ? L"Microsoft YaHei" : L"Tahoma");
}

// A true colour of zero or more wins over the index; a negative one means there is none. The bytes
// change order on the way: 0xFF8000 has red on top, while the COLORREF made of it, 0x0080FF, has
// red at the bottom.
COLORREF AciColor(int aci, int32_t trueColor) {
    if (trueColor >= 0) return RGB((trueColor >> 16) & 255, (trueColor >> 8) & 255, trueColor & 255);
    const cadctl::render::Rgb c = cadctl::render::AciRgb(aci);
    return RGB((c >> 16) & 255, (c >> 8) & 255, c & 255);
}

// Tells EndEdit what to do with the typed text: rename a layer or set a property.
enum class EditTarget { kNone, kRename, kProperty };

// Allocated by CreateSidePanels, reached through the window's user data and deleted on
// WM_NCDESTROY. The rectangles are valid only after Layout has run for the current size, dpi and
// visible sections.
struct Panels {
    HWND hwnd = nullptr, view = nullptr, edit = nullptr;
    PanelsHost host;
    int dpi = 96;
    bool showLayers = true, showProperties = true;
    std::vector<ui::LayerRow> rows;
    std::vector<edit::Property> props;
    // An index into rows, or -1 for none. Refresh clears it when it falls past the end, which is
    // what allows the delete button to index without another check.
    int selectedRow = -1;
    EditTarget editing = EditTarget::kNone;
    std::string editKey;  // the layer renamed or the property edited
    // Section boxes, in client coordinates.
    RECT layers = {}, properties = {}, newButton = {}, deleteButton = {};
    ui::LayerColumns columns;
    int propsTop = 0, nameWidth = 0;
    // What the rows were read from: the drawing, its revision and the selection.
    const cadctl::Drawing* seenDrawing = nullptr;
    // Together with the drawing pointer and the selection this is the fingerprint
    // SidePanelsRefresh compares, so that an unchanged drawing costs no rereading.
    std::uint64_t seenRevision = 0;
    std::vector<size_t> seenSelection;
};

// Null before WM_NCCREATE has stored the pointer and after WM_NCDESTROY has cleared it, so callers
// test the result.
Panels* StateOf(HWND hwnd) { return reinterpret_cast<Panels*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }
Panels* PanelsOfView(HWND view) {
    HWND p = static_cast<HWND>(GetPropW(view, kPanelsProp));
    return p && IsWindow(p) ? StateOf(p) : nullptr;
}

// Scales a length given for 96 dpi: 24 becomes 36 at 144 dpi.
int Px(const Panels& p, int v) { return MulDiv(v, p.dpi, 96); }

// Rereads everything the panels show. The fingerprint is stored in the same pass, and the
// properties are taken for the very selection that was stored, so the two cannot disagree.
void Refresh(Panels& p) {
    const cadctl::Drawing* d = p.host.editor ? p.host.editor->Current() : nullptr;
    p.rows = d ? ui::LayerRows(*d) : std::vector<ui::LayerRow>();
    p.props.clear();
    p.seenDrawing = d;
    p.seenRevision = d ? d->Revision() : 0;
    p.seenSelection = p.host.selection ? p.host.selection() : std::vector<size_t>();
    if (d) p.props = edit::PropertiesOf(*d, p.seenSelection);
    // The mark is kept by position, not by layer name.
    if (p.selectedRow >= static_cast<int>(p.rows.size())) p.selectedRow = -1;
}

// Works from p.dpi and the visibility flags, so these must be up to date before the call. With
// both sections shown a height of 601 splits at 300; a single section takes the whole height.
void Layout(Panels& p) {
    RECT rc;
    GetClientRect(p.hwnd, &rc);
    const int title = Px(p, 24);
    const int mid = p.showLayers && p.showProperties ? rc.bottom / 2 : rc.bottom;
    if (p.showLayers) {
        p.layers = {0, 0, rc.right, mid};
        // The buttons are placed from the right edge inwards. At 96 dpi and a width of 300, Delete
        // spans 236 to 296 and New 172 to 232.
        p.deleteButton = {rc.right - Px(p, 64), Px(p, 3), rc.right - Px(p, 4), title - Px(p, 3)};
        p.newButton = {p.deleteButton.left - Px(p, 64), Px(p, 3), p.deleteButton.left - Px(p, 4),
                       title - Px(p, 3)};
    } else {
        // The button boxes keep their old values here; clicks reach them only while the layer
        // section is shown.
        p.layers = {0, 0, 0, 0};
    }
    p.properties = p.showProperties ? RECT{0, p.showLayers ? mid : 0, rc.right, rc.bottom} : RECT{0, 0, 0, 0};
    p.columns = ui::LayerColumnsFor(rc.right, p.dpi);
    // Names get two fifths of the width, so 300 gives 120; clicks left of this line do not edit
    // anything.
    p.nameWidth = rc.right * 2 / 5;
    p.propsTop = p.properties.top + title;
}

// ---- Painting

void Button(HDC dc, const RECT& r, const std::wstring& text) {
    UniqueBrush b(CreateSolidBrush(RGB(250, 250, 250)));
    FillRect(dc, &r, b.get());
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    RECT t = r;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

void Title(Panels& p, HDC dc, const RECT& section, const std::wstring& text) {
    RECT t = {section.left, section.top, section.right, section.top + Px(p, 24)};
    UniqueBrush b(CreateSolidBrush(RGB(218, 222, 230)));
    FillRect(dc, &t, b.get());
    t.left += Px(p, 6);
    UniqueFont bold(MakeFont(p.dpi, Chinese(p.host.editor), true));
    // Declared after the font and so destroyed before it: a GDI object has to be out of the device
    // context before it is deleted.
    SelectScope sel(dc, bold.get());
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Draws one state symbol centred in its cell. The size s is half the symbol's width and follows
// the dpi, not the cell, so a narrow cell does not shrink it.
void Glyph(Panels& p, HDC dc, ui::LayerColumn col, const ui::LayerRow& r, RECT cell) {
    const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2, s = Px(p, 6);
    // The outline is one pixel at 96 dpi and two at 192; max keeps it at one on lower scales,
    // where the division gives zero.
    UniquePen ink(CreatePen(PS_SOLID, std::max(1, p.dpi / 96), RGB(60, 60, 60)));
    SelectScope selPen(dc, ink.get());
    switch (col) {
        case ui::LayerColumn::kCurrent:
            if (r.current) {
                UniquePen green(CreatePen(PS_SOLID, std::max(2, p.dpi / 48), RGB(0, 150, 60)));
                SelectScope g(dc, green.get());
                // A tick in three points: with s = 6 it goes from (-6, 0) down to (-2, 4) and up
                // to (6, -4) around the centre, y pointing down.
                POINT pts[3] = {{cx - s, cy}, {cx - s / 3, cy + s * 2 / 3}, {cx + s, cy - s * 2 / 3}};
                Polyline(dc, pts, 3);
            }
            break;
        case ui::LayerColumn::kOn: {  // a bulb: yellow when on
            UniqueBrush fill(CreateSolidBrush(r.on ? RGB(255, 210, 40) : RGB(170, 170, 190)));
            SelectScope b(dc, fill.get());
            Ellipse(dc, cx - s, cy - s, cx + s, cy + s);
            break;
        }
        case ui::LayerColumn::kFrozen:  // a snowflake when frozen, a sun when thawed
            if (r.frozen) {
                UniquePen blue(CreatePen(PS_SOLID, std::max(1, p.dpi / 96), RGB(40, 110, 220)));
                SelectScope b(dc, blue.get());
                for (int k = 0; k < 3; ++k) {
                    // Three full lines at 0, 60 and 120 degrees through the centre make the six
                    // arms.
                    const double a = k * 3.14159265 / 3;
                    MoveToEx(dc, cx + static_cast<int>(s * std::cos(a)),
                             cy + static_cast<int>(s * std::sin(a)), nullptr);
                    LineTo(dc, cx - static_cast<int>(s * std::cos(a)),
                           cy - static_cast<int>(s * std::sin(a)));
                }
            } else {
                UniqueBrush sun(CreateSolidBrush(RGB(255, 170, 0)));
                SelectScope b(dc, sun.get());
                Ellipse(dc, cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2);
            }
            break;
        case ui::LayerColumn::kLocked: {  // a padlock, its shackle open when unlocked
            UniqueBrush body(CreateSolidBrush(r.locked ? RGB(200, 150, 40) : RGB(230, 230, 230)));
            SelectScope b(dc, body.get());
            Rectangle(dc, cx - s * 2 / 3, cy - s / 6, cx + s * 2 / 3, cy + s);
            Arc(dc, cx - s / 2, cy - s, cx + s / 2, cy + s / 3, r.locked ? cx + s / 2 : cx + s / 2,
                cy - s / 6, cx - s / 2, r.locked ? cy - s / 6 : cy - s / 2);
            break;
        }
        case ui::LayerColumn::kColor: {
            UniqueBrush fill(CreateSolidBrush(AciColor(r.color, r.trueColor)));
            SelectScope b(dc, fill.get());
            Rectangle(dc, cx - s, cy - s, cx + s, cy + s);
            break;
        }
        default:
            break;
    }
}

// Draws the title bar, then the headings, then the rows. OnLayersClick computes the first row's
// top from the same title height and row height, so a change of either here must be made there
// too.
void PaintLayers(Panels& p, HDC dc) {
    const bool zh = Chinese(p.host.editor);
    Title(p, dc, p.layers, zh ? L"图层" : L"Layers");
    UniqueFont font(MakeFont(p.dpi, zh));
    SelectScope sel(dc, font.get());
    Button(dc, p.newButton, zh ? L"新建" : L"New");
    Button(dc, p.deleteButton, zh ? L"删除" : L"Delete");
    const ui::LayerColumns& c = p.columns;
    int y = p.layers.top + Px(p, 24);
    // Column titles.
    SetTextColor(dc, RGB(90, 90, 90));
    // The column that marks the current layer has no entry and stays without a heading.
    const struct {
        int x;
        const wchar_t *en, *zh;
    } heads[] = {{c.name, L"Name", L"名称"},    {c.on, L"On", L"开"},     {c.frozen, L"Frz", L"冻"},
                 {c.locked, L"Lck", L"锁"},     {c.color, L"Col", L"色"}, {c.linetype, L"Linetype", L"线型"},
                 {c.lineweight, L"LW", L"线宽"}};
    for (const auto& h : heads) {
        RECT r = {h.x + 2, y, h.x + Px(p, 80), y + c.rowHeight};
        const wchar_t* t = zh ? h.zh : h.en;
        DrawTextW(dc, t, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    y += c.rowHeight;
    SetTextColor(dc, RGB(20, 20, 20));
    // A row is drawn only if it fits whole above the section's end; the list stops there, as there
    // is no scrolling.
    for (size_t i = 0; i < p.rows.size() && y + c.rowHeight <= p.layers.bottom; ++i, y += c.rowHeight) {
        const ui::LayerRow& r = p.rows[i];
        RECT row = {0, y, c.width, y + c.rowHeight};
        if (static_cast<int>(i) == p.selectedRow) {
            UniqueBrush hot(CreateSolidBrush(RGB(204, 228, 247)));
            FillRect(dc, &row, hot.get());
        }
        for (ui::LayerColumn col : {ui::LayerColumn::kCurrent, ui::LayerColumn::kOn, ui::LayerColumn::kFrozen,
                                    ui::LayerColumn::kLocked, ui::LayerColumn::kColor}) {
            // A cell runs from its column's left edge to the left edge of the next column. The
            // columns follow each other as current, name, on, frozen, locked, colour, linetype,
            // which is why the current cell ends at the name.
            const int x0 = col == ui::LayerColumn::kCurrent  ? c.current
                           : col == ui::LayerColumn::kOn     ? c.on
                           : col == ui::LayerColumn::kFrozen ? c.frozen
                           : col == ui::LayerColumn::kLocked ? c.locked
                                                             : c.color;
            const int x1 = col == ui::LayerColumn::kCurrent  ? c.name
                           : col == ui::LayerColumn::kOn     ? c.frozen
                           : col == ui::LayerColumn::kFrozen ? c.locked
                           : col == ui::LayerColumn::kLocked ? c.color
                                                             : c.linetype;
            Glyph(p, dc, col, r, {x0, y, x1, y + c.rowHeight});
        }
        const std::wstring name = W(r.name), lt = W(r.linetype), lw = W(edit::LineweightText(r.lineweight));
        RECT nr = {c.name + 2, y, c.on - 2, y + c.rowHeight};
        // DT_NOPREFIX shows an ampersand in a layer name as it is instead of underlining the next
        // letter.
        DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &nr,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        RECT tr = {c.linetype + 2, y, c.lineweight - 2, y + c.rowHeight};
        DrawTextW(dc, lt.c_str(), static_cast<int>(lt.size()), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        RECT wr = {c.lineweight + 2, y, c.width - 2, y + c.rowHeight};
        DrawTextW(dc, lw.c_str(), static_cast<int>(lw.size()), &wr,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

void PaintProperties(Panels& p, HDC dc) {
    const bool zh = Chinese(p.host.editor);
    Title(p, dc, p.properties, zh ? L"特性" : L"Properties");
    UniqueFont font(MakeFont(p.dpi, zh));
    SelectScope sel(dc, font.get());
    int y = p.propsTop;
    // OnPropertiesClick divides by this same height to find the row, so the two must stay equal.
    const int h = Px(p, 20);
    if (p.props.empty()) {
        RECT r = {Px(p, 6), y, p.properties.right, y + h};
        SetTextColor(dc, RGB(110, 110, 110));
        DrawTextW(dc, zh ? L"未选择对象" : L"No selection", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        return;
    }
    UniquePen grid(CreatePen(PS_SOLID, 1, RGB(220, 222, 228)));
    for (const edit::Property& prop : p.props) {
        if (y + h > p.properties.bottom) break;
        RECT nr = {Px(p, 6), y, p.nameWidth, y + h};
        RECT vr = {p.nameWidth + Px(p, 4), y, p.properties.right - Px(p, 4), y + h};
        SetTextColor(dc, RGB(60, 60, 60));
        const std::wstring n = W(prop.name), v = W(prop.value);
        DrawTextW(dc, n.c_str(), static_cast<int>(n.size()), &nr,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        // Black text marks a value that a click can change, grey one that is only shown.
        SetTextColor(dc, prop.editable ? RGB(0, 0, 0) : RGB(120, 120, 120));
        DrawTextW(dc, v.c_str(), static_cast<int>(v.size()), &vr,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        SelectScope g(dc, grid.get());
        // The line takes the row's last pixel: with a height of 20, a row starting at 100 gets it
        // at 119.
        MoveToEx(dc, 0, y + h - 1, nullptr);
        LineTo(dc, p.properties.right, y + h - 1);
        y += h;
    }
}

// Draws the whole client area in memory and copies it in one step. Since the background is filled
// here, WM_ERASEBKGND has nothing to do and the window does not flicker.
void Paint(Panels& p) {
    PaintScope paint(p.hwnd);
    RECT rc;
    GetClientRect(p.hwnd, &rc);
    UniqueMemDc mem(CreateCompatibleDC(paint.dc()));
    // Made from the window's context because a new memory context is monochrome, and a bitmap made
    // from that would lose the colours. The sides are at least 1 so that an empty client area
    // still yields a bitmap.
    UniqueBitmap bmp(
        CreateCompatibleBitmap(paint.dc(), std::max<LONG>(1, rc.right), std::max<LONG>(1, rc.bottom)));
    if (!mem || !bmp) return;
    SelectScope sel(mem.get(), bmp.get());
    UniqueBrush back(CreateSolidBrush(RGB(244, 245, 248)));
    FillRect(mem.get(), &rc, back.get());
    SetBkMode(mem.get(), TRANSPARENT);
    if (p.showLayers) PaintLayers(p, mem.get());
    if (p.showProperties) PaintProperties(p, mem.get());
    // The edge towards the drawing.
    RECT edge = {0, 0, 1, rc.bottom};
    // Drawn after the sections, which would otherwise paint over it.
    FillRect(mem.get(), &edge, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    BitBlt(paint.dc(), 0, 0, rc.right, rc.bottom, mem.get(), 0, 0, SRCCOPY);
}

// ---- Actions

void Tell(Panels& p, const std::string& why) {
    if (why.empty()) return;
    if (cadseam::BoxesSilenced()) return;
    const bool zh = Chinese(p.host.editor);
    HWND owner = GetAncestor(p.view, GA_ROOT);
    MessageBoxW(owner ? owner : p.hwnd, W(why).c_str(), zh ? L"VelmoraCAD 图纸" : L"VelmoraCAD drawing",
                MB_OK | MB_ICONINFORMATION);
}

void Changed(Panels& p) {
    Refresh(p);
    InvalidateRect(p.hwnd, nullptr, FALSE);
}

// Refreshes even when the host reports a failure, so the rows show what the drawing holds now
// rather than what was asked for.
void RunOp(Panels& p, edit::LayerOp op) {
    if (!p.host.layer) return;
    Tell(p, p.host.layer(op));
    Changed(p);
}

// A popup menu of `items` under the pointer; the chosen index or -1.
int Choose(Panels& p, const std::vector<std::wstring>& items) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return -1;
    // Separators use up an index as well, so the result can be used directly in the caller's
    // parallel list: item 2 has the id 102 and comes back as 2.
    for (size_t i = 0; i < items.size(); ++i)
        AppendMenuW(menu.get(), items[i].empty() ? MF_SEPARATOR : MF_STRING, kMenuBase + i, items[i].c_str());
    POINT pt;
    GetCursorPos(&pt);
    // TPM_RETURNCMD hands the choice back from the call itself, so no WM_COMMAND handler is
    // needed. The call returns only when the menu has closed.
    const UINT cmd = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY, pt.x, pt.y, 0, p.hwnd, nullptr);
    return cmd >= kMenuBase && cmd < kMenuBase + items.size() ? static_cast<int>(cmd - kMenuBase) : -1;
}

// The true colour dialog (comdlg32, loaded when asked for).
bool AskTrueColor(Panels& p, int32_t& rgb) {
    UniqueModule lib(LoadLibraryW(L"comdlg32.dll"));
    if (!lib) return false;
    using ChooseColorFn = BOOL(WINAPI*)(LPCHOOSECOLORW);
    const auto fn =
        reinterpret_cast<ChooseColorFn>(reinterpret_cast<void*>(GetProcAddress(lib.get(), "ChooseColorW")));
    if (!fn) return false;
    // Static, so that the custom colours a user mixes are still there the next time the dialog
    // opens in this process.
    static COLORREF custom[16] = {};
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = GetAncestor(p.view, GA_ROOT);
    cc.rgbResult = RGB(255, 0, 0);
    cc.lpCustColors = custom;
    cc.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (!fn(&cc)) return false;
    // Turns the dialog's COLORREF round into red-first order, the one AciColor takes apart: red
    // 255, green 128, blue 0 become 0xFF8000.
    rgb = (GetRValue(cc.rgbResult) << 16) | (GetGValue(cc.rgbResult) << 8) | GetBValue(cc.rgbResult);
    return true;
}

// Colours: the first nine indexes, greys, and a true colour; `byValues` adds ByLayer
// and ByBlock (for entities). Returns the text ParseColor reads, or "".
std::string ChooseColor(Panels& p, bool byValues) {
    const bool zh = Chinese(p.host.editor);
    const wchar_t* en[] = {L"1 Red",     L"2 Yellow",      L"3 Green", L"4 Cyan",      L"5 Blue",
                           L"6 Magenta", L"7 White/Black", L"8 Grey",  L"9 Light grey"};
    const wchar_t* cn[] = {L"1 红",   L"2 黄",    L"3 绿", L"4 青",  L"5 蓝",
                           L"6 洋红", L"7 白/黑", L"8 灰", L"9 浅灰"};
    // The two lists grow in step, separators included, because the menu's index picks the value.
    // With ByLayer and ByBlock in front, Green is item 5 and its value is "3"; without them it is
    // item 2 with the same value.
    std::vector<std::wstring> items;
    std::vector<std::string> values;
    if (byValues) {
        items = {L"ByLayer", L"ByBlock", L""};
        values = {"ByLayer", "ByBlock", ""};
    }
    for (int i = 0; i < 9; ++i) {
        items.push_back(zh ? cn[i] : en[i]);
        values.push_back(std::to_string(i + 1));
    }
    items.push_back(L"");
    values.push_back("");
    items.push_back(zh ? L"真彩色…" : L"True colour…");
    values.push_back("*true");
    const int k = Choose(p, items);
    // A dismissed menu gives the empty text, which callers take as leaving the colour alone.
    if (k < 0 || values[static_cast<size_t>(k)].empty()) return {};
    if (values[static_cast<size_t>(k)] == "*true") {
        int32_t rgb = 0;
        if (!AskTrueColor(p, rgb)) return {};
        // An orange of 0xFF8000 is returned as "255,128,0".
        return std::to_string((rgb >> 16) & 255) + "," + std::to_string((rgb >> 8) & 255) + "," +
               std::to_string(rgb & 255);
    }
    return values[static_cast<size_t>(k)];
}

std::string ChooseLinetype(Panels& p, bool byValues) {
    const cadctl::Drawing* d = p.host.editor ? p.host.editor->Current() : nullptr;
    std::vector<std::string> names;
    if (byValues) names = {"ByLayer", "ByBlock"};
    names.push_back("Continuous");
    // The three standard names are skipped in any letter case, so a drawing that lists them itself
    // does not put them in the menu twice, nor offer ByLayer where the caller did not want it.
    if (d)
        for (const cadctl::Linetype& lt : d->linetypes)
            if (!cadctl::EqualsNoCase(lt.name, "CONTINUOUS") && !cadctl::EqualsNoCase(lt.name, "BYLAYER") &&
                !cadctl::EqualsNoCase(lt.name, "BYBLOCK"))
                names.push_back(lt.name);
    std::vector<std::wstring> items;
    for (const std::string& n : names) items.push_back(W(n));
    const int k = Choose(p, items);
    return k < 0 ? std::string() : names[static_cast<size_t>(k)];
}

std::string ChooseLineweight(Panels& p, bool byValues) {
    std::vector<std::string> values;
    if (byValues) values = {"ByLayer", "ByBlock"};
    // Each entry is made by LineweightText, so the menu shows a weight in the same words as the
    // layer rows.
    values.push_back("Default");
    for (int lw :
         {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211})
        values.push_back(edit::LineweightText(lw));
    std::vector<std::wstring> items;
    for (const std::string& v : values) items.push_back(W(v));
    const int k = Choose(p, items);
    return k < 0 ? std::string() : values[static_cast<size_t>(k)];
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Closes the in-place box and, with commit, carries out the edit. Calling it with no box open does
// nothing, so the several events that end an edit may follow one another.
void EndEdit(Panels& p, bool commit) {
    if (!p.edit) return;
    HWND e = p.edit;
    // Cleared before DestroyWindow because destroying the focused box sends it WM_KILLFOCUS;
    // EditProc then sees another handle in p.edit and posts no second ending.
    p.edit = nullptr;
    // One more than the length leaves room for the terminator; the resize then cuts to what was
    // copied, so "Wall" is read into 5 characters and kept as 4.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(e)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(e, &text[0], static_cast<int>(text.size()))));
    const EditTarget target = p.editing;
    p.editing = EditTarget::kNone;
    // The box goes before the operation runs, since that may open a message box and rereads the
    // rows the box was lying on.
    DestroyWindow(e);
    if (!commit) return;
    if (target == EditTarget::kRename) {
        edit::LayerOp op;
        op.kind = edit::LayerOp::kRename;
        op.layer = p.editKey;
        op.text = U(text);
        // The comparison is exact: an untouched name causes no operation, while a change of letter
        // case alone does.
        if (op.text != op.layer) RunOp(p, op);
    } else if (target == EditTarget::kProperty && p.host.setProperty) {
        Tell(p, p.host.setProperty(p.editKey, U(text)));
        Changed(p);
    }
}

// Opens the edit box over a cell; box is in the panel's client coordinates. A box still open is
// dropped without applying its text, though the mouse handler has normally committed it by then.
void BeginEdit(Panels& p, EditTarget target, const std::string& key, const std::string& value, RECT box) {
    EndEdit(p, false);
    p.edit = CreateWindowExW(0, L"EDIT", W(value).c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                             box.left, box.top, box.right - box.left, box.bottom - box.top, p.hwnd, nullptr,
                             g_module, nullptr);
    if (!p.edit) return;
    p.editing = target;
    p.editKey = key;
    SendMessageW(p.edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    // The old procedure is kept on the box itself, so EditProc can pass on what it does not handle
    // without looking at the panel's state.
    SetPropW(p.edit, kOldEditProc,
             reinterpret_cast<HANDLE>(
                 SetWindowLongPtrW(p.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc))));
    // Selects the whole text, so typing replaces it.
    SendMessageW(p.edit, EM_SETSEL, 0, -1);
    // Losing this focus later is what ends the edit when the user clicks elsewhere.
    SetFocus(p.edit);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Read before anything else: WM_NCDESTROY removes the property below, and that message must
    // still reach the old procedure.
    const auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOldEditProc));
    try {
        Panels* p = StateOf(GetParent(hwnd));
        if (p && msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) {
            // Enter commits and Escape drops the text. The box is destroyed by this call, so the
            // message must not be passed on to it.
            EndEdit(*p, wp == VK_RETURN);
            return 0;
        }
        // Swallows the characters of the same two keys, at which a single-line edit box would
        // beep.
        if (p && msg == WM_CHAR && (wp == L'\r' || wp == 27)) return 0;
        if (p && msg == WM_KILLFOCUS && p->edit == hwnd) {
            PostMessageW(p->hwnd, WM_APP, 0, 0);  // ended after the focus has moved
        }
        if (msg == WM_NCDESTROY) RemovePropW(hwnd, kOldEditProc);
    } catch (...) {
        // An exception must not leave a window procedure, as the frames above belong to the
        // system.
        return 0;
    }
    return old ? CallWindowProcW(old, hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

// Turns a click in the layer section into one layer operation. The buttons are tested first, then
// the rows, and a click on the title or the headings ends without effect.
void OnLayersClick(Panels& p, int x, int y, bool dbl) {
    POINT pt = {x, y};
    if (PtInRect(&p.newButton, pt)) {
        const cadctl::Drawing* d = p.host.editor ? p.host.editor->Current() : nullptr;
        if (!d) return;
        edit::LayerOp op;
        op.kind = edit::LayerOp::kNew;
        op.layer = ui::NextLayerName(*d);
        return RunOp(p, op);
    }
    if (PtInRect(&p.deleteButton, pt)) {
        if (p.selectedRow < 0) return;
        edit::LayerOp op;
        op.kind = edit::LayerOp::kDelete;
        op.layer = p.rows[static_cast<size_t>(p.selectedRow)].name;
        return RunOp(p, op);
    }
    // With a row height of 20 at 96 dpi the first row starts at 44, so a click at y = 70 gives (70
    // - 44) / 20 = row 1.
    const int first = p.layers.top + Px(p, 24) + p.columns.rowHeight;
    if (y < first) return;
    const int row = (y - first) / p.columns.rowHeight;
    if (row < 0 || row >= static_cast<int>(p.rows.size())) return;
    // Any column selects the row, so clicking a layer's bulb also makes it the one Delete acts on.
    p.selectedRow = row;
    const ui::LayerRow& r = p.rows[static_cast<size_t>(row)];
    edit::LayerOp op;
    op.layer = r.name;
    switch (ui::HitLayerColumn(p.columns, x)) {
        case ui::LayerColumn::kCurrent:
            op.kind = edit::LayerOp::kCurrent;
            return RunOp(p, op);
        case ui::LayerColumn::kName:
            // A single click only selects; the second click of a pair opens the rename box, from
            // the name's left edge to the next column.
            if (dbl) {
                op.kind = edit::LayerOp::kCurrent;
                const int top = first + row * p.columns.rowHeight;
                BeginEdit(p, EditTarget::kRename, r.name, r.name,
                          {p.columns.name, top, p.columns.on, top + p.columns.rowHeight});
            }
            InvalidateRect(p.hwnd, nullptr, FALSE);
            return;
        case ui::LayerColumn::kOn:
            op.kind = edit::LayerOp::kOn;
            // The flag is the state wanted, so it is the opposite of what the row shows.
            op.flag = !r.on;
            return RunOp(p, op);
        case ui::LayerColumn::kFrozen:
            op.kind = edit::LayerOp::kFreeze;
            op.flag = !r.frozen;
            return RunOp(p, op);
        case ui::LayerColumn::kLocked:
            op.kind = edit::LayerOp::kLock;
            op.flag = !r.locked;
            return RunOp(p, op);
        case ui::LayerColumn::kColor: {
            const std::string c = ChooseColor(p, false);
            int aci = r.color;
            // Minus one stands for no true colour, the case in which AciColor draws by the index.
            int32_t rgb = -1;
            if (c.empty() || !edit::ParseColor(c, aci, rgb)) return;
            op.kind = edit::LayerOp::kColor;
            op.aci = aci;
            op.trueColor = rgb;
            return RunOp(p, op);
        }
        case ui::LayerColumn::kLinetype:
            op.text = ChooseLinetype(p, false);
            if (op.text.empty()) return;
            op.kind = edit::LayerOp::kLinetype;
            return RunOp(p, op);
        case ui::LayerColumn::kLineweight: {
            const std::string t = ChooseLineweight(p, false);
            if (t.empty() || !edit::ParseLineweight(t, op.lineweight)) return;
            op.kind = edit::LayerOp::kLineweight;
            return RunOp(p, op);
        }
        case ui::LayerColumn::kNone:
            return;
    }
}

// Starts an edit of the value under the pointer: from a menu for the four properties with a fixed
// choice, in a text box for the rest.
void OnPropertiesClick(Panels& p, int x, int y) {
    const int h = Px(p, 20);
    // Also keeps the difference below from being negative before it is turned into an unsigned row
    // number. At 96 dpi with propsTop at 324, a click at y = 370 gives 46 / 20 = row 2.
    if (y < p.propsTop || x < p.nameWidth) return;
    const size_t row = static_cast<size_t>((y - p.propsTop) / h);
    if (row >= p.props.size() || !p.props[row].editable || !p.host.setProperty) return;
    const edit::Property& prop = p.props[row];
    std::string value;
    // The names are compared in English even when the panel is shown in Chinese, because the
    // properties' names are not translated here.
    if (prop.name == "Color") {
        value = ChooseColor(p, true);
    } else if (prop.name == "Linetype") {
        value = ChooseLinetype(p, true);
    } else if (prop.name == "Lineweight") {
        value = ChooseLineweight(p, true);
    } else if (prop.name == "Layer") {
        std::vector<std::wstring> items;
        std::vector<std::string> names;
        for (const ui::LayerRow& r : p.rows) {
            names.push_back(r.name);
            items.push_back(W(r.name));
        }
        const int k = Choose(p, items);
        if (k >= 0) value = names[static_cast<size_t>(k)];
    } else {
        const int top = p.propsTop + static_cast<int>(row) * h;
        // When the selected objects differ in this value the box starts empty rather than with the
        // value of one of them.
        BeginEdit(p, EditTarget::kProperty, prop.name, prop.varies ? std::string() : prop.value,
                  {p.nameWidth, top, p.properties.right - Px(p, 2), top + h});
        return;
    }
    // Empty means that the menu or the colour dialog was dismissed, so nothing is set.
    if (value.empty()) return;
    Tell(p, p.host.setProperty(prop.name, value));
    Changed(p);
}

// Routes the window's messages and ties the state's life to the window. The state is looked up
// again for each message and may be null.
LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Panels* p = StateOf(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            // The pointer given to CreateWindowExW arrives here, before the messages that need the
            // state.
            auto* state = static_cast<Panels*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
            state->hwnd = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
            break;
        }
        case WM_NCDESTROY:
            if (p) {
                // Cleared before the delete, so that no later message can find freed state. Child
                // windows are already gone at WM_NCDESTROY, so the edit box has had the state for
                // its own last messages.
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                // The view may be on its way out itself, hence the check that it still exists.
                if (p->view && IsWindow(p->view)) RemovePropW(p->view, kPanelsProp);
                delete p;
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            if (p) {
                Paint(*p);
                return 0;
            }
            break;
        case WM_SIZE:
            if (p) Layout(*p);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (p) {
                // Commits an open edit before the click is looked at. The commit may reread the
                // rows, so the click is then matched against the new ones.
                EndEdit(*p, true);
                // The words are taken as signed, because client coordinates can be negative.
                const int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
                POINT pt = {x, y};
                if (p->showLayers && PtInRect(&p->layers, pt))
                    OnLayersClick(*p, x, y, msg == WM_LBUTTONDBLCLK);
                else if (p->showProperties && PtInRect(&p->properties, pt))
                    OnPropertiesClick(*p, x, y);
            }
            return 0;
        case WM_APP:  // the in-place editor lost the focus
            // Does nothing if the edit was already ended between the posting and now.
            if (p) EndEdit(*p, true);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK PanelsProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        return HandleMessage(hwnd, msg, wp, lp);
    } catch (...) {
        return 0;
    }
}

bool g_registered = false;

// Brings the window in line with the view's size, the dpi, the ribbon setting and the two flags.
// It can be called at any time after creation, and the panels show only while the ribbon is on.
void Place(Panels& p) {
    const bool ribbon = p.host.editor && p.host.editor->GetSettings().ribbon;
    const bool shown = ribbon && (p.showLayers || p.showProperties);
    if (!shown) {
        // An edit box in a window about to be hidden could not be finished, so its text is
        // dropped.
        EndEdit(p, false);
        ShowWindow(p.hwnd, SW_HIDE);
        return;
    }
    p.dpi = DpiOf(p.view);
    RECT rc;
    GetClientRect(p.view, &rc);
    const int top = 26 + ChromeHeight(p.view);
    // Never more than half the view: if the panel wants 300 pixels and the view has 500, it gets
    // 250.
    const int width = std::min<int>(ui::PanelWidthForDpi(p.dpi), std::max<LONG>(0, rc.right / 2));
    // Goes to the top of the view's children without taking the activation, so typing stays where
    // it was.
    SetWindowPos(p.hwnd, HWND_TOP, rc.right - width, top, width, std::max<LONG>(0, rc.bottom - top),
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Called here as well as on WM_SIZE: showing or hiding one of the two sections moves the split
    // but leaves the window's size alone, and then no WM_SIZE comes.
    Layout(p);
    Refresh(p);
    InvalidateRect(p.hwnd, nullptr, FALSE);
}

}  // namespace

HWND CreateSidePanels(HWND view, PanelsHost host) {
    if (!view) return nullptr;
    if (!g_registered) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        // Without this style Windows sends no WM_LBUTTONDBLCLK, and renaming could not be started.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = PanelsProc;
        wc.hInstance = g_module;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kPanelsClass;
        // A class that already exists counts as registered.
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
        g_registered = true;
    }
    auto state = std::make_unique<Panels>();
    state->view = view;
    state->host = std::move(host);
    // Without a stored value both sections start hidden, until a toggle turns one on.
    state->showLayers = ReadSetting(L"LayersPanel", 0) != 0;
    state->showProperties = ReadSetting(L"PropertiesPanel", 0) != 0;
    // Created without WS_VISIBLE at a token size; Place decides whether it shows and how large it
    // is.
    HWND hwnd = CreateWindowExW(0, kPanelsClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 1,
                                1, view, nullptr, g_module, state.get());
    if (!hwnd) return nullptr;
    // From here on the window owns the state and deletes it on WM_NCDESTROY.
    Panels* p = state.release();
    SetPropW(view, kPanelsProp, hwnd);
    Place(*p);
    return hwnd;
}

// The width the panels take from the view, and 0 when there are none or they are hidden, so a
// caller can subtract it without a test.
int SidePanelsWidth(HWND view) {
    Panels* p = PanelsOfView(view);
    if (!p || !IsWindowVisible(p->hwnd)) return 0;
    RECT r;
    GetWindowRect(p->hwnd, &r);
    return r.right - r.left;
}

// Flips one section and stores the choice for the next start. Another name flips nothing, though
// the panels are still placed again.
void ToggleSidePanel(HWND view, const std::string& which) {
    Panels* p = PanelsOfView(view);
    if (!p) return;
    if (which == "LAYER") {
        p->showLayers = !p->showLayers;
        WriteSetting(L"LayersPanel", p->showLayers ? 1 : 0);
    } else if (which == "PROPERTIES") {
        p->showProperties = !p->showProperties;
        WriteSetting(L"PropertiesPanel", p->showProperties ? 1 : 0);
    }
    Place(*p);
    // The view is repainted too, since the area the panels leave to it may have changed.
    InvalidateRect(view, nullptr, FALSE);
}

void SidePanelsChanged(HWND view) {
    Panels* p = PanelsOfView(view);
    if (p) Place(*p);
}

void SidePanelsRefresh(HWND view) {
    Panels* p = PanelsOfView(view);
    // An open edit box holds the refresh back, so that the rows do not move under it; ending the
    // edit with a change refreshes them anyway.
    if (!p || !IsWindowVisible(p->hwnd) || p->edit) return;
    const cadctl::Drawing* d = p->host.editor ? p->host.editor->Current() : nullptr;
    const std::vector<size_t> sel = p->host.selection ? p->host.selection() : std::vector<size_t>();
    // Any one difference is enough: another drawing, an edit that raised the revision, or another
    // selection. Without a drawing the revision counts as 0, as in Refresh.
    if (d == p->seenDrawing && (d ? d->Revision() : 0) == p->seenRevision && sel == p->seenSelection) return;
    Refresh(*p);
    InvalidateRect(p->hwnd, nullptr, FALSE);
}

void UnregisterSidePanelClasses() {
    if (!g_registered) return;
    UnregisterClassW(kPanelsClass, g_module);
    // Lets a later CreateSidePanels register the class again.
    g_registered = false;
}
