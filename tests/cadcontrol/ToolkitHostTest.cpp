// The drawing control inside the toolkit's ActiveX container, created the way the
// editor's main window creates it: by ProgID, delayed creation off, then the
// command interface taken from the container.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <duilib/UIlib.h>

#include <string>

#include "cadcontrol/ICadEditor.h"

using namespace DuiLib;

namespace {

// Hosts the control in a toolkit window and drives it through its command interface, checking
// creation, placement, commands, resizing and teardown. A global environment first initialises
// OLE, loads and registers the DLL, and points the toolkit at the test skin; only then can the
// window create the control by ProgID. DosPath serves that setup by turning a slash-separated path
// into one on drive Z:, so "/a/b" becomes "Z:\a\b".
std::wstring DosPath(const char* unix) {
    std::wstring w = L"Z:";
    for (const char* p = unix; *p; ++p) w += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return w;
}

// The toolkit calls InitWindow while the window is being created, so the members are filled by the
// time Create returns. Failures are only recorded there; the test asserts on them afterwards.
class HostWindow : public WindowImplBase {
  public:
    const wchar_t* GetWindowClassName() const override { return L"CadControlToolkitHost"; }
    CDuiString GetSkinFile() override { return L"cadhost.xml"; }
    void InitWindow() override {
        CControlUI* c = m_pm.FindControl(L"PDFEditControlAx");
        ax = c ? static_cast<CActiveXUI*>(c->GetInterface(L"ActiveX")) : nullptr;
        if (!ax) return;
        // Must come before CreateControl: with delayed creation the object would not exist yet,
        // and GetControl below would have nothing to ask for the interface.
        ax->SetDelayCreate(false);
        created = ax->CreateControl(L"CADEditorLib.SgCADEditor");
        // Hands out a reference of its own, which the test releases before it destroys the window.
        ax->GetControl(IID_ICadEditor, reinterpret_cast<void**>(&editor));
    }
    CActiveXUI* ax = nullptr;
    bool created = false;
    ICadEditor* editor = nullptr;
};

// Dispatches messages for about ms milliseconds, with at least one pass even for 0. The signed
// difference keeps the loop right when the tick count wraps: with end at 0x10 and the clock at
// 0xFFFFFFF0 it gives 32, so the wait goes on.
void Pump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// Passing no answer pointer discards the reply; a null reply is stored as an empty string, so only
// the returned HRESULT tells failure from silence.
HRESULT Send(ICadEditor* editor, const wchar_t* text, std::wstring* answer = nullptr) {
    BSTR command = SysAllocString(text);
    BSTR reply = nullptr;
    HRESULT hr = editor->ProcessXML(command, &reply);
    if (answer) *answer = reply ? reply : L"";
    SysFreeString(reply);
    SysFreeString(command);
    return hr;
}

void ForgetStoredSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelmoraCAD\\CADControl"); }

class ToolkitEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Hosting an ActiveX control needs OLE, not just COM, on the thread that creates it.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        HMODULE dll = LoadLibraryW(DosPath(CADCONTROL_DLL).c_str());
        ASSERT_NE(dll, nullptr);
        // Registering the DLL under test lets the ProgID lookup in InitWindow find it.
        auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(dll, "DllRegisterServer"));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
        CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourcePath((DosPath(CADCONTROL_TEST_DIR) + L"\\skin\\").c_str());
        ForgetStoredSettings();  // the control starts from its defaults
    }
    void TearDown() override {
        ForgetStoredSettings();  // and leaves no settings of these tests to later ones
        OleUninitialize();
    }
};

// Registered during static initialisation, so SetUp runs once before the first test. The test
// framework takes ownership of the object and deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

TEST(ToolkitHost, TheContainerCreatesTheControlAndItCarriesOutCommands) {
    HostWindow w;
    HWND hwnd = w.Create(nullptr, L"Drawing control in the toolkit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 60,
                         60, 800, 500);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_NE(w.ax, nullptr);
    EXPECT_TRUE(w.created);
    ASSERT_NE(w.editor, nullptr);

    HWND control = w.ax->GetHostWindow();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(IsChild(hwnd, control));
    RECT pos = w.ax->GetPos();
    RECT rc;
    GetWindowRect(control, &rc);
    // GetWindowRect answers in screen coordinates while the toolkit's position is relative to the
    // host's client area; the RECT is converted as two points, its opposite corners.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.top, pos.top);
    EXPECT_EQ(rc.bottom - rc.top, pos.bottom - pos.top);

    EXPECT_EQ(Send(w.editor,
                   L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
                   L"text=\"BlackBackground on\"/><command text=\"FittoWindow\" /></cadsofttools>"),
              S_OK);
    EXPECT_EQ(Send(w.editor,
                   L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><add><cstText "
                   L"Text=\"您好！ 欢迎使用VelmoraCAD编辑器!!!\" Point=\"0.5, 0.5\" Height=\"1\"/><cstLine "
                   L"point=\"0,0,0\" Point1=\"25,0,0\"/></add><FitToSize/></cadsofttools> "),
              S_OK);
    std::wstring list;
    EXPECT_EQ(Send(w.editor,
                   L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><getdrawingslist/>"
                   L"</cadsofttools>",
                   &list),
              S_OK);
    // An empty file with modified set to true shows that the added text and line went into a
    // drawing that has no file yet.
    EXPECT_NE(list.find(L"<Drawing file=\"\" current=\"true\" modified=\"true\" name=\"Drawing1\"/>"),
              std::wstring::npos);

    // The container's layout moves the control with the window.
    SetWindowPos(hwnd, nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
    // The toolkit lays out its controls while handling messages, so the new size reaches the
    // control only after some have been dispatched.
    Pump(100);
    GetWindowRect(control, &rc);
    pos = w.ax->GetPos();
    EXPECT_EQ(rc.right - rc.left, pos.right - pos.left);
    EXPECT_EQ(rc.bottom - rc.top, pos.bottom - pos.top);
    // Setting the variable to a number of milliseconds keeps the window open and responsive that
    // long for a look at it.
    if (const char* hold = getenv("CADCONTROL_TEST_HOLD_MS")) Pump(static_cast<DWORD>(atoi(hold)));

    w.editor->Release();
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(control));
}
