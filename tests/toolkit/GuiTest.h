#pragma once
// Helpers of the toolkit's window tests: the test skin from the program's resources,
// message pumping without busy waiting, synthesised mouse input, pixel reads.

#include <duilib/UIlib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tktest {

// Runs the message loop until `done` or the timeout; false on timeout. Sleeps in
// MsgWaitForMultipleObjects between messages.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 3000);
void PumpFor(DWORD ms);

// Mouse messages as the system would send them, at a point of the client area.
void MouseMove(HWND hwnd, POINT pt);
void MouseDown(HWND hwnd, POINT pt);
void MouseUp(HWND hwnd, POINT pt);
void Click(HWND hwnd, POINT pt);
POINT Center(const RECT& rc);

// The colour the window paints at a client point (painted into a memory bitmap).
COLORREF PixelAt(HWND hwnd, POINT pt);

// A skinned window for the tests: records what the toolkit tells it.
class TestWindow : public DuiLib::WindowImplBase {
  public:
    explicit TestWindow(const wchar_t* skin) : m_skin(skin) {}
    const wchar_t* GetWindowClassName() const override { return L"ToolkitTestWnd"; }
    DuiLib::CDuiString GetSkinFile() override { return m_skin; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnFinalMessage(HWND hwnd) override;

    std::wstring m_skin;
    bool m_initDone = false;
    bool m_foundInInit = false;          // FindControl worked inside InitWindow
    std::vector<std::wstring> m_clicks;  // sender names of "click" notifications
    std::vector<std::wstring> m_menuClicks;
    int m_finalMessages = 0;
    std::function<void(DuiLib::TNotifyUI&)> m_onClick;
    std::function<void(UINT, WPARAM, LPARAM)> m_onMessage;
};

HWND CreateTestWindow(TestWindow& w, HWND owner = nullptr, DWORD style = WS_POPUP | WS_VISIBLE);

}  // namespace tktest
