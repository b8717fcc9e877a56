/*
 * Defines the two variables through which the windows find the overlay.
 */
#include "MainGlobals.h"

CBannerWnd* g_pBanner = nullptr;
HWND g_hBannerWnd = nullptr;
