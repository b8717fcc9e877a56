#include "Chrome.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Module.h"
#include "Utf.h"
#include "Xml.h"
#include "ui/RecentFiles.h"
#include "ui/Ribbon.h"
#include "ui/Tabs.h"
#include "velmora/win/Owned.h"

using velmora::win::PaintScope;
using velmora::win::SelectScope;
using velmora::win::UniqueBitmap;
using velmora::win::UniqueBrush;
using velmora::win::UniqueFont;
using velmora::win::UniqueMemDc;
using velmora::win::UniqueMenu;
using velmora::win::UniquePen;
using velmora::win::UniqueRegKey;
using velmora::win::UniqueWindow;

namespace ui = cadctl::ui;

namespace {

std::wstring ToWide(const std::string& utf8) {
    const std::u16string u = cadctl::Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string ToUtf8(const std::wstring& w) {
    return cadctl::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

const wchar_t kChromeClass[] = L"CADEditorChrome";
const wchar_t kTipClass[] = L"CADEditorChromeTip";
const wchar_t kChromeProp[] = L"CADEditorChrome";
const wchar_t kSettingsKey[] = L"Software\\VelmoraCAD\\CADControl";
const UINT_PTR kTipTimer = 1;
const UINT kTipDelayMs = 500;
const UINT kRecentBase = 100, kRemoveMissing = 99, kToolBase = 1000;

int DpiOf(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto fn = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (fn) {
        const UINT dpi = fn(hwnd);
        if (dpi) return static_cast<int>(dpi);
    }
    HDC dc = GetDC(hwnd);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(hwnd, dc);
    return dpi > 0 ? dpi : 96;
}

bool Chinese(const cadctl::Editor* e) {
    return e && cadctl::EqualsNoCase(e->GetSettings().language, "Chinese");
}

// ---- The user's recent files (HKCU, one text value).

ui::RecentFiles LoadRecent() {
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), L"RecentFiles", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size > 64 * 1024)
        return {};
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), L"RecentFiles", nullptr, &type, reinterpret_cast<BYTE*>(&text[0]),
                         &size) != ERROR_SUCCESS)
        return {};
    text.resize(wcsnlen(text.c_str(), text.size()));
    return ui::RecentFiles::FromText(ToUtf8(text));
}

