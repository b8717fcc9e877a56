// The guard around the main window's boxes and modal windows puts the overlay's
// enabled state back to what it was, with real windows.
#include <gtest/gtest.h>

#include <windows.h>

#include "MainGlobals.h"

namespace {

class OverlayGuard : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OverlayGuardTest";
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, wc.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        overlay_ = CreateWindowExW(0, wc.lpszClassName, L"overlay", WS_POPUP, 0, 0, 200, 36, owner_, nullptr,
                                   wc.hInstance, nullptr);
        ASSERT_NE(overlay_, nullptr);
        // The pointer is only tested for null by the guard, never followed.
        g_pBanner = reinterpret_cast<CBannerWnd*>(&marker_);
        g_hBannerWnd = overlay_;
    }
    void TearDown() override {
        g_pBanner = nullptr;
        g_hBannerWnd = nullptr;
        if (IsWindow(overlay_)) DestroyWindow(overlay_);
        DestroyWindow(owner_);
    }
    bool Enabled() const { return IsWindowEnabled(overlay_) != FALSE; }

    HWND owner_ = nullptr;
    HWND overlay_ = nullptr;
    int marker_ = 0;
};

}  // namespace

TEST_F(OverlayGuard, DisablesAndRestoresEnabled) {
    ASSERT_TRUE(Enabled());
    {
        ScopedOverlayDisable guard;
        EXPECT_FALSE(Enabled());
        {
            ScopedOverlayDisable nested;  // a box over a modal window
            EXPECT_FALSE(Enabled());
        }
        EXPECT_FALSE(Enabled()) << "the inner box must not enable the overlay under the outer window";
    }
    EXPECT_TRUE(Enabled());
}

TEST_F(OverlayGuard, KeepsAnOverlayDisabledByItsOwnDialog) {
    EnableWindow(overlay_, FALSE);
    {
        ScopedOverlayDisable guard;
        EXPECT_FALSE(Enabled());
    }
    EXPECT_FALSE(Enabled());
}

TEST_F(OverlayGuard, NoOverlayOrAGoneOverlayIsSkipped) {
    g_pBanner = nullptr;
    { ScopedOverlayDisable guard; }
    EXPECT_TRUE(Enabled());
    g_pBanner = reinterpret_cast<CBannerWnd*>(&marker_);
    {
        ScopedOverlayDisable guard;
        DestroyWindow(overlay_);  // the overlay ends while the box is open
    }
    EXPECT_EQ(OverlayWindow(), nullptr);
}
