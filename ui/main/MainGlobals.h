#pragma once
// What the main window shares with the overlay window: the overlay's pointer and
// window, the command channel (SendCadCommand, CurrentDrawingPath, ExportPdf,
// g_szExportCmd) and the guard that keeps the overlay disabled while a box or modal
// window is open.

#include <windows.h>

#include "CadChannel.h"

class CBannerWnd;

// The one overlay window: null until the main window's InitWindow has created it.
// Set only there, together with g_hBannerWnd. The overlay clears g_pBanner when its
// window ends (OnFinalMessage, before it deletes itself).
extern CBannerWnd* g_pBanner;
// The overlay's window handle, kept beside the pointer so that the main window never
// has to reach into the object to find it.
extern HWND g_hBannerWnd;

// The overlay's window while it is alive, else null.
inline HWND OverlayWindow() {
    return (g_pBanner && g_hBannerWnd && ::IsWindow(g_hBannerWnd)) ? g_hBannerWnd : nullptr;
}

// Disables the overlay for the life of the object (a message box, a modal window) and
// then puts its enabled state back to what it was before, so a dialog of the overlay's
// own that already disabled it keeps it disabled.
class ScopedOverlayDisable {
  public:
    ScopedOverlayDisable() : m_overlay(OverlayWindow()), m_wasEnabled(false) {
        if (m_overlay) {
            m_wasEnabled = ::IsWindowEnabled(m_overlay) != FALSE;
            ::EnableWindow(m_overlay, FALSE);
        }
    }
    ~ScopedOverlayDisable() {
        if (m_overlay && ::IsWindow(m_overlay)) ::EnableWindow(m_overlay, m_wasEnabled ? TRUE : FALSE);
    }
    ScopedOverlayDisable(const ScopedOverlayDisable&) = delete;
    ScopedOverlayDisable& operator=(const ScopedOverlayDisable&) = delete;

  private:
    HWND m_overlay;
    bool m_wasEnabled;
};
