#include "View.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Module.h"
#include "Utf.h"
#include "Xml.h"
#include "velmora/win/Owned.h"

using namespace velmora::win;

namespace {

const wchar_t kViewClass[] = L"VelmoraCadView";
ATOM g_viewAtom = 0;

std::wstring Wide(const std::string& utf8) {
    std::u16string u = cadctl::Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

// A face that has Chinese glyphs, found once by asking GDI for GB2312 fonts.
int CALLBACK OnFont(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
    auto* faces = reinterpret_cast<std::vector<std::wstring>*>(param);
    if (lf->lfFaceName[0] != L'@') faces->push_back(lf->lfFaceName);  // '@': vertical variants
    return 1;
}

const std::wstring& TextFace() {
    static std::wstring face;
    if (face.empty()) {
        std::vector<std::wstring> faces;
        WindowDc dc(nullptr);
        LOGFONTW lf = {};
        lf.lfCharSet = GB2312_CHARSET;
        EnumFontFamiliesExW(dc.get(), &lf, OnFont, reinterpret_cast<LPARAM>(&faces), 0);
        for (const wchar_t* preferred : {L"Microsoft YaHei", L"WenQuanYi Micro Hei", L"SimSun"}) {
            if (std::find(faces.begin(), faces.end(), preferred) != faces.end()) {
                face = preferred;
                break;
            }
        }
        if (face.empty()) face = faces.empty() ? L"SimSun" : faces.front();
    }
    return face;
}

COLORREF AciColor(int aci, COLORREF fg) {
    switch (aci) {
        case 1:
            return RGB(255, 0, 0);
        case 2:
            return RGB(255, 255, 0);
        case 3:
            return RGB(0, 255, 0);
        case 4:
            return RGB(0, 255, 255);
        case 5:
            return RGB(0, 0, 255);
        case 6:
            return RGB(255, 0, 255);
        default:
            return fg;
    }
}

const int kRibbonHeight = 26;

void DrawRibbon(HDC dc, const RECT& r, const cadctl::Drawing* d, const cadctl::Settings& s) {
    RECT strip = {r.left, r.top, r.right, r.top + kRibbonHeight};
    UniqueBrush b(CreateSolidBrush(s.blackBackground ? RGB(45, 45, 48) : RGB(230, 233, 238)));
    FillRect(dc, &strip, b.get());
    const bool zh = cadctl::EqualsNoCase(s.language, "Chinese");
    std::wstring label;
    if (d) {
        label = (zh ? L"图纸: " : L"Drawing: ") + Wide(d->name) + (zh ? L"    实体: " : L"    Entities: ") +
                std::to_wstring(d->entities.size());
    } else {
        label = zh ? L"没有打开的图纸" : L"No drawing open";
    }
    UniqueFont f(CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                             TextFace().c_str()));
    SelectScope font(dc, f.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s.blackBackground ? RGB(220, 220, 220) : RGB(30, 30, 30));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutW(dc, r.left + 8, r.top + 5, label.c_str(), static_cast<int>(label.size()));
}

}  // namespace