void StoreRecent(const ui::RecentFiles& r) {
    UniqueRegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring text = ToWide(r.ToText());
    RegSetValueExW(key.get(), L"RecentFiles", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::wstring XmlAttr(const std::string& s) { return ToWide(cadctl::XmlEscape(s)); }

// ---- The chrome's state

struct Chrome {
    HWND hwnd = nullptr;
    HWND view = nullptr;
    ChromeHost host;
    UniqueWindow tip;
    int dpi = 96;
    std::vector<ui::TabInfo> tabs;
    std::vector<ui::TabBox> tabBoxes;
    ui::TabMetrics tabMetrics;
    ui::RibbonLayout ribbon;
    int hoverButton = -1;  // index into ribbon.buttons
    int hoverTab = -1;
    bool hoverClose = false;
    bool tracking = false;
    std::wstring tipText;

    int Height() const { return tabMetrics.height + ribbon.metrics.height; }
};

Chrome* StateOf(HWND hwnd) { return reinterpret_cast<Chrome*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }
Chrome* ChromeOfView(HWND view) {
    HWND c = static_cast<HWND>(GetPropW(view, kChromeProp));
    return c && IsWindow(c) ? StateOf(c) : nullptr;
}

HFONT MakeFont(int dpi, bool zh, int points = 9) {
    const int px = -MulDiv(points, dpi, 72);
    return CreateFontW(px, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                       zh ? L"Microsoft YaHei" : L"Tahoma");
}

int TextWidth(HDC dc, const std::wstring& s) {
    SIZE sz = {0, 0};
    GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
    return sz.cx;
}

void Layout(Chrome& c) {
    c.dpi = DpiOf(c.hwnd);
    const bool zh = Chinese(c.host.editor);
    c.tabs = c.host.editor ? ui::TabsFromDrawingsList(c.host.editor->DrawingsListXml())
                           : std::vector<ui::TabInfo>();
    c.tabMetrics = ui::TabMetricsForDpi(c.dpi);
    RECT rc;
    GetClientRect(c.view, &rc);
    HDC dc = GetDC(c.hwnd);
    std::vector<int> textWidths, labelWidths;
    {
        UniqueFont font(MakeFont(c.dpi, zh));
        SelectScope sel(dc, font.get());
        for (const ui::TabInfo& t : c.tabs) textWidths.push_back(TextWidth(dc, ToWide(ui::TabLabel(t))));
        UniqueFont small(MakeFont(c.dpi, zh, 8));
        SelectScope sel2(dc, small.get());
        for (const ui::Group& g : ui::RibbonGroups())
            labelWidths.push_back(TextWidth(dc, ToWide(zh ? g.chinese : g.english)));
    }
    ReleaseDC(c.hwnd, dc);
    c.tabBoxes = ui::LayoutTabs(textWidths, rc.right - rc.left, c.tabMetrics);
    c.ribbon = ui::LayoutRibbon(rc.right - rc.left, c.dpi, labelWidths);
}

// ---- Painting

COLORREF Ink(bool dark) { return dark ? RGB(225, 225, 225) : RGB(40, 40, 40); }

void DrawIcon(HDC dc, const std::vector<ui::IconStroke>& icon, RECT box, bool dark, bool enabled, int dpi) {
    const double scale = (box.right - box.left) / 20.0;  // a 16-unit icon with a margin of 2 each side
    const double ox = box.left + 2 * scale, oy = box.top + 2 * scale;
    const COLORREF ink = enabled ? Ink(dark) : RGB(150, 150, 150);
    const COLORREF accent = enabled ? RGB(0, 110, 200) : RGB(170, 170, 170);
    const int width = std::max(1, dpi / 96);
    for (const ui::IconStroke& s : icon) {
        std::vector<POINT> pts;
        for (const cadctl::Point2& p : s.points)
            pts.push_back(
                {static_cast<LONG>(ox + p.x * scale + 0.5), static_cast<LONG>(oy + p.y * scale + 0.5)});
        if (pts.empty()) continue;
        const COLORREF col = s.accent ? accent : ink;
        UniquePen pen(CreatePen(PS_SOLID, width, col));
        SelectScope selPen(dc, pen.get());
        if (s.filled) {
            UniqueBrush brush(CreateSolidBrush(col));
            SelectScope selBrush(dc, brush.get());
            Polygon(dc, pts.data(), static_cast<int>(pts.size()));
        } else {
            if (s.closed) pts.push_back(pts.front());
            Polyline(dc, pts.data(), static_cast<int>(pts.size()));
        }
    }
}

void PaintChrome(Chrome& c, HDC dc, const RECT& rc) {
    const bool dark = c.host.editor && c.host.editor->GetSettings().blackBackground;
    const bool zh = Chinese(c.host.editor);
    UniqueBrush back(CreateSolidBrush(dark ? RGB(45, 45, 48) : RGB(240, 241, 244)));
    FillRect(dc, &rc, back.get());
    SetBkMode(dc, TRANSPARENT);
    // Tabs.
    const ui::TabMetrics& m = c.tabMetrics;
    UniqueBrush tabRow(CreateSolidBrush(dark ? RGB(30, 30, 32) : RGB(218, 222, 230)));
    RECT row = {rc.left, rc.top, rc.right, rc.top + m.height};
    FillRect(dc, &row, tabRow.get());
    UniqueFont font(MakeFont(c.dpi, zh));
    {
        SelectScope sel(dc, font.get());
        for (size_t i = 0; i < c.tabBoxes.size() && i < c.tabs.size(); ++i) {
            const ui::TabBox& b = c.tabBoxes[i];
            RECT r = {b.x, 0, b.x + b.width - 1, m.height};
            const bool current = c.tabs[i].current;
            const bool hover = static_cast<int>(i) == c.hoverTab;
            UniqueBrush fill(CreateSolidBrush(current ? (dark ? RGB(45, 45, 48) : RGB(240, 241, 244))
                                              : hover ? (dark ? RGB(60, 60, 64) : RGB(230, 233, 238))
                                                      : (dark ? RGB(38, 38, 40) : RGB(208, 212, 220))));
            FillRect(dc, &r, fill.get());
            if (current) {
                RECT mark = {r.left, r.top, r.right, r.top + std::max(2, c.dpi / 48)};
                UniqueBrush blue(CreateSolidBrush(RGB(0, 110, 200)));
                FillRect(dc, &mark, blue.get());
            }
            SetTextColor(dc, Ink(dark));
            const std::wstring label = ToWide(ui::TabLabel(c.tabs[i]));
            RECT tr = {r.left + m.padding, r.top, b.closeX - m.padding / 2, r.bottom};
            DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &tr,
                      DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
            // The close button: a cross, on a light square while the pointer is on it.
            RECT cr = {b.closeX, b.closeY, b.closeX + m.close, b.closeY + m.close};
            if (hover && c.hoverClose) {
                UniqueBrush hot(CreateSolidBrush(RGB(232, 17, 35)));
                FillRect(dc, &cr, hot.get());
            }
            UniquePen pen(CreatePen(PS_SOLID, std::max(1, c.dpi / 96),
                                    hover && c.hoverClose ? RGB(255, 255, 255) : Ink(dark)));
            SelectScope selPen(dc, pen.get());
            const int inset = m.close / 4;
            MoveToEx(dc, cr.left + inset, cr.top + inset, nullptr);
            LineTo(dc, cr.right - inset, cr.bottom - inset);
            MoveToEx(dc, cr.right - inset - 1, cr.top + inset, nullptr);
            LineTo(dc, cr.left + inset - 1, cr.bottom - inset);
        }
    }
    // The toolbar below.
    const int top = m.height;
    const auto& groups = ui::RibbonGroups();
    UniqueFont small(MakeFont(c.dpi, zh, 8));
    SelectScope sel(dc, small.get());
    SetTextColor(dc, dark ? RGB(170, 170, 170) : RGB(90, 90, 90));
    UniquePen sep(CreatePen(PS_SOLID, 1, dark ? RGB(80, 80, 84) : RGB(200, 203, 210)));
    for (size_t gi = 0; gi < c.ribbon.groups.size(); ++gi) {
        const ui::GroupBox& g = c.ribbon.groups[gi];
        const std::wstring name = ToWide(zh ? groups[g.group].chinese : groups[g.group].english);
        RECT lr = {g.x, top + c.ribbon.metrics.padding + c.ribbon.metrics.button + c.ribbon.metrics.gap,
                   g.x + g.width, top + c.ribbon.metrics.height};
        DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &lr,
                  DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        if (gi + 1 < c.ribbon.groups.size()) {
            SelectScope selPen(dc, sep.get());
            const int x = g.x + g.width + c.ribbon.metrics.groupGap / 2;
            MoveToEx(dc, x, top + c.ribbon.metrics.padding, nullptr);
            LineTo(dc, x, top + c.ribbon.metrics.height - 2);
        }
    }
    for (size_t bi = 0; bi < c.ribbon.buttons.size(); ++bi) {
        const ui::ButtonBox& b = c.ribbon.buttons[bi];
        RECT r = {b.x, top + b.y, b.x + b.size, top + b.y + b.size};
        const ui::Group& g = groups[b.group];
        const ui::Tool& tool = g.tools[b.tool >= 0 ? static_cast<size_t>(b.tool) : 0];
        const bool enabled = b.tool < 0 || !c.host.available || c.host.available(tool.command);
        if (static_cast<int>(bi) == c.hoverButton && enabled) {
            UniqueBrush hot(CreateSolidBrush(dark ? RGB(70, 70, 76) : RGB(204, 228, 247)));
            FillRect(dc, &r, hot.get());
        }
        DrawIcon(dc, tool.icon, r, dark, enabled, c.dpi);
        if (b.tool < 0) {
            // A collapsed group: a small triangle says it opens a menu.
            const int s = std::max(3, b.size / 8);
            POINT tri[3] = {{r.right - 2 * s - 1, r.bottom - s - 2},
                            {r.right - 1, r.bottom - s - 2},
                            {r.right - s - 1, r.bottom - 2}};
            UniqueBrush ink(CreateSolidBrush(Ink(dark)));
            SelectScope selBrush(dc, ink.get());
            UniquePen pen(CreatePen(PS_SOLID, 1, Ink(dark)));
            SelectScope selPen(dc, pen.get());
            Polygon(dc, tri, 3);
        }
    }
}

void Paint(Chrome& c) {
    PaintScope paint(c.hwnd);
    RECT rc;
    GetClientRect(c.hwnd, &rc);
    // Drawn off screen and copied, so that it does not flicker.
    UniqueMemDc mem(CreateCompatibleDC(paint.dc()));
    UniqueBitmap bmp(
        CreateCompatibleBitmap(paint.dc(), std::max<LONG>(1, rc.right), std::max<LONG>(1, rc.bottom)));
    if (!mem || !bmp) return;
    SelectScope sel(mem.get(), bmp.get());
    PaintChrome(c, mem.get(), rc);
    BitBlt(paint.dc(), 0, 0, rc.right, rc.bottom, mem.get(), 0, 0, SRCCOPY);
}

// ---- Tooltips: a small popup beside the pointer.

LRESULT CALLBACK TipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        if (msg == WM_PAINT) {
            PaintScope paint(hwnd);
            RECT rc;
            GetClientRect(hwnd, &rc);
            UniqueBrush back(CreateSolidBrush(RGB(255, 255, 225)));
            FillRect(paint.dc(), &rc, back.get());
            FrameRect(paint.dc(), &rc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            HWND owner = GetWindow(hwnd, GW_OWNER);
            Chrome* c = owner ? StateOf(owner) : nullptr;
            if (c) {
                UniqueFont font(MakeFont(c->dpi, Chinese(c->host.editor)));
                SelectScope sel(paint.dc(), font.get());
                SetBkMode(paint.dc(), TRANSPARENT);
                SetTextColor(paint.dc(), RGB(0, 0, 0));
                DrawTextW(paint.dc(), c->tipText.c_str(), static_cast<int>(c->tipText.size()), &rc,
                          DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
            }
            return 0;
        }
        if (msg == WM_NCHITTEST) return HTTRANSPARENT;
    } catch (...) {
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void HideTip(Chrome& c) {
    KillTimer(c.hwnd, kTipTimer);
    if (c.tip) ShowWindow(c.tip.get(), SW_HIDE);
}

void ShowTip(Chrome& c) {
    if (c.tipText.empty()) return;
    if (!c.tip) {
        c.tip.reset(CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kTipClass, L"",
                                    WS_POPUP, 0, 0, 1, 1, c.hwnd, nullptr, g_module, nullptr));
        if (!c.tip) return;
    }
    HDC dc = GetDC(c.hwnd);
    int w = 100;
    {
        UniqueFont font(MakeFont(c.dpi, Chinese(c.host.editor)));
        SelectScope sel(dc, font.get());
        w = TextWidth(dc, c.tipText) + MulDiv(12, c.dpi, 96);
    }
    ReleaseDC(c.hwnd, dc);
    POINT pt;
    GetCursorPos(&pt);
    const int h = MulDiv(20, c.dpi, 96);
    SetWindowPos(c.tip.get(), HWND_TOPMOST, pt.x + MulDiv(12, c.dpi, 96), pt.y + MulDiv(18, c.dpi, 96), w, h,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(c.tip.get(), nullptr, TRUE);
}

// ---- Actions

void Notify(Chrome& c) {
    HWND root = GetAncestor(c.view, GA_ROOT);
    if (root) PostMessageW(root, DrawingChangedMessage(), 0, 0);
}

void SelectTab(Chrome& c, size_t index) {
    if (!c.host.run || index >= c.tabs.size() || c.tabs[index].current) return;
    c.host.run("<cadsofttools version=\"2\"><setcurrentdrawing index=\"" + std::to_string(index) +
               "\"/></cadsofttools>");
    Notify(c);
}

void CloseTab(Chrome& c, size_t index) {
    if (index >= c.tabs.size() || !c.host.close) return;
    const bool zh = Chinese(c.host.editor);
    if (c.tabs[index].modified) {
        const std::wstring name = ToWide(c.tabs[index].name);
        const std::wstring text =
            zh ? L"是否保存对“" + name + L"”的修改？" : L"Save the changes to \"" + name + L"\"?";
        HWND owner = GetAncestor(c.view, GA_ROOT);
        const int answer =
            MessageBoxW(owner ? owner : c.hwnd, text.c_str(), zh ? L"VelmoraCAD 图纸" : L"VelmoraCAD drawing",
                        MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL || answer == 0) return;
        if (answer == IDYES) {
            if (!c.host.run) return;
            const cadctl::Outcome out =
                c.host.run("<cadsofttools version=\"2\"><setcurrentdrawing index=\"" + std::to_string(index) +
                           "\"/><command text=\"Save\"/></cadsofttools>");
            // A save that was cancelled or failed keeps the drawing open.
            if (out.status != cadctl::Status::kOk) return;
            const auto now = ui::TabsFromDrawingsList(c.host.editor->DrawingsListXml());
            if (index >= now.size() || now[index].modified) return;
        }
    }
    c.host.close(index);
    Notify(c);
}

void RecentMenu(Chrome& c, POINT at) {
    ui::RecentFiles recent = LoadRecent();
    const bool zh = Chinese(c.host.editor);
    const auto entries = recent.Entries([](const std::string& p) {
        const DWORD attr = GetFileAttributesW(ToWide(p).c_str());
        return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
    });
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    bool anyMissing = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::wstring label = ToWide(entries[i].label);
        if (entries[i].missing) {
            label += zh ? L"  （文件不存在）" : L"  (missing)";
            anyMissing = true;
        }
        AppendMenuW(menu.get(), MF_STRING, kRecentBase + i, label.c_str());
    }
    if (entries.empty())
        AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 0, zh ? L"（没有最近的文件）" : L"(no recent files)");
    if (anyMissing) {
        AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu.get(), MF_STRING, kRemoveMissing,
                    zh ? L"移除不存在的文件" : L"Remove the missing files");
    }
    const UINT cmd = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN,
                                    at.x, at.y, 0, c.hwnd, nullptr);
    if (cmd == kRemoveMissing) {
        for (const auto& e : entries)
            if (e.missing) recent.Remove(e.path);
        StoreRecent(recent);
    } else if (cmd >= kRecentBase && cmd < kRecentBase + entries.size()) {
        const auto& e = entries[cmd - kRecentBase];
        if (e.missing) {
            const std::wstring text =
                zh ? L"文件不存在，是否从最近的文件中移除？\n" + ToWide(e.path)
                   : L"The file is not there any more. Remove it from the recent files?\n" + ToWide(e.path);
            HWND owner = GetAncestor(c.view, GA_ROOT);
            if (MessageBoxW(owner ? owner : c.hwnd, text.c_str(),
                            zh ? L"VelmoraCAD 图纸" : L"VelmoraCAD drawing",
                            MB_YESNO | MB_ICONQUESTION) == IDYES) {
                recent.Remove(e.path);
                StoreRecent(recent);
            }
        } else if (c.host.run) {
            c.host.run("<cadsofttools version=\"2\"><load file=\"" + cadctl::XmlEscape(e.path) +
                       "\"/></cadsofttools>");
            Notify(c);
        }
    }
}

