#pragma once
#include <windows.h>

// {68D83553-8208-45B2-AE80-0AACCB59371B}
inline constexpr CLSID CLSID_SgCADEditor = {
    0x68D83553, 0x8208, 0x45B2, {0xAE, 0x80, 0x0A, 0xAC, 0xCB, 0x59, 0x37, 0x1B}};
inline constexpr wchar_t kClsidText[] = L"{68D83553-8208-45B2-AE80-0AACCB59371B}";
inline constexpr wchar_t kProgId[] = L"CADEditorLib.SgCADEditor";
inline constexpr wchar_t kFriendlyName[] = L"SgCADEditor Control";
// The source named in the control's error information.
inline constexpr wchar_t kErrorSource[] = L"CADEditorLib.SgCADEditor";

// Failure codes of the control beyond the standard ones.
inline constexpr HRESULT CADCTL_E_BADFILE = static_cast<HRESULT>(0x80040201L);  // not a readable drawing
inline constexpr HRESULT CADCTL_E_IO =
    static_cast<HRESULT>(0x80040202L);  // a file could not be read or written

// Timer of a view window: the back buffer (a DIB of the view's size) is released this
// long after the last paint, so an idle view holds no copy of its pixels.
inline constexpr UINT_PTR kBackBufferTimer = 1;
inline constexpr UINT kBackBufferKeepMs = 2000;

// Timer of a view window: the pick index of a changed drawing is built when the view
// has been idle this long (hovering a big drawing waits for it).
inline constexpr UINT_PTR kPickIndexTimer = 2;
inline constexpr UINT kPickIndexDelayMs = 300;

// Commands of the view's context menus (right-click, Shift+right-click).
inline constexpr UINT kMenuEnter = 1;
inline constexpr UINT kMenuCancel = 2;
inline constexpr UINT kMenuRepeat = 3;
inline constexpr UINT kMenuUndo = 4;
inline constexpr UINT kMenuRedo = 5;
inline constexpr UINT kMenuRecentFirst = 16;   // recent commands, newest first (up to 8)
inline constexpr UINT kMenuCommandFirst = 32;  // modify commands on the selection (up to 16)
inline constexpr UINT kMenuSnapFirst = 64;     // snap overrides, by SnapKind (up to 16)

// Posted by a view's builder thread (SceneWorker) to its window: a part of the display
// list is ready, or the build has ended. No payload.
inline constexpr UINT kSceneReadyMessage = WM_APP + 1;
