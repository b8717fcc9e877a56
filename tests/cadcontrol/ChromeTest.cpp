// The control's tab bar, toolbar and side panels in a container, under Wine: shown
// with "Ribbon on", a tab per drawing, a click on a tab or Ctrl+Tab makes another
// drawing current, the toolbar's panel buttons show the panels, and the pictures of
// the toolbar in both languages (CADCONTROL_SHOT_DIR: saved there as BMP files).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "TestHost.h"
#include "cadcontrol/ICadEditor.h"
#include "ui/Ribbon.h"
#include "ui/Tabs.h"

namespace {

// Wraps the body in the root element and returns the answer, or an empty string when there is
// none. The HRESULT goes to hr if the caller passes one; otherwise a failure goes unnoticed here.
std::wstring Call(ICadEditor* editor, const std::wstring& body, HRESULT* hr = nullptr) {
    const std::wstring text = L"<cadsofttools version=\"2\">" + body + L"</cadsofttools>";
    using Method = HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR*);
    // IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so index 7 is the first slot after them.
    // The plain function pointer has no implicit this, so the editor is passed as the first
    // argument.
    Method slot7 = reinterpret_cast<Method>((*reinterpret_cast<void***>(editor))[7]);
    BSTR command = SysAllocString(text.c_str());
    BSTR answer = nullptr;
    const HRESULT r = slot7(editor, command, &answer);
    if (hr) *hr = r;
    SysFreeString(command);
    // The length comes from the BSTR itself, so a zero character inside the answer would not cut
    // it short.
    std::wstring out = answer ? std::wstring(answer, SysStringLen(answer)) : std::wstring();
    SysFreeString(answer);
    return out;
}

// Dispatches messages for about ms milliseconds, so that posted work and painting in the control
// can run on this thread.
void PumpFor(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    MSG m;
    // The signed difference survives the wrap of the tick counter: started at 0xFFFFFFF0 for 200
    // ms, end is 0xB8, and the unsigned subtraction still gives 200.
    while (static_cast<int>(end - GetTickCount()) > 0) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(10);
    }
}

// Returns an owned reference that the caller must release, or null when the ProgID is not
// registered or creation fails.
ICadEditor* Create() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"CADEditorLib.SgCADEditor", &clsid))) return nullptr;
    ICadEditor* editor = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICadEditor,
                                reinterpret_cast<void**>(&editor))))
        return nullptr;
    return editor;
}

// The control's in-place window, or null if the interface is refused. The interface is released
// before returning, since the handle does not depend on that reference.
HWND ViewOf(ICadEditor* editor) {
    HWND child = nullptr;
    IOleInPlaceObject* ipo = nullptr;
    if (SUCCEEDED(editor->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ipo)))) {
        ipo->GetWindow(&child);
        ipo->Release();
    }
    return child;
}

// Asks the control for its drawings and reads the answer with the same parser the tab bar code
// offers; -1 means that no drawing is marked current.
int CurrentIndex(ICadEditor* editor) {
    std::wstring answer = Call(editor, L"<getdrawingslist/>");
    const std::string utf8(answer.begin(), answer.end());  // the names here are ASCII
    const auto tabs = cadctl::ui::TabsFromDrawingsList(utf8);
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].current) return static_cast<int>(i);
    return -1;
}

// The window's picture as a 24-bit BMP file.
void SaveShot(HWND hwnd, const std::string& name) {
    const char* dir = std::getenv("CADCONTROL_SHOT_DIR");
    // Pictures are optional: without the variable, or with it empty, the test runs on and writes
    // nothing.
    if (!dir || !*dir) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC dc = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = rc.right;
    // A positive height makes the bitmap bottom-up, the row order of a BMP file, so the bits can
    // be written out as they lie in memory.
    bi.bmiHeader.biHeight = rc.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    PrintWindow(hwnd, mem, PW_CLIENTONLY);
    BitBlt(mem, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
    // GDI may batch drawing calls; the flush makes sure they have reached the bitmap before its
    // memory is read directly.
    GdiFlush();
    // BMP rows are padded to a multiple of four bytes: a width of 1101 needs 3303 bytes, and (3303
    // + 3) / 4 * 4 gives 3304.
    const DWORD stride = ((rc.right * 3 + 3) / 4) * 4, size = stride * rc.bottom;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + size;
    std::ofstream f(std::string(dir) + "/" + name + ".bmp", std::ios::binary);
    f.write(reinterpret_cast<const char*>(&fh), sizeof fh);
    f.write(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
    f.write(static_cast<const char*>(bits), size);
    // The bits belong to the bitmap, so this comes after the write. The bitmap must also leave the
    // DC before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(hwnd, dc);
}

// Coordinates are relative to the client area of w. SendMessageW returns after the window has
// handled the message, so the three steps arrive in order.
void Click(HWND w, int x, int y) {
    SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// The side panels' per-user switches, cleared for the test and put back after it.
class PanelSettings {
  public:
    PanelSettings() {
        // Both values are read before the first write; reading later would save the cleared values
        // as the user's own.
        for (int i = 0; i < 2; ++i) had_[i] = Read(kNames[i], values_[i]);
        Write(0, 0);
    }
    ~PanelSettings() {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        for (int i = 0; i < 2; ++i) {
            // A value that did not exist before is deleted instead of being set to 0, so the
            // registry ends as it began.
            if (had_[i])
                RegSetValueExW(key, kNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values_[i]),
                               sizeof(DWORD));
            else
                RegDeleteValueW(key, kNames[i]);
        }
        RegCloseKey(key);
    }

  private:
    static constexpr const wchar_t* kKey = L"Software\\VelmoraCAD\\CADControl";
    static constexpr const wchar_t* kNames[2] = {L"LayersPanel", L"PropertiesPanel"};
    static bool Read(const wchar_t* name, DWORD& v) {
        DWORD size = sizeof v, type = 0;
        return RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_DWORD, &type, &v, &size) ==
               ERROR_SUCCESS;
    }
    static void Write(DWORD layers, DWORD properties) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExW(key, kNames[0], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&layers), sizeof layers);
        RegSetValueExW(key, kNames[1], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&properties),
                       sizeof properties);
        RegCloseKey(key);
    }
    bool had_[2] = {false, false};
    DWORD values_[2] = {0, 0};
};

