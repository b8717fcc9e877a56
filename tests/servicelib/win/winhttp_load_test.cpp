// WinHTTP is loaded by the first request, not with the library, and a WinHTTP that
// cannot be loaded fails requests like any failed call. This program does not link
// WinHTTP itself, so what is mapped is the library's doing.
#include <gtest/gtest.h>

#include <sondrel/Sondrel.h>

#include <string>

namespace {

constexpr UINT kReply = WM_USER + 140;

// A window that keeps the wParam of the first kReply it receives.
struct Catcher {
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == kReply) {
            auto* self = reinterpret_cast<Catcher*>(GetWindowLongPtrW(h, GWLP_USERDATA));
            if (self && !self->got) {
                self->got = true;
                self->wParam = w;
            }
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    Catcher() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SondrelWinHttpCatcher";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                               wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Catcher() { DestroyWindow(hwnd); }
    bool Wait(DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        while (!got && GetTickCount64() < end) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
        return got;
    }
    HWND hwnd = nullptr;
    bool got = false;
    WPARAM wParam = 0;
};

// A config request to a port where nothing listens; true when it came back as a failure
// with a text for the user.
bool RequestFailsCleanly() {
    SetEnvironmentVariableW(L"VELMORA_SERVICE_URL", L"http://127.0.0.1:9/");
    Catcher c;
    HttpAction::GetInstance()->GetConfig(c.hwnd, kReply);
    if (!c.Wait(20000)) return false;
    Json::Value v;
    std::wstring error;
    return !HttpAction::ParseResponse(v, c.wParam, kReply, c.hwnd, error) && !error.empty();
}

// The child run: WinHTTP is disabled for this process (WINEDLLOVERRIDES from the parent).
int ChildWithoutWinHttp() {
    if (!RequestFailsCleanly()) return 2;
    return GetModuleHandleW(L"winhttp.dll") ? 3 : 0;
}

}  // namespace

TEST(WinHttpLoading, MappedByTheFirstRequestNotByTheLibrary) {
    HttpAction::GetInstance();  // the library is loaded and initialised
    EXPECT_EQ(GetModuleHandleW(L"winhttp.dll"), nullptr);
    EXPECT_TRUE(RequestFailsCleanly());
    EXPECT_NE(GetModuleHandleW(L"winhttp.dll"), nullptr);
}

TEST(WinHttpLoading, ADllThatCannotLoadFailsTheRequestWithoutACrash) {
    // A copy of this program under a name of its own, for which Wine's per-program DLL
    // settings disable winhttp.dll.
    wchar_t self[MAX_PATH] = {0};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring copy(self);
    copy = copy.substr(0, copy.find_last_of(L'\\') + 1) + L"servicelib_without_winhttp.exe";
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    const std::wstring key = L"Software\\Wine\\AppDefaults\\servicelib_without_winhttp.exe\\DllOverrides";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"winhttp", REG_SZ, L"", sizeof(wchar_t)),
              ERROR_SUCCESS);
    std::wstring cmd = L"\"" + copy + L"\" child-without-winhttp";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    const BOOL started =
        CreateProcessW(copy.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    DWORD code = 99;
    if (started) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\servicelib_without_winhttp.exe");
    DeleteFileW(copy.c_str());
    ASSERT_TRUE(started);
    EXPECT_EQ(code, 0u) << "2: no clean failure, 3: winhttp.dll was loaded anyway, other: a crash";
}

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wstring(argv[1]) == L"child-without-winhttp") return ChildWithoutWinHttp();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
