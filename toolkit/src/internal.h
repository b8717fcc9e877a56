#pragma once
// Private state and helpers shared by the toolkit's source files.

#include <duilib/UIlib.h>

#include <map>
#include <string>
#include <vector>

#include <velmora/win/Owned.h>

#include "values.h"

namespace DuiLib {

// How a control takes part in mouse routing and hit tests.
enum class MouseRole {
    None,         // transparent: the mouse goes to the nearest interested ancestor
    Interactive,  // receives the mouse (buttons, menu items, hosted controls)
};

enum class CursorKind { Default, Arrow, Hand };

struct ControlData {
    // Every control.
    std::wstring name, text, tooltip;
    bool visible = true;
    bool enabled = true;
    RECT pos = {0, 0, 0, 0};
    int fixedWidth = 0, fixedHeight = 0;
    RECT padding = {0, 0, 0, 0};
    DWORD bkColor = 0, borderColor = 0;
    int borderSize = 0;
    std::wstring bkImage;
    CursorKind cursor = CursorKind::Default;
    MouseRole mouse = MouseRole::None;
    CPaintManagerUI* manager = nullptr;
    CControlUI* parent = nullptr;
    std::map<std::wstring, std::wstring> custom;

    // Labels and buttons.
    DWORD textColor = 0xFF000000;
    DWORD hotTextColor = 0;
    int fontSize = 0;  // 0: the window's font
    bool bold = false;
    UINT textAlign = DT_LEFT;
    RECT textPadding = {0, 0, 0, 0};
    bool multiline = false;  // labels: wrap at word breaks and line ends, from the top

    // Buttons and menu items.
    std::wstring normalImage, hotImage, pushedImage, disabledImage;
    DWORD hotBkColor = 0, pushedBkColor = 0;
    bool hot = false;      // the mouse is over it
    bool pressed = false;  // the left button went down on it and is still down

    // Containers.
    std::vector<CControlUI*> items;
    RECT inset = {0, 0, 0, 0};
    int childPadding = 0;
};

// The toolkit's own access to any control's state.
struct ControlAccess {
    static ControlData& Data(CControlUI* c) { return *c->m_data; }
    static const ControlData& Data(const CControlUI* c) { return *c->m_data; }
};

// Logging: every failure of the toolkit goes through here (debugger output).
void LogFailure(const wchar_t* format, ...);
unsigned FailureCount();

// Colours are ARGB; GDI wants 0x00BBGGRR.
inline COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

RECT ToRECT(const duicore::Rect4& r);
bool RectContains(const RECT& rc, POINT pt);
bool RectIntersects(const RECT& a, const RECT& b);

// Resources (UIResource.cpp).
struct LoadedImage;
LoadedImage* GetSkinImage(const std::wstring& file);  // cached; null when it cannot be loaded
HFONT GetCachedFont(const std::wstring& face, int sizePx, bool bold);  // owned by the cache
std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

// Drawing (UIRender.cpp).
void FillColor(HDC dc, const RECT& rc, DWORD argb);
void DrawBorder(HDC dc, const RECT& rc, DWORD argb, int size);
// Draws an image description inside the control rectangle (window pixels) at `dpi`: its
// rectangles are layout pixels, and a skin image drawn above 100 % takes the skin's
// rendering nearest the DPI when there is one. False when nothing was drawn.
bool DrawImageDescription(HDC dc, const RECT& control, const std::wstring& description, UINT dpi);
// The skin's renderings of an image: 100 (the image itself), 125, 150 and 200 percent.
// The one for `dpi` (the nearest; above 200 % the largest) and the name of its file.
int ImageScaleFor(UINT dpi);
std::wstring ScaledImageName(const std::wstring& file, int percent);
// Whether a skin file exists, without logging a failure when it does not.
bool SkinFileExists(const std::wstring& name);
void DrawTextIn(HDC dc, HFONT font, const std::wstring& text, RECT rc, DWORD argb, UINT format);
void ShutdownGdiplus();

// The font a label uses: its own size (with the window's face), or the window's font.
HFONT ControlFont(const ControlData& d);

// Layout pixels (96 DPI) in the pixels of the control's window.
int Px(const ControlData& d, int value);
RECT Px(const ControlData& d, const RECT& rc);
UINT ControlDpi(const ControlData& d);
// A control's fixed width and height in its window's pixels (0: none).
int FixedWidthPx(CControlUI* c);
int FixedHeightPx(CControlUI* c);

// Paint-manager internals used by controls.
void ManagerNeedUpdate(CPaintManagerUI* manager);
void ManagerInvalidate(CPaintManagerUI* manager, const RECT& rc);
// A control is going away: the manager forgets it (hover, capture, tooltip).
void ManagerReapControl(CPaintManagerUI* manager, CControlUI* control);
void ManagerToolTipChanged(CPaintManagerUI* manager, CControlUI* control);
std::wstring ManagerFontFace(const CPaintManagerUI* manager);
int ManagerFontSize(const CPaintManagerUI* manager);
// The control that currently has the mouse captured (pressed), or null.
CControlUI* ManagerCaptured(const CPaintManagerUI* manager);

// Owned popups of `owner`: brought above it again, at once once a message loop runs,
// before that by the loop's first pass (see RaiseOwnedPopups in UIWindow.cpp).
void RaiseOwnedPopups(HWND owner);
// A message loop of the UI thread is about to run.
void NoteMessageLoopStarted();

// The size the layout `skinFile` gives its window (the "size" of <Window>, unscaled), or
// {0, 0}. The file read and parsed here is kept for the next CDialogBuilder::Create of
// the same file, which builds from it, or until ForgetPreReadLayout.
SIZE PreReadLayoutSize(const wchar_t* skinFile);
void ForgetPreReadLayout();

}  // namespace DuiLib

namespace DuiLib {

struct PaintManagerData {
    HWND hwnd = nullptr;
    std::wstring name;
    CControlUI* root = nullptr;
    std::vector<INotifyUI*> notifiers;
    std::vector<IMessageFilterUI*> filters;
    CControlUI* hover = nullptr;     // interactive control under the mouse
    CControlUI* captured = nullptr;  // control the left button went down on
    bool trackingLeave = false;
    bool needUpdate = true;
    bool inLayout = false;

    velmora::win::UniqueWindow tooltip;  // owned by the window: goes with it
    CControlUI* tipControl = nullptr;
    std::wstring tipText;
    bool toolAdded = false;

    SIZE initSize = {0, 0};
    SIZE minInfo = {0, 0};
    RECT caption = {0, 0, 0, 0};
    RECT sizeBox = {0, 0, 0, 0};
    DWORD bkColor = 0xFFFFFFFF;
    std::wstring fontFace = L"Microsoft YaHei";
    int fontSize = 12;
    bool fontBold = false;
    UINT dpi = 96;  // of the monitor the window is on
};

struct PaintManagerAccess {
    static PaintManagerData& Data(CPaintManagerUI* m) { return *m->m_data; }
    static const PaintManagerData& Data(const CPaintManagerUI* m) { return *m->m_data; }
};

}  // namespace DuiLib
