#pragma once
// Every custom window message and timer of the editor, in one place. Senders and
// receivers use these names, never the numbers.

#include <windows.h>

#include <duilib/UIlib.h>
#include <sondrel/Sondrel.h>

// Custom messages (WM_USER + offset).
constexpr UINT UM_MENU_CLICK =
    WM_USER + 3;  // 1027 toolkit menu -> overlay: heap MenuCmd*, freed with DeletePtr
constexpr UINT UM_NEWEST_VERSION = WM_USER + 108;  // 1132 service library -> main window; lParam: pattern
constexpr UINT UM_SOFTWARE_LIST = WM_USER + 124;   // 1148 service library -> main window / overlay
constexpr UINT UM_USER_INFO = WM_USER + 126;       // 1150 service library -> main window / overlay
constexpr UINT UM_OPEN_QQ_CHAT = WM_USER + 134;    // 1158 overlay -> main window (sent)
constexpr UINT UM_SIGN_IN = WM_USER + 135;         // 1159 overlay -> main window (sent); wParam: sign-in mode
constexpr UINT UM_CONFIG = WM_USER + 138;          // 1162 service library -> main window
constexpr UINT UM_BANNER_MOVED = WM_USER + 139;    // 1163 overlay WM_MOVE -> main window (sent)
constexpr UINT UM_MOVE_TOGETHER = WM_USER + 140;   // 1164 overlay WM_SIZE <-> main window WM_SIZE (sent)
constexpr UINT UM_BANNER_RESTORE = WM_USER + 141;  // 1165 main window back from minimised -> overlay (sent)
constexpr UINT UM_EXIT_APP = WM_USER + 142;        // 1166 overlay "closebtn" -> main window (sent)
constexpr UINT UM_USER_CHANGED = WM_USER + 143;  // 1167 main window -> overlay after recording a user (sent)
constexpr UINT UM_CHECK_UPDATE = WM_USER + 144;  // 1168 overlay "updateme" -> main window (sent)
// The editor's own messages to its main window (WM_APP + offset): posted, except
// UM_DRAWING_CHANGED, which the overlay sends.
constexpr UINT UM_RAISE_OVERLAY = WM_APP + 1;  // focus or activation moved into the main window
constexpr UINT UM_SHORTCUT = WM_APP + 2;       // a keyboard shortcut; wParam: shortcuts::Action
constexpr UINT UM_OPEN_FILES = WM_APP + 3;     // drawings queued for loading (command line, drop, hand-over)
constexpr UINT UM_DRAWING_CHANGED =
    WM_APP + 4;  // overlay -> main window (sent): the current drawing may differ
// Registered by the drawing control (its tab bar changed the current drawing; posted to
// its top-level window): the name the control registers, so the title follows.
constexpr wchar_t kCadDrawingChangedMessageName[] = L"CADEditorLib.SgCADEditor.DrawingChanged";
// Fixed by the service library (declared in Sondrel.h):
//   UM_PACKAGE_PULLED  = WM_USER + 107 (1131) service library -> overlay; wParam heap char* path, lParam tag
//   UM_DOWNLOAD_RESULT = WM_USER + 115 (1139) download callbacks -> download window (posted)

static_assert(UM_MENU_CLICK == DuiLib::WM_MENUCLICK, "menu click number is the toolkit's");
static_assert(UM_PACKAGE_PULLED == 1131 && UM_DOWNLOAD_RESULT == 1139, "service library numbers");
static_assert(UM_MENU_CLICK == 1027 && UM_NEWEST_VERSION == 1132 && UM_SOFTWARE_LIST == 1148 &&
                  UM_USER_INFO == 1150 && UM_OPEN_QQ_CHAT == 1158 && UM_SIGN_IN == 1159 &&
                  UM_CONFIG == 1162 && UM_BANNER_MOVED == 1163 && UM_MOVE_TOGETHER == 1164 &&
                  UM_BANNER_RESTORE == 1165 && UM_EXIT_APP == 1166 && UM_USER_CHANGED == 1167 &&
                  UM_CHECK_UPDATE == 1168,
              "message numbers are fixed");

// Timers (WM_TIMER wParam). The main window and the overlay each run their own timer 1.
constexpr UINT_PTR TIMER_USER_REFRESH = 1;         // 60000 ms, main window and overlay
constexpr UINT_PTR TIMER_UPDATE_CHECK = 5;         // 6000 ms, main window, killed at its first tick
constexpr UINT_PTR TIMER_OPEN_FILES_RETRY = 7;     // one-shot: queued drawings wait for a running action
constexpr UINT_PTR TIMER_RAISE_OVERLAY_AGAIN = 8;  // one-shot, 250 ms after a raise of the overlay
constexpr UINT TIMER_RAISE_OVERLAY_AGAIN_MS = 250;
constexpr UINT TIMER_USER_REFRESH_MS = 60000;
constexpr UINT TIMER_UPDATE_CHECK_MS = 6000;

// Tag of the head-image download (HttpAction::PullPackage, UM_PACKAGE_PULLED lParam).
constexpr int PULL_TAG_HEAD_IMAGE = 4;