void RunTool(Chrome& c, const std::string& command, POINT screen) {
    if (command == "RECENT") return RecentMenu(c, screen);
    if (c.host.start && c.host.start(command)) Notify(c);
}

void GroupMenu(Chrome& c, size_t group, POINT at) {
    const ui::Group& g = ui::RibbonGroups()[group];
    const bool zh = Chinese(c.host.editor);
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    for (size_t i = 0; i < g.tools.size(); ++i) {
        const ui::Tool& t = g.tools[i];
        const bool enabled = t.command == "RECENT" || !c.host.available || c.host.available(t.command);
        AppendMenuW(menu.get(), MF_STRING | (enabled ? 0 : MF_GRAYED), kToolBase + i,
                    ToWide(ui::Tooltip(t, zh)).c_str());
    }
    const UINT cmd = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN,
                                    at.x, at.y, 0, c.hwnd, nullptr);
    if (cmd >= kToolBase && cmd < kToolBase + g.tools.size())
        RunTool(c, g.tools[cmd - kToolBase].command, at);
}

void OnMouseMove(Chrome& c, int x, int y) {
    if (!c.tracking) {
        TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, c.hwnd, 0};
        c.tracking = TrackMouseEvent(&t) != FALSE;
    }
    int button = -1, tab = -1;
    bool close = false;
    size_t index = 0;
    const ui::TabHit hit = ui::HitTab(c.tabBoxes, c.tabMetrics, x, y, index);
    if (hit != ui::TabHit::kNone) {
        tab = static_cast<int>(index);
        close = hit == ui::TabHit::kClose;
    } else if (const ui::ButtonBox* b = ui::HitButton(c.ribbon, x, y - c.tabMetrics.height)) {
        button = static_cast<int>(b - c.ribbon.buttons.data());
    }
    if (button != c.hoverButton || tab != c.hoverTab || close != c.hoverClose) {
        c.hoverButton = button;
        c.hoverTab = tab;
        c.hoverClose = close;
        InvalidateRect(c.hwnd, nullptr, FALSE);
        HideTip(c);
        const bool zh = Chinese(c.host.editor);
        c.tipText.clear();
        if (button >= 0) {
            const ui::ButtonBox& b = c.ribbon.buttons[static_cast<size_t>(button)];
            const ui::Group& g = ui::RibbonGroups()[b.group];
            c.tipText = b.tool >= 0 ? ToWide(ui::Tooltip(g.tools[static_cast<size_t>(b.tool)], zh))
                                    : ToWide(zh ? g.chinese : g.english);
        } else if (tab >= 0 && static_cast<size_t>(tab) < c.tabs.size()) {
            c.tipText = close ? (zh ? L"关闭" : L"Close")
                              : ToWide(c.tabs[static_cast<size_t>(tab)].file.empty()
                                           ? c.tabs[static_cast<size_t>(tab)].name
                                           : c.tabs[static_cast<size_t>(tab)].file);
        }
        if (!c.tipText.empty()) SetTimer(c.hwnd, kTipTimer, kTipDelayMs, nullptr);
    }
}

