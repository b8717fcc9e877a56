#pragma once
// Common definitions of the toolkit: export macro, notification and message numbers.

#include <windows.h>

#ifdef DUILIB_EXPORTS
#define UILIB_API __declspec(dllexport)
#else
#define UILIB_API __declspec(dllimport)
#endif

namespace DuiLib {

// Message the menu window posts to the main paint manager's window when an item is
// chosen. wParam: a heap MenuCmd record (free it with CPaintManagerUI::DeletePtr);
// lParam: 0.
constexpr UINT WM_MENUCLICK = WM_USER + 3;  // 1027

// Where the skin files come from (CPaintManagerUI::SetResourceType).
enum UILIB_RESOURCETYPE {
    UILIB_FILE = 1,         // files below the resource path
    UILIB_ZIP = 2,          // a zip file below the resource path
    UILIB_RESOURCE = 3,     // the program's resources
    UILIB_ZIPRESOURCE = 4,  // a zip archive held in the program's resources
};

// Alignment flags of CMenuWnd::Init.
enum MenuAlignment {
    eMenuAlignment_Left = 1 << 1,    // 2: the menu's left edge at the point
    eMenuAlignment_Top = 1 << 2,     // 4: the menu's top edge at the point
    eMenuAlignment_Right = 1 << 3,   // 8: the menu's right edge at the point
    eMenuAlignment_Bottom = 1 << 4,  // 16: the menu's bottom edge at the point
};

// Notification types (TNotifyUI::sType).
#define DUI_MSGTYPE_CLICK L"click"
#define DUI_MSGTYPE_WINDOWINIT L"windowinit"
#define DUI_MSGTYPE_MOUSEENTER L"mouseenter"
#define DUI_MSGTYPE_MOUSELEAVE L"mouseleave"

}  // namespace DuiLib
