/*
 * Turns keys, mouse and menu choices into calls on an edit session and paints the state that
 * session exposes. Positions come in through World and go out through Device, both using the
 * mapping stored by SetMapping, so that call must precede input and painting. The session calls
 * back through the host methods, which pass edits, undo and redo to the editor and zooms to
 * callbacks. Painting has two parts: the overlay on the drawing and the command area below it,
 * which also records the toggle rectangles that later clicks are tested against. Copies of
 * highlighted and faded primitives are kept between paints and rebuilt when their keys change.
 */
#include "Interaction.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Ids.h"
#include "Utf.h"
#include "View.h"
#include "Xml.h"
#include "edit/OverlayList.h"
#include "velmora/win/Owned.h"

using namespace velmora::win;
namespace render = cadctl::render;
namespace edit = cadctl::edit;

namespace {

constexpr int kLines = 3;           // history lines shown above the prompt
constexpr int kExpandedLines = 12;  // with F2
constexpr render::Rgb kSelectRgb = 0x2A7FFF;
constexpr render::Rgb kHoverRgb = 0x7FB2FF;
constexpr render::Rgb kPreviewRgb = 0x9A6AFF;
// Caps the copies for the hover highlight and the moved selection, which are built anew at each
// paint and so must stay cheap.
constexpr size_t kMaxPreviewPrims = 20000;
// The highlight copies the selection's primitives: beyond this many (everything of a
// drawing of millions) only these show highlighted, so that the copy stays small in
// the 32-bit control.
constexpr size_t kMaxHighlightPrims = 300000;

// Copies code unit by code unit: wchar_t has 16 bits on Windows, so surrogate pairs come through
// unchanged.
std::wstring Wide(const std::string& utf8) {
    std::u16string u = cadctl::Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string Narrow(const std::wstring& w) {
    std::u16string u(w.begin(), w.end());
    return cadctl::Utf16ToUtf8(u);
}

COLORREF Ref(render::Rgb rgb) { return RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

// Fixed four decimals, so 2.5 gives "2.5000". snprintf cuts the text at 31 characters, so a huge
// value cannot overrun the buffer.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// Blends `rgb` over the pixels of `r` (clipped) at `alpha` of 256.
void Tint(std::uint32_t* bits, int stride, int rows, RECT r, render::Rgb rgb, int alpha) {
    // The pixels are written directly, so without a bitmap there is nothing to blend into.
    if (!bits) return;
    // Clipping to the bitmap keeps the loops inside the buffer. The stride doubles as the width,
    // so it counts pixels, not bytes. A rectangle wholly outside ends up empty or inverted and the
    // loops do nothing.
    r.left = std::max<LONG>(0, r.left);
    r.top = std::max<LONG>(0, r.top);
    r.right = std::min<LONG>(stride, r.right);
    r.bottom = std::min<LONG>(rows, r.bottom);
    const int cr = (rgb >> 16) & 255, cg = (rgb >> 8) & 255, cb = rgb & 255;
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = bits + static_cast<size_t>(y) * stride;
        for (LONG x = r.left; x < r.right; ++x) {
            const std::uint32_t p = row[x];
            const int pr = (p >> 16) & 255, pg = (p >> 8) & 255, pb = p & 255;
            // Each channel moves alpha/256 of the way to the tint. With alpha 48, a channel of 255
            // going to 30 changes by -10800 >> 8 = -43 and becomes 212. The top byte of the pixel
            // is written as zero.
            row[x] = (static_cast<std::uint32_t>(pr + ((cr - pr) * alpha >> 8)) << 16) |
                     (static_cast<std::uint32_t>(pg + ((cg - pg) * alpha >> 8)) << 8) |
                     static_cast<std::uint32_t>(pb + ((cb - pb) * alpha >> 8));
        }
    }
}

// The negative height asks GDI for px as the character height, without the internal leading. The
// caller owns the returned font and must delete it.
HFONT UiFont(int px) {
    return CreateFontW(-px, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                       L"Microsoft YaHei");
}

// The marker of a snap kind, as common CAD programs draw them.
void SnapMarker(HDC dc, edit::SnapKind k, POINT p, int s) {
    // Draws with the pen and brush already selected into dc. PaintOverlay selects a hollow brush,
    // so the rectangles and ellipses come out as outlines; s is half the marker's size in pixels.
    switch (k) {
        case edit::SnapKind::kEndpoint:
            // GDI leaves out the right and bottom edges, hence the + 1: with p.x = 100 and s = 6
            // the columns 94 to 106 are drawn, centred on 100. LineTo likewise leaves out its end
            // point.
            Rectangle(dc, p.x - s, p.y - s, p.x + s + 1, p.y + s + 1);
            break;
        case edit::SnapKind::kMidpoint: {
            // Polyline does not close a figure, so the first corner is repeated at the end.
            POINT t[4] = {{p.x, p.y - s}, {p.x + s, p.y + s}, {p.x - s, p.y + s}, {p.x, p.y - s}};
            Polyline(dc, t, 4);
            break;
        }
        case edit::SnapKind::kCenter:
            Ellipse(dc, p.x - s, p.y - s, p.x + s + 1, p.y + s + 1);
            break;
        case edit::SnapKind::kQuadrant: {
            POINT t[5] = {{p.x, p.y - s}, {p.x + s, p.y}, {p.x, p.y + s}, {p.x - s, p.y}, {p.x, p.y - s}};
            Polyline(dc, t, 5);
            break;
        }
        case edit::SnapKind::kIntersection:
        case edit::SnapKind::kExtIntersection: {
            MoveToEx(dc, p.x - s, p.y - s, nullptr);
            LineTo(dc, p.x + s + 1, p.y + s + 1);
            MoveToEx(dc, p.x + s, p.y - s, nullptr);
            LineTo(dc, p.x - s - 1, p.y + s + 1);
            // A short dash to the right of the cross tells this kind from a plain intersection.
            if (k == edit::SnapKind::kExtIntersection) {
                MoveToEx(dc, p.x + s + 3, p.y - s, nullptr);
                LineTo(dc, p.x + s + 6, p.y - s);
            }
            break;
        }
        case edit::SnapKind::kPerpendicular:
            MoveToEx(dc, p.x - s, p.y - s, nullptr);
            LineTo(dc, p.x - s, p.y + s);
            LineTo(dc, p.x + s + 1, p.y + s);
            MoveToEx(dc, p.x - s, p.y, nullptr);
            LineTo(dc, p.x, p.y);
            LineTo(dc, p.x, p.y + s);
            break;
        case edit::SnapKind::kTangent:
            Ellipse(dc, p.x - s, p.y - s, p.x + s + 1, p.y + s + 1);
            MoveToEx(dc, p.x - s, p.y - s, nullptr);
            LineTo(dc, p.x + s + 1, p.y - s);
            break;
        case edit::SnapKind::kNearest: {
            // The corners are visited diagonal, bottom edge, diagonal, top edge, which draws an
            // hourglass in one stroke.
            POINT t[5] = {{p.x - s, p.y - s},
                          {p.x + s, p.y + s},
                          {p.x - s, p.y + s},
                          {p.x + s, p.y - s},
                          {p.x - s, p.y - s}};
            Polyline(dc, t, 5);
            break;
        }
        case edit::SnapKind::kInsertion:
            Rectangle(dc, p.x - s, p.y - s, p.x + 1, p.y + 1);
            Rectangle(dc, p.x, p.y, p.x + s + 1, p.y + s + 1);
            break;
        case edit::SnapKind::kNode:
            Ellipse(dc, p.x - s, p.y - s, p.x + s + 1, p.y + s + 1);
            MoveToEx(dc, p.x - s, p.y - s, nullptr);
            LineTo(dc, p.x + s + 1, p.y + s + 1);
            MoveToEx(dc, p.x + s, p.y - s, nullptr);
            LineTo(dc, p.x - s - 1, p.y + s + 1);
            break;
        case edit::SnapKind::kNone:
            break;
    }
}

// A small text box (snap tooltips, the rubber band's length and angle).
void Label(HDC dc, POINT at, const std::wstring& text, int px) {
    UniqueFont f(UiFont(px));
    // Declared after the font so that it is destroyed first: a font should not be deleted while it
    // is still selected into a DC.
    SelectScope font(dc, f.get());
    SIZE sz = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    // Leaves 4 pixels on the left and right of the text and 2 above and below: a text of 60 by 15
    // gets a box of 68 by 19. The offsets at TextOutW must agree with this.
    RECT r = {at.x, at.y, at.x + sz.cx + 8, at.y + sz.cy + 4};
    UniqueBrush back(CreateSolidBrush(RGB(255, 255, 225)));
    FillRect(dc, &r, back.get());
    UniqueBrush edge(CreateSolidBrush(RGB(120, 120, 120)));
    FrameRect(dc, &r, edge.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(20, 20, 20));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutW(dc, r.left + 4, r.top + 2, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

// The session receives this object while it is still being built. Members are initialized in
// declaration order, so editor_ and view_ are set by then, but vp_ and the fields after it are
// not.
Interaction::Interaction(cadctl::Editor& editor, HWND view) : editor_(editor), view_(view), session_(*this) {}

Interaction::~Interaction() = default;

bool Interaction::Chinese() const { return cadctl::EqualsNoCase(editor_.GetSettings().language, "Chinese"); }

// The step is moved into the editor's call, and the editor's error text goes back to the session
// through the reference.
bool Interaction::Apply(edit::Step step, std::string& error) {
    return editor_.ApplyEdit(std::move(step), error);
}

// Goes through the editor as a command document, the same way as Redo. A status other than kOk is
// reported to the session as false.
bool Interaction::Undo() {
    return editor_.Execute("<cadsofttools version=\"2\"><command text=\"Undo\"/></cadsofttools>").status ==
           cadctl::Status::kOk;
}

bool Interaction::Redo() {
    return editor_.Execute("<cadsofttools version=\"2\"><command text=\"Redo\"/></cadsofttools>").status ==
           cadctl::Status::kOk;
}

// Calling an empty std::function throws, so this and the two zooms below do nothing until the view
// has set its callback.
void Interaction::ZoomExtents() {
    if (onZoomExtents) onZoomExtents();
}
void Interaction::ZoomWindow(const render::Box& b) {
    if (onZoomWindow) onZoomWindow(b);
}
void Interaction::ZoomPrevious() {
    if (onZoomPrevious) onZoomPrevious();
}

void Interaction::SetMapping(const render::Viewport& vp, const RECT& area, double dpiScale) {
    vp_ = vp;
    area_ = area;
    // Heights, font sizes and pointer tolerances are multiplied by this scale, so zero or less is
    // replaced by 1 rather than collapsing them.
    dpi_ = dpiScale > 0 ? dpiScale : 1;
}

int Interaction::BottomHeight() const {
    // Each part is rounded on its own, exactly as in PaintCommandLine, and the two must stay
    // alike. At scale 1 the result is 17 * (3 + 1) + 22 + 2 = 92 pixels, or 17 * 13 + 24 = 245
    // when expanded; the extra line is the prompt.
    const int line = static_cast<int>(std::lround(17 * dpi_));
    const int status = static_cast<int>(std::lround(22 * dpi_));
    return line * ((session_.Expanded() ? kExpandedLines : kLines) + 1) + status + 2;
}

RECT Interaction::DrawingRect(const RECT& r) const {
    RECT d = r;
    // Keeps at least one pixel of height when the window is lower than the command area, so the
    // drawing's rectangle is never empty or inverted vertically.
    d.bottom = std::max<LONG>(d.top + 1, d.bottom - BottomHeight());
    return d;
}

render::Vec2 Interaction::World(POINT c) const {
    // The viewport counts from the corner of the drawing area, so the area's offset is taken off
    // here and added back in Device.
    return vp_.ToWorld({static_cast<double>(c.x - area_.left), static_cast<double>(c.y - area_.top)});
}

POINT Interaction::Device(render::Vec2 w) const {
    const render::Vec2 d = vp_.ToDevice(w);
    // Clamped before rounding: a point far outside a deeply zoomed view could exceed the range of
    // LONG. At a million pixels it is still far off the screen.
    return {static_cast<LONG>(std::lround(std::clamp(d.x, -1e6, 1e6))) + area_.left,
            static_cast<LONG>(std::lround(std::clamp(d.y, -1e6, 1e6))) + area_.top};
}

// The bottom of a RECT is exclusive, so the row at area_.bottom already belongs to the command
// area.
bool Interaction::InCommandArea(POINT c) const { return c.y >= area_.bottom; }

bool Interaction::OnKey(WPARAM vk) {
    // The high bit of the key state means pressed, which makes the returned SHORT negative.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
        case VK_RETURN:
            session_.Press(edit::Key::kEnter);
            return true;
        case VK_SPACE:
            session_.Press(edit::Key::kSpace);
            return true;
        case VK_ESCAPE:
            session_.Press(edit::Key::kEscape);
            return true;
        case VK_BACK:
            session_.Press(edit::Key::kBackspace);
            return true;
        case VK_DELETE:
            session_.Press(edit::Key::kDelete);
            return true;
        case VK_F2:
            session_.Press(edit::Key::kF2);
            return true;
        case VK_F3:
            session_.Press(edit::Key::kF3);
            return true;
        case VK_F8:
            session_.Press(edit::Key::kF8);
            return true;
        case VK_F10:
            session_.Press(edit::Key::kF10);
            return true;
        case VK_UP:
            session_.Press(edit::Key::kUp);
            return true;
        case VK_DOWN:
            session_.Press(edit::Key::kDown);
            return true;
        case 'A':
            if (ctrl) {
                session_.Press(edit::Key::kSelectAll);
                return true;
            }
            // Without Ctrl the letter is text for the command line, which is OnChar's work, so it
            // is reported as not handled.
            return false;
        case 'Z':
        case 'Y':
            // In the editor its own shortcuts take these first; other hosts get them here.
            if (!ctrl || session_.Busy()) return false;
            // Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y both redo. These run as commands of the
            // session, and the test above keeps them from starting while another command is busy.
            session_.Run(vk == 'Z' && GetKeyState(VK_SHIFT) >= 0 ? "U" : "REDO");
            return true;
        default:
            return false;
    }
}

bool Interaction::OnChar(wchar_t c) {
    static wchar_t high = 0;                               // the first half of a surrogate pair
    if (c < 0x20 || c == 0x7F || c == L' ') return false;  // keys of their own (OnKey)
    std::wstring w;
    // Characters beyond the 16-bit range arrive as two messages. The first half is kept and
    // nothing is typed yet: U+1F600 comes as 0xD83D, then 0xDE00, and reaches the session as one
    // UTF-8 text.
    if (c >= 0xD800 && c <= 0xDBFF) {
        high = c;
        return false;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        // A second half with no first half before it is dropped, since it cannot be converted
        // alone.
        if (!high) return false;
        w += high;
        high = 0;
    }
    w += c;
    session_.Type(Narrow(w));
    return true;
}

void Interaction::OnMouseMove(POINT c) {
    if (InCommandArea(c)) {
        // Over the command area the session is told the pointer has left, rather than being given
        // a position below the visible drawing.
        session_.MouseLeft();
        return;
    }
    // The second argument grows with the screen's scale and shrinks as the view's scale grows: dpi
    // 1.5 with a view scale of 3 passes 0.5. The button handlers pass the same value.
    session_.MouseMove(World(c), dpi_ / vp_.scale);
}

void Interaction::OnLeftDown(POINT c, bool shift) {
    if (InCommandArea(c)) {
        // The status bar's toggles.
        const edit::Key keys[3] = {edit::Key::kF3, edit::Key::kF8, edit::Key::kF10};
        // The keys stand in the order in which PaintCommandLine stores the rectangles: snap,
        // ortho, polar. Before the first paint the rectangles are empty and PtInRect matches none
        // of them.
        for (int i = 0; i < 3; ++i)
            if (PtInRect(&statusToggles_[i], c)) session_.Press(keys[i]);
        // Clicks elsewhere in the command area end here, so they do not pick a point or start a
        // selection in the drawing.
        return;
    }
    session_.LeftDown(World(c), dpi_ / vp_.scale, shift);
}

// Unlike the press, the release is not tested against the command area, so a drag that began in
// the drawing still ends when the button is let go below it.
void Interaction::OnLeftUp(POINT c, bool shift) { session_.LeftUp(World(c), dpi_ / vp_.scale, shift); }

void Interaction::OnMouseLeave() { session_.MouseLeft(); }

void Interaction::DrawingChanged() { session_.DrawingChanged(); }

void Interaction::OnContextMenu(POINT c, bool shift) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    const bool zh = Chinese();
    UniqueMenu snaps(CreatePopupMenu());
    static const edit::SnapKind kinds[] = {
        edit::SnapKind::kEndpoint,      edit::SnapKind::kMidpoint,     edit::SnapKind::kCenter,
        edit::SnapKind::kQuadrant,      edit::SnapKind::kIntersection, edit::SnapKind::kExtIntersection,
        edit::SnapKind::kPerpendicular, edit::SnapKind::kTangent,      edit::SnapKind::kNearest,
        edit::SnapKind::kInsertion,     edit::SnapKind::kNode};
    // With Shift the snap kinds are the whole popup; otherwise they fill a submenu that is
    // attached further down while a command is running.
    HMENU snapMenu = shift ? menu.get() : snaps.get();
    // The item's id carries the enum value, and the last branch after the menu closes subtracts
    // kMenuSnapFirst to get it back. The enum values must therefore stay below 16.
    for (edit::SnapKind k : kinds)
        AppendMenuW(snapMenu, MF_STRING, kMenuSnapFirst + static_cast<UINT>(k),
                    Wide(edit::SnapName(k, zh)).c_str());
    if (!shift) {
        AppendMenuW(menu.get(), MF_STRING, kMenuEnter, zh ? L"确认(&E)" : L"&Enter");
        AppendMenuW(menu.get(), MF_STRING, kMenuCancel, zh ? L"取消(&C)" : L"&Cancel");
        if (!session_.LastCommand().empty())
            AppendMenuW(menu.get(), MF_STRING, kMenuRepeat,
                        ((zh ? L"重复 " : L"&Repeat ") + Wide(session_.LastCommand())).c_str());
        const auto& recent = session_.Recent();
        if (!recent.empty()) {
            UniqueMenu rec(CreatePopupMenu());
            // The limit of 8 matches the range tested after the menu closes and keeps these ids,
            // 16 to 23, below kMenuCommandFirst.
            for (size_t i = 0; i < recent.size() && i < 8; ++i)
                AppendMenuW(rec.get(), MF_STRING, kMenuRecentFirst + static_cast<UINT>(i),
                            Wide(recent[i]).c_str());
            // Destroying a menu also destroys its submenus, so ownership passes to the parent
            // here; keeping it in rec would destroy the submenu twice.
            AppendMenuW(menu.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(rec.release()),
                        zh ? L"最近的输入" : L"Recent input");
        }
        AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        // The modify commands act on an existing selection, so they are offered when there is one
        // and no command is busy.
        if (!session_.Busy() && !session_.View().selection.empty()) {
            // An item's id is its index in this table. The table of the same name in the dispatch
            // below must keep the same order and length, and its upper bound of 7 must change with
            // them.
            static const char* verbs[] = {"ERASE", "MOVE", "COPY", "ROTATE", "SCALE", "MIRROR", "EXPLODE"};
            for (size_t i = 0; i < sizeof verbs / sizeof *verbs; ++i) {
                // When the registry does not know the verb, the label falls back to the English
                // name.
                const edit::CommandInfo* info = edit::Registry::Default().Find(verbs[i]);
                const std::string label = zh && info ? info->chinese : std::string(verbs[i]);
                AppendMenuW(menu.get(), MF_STRING, kMenuCommandFirst + static_cast<UINT>(i),
                            Wide(label).c_str());
            }
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        }
        AppendMenuW(menu.get(), MF_STRING, kMenuUndo, zh ? L"放弃(&U)" : L"&Undo");
        AppendMenuW(menu.get(), MF_STRING, kMenuRedo, zh ? L"重做(&R)" : L"Re&do");
        if (session_.Busy())
            AppendMenuW(menu.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(snaps.release()),
                        zh ? L"捕捉替代" : L"Snap overrides");
    }
    POINT screen = c;
    // TrackPopupMenu takes screen coordinates, while c is relative to the view.
    ClientToScreen(view_, &screen);
    // Waits until the menu closes and returns the chosen id instead of posting WM_COMMAND. A
    // dismissed menu returns 0, which matches none of the branches below.
    const UINT cmd = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x,
                                    screen.y, 0, view_, nullptr);
    if (cmd == kMenuEnter) {
        session_.Press(edit::Key::kEnter);
    } else if (cmd == kMenuCancel) {
        session_.Press(edit::Key::kEscape);
    } else if (cmd == kMenuRepeat) {
        session_.Run(session_.LastCommand());
    } else if (cmd == kMenuUndo) {
        session_.Run("U");
    } else if (cmd == kMenuRedo) {
        session_.Run("REDO");
    } else if (cmd >= kMenuRecentFirst && cmd < kMenuRecentFirst + 8) {
        const auto& recent = session_.Recent();
        // The list is fetched again after the menu has closed, so the index is checked against its
        // present size before use.
        if (cmd - kMenuRecentFirst < recent.size()) session_.Run(recent[cmd - kMenuRecentFirst]);
    } else if (cmd >= kMenuCommandFirst && cmd < kMenuCommandFirst + 7) {
        static const char* verbs[] = {"ERASE", "MOVE", "COPY", "ROTATE", "SCALE", "MIRROR", "EXPLODE"};
        session_.Run(verbs[cmd - kMenuCommandFirst]);
    } else if (cmd >= kMenuSnapFirst && cmd < kMenuSnapFirst + 16) {
        session_.OverrideSnap(static_cast<edit::SnapKind>(cmd - kMenuSnapFirst));
    }
}

void Interaction::DrawList(HDC dc, std::uint32_t* bits, int stride, int rows, const render::DisplayList& list,
                           bool lineweights) {
    render::FrameOptions o;
    o.background = editor_.GetSettings().blackBackground ? 0x000000 : 0xFFFFFF;
    o.lineweights = lineweights;
    // There are 25.4 mm to the inch and 96 dots to the inch at scale 1, so this gives about 3.78
    // dots per mm, or 5.67 at scale 1.5.
    o.dotsPerMm = 96 * dpi_ / 25.4;
    // frame_ is shared by the lists of one paint, so each list is prepared and drawn before the
    // next one reuses it.
    render::PrepareFrame(list, vp_, o, frame_);
    DrawFrame(dc, frame_, POINT{area_.left, area_.top}, bits, stride, rows);
}

void Interaction::PaintOverlay(HDC dc, std::uint32_t* bits, int stride, int rows,
                               const render::DisplayList& list, const cadctl::Settings& s) {
    // The order of the steps below is the stacking order: faded layers, hover, selection,
    // previews, selection box, rubber band, grips and finally the snap marker, which must stay
    // readable over the rest.
    const edit::Overlay& o = session_.View();
    const cadctl::Drawing* d = editor_.Current();
    SavedDcState saved(dc);
    // Keeps the GDI drawing of the overlay out of the command area; the saved state limits this
    // clip to the present paint.
    IntersectClipRect(dc, area_.left, area_.top, area_.right, area_.bottom);
    const std::int16_t weight = 50;
    // Entities of locked layers: drawn over once more, half way to the background.
    if (d) {
        std::vector<std::uint8_t> locked(d->layers.size(), 0);
        bool any = false;
        // The compound assignment does not short-circuit, so the flag of each layer is stored even
        // after the first locked one is found. Bit 4 of the flags marks a locked layer.
        for (size_t i = 0; i < d->layers.size(); ++i)
            any |= (locked[i] = (d->layers[i].flags & 4) ? 1 : 0) != 0;
        const render::Rgb bg = s.blackBackground ? 0x000000 : 0xFFFFFF;
        if (!any) {
            // Frees the copy once no layer is locked and clears its key, so that locking a layer
            // again forces a rebuild.
            faded_ = render::DisplayList();
            fadedLayers_.clear();
        } else {
            // The copy depends on the locked set, the drawing's revision and the background it is
            // blended toward. The primitive count is part of the key because the display list can
            // arrive in parts while the revision stays the same.
            if (locked != fadedLayers_ || fadedRevision_ != d->Revision() ||
                fadedPrims_ != list.prims.size() || fadedBackground_ != bg) {
                faded_ = render::DisplayList();
                edit::FadedPrims(list, locked, bg, faded_);
                faded_.Finish();
                fadedLayers_ = locked;
                fadedRevision_ = d->Revision();
                fadedPrims_ = list.prims.size();
                fadedBackground_ = bg;
            }
            DrawList(dc, bits, stride, rows, faded_, s.lineweight);
        }
    }
    // The entity under the pointer, then the selection over it.
    if (d && o.hover != cadctl::kNoEntity &&
        !std::binary_search(o.selection.begin(), o.selection.end(), o.hover)) {
        render::DisplayList hover;
        edit::CopyPrims(list, {o.hover}, render::Affine(), kHoverRgb, 70, kMaxPreviewPrims, hover);
        hover.Finish();
        DrawList(dc, bits, stride, rows, hover);
    }
    if (d && !o.selection.empty()) {
        // Copying a large selection at each paint would be slow, so the copy is reused until the
        // ids, the revision, the list's address or its length changes. Anything new that alters
        // the highlight has to join this key.
        if (selectedIds_ != o.selection || selectedRevision_ != d->Revision() || selectedFrom_ != &list ||
            selectedPrims_ != list.prims.size()) {
            selected_ = render::DisplayList();
            edit::CopyPrims(list, o.selection, render::Affine(), kSelectRgb, weight, kMaxHighlightPrims,
                            selected_);
            selected_.Finish();
            selectedIds_ = o.selection;
            selectedRevision_ = d->Revision();
            selectedFrom_ = &list;
            selectedPrims_ = list.prims.size();
        }
        DrawList(dc, bits, stride, rows, selected_);
    }
    // What a command would make of the pointer's position.
    if (d && o.preview) {
        // The selection is copied through the command's transform for display; the drawing itself
        // is not changed by a preview.
        if (o.shape.transformSelection && !o.selection.empty()) {
            render::DisplayList moved;
            edit::CopyPrims(list, o.selection, o.shape.transform, kPreviewRgb, 25, kMaxPreviewPrims, moved);
            moved.Finish();
            DrawList(dc, bits, stride, rows, moved);
        }
        if (!o.shape.entities.empty()) {
            const render::DisplayList shapes = edit::PreviewList(*d, o.shape.entities, kPreviewRgb, 25);
            DrawList(dc, bits, stride, rows, shapes);
        }
    }
    const bool black = s.blackBackground;
    // The selection box: blue and solid for a window, green and dashed for a crossing.
    if (o.box) {
        const POINT a = Device(o.boxFrom), b = Device(o.boxTo);
        // The drag may go in any direction, so the corners are sorted first. The + 1 makes up for
        // the right and bottom edges that Rectangle leaves out.
        RECT r = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
        // GDI may still hold drawing calls in its batch. They must reach the bitmap before Tint
        // reads and writes its pixels directly, or they would land on top of the tint.
        GdiFlush();
        Tint(bits, stride, rows, r, o.crossing ? 0x3CB371 : 0x1E78FF, 48);
        UniquePen pen(
            CreatePen(o.crossing ? PS_DASH : PS_SOLID, 1, o.crossing ? RGB(40, 160, 80) : RGB(30, 120, 255)));
        SelectScope sp(dc, pen.get());
        SelectScope sb(dc, GetStockObject(NULL_BRUSH));
        // Keeps the gaps of the dashed pen clear, so the drawing shows through them.
        SetBkMode(dc, TRANSPARENT);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    // The rubber band with its length and angle.
    if (o.preview && (o.shape.rubberBand || o.shape.window) && o.hasCursor) {
        const POINT a = Device(o.shape.from), b = Device(o.cursor);
        UniquePen pen(CreatePen(PS_DOT, 1, black ? RGB(200, 200, 200) : RGB(90, 90, 90)));
        SelectScope sp(dc, pen.get());
        SelectScope sb(dc, GetStockObject(NULL_BRUSH));
        SetBkMode(dc, TRANSPARENT);
        if (o.shape.window) {
            Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                      std::max(a.y, b.y) + 1);
        } else {
            MoveToEx(dc, a.x, a.y, nullptr);
            LineTo(dc, b.x, b.y);
            const render::Vec2 dv = o.cursor - o.shape.from;
            edit::AngleConvention ang;
            if (d) ang = {d->header.angbase, d->header.angdirClockwise};
            // atan2 gives radians counterclockwise from the x axis; the convention turns that into
            // the drawing's own base angle and direction. Without a drawing the default convention
            // applies.
            const double deg = ang.FromWorld(std::atan2(dv.y, dv.x));
            // The two escaped bytes are the degree sign in UTF-8, which Wide converts with the
            // rest. An offset of (3, 4) reads "5.0000 < 53.1301°" when angles start at zero and
            // run counterclockwise.
            const std::wstring text = Wide(Number(render::Length(dv)) + " < " + Number(deg) + "\xC2\xB0");
            Label(dc, {b.x + 16, b.y + 18}, text, static_cast<int>(std::lround(12 * dpi_)));
        }
    }
    // Grips: filled squares, the one under the pointer red.
    const int g = static_cast<int>(std::lround(4 * dpi_));
    for (size_t i = 0; i < o.grips.size(); ++i) {
        const POINT p = Device(o.grips[i].point);
        // At scale 1, g is 4 and the square is 9 pixels wide, with the grip's point in its middle
        // pixel.
        RECT r = {p.x - g, p.y - g, p.x + g + 1, p.y + g + 1};
        UniqueBrush fill(
            CreateSolidBrush(static_cast<int>(i) == o.hotGrip ? RGB(230, 40, 40) : RGB(30, 110, 255)));
        FillRect(dc, &r, fill.get());
        UniqueBrush edge(CreateSolidBrush(black ? RGB(230, 230, 230) : RGB(20, 20, 20)));
        FrameRect(dc, &r, edge.get());
    }
    // The snap marker and its name.
    if (o.snap.kind != edit::SnapKind::kNone && o.hasCursor) {
        // The marker sits at the snapped point, which can differ from where the pointer is.
        const POINT p = Device(o.snap.point);
        UniquePen pen(
            CreatePen(PS_SOLID, std::max(2, static_cast<int>(std::lround(2 * dpi_))), RGB(255, 140, 0)));
        SelectScope sp(dc, pen.get());
        SelectScope sb(dc, GetStockObject(NULL_BRUSH));
        SnapMarker(dc, o.snap.kind, p, static_cast<int>(std::lround(6 * dpi_)));
        Label(dc, {p.x + 14, p.y + 14}, Wide(edit::SnapName(o.snap.kind, Chinese())),
              static_cast<int>(std::lround(12 * dpi_)));
    }
}

void Interaction::PaintCommandLine(HDC dc, const RECT& client, const cadctl::Settings& s) {
    const bool black = s.blackBackground;
    const bool zh = Chinese();
    const int line = static_cast<int>(std::lround(17 * dpi_));
    const int statusH = static_cast<int>(std::lround(22 * dpi_));
    const int shown = session_.Expanded() ? kExpandedLines : kLines;
    RECT area = {client.left, client.bottom - BottomHeight(), client.right, client.bottom};
    // The history and prompt on the drawing's own background, as CAD programs show it.
    UniqueBrush back(CreateSolidBrush(black ? RGB(0, 0, 0) : RGB(250, 250, 250)));
    FillRect(dc, &area, back.get());
    RECT sep = {area.left, area.top, area.right, area.top + 1};
    UniqueBrush sepBrush(CreateSolidBrush(black ? RGB(80, 80, 84) : RGB(190, 190, 196)));
    FillRect(dc, &sep, sepBrush.get());
    UniqueFont f(UiFont(static_cast<int>(std::lround(13 * dpi_))));
    SelectScope font(dc, f.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    const COLORREF text = black ? RGB(220, 220, 220) : RGB(30, 30, 30);
    const COLORREF dim = black ? RGB(150, 150, 150) : RGB(110, 110, 110);
    // The history, newest last, then the prompt with what is being typed.
    const auto& lines = session_.Lines();
    // Shows the last lines: with 5 in the history and 3 shown, drawing starts at index 2. The
    // comparison comes first because the unsigned subtraction would wrap for a shorter history.
    const size_t first = lines.size() > static_cast<size_t>(shown) ? lines.size() - shown : 0;
    int y = area.top + 2;
    for (size_t i = first; i < lines.size(); ++i, y += line) {
        const std::wstring w = Wide(lines[i]);
        SetTextColor(dc, dim);
        TextOutW(dc, area.left + 6, y, w.c_str(), static_cast<int>(w.size()));
    }
    // The prompt's row is counted from the rows reserved, not from those filled, so it stays in
    // place while the history is still short.
    y = area.top + 2 + shown * line;
    const std::wstring prompt = Wide(session_.Prompt() + " " + session_.Typed());
    SetTextColor(dc, text);
    TextOutW(dc, area.left + 6, y, prompt.c_str(), static_cast<int>(prompt.size()));
    SIZE sz = {};
    GetTextExtentPoint32W(dc, prompt.c_str(), static_cast<int>(prompt.size()), &sz);
    // A bar one pixel wide, placed one pixel after the measured end of the prompt and typed text.
    RECT caret = {area.left + 7 + sz.cx, y + 2, area.left + 8 + sz.cx, y + line - 2};
    UniqueBrush caretBrush(CreateSolidBrush(text));
    FillRect(dc, &caret, caretBrush.get());
    // The status bar: the pointer's coordinates and the toggles.
    RECT status = {area.left, area.bottom - statusH, area.right, area.bottom};
    UniqueBrush sb(CreateSolidBrush(black ? RGB(30, 30, 33) : RGB(236, 237, 240)));
    FillRect(dc, &status, sb.get());
    const edit::Overlay& o = session_.View();
    std::string coords = o.hasCursor ? Number(o.cursor.x) + ", " + Number(o.cursor.y) : std::string();
    const std::wstring wc = Wide(coords);
    SetTextColor(dc, text);
    TextOutW(dc, status.left + 6, status.top + 3, wc.c_str(), static_cast<int>(wc.size()));
    // Names, states and statusToggles_ share one index, and OnLeftDown pairs the same index with
    // F3, F8 and F10. Reordering one means reordering them all.
    const wchar_t* names[3] = {zh ? L"对象捕捉" : L"OSNAP", zh ? L"正交" : L"ORTHO", zh ? L"极轴" : L"POLAR"};
    const bool on[3] = {session_.SnapsOn(), session_.Ortho(), session_.Polar()};
    // A fixed offset, not one measured from the coordinates, so the toggles do not shift under the
    // pointer as the numbers change length.
    int x = status.left + static_cast<int>(std::lround(220 * dpi_));
    for (int i = 0; i < 3; ++i) {
        SIZE ts = {};
        GetTextExtentPoint32W(dc, names[i], static_cast<int>(wcslen(names[i])), &ts);
        RECT r = {x, status.top + 2, x + ts.cx + 12, status.bottom - 2};
        // Stored at each paint because the width follows the language and font; OnLeftDown tests
        // clicks against what was last drawn.
        statusToggles_[i] = r;
        UniqueBrush tb(CreateSolidBrush(on[i] ? (black ? RGB(40, 90, 160) : RGB(190, 215, 250))
                                              : (black ? RGB(45, 45, 48) : RGB(226, 227, 230))));
        FillRect(dc, &r, tb.get());
        SetTextColor(dc, on[i] ? text : dim);
        TextOutW(dc, r.left + 6, r.top + 1, names[i], static_cast<int>(wcslen(names[i])));
        x = r.right + 6;
    }
}
