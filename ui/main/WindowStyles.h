#pragma once
// The styles of the editor's top-level windows, built from their flags; the numbers
// they must come to are checked here.

#include <windows.h>

// The main window: an overlapped frame (caption, system menu, sizing border, minimise
// and maximise boxes) that clips its children, created hidden; it accepts dropped files.
constexpr DWORD kMainWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kMainWindowExStyle = WS_EX_ACCEPTFILES;
static_assert(kMainWindowStyle == 0x02CF0000 && kMainWindowExStyle == 0x10, "main window styles");
static_assert((kMainWindowStyle & WS_VISIBLE) == 0, "the main window is shown after it is centred");

// The service library's download and sign-in windows: a visible captioned pop-up with a
// system menu, clipping siblings and children; a tool window.
constexpr DWORD kServiceWindowStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kServiceWindowExStyle = WS_EX_TOOLWINDOW;
static_assert(kServiceWindowStyle == 0x96C80000 && kServiceWindowExStyle == 0x80, "service window styles");