void OnClick(Chrome& c, int x, int y) {
    HideTip(c);
    size_t index = 0;
    const ui::TabHit hit = ui::HitTab(c.tabBoxes, c.tabMetrics, x, y, index);
    if (hit == ui::TabHit::kTab) return SelectTab(c, index);
    if (hit == ui::TabHit::kClose) return CloseTab(c, index);
    const ui::ButtonBox* b = ui::HitButton(c.ribbon, x, y - c.tabMetrics.height);
    if (!b) return;
    POINT at = {b->x, c.tabMetrics.height + b->y + b->size};
    ClientToScreen(c.hwnd, &at);
    const ui::Group& g = ui::RibbonGroups()[b->group];
    if (b->tool < 0) return GroupMenu(c, b->group, at);
    const ui::Tool& t = g.tools[static_cast<size_t>(b->tool)];
    if (t.command != "RECENT" && c.host.available && !c.host.available(t.command)) return;
    RunTool(c, t.command, at);
}

LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Chrome* c = StateOf(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            auto* state = static_cast<Chrome*>(cs->lpCreateParams);
            state->hwnd = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
            break;
        }
        case WM_NCDESTROY:
            if (c) {
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                if (c->view && IsWindow(c->view)) RemovePropW(c->view, kChromeProp);
                delete c;
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            if (c) {
                Paint(*c);
                return 0;
            }
            break;
        case WM_MOUSEMOVE:
            if (c) OnMouseMove(*c, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
            return 0;
        case WM_MOUSELEAVE:
            if (c) {
                c->tracking = false;
                c->hoverButton = c->hoverTab = -1;
                c->hoverClose = false;
                HideTip(*c);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (c) OnClick(*c, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
            return 0;
        case WM_MBUTTONUP:
            // The middle button on a tab closes it, as in browsers.
            if (c) {
                size_t index = 0;
                if (ui::HitTab(c->tabBoxes, c->tabMetrics, static_cast<short>(LOWORD(lp)),
                               static_cast<short>(HIWORD(lp)), index) != ui::TabHit::kNone)
                    CloseTab(*c, index);
            }
            return 0;
        case WM_TIMER:
            if (c && wp == kTipTimer) {
                KillTimer(hwnd, kTipTimer);
                ShowTip(*c);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ChromeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        return HandleMessage(hwnd, msg, wp, lp);
    } catch (...) {
        return 0;  // nothing crosses the window procedure
    }
}

bool g_registered = false;

bool RegisterClasses() {
    if (g_registered) return true;
    HINSTANCE inst = g_module;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ChromeProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kChromeClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    WNDCLASSEXW tip = {};
    tip.cbSize = sizeof tip;
    tip.lpfnWndProc = TipProc;
    tip.hInstance = inst;
    tip.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    tip.lpszClassName = kTipClass;
    if (!RegisterClassExW(&tip) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    g_registered = true;
    return true;
}

}  // namespace

HWND CreateChrome(HWND view, ChromeHost host) {
    if (!view || !RegisterClasses()) return nullptr;
    auto state = std::make_unique<Chrome>();
    state->view = view;
    state->host = std::move(host);
    HWND hwnd = CreateWindowExW(0, kChromeClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, view, nullptr,
                                g_module, state.get());
    if (!hwnd) return nullptr;
    state.release();  // owned by the window from WM_NCCREATE on
    SetPropW(view, kChromeProp, hwnd);
    ChromeChanged(view);
    return hwnd;
}

int ChromeHeight(HWND view) {
    Chrome* c = ChromeOfView(view);
    if (!c || !IsWindowVisible(c->hwnd)) return 0;
    return c->Height();
}

void ChromeChanged(HWND view) {
    Chrome* c = ChromeOfView(view);
    if (!c) return;
    const bool shown = c->host.editor && c->host.editor->GetSettings().ribbon;
    Layout(*c);
    if (!shown) {
        HideTip(*c);
        ShowWindow(c->hwnd, SW_HIDE);
        return;
    }
    RECT rc;
    GetClientRect(view, &rc);
    // Below the view's own strip (the drawing's name and the progress of a read).
    const int top = 26;
    SetWindowPos(c->hwnd, HWND_TOP, 0, top, rc.right - rc.left, c->Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(c->hwnd, nullptr, FALSE);
}

bool ChromeKey(HWND view, WPARAM key) {
    if (key != VK_TAB || !(GetKeyState(VK_CONTROL) & 0x8000)) return false;
    Chrome* c = ChromeOfView(view);
    if (!c || !c->host.editor || !c->host.run) return false;
    const auto tabs = ui::TabsFromDrawingsList(c->host.editor->DrawingsListXml());
    if (tabs.size() < 2) return true;
    size_t current = 0;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].current) current = i;
    const size_t next = ui::NextTab(current, tabs.size(), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
    c->tabs = tabs;
    SelectTab(*c, next);
    return true;
}

void UnregisterChromeClasses() {
    if (!g_registered) return;
    UnregisterClassW(kChromeClass, g_module);
    UnregisterClassW(kTipClass, g_module);
    g_registered = false;
}

UINT DrawingChangedMessage() {
    static const UINT msg = RegisterWindowMessageW(L"CADEditorLib.SgCADEditor.DrawingChanged");
    return msg;
}

void RememberRecentFile(const std::string& path) {
    if (path.empty()) return;
    ui::RecentFiles r = LoadRecent();
    r.Opened(path);
    StoreRecent(r);
}
