// The Wine session the Windows tests run in: a display is there, windows work, and the
// prefix has the settings the GUI tests depend on.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::wstring ReadUserString(const wchar_t* key, const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCDESTROY) {
        auto* destroyed = reinterpret_cast<int*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (destroyed) ++*destroyed;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

const wchar_t kClass[] = L"VelmoraInfraTestWindow";

class WindowsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = CountingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        RegisterClassW(&wc);
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
};

TEST_F(WindowsTest, PrefixRunsWindowsUnmanagedWithChineseFontReplacements) {
    EXPECT_EQ(ReadUserString(L"Software\\Wine\\X11 Driver", L"Managed"), L"N");
    EXPECT_EQ(
        ReadUserString(L"Software\\Wine\\Fonts\\Replacements", L"\x5FAE\x8F6F\x96C5\x9ED1"),  // 微软雅黑
        L"WenQuanYi Micro Hei");
}

TEST_F(WindowsTest, ScreenIsTheVirtualDisplay) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
}

// Renders `text` in face `face` at 24 px, black on white, into a 64 x 32 bitmap.
std::vector<uint32_t> Render(const wchar_t* face, const wchar_t* text) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 64;
    bi.bmiHeader.biHeight = -32;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    HFONT font =
        CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, face);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all = {0, 0, 64, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 0, 0, text, lstrlenW(text));
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 64 * 32);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(font);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
}

// The inked part of a rendering: its bounding box, row by row (glyphs of a linked font
// sit on the base line of the requested face, so only the position may differ).
std::vector<uint32_t> Inked(const std::vector<uint32_t>& pixels) {
    int left = 64, top = 32, right = -1, bottom = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if ((pixels[y * 64 + x] & 0xFFFFFF) != 0xFFFFFF) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    std::vector<uint32_t> out;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) out.push_back(pixels[y * 64 + x] & 0xFFFFFF);
    return out;
}

size_t InkedPixels(const std::vector<uint32_t>& pixels) {
    size_t n = 0;
    for (uint32_t p : pixels) n += (p & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

// The Chinese face names the skin and Windows programs ask for resolve to a font with
// Chinese glyphs, and the UI faces (Tahoma, MS Shell Dlg) fall back to it for Chinese.
TEST_F(WindowsTest, ChineseTextHasRealGlyphs) {
    const wchar_t kText[] = L"\x4E2D\x6587";  // 中文
    const std::vector<uint32_t> rendered = Render(L"WenQuanYi Micro Hei", kText);
    ASSERT_GT(InkedPixels(rendered), 40u);
    const std::vector<uint32_t> reference = Inked(rendered);
    for (const wchar_t* face : {L"Microsoft YaHei", L"\x5FAE\x8F6F\x96C5\x9ED1", L"SimSun", L"\x5B8B\x4F53",
                                L"Tahoma", L"MS Shell Dlg 2", L"Segoe UI"}) {
        EXPECT_EQ(Inked(Render(face, kText)), reference)
            << "face " << testing::PrintToString(std::wstring(face));
    }
}

// Ten top-level windows and ten owned popups are created, shown, hidden and destroyed;
// every one gets a handle, becomes visible, and is gone afterwards.
TEST_F(WindowsTest, TopLevelAndPopupWindowsLiveAndDie) {
    int destroyed = 0;
    std::vector<HWND> windows;
    for (int i = 0; i < 10; ++i) {
        HWND owner = CreateWindowExW(0, kClass, L"infra owner", WS_OVERLAPPEDWINDOW, 40 + i * 10, 40 + i * 10,
                                     320, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner, nullptr) << "CreateWindowEx failed, error " << GetLastError();
        HWND popup =
            CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"infra popup", WS_POPUP, 40 + i * 10, 40 + i * 10, 320,
                            36, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(popup, nullptr);
        SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&destroyed));
        SetWindowLongPtrW(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&destroyed));
        ShowWindow(owner, SW_SHOWNORMAL);
        ShowWindow(popup, SW_SHOWNA);
        windows.push_back(popup);
        windows.push_back(owner);
    }
    Pump();
    for (HWND w : windows) EXPECT_TRUE(IsWindowVisible(w));
    RECT r = {};
    ASSERT_TRUE(GetWindowRect(windows[1], &r));
    EXPECT_EQ(r.right - r.left, 320);
    for (HWND w : windows) ShowWindow(w, SW_HIDE);
    for (HWND w : windows) EXPECT_TRUE(DestroyWindow(w));
    Pump();
    EXPECT_EQ(destroyed, 20);
    for (HWND w : windows) EXPECT_FALSE(IsWindow(w));
}

}  // namespace
