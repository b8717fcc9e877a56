// The Wine session the Windows tests run in: a display is there, windows work, and the
// prefix has the settings the GUI tests depend on.
#include <windows.h>

#include <gtest/gtest.h>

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
  EXPECT_EQ(ReadUserString(L"Software\\Wine\\Fonts\\Replacements", L"\x5FAE\x8F6F\x96C5\x9ED1"),  // 微软雅黑
            L"WenQuanYi Micro Hei");
}

TEST_F(WindowsTest, ScreenIsTheVirtualDisplay) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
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
    HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"infra popup", WS_POPUP, 40 + i * 10, 40 + i * 10,
                                 320, 36, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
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