void RenderDrawing(HDC dc, const RECT& area, const cadctl::Drawing* d, const cadctl::Settings& s,
                   bool printer) {
    const bool black = s.blackBackground && !printer;
    const COLORREF bg = black ? RGB(0, 0, 0) : RGB(255, 255, 255);
    const COLORREF fg = black ? RGB(255, 255, 255) : RGB(0, 0, 0);
    UniqueBrush brush(CreateSolidBrush(bg));
    FillRect(dc, &area, brush.get());

    RECT r = area;
    if (s.ribbon && !printer) {
        DrawRibbon(dc, area, d, s);
        r.top += kRibbonHeight;
    }
    if (!d || r.right - r.left < 4 || r.bottom - r.top < 4) return;
    cadctl::Extents ex = d->Bounds(!s.hideTexts);
    if (ex.empty) return;

    const double w = std::max(ex.maxX - ex.minX, 1e-9), h = std::max(ex.maxY - ex.minY, 1e-9);
    const double margin = 0.05;
    const double availW = (r.right - r.left) * (1 - 2 * margin),
                 availH = (r.bottom - r.top) * (1 - 2 * margin);
    double scale = std::min(availW / w, availH / h);
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    const double ox = r.left + ((r.right - r.left) - w * scale) / 2;
    const double oy = r.bottom - ((r.bottom - r.top) - h * scale) / 2;
    // Device coordinates, kept inside what GDI takes even for degenerate extents.
    auto device = [](double v) {
        if (!std::isfinite(v)) v = 0;
        return static_cast<int>(std::lround(std::max(-1e7, std::min(1e7, v))));
    };
    auto px = [&](double x) { return device(ox + (x - ex.minX) * scale); };
    auto py = [&](double y) { return device(oy - (y - ex.minY) * scale); };

    const int penWidth = printer ? std::max(1, GetDeviceCaps(dc, LOGPIXELSX) / 150) : (s.lineweight ? 2 : 1);
    for (const cadctl::Entity& e : d->entities) {
        const auto* l = e.As<cadctl::LineGeom>();
        if (!l) continue;
        UniquePen pen(CreatePen(PS_SOLID, penWidth, AciColor(e.color, fg)));
        SelectScope selected(dc, pen.get());
        MoveToEx(dc, px(l->start.x), py(l->start.y), nullptr);
        LineTo(dc, px(l->end.x), py(l->end.y));
    }
    if (s.hideTexts) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);
    for (const cadctl::Entity& e : d->entities) {
        const auto* tg = e.As<cadctl::TextGeom>();
        if (e.kind != cadctl::EntityKind::kText || !tg || tg->text.empty()) continue;
        const cadctl::Point3& at =
            tg->hasAlign && (tg->hAlign != 0 || tg->vAlign != 0) ? tg->align : tg->insert;
        const double size = tg->height * scale;
        if (size < 1) continue;
        const int height = -static_cast<int>(std::lround(std::min(size, 8000.0)));
        const int angle = static_cast<int>(std::lround(std::fmod(tg->rotation, 360.0) * 10));
        UniqueFont f(CreateFontW(height, 0, angle, angle, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                                 0, ANTIALIASED_QUALITY, 0, TextFace().c_str()));
        SelectScope selected(dc, f.get());
        SetTextColor(dc, AciColor(e.color, fg));
        const std::wstring t = Wide(tg->text);
        TextOutW(dc, px(at.x), py(at.y), t.c_str(), static_cast<int>(t.size()));
    }
}

namespace {

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* editor = reinterpret_cast<const cadctl::Editor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            break;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            return 0;
        case WM_PAINT: {
            PaintScope paint(hwnd);
            HDC dc = paint.dc();
            RECT rc;
            GetClientRect(hwnd, &rc);
            // Drawn off screen first, then copied, so repaints do not flicker.
            UniqueMemDc mem(CreateCompatibleDC(dc));
            UniqueBitmap bmp(
                CreateCompatibleBitmap(dc, std::max<LONG>(1, rc.right), std::max<LONG>(1, rc.bottom)));
            {
                SelectScope selected(mem.get(), bmp.get());
                if (editor) {
                    RenderDrawing(mem.get(), rc, editor->Current(), editor->GetSettings(), false);
                } else {
                    FillRect(mem.get(), &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
                }
                BitBlt(dc, 0, 0, rc.right, rc.bottom, mem.get(), 0, 0, SRCCOPY);
            }
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

HWND CreateViewWindow(HWND parent, const RECT& pos, const cadctl::Editor* editor) {
    if (!g_viewAtom) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = g_module;
        wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
        wc.lpszClassName = kViewClass;
        g_viewAtom = RegisterClassExW(&wc);
        if (!g_viewAtom && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    }
    return CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                           pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, parent, nullptr,
                           g_module, const_cast<cadctl::Editor*>(editor));
}

void UnregisterViewClass() {
    if (g_viewAtom) {
        UnregisterClassW(kViewClass, g_module);
        g_viewAtom = 0;
    }
}