TEST(ControlChrome, TabsToolbarAndPanelsWithTheRibbon) {
    // Declared before the control is created, so the panels start hidden. Its destructor also runs
    // when an ASSERT leaves the test early.
    PanelSettings panelSettings;
    ICadEditor* editor = Create();
    ASSERT_NE(editor, nullptr);
    {
        // The inner block ends the host before the editor's last reference is released below.
        TestHost host;
        ASSERT_TRUE(host.CreateHostWindow(1100, 600));
        ASSERT_EQ(host.Embed(editor, OLEIVERB_INPLACEACTIVATE), S_OK);
        HWND view = ViewOf(editor);
        ASSERT_NE(view, nullptr);
        HWND chrome = FindWindowExW(view, nullptr, L"CADEditorChrome", nullptr);
        ASSERT_NE(chrome, nullptr);
        EXPECT_FALSE(IsWindowVisible(chrome));  // without "Ribbon on" nothing changes

        HRESULT hr = E_FAIL;
        Call(editor, L"<command text=\"Ribbon on\"/><command text=\"New\"/><command text=\"New\"/>", &hr);
        ASSERT_EQ(hr, S_OK);
        PumpFor(200);
        ASSERT_TRUE(IsWindowVisible(chrome));
        RECT cr;
        GetWindowRect(chrome, &cr);
        // GetWindowRect gives screen coordinates; mapping both corners makes them relative to the
        // view, so top can be compared with the height of the strip.
        MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&cr), 2);
        const int dpi = 96;  // the test prefix's
        const cadctl::ui::TabMetrics tm = cadctl::ui::TabMetricsForDpi(dpi);
        EXPECT_EQ(cr.top, 26);  // below the strip
        EXPECT_EQ(cr.bottom - cr.top, tm.height + cadctl::ui::MetricsForDpi(dpi).height);
        // Two "New" commands made the drawings with index 0 and 1, and the later one is current.
        EXPECT_EQ(CurrentIndex(editor), 1);

        // A click on the first tab makes Drawing1 current, Ctrl+Tab goes on to the next.
        Click(chrome, tm.padding + 4, tm.height / 2);
        PumpFor(100);
        EXPECT_EQ(CurrentIndex(editor), 0);
        BYTE keys[256];
        GetKeyboardState(keys);
        // The high bit marks a key as down in this thread's key table. The message is sent, not
        // posted, so that it is handled while Ctrl still counts as pressed; the next lines let it
        // go again.
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        SendMessageW(view, WM_KEYDOWN, VK_TAB, 0);
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
        PumpFor(100);
        EXPECT_EQ(CurrentIndex(editor), 1);

        // The toolbar's Layers button shows the side panels.
        const auto layout = cadctl::ui::LayoutRibbon(cr.right - cr.left, dpi, std::vector<int>(6, 30));
        int layerButton = -1;
        for (size_t i = 0; i < layout.buttons.size(); ++i) {
            const auto& b = layout.buttons[i];
            // A negative tool is no index into the group's tools, so it has to be ruled out before
            // the lookup.
            if (b.tool >= 0 &&
                cadctl::ui::RibbonGroups()[b.group].tools[static_cast<size_t>(b.tool)].command == "LAYER")
                layerButton = static_cast<int>(i);
        }
        ASSERT_GE(layerButton, 0);
        HWND panels = FindWindowExW(view, nullptr, L"CADEditorSidePanels", nullptr);
        ASSERT_NE(panels, nullptr);
        const bool before = IsWindowVisible(panels) != FALSE;
        EXPECT_FALSE(before);
        const auto& b = layout.buttons[static_cast<size_t>(layerButton)];
        // The layout counts from the top of the toolbar, which lies below the tabs, so the tab
        // height is added to reach the middle of the button in chrome coordinates.
        Click(chrome, b.x + b.size / 2, tm.height + b.y + b.size / 2);
        PumpFor(200);
        EXPECT_TRUE(IsWindowVisible(panels));
        SaveShot(host.window, "chrome-english");
        Call(editor, L"<command text=\"SetLanguage Chinese\"/>", &hr);
        PumpFor(300);
        SaveShot(host.window, "chrome-chinese");
        // Narrow: the groups collapse into menus, the chrome keeps its height.
        host.Move({0, 0, 520, 600});
        PumpFor(300);
        GetWindowRect(chrome, &cr);
        // The height must equal the sum measured at full width: narrowing may rearrange the
        // buttons but not push the drawing down.
        EXPECT_EQ(cr.bottom - cr.top, tm.height + cadctl::ui::MetricsForDpi(dpi).height);
        SaveShot(host.window, "chrome-narrow");
        host.Close();
    }
    editor->Release();
}

}  // namespace
