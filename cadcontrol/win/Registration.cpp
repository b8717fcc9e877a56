// Self-registration: the ProgID and the class under HKLM\Software\Classes when
// that is writable, otherwise under HKCU\Software\Classes (per user).
#include <string>

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include "Ids.h"
#include "Module.h"
#include "velmora/win/Owned.h"

namespace {

// Creates the key with its missing parents and writes one string; a null name sets the key's
// default value. The size is in bytes and includes the terminator: "Apartment" has 9 characters
// and is stored as 20 bytes.
LONG SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    velmora::win::UniqueRegKey k;
    LONG rc = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, k.put(), nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExW(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LONG CreateKey(HKEY root, const std::wstring& key) {
    velmora::win::UniqueRegKey k;
    return RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, k.put(), nullptr);
}

// Only opens the key with the rights that writing needs, so the test changes nothing.
bool ClassesWritable(HKEY root) {
    velmora::win::UniqueRegKey k;
    return RegOpenKeyExW(root, L"Software\\Classes", 0, KEY_CREATE_SUB_KEY | KEY_SET_VALUE, k.put()) ==
           ERROR_SUCCESS;
}

// Results are ignored, so removing what was never registered is not an error.
void RemoveFrom(HKEY root) {
    const std::wstring classes = L"Software\\Classes\\";
    RegDeleteTreeW(root, (classes + L"CLSID\\" + kClsidText).c_str());
    RegDeleteKeyW(root, (classes + L"CLSID\\" + kClsidText).c_str());
    RegDeleteTreeW(root, (classes + kProgId).c_str());
    RegDeleteKeyW(root, (classes + kProgId).c_str());
}

HRESULT Register(HKEY root) {
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(g_module, path, ARRAYSIZE(path));
    // A return equal to the buffer size means the path was cut off, and registering it would name
    // a wrong file.
    if (n == 0 || n >= ARRAYSIZE(path)) return SELFREG_E_CLASS;
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring clsidKey = classes + L"CLSID\\" + kClsidText;
    const std::wstring progKey = classes + kProgId;
    // Status bits: recompose on resize, can't link inside, inside-out, activate when visible, set client site first.
    const std::wstring misc =
        std::to_wstring(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                        OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST);
    LONG rc = ERROR_SUCCESS;
    // Keeps the first error. The writes after it still run, because the argument is evaluated
    // before step is called; the cleanup below then removes whatever they made.
    auto step = [&rc](LONG r) {
        if (rc == ERROR_SUCCESS) rc = r;
    };
    step(SetValue(root, progKey, nullptr, kFriendlyName));
    step(SetValue(root, progKey + L"\\CLSID", nullptr, kClsidText));
    step(SetValue(root, clsidKey, nullptr, kFriendlyName));
    step(SetValue(root, clsidKey + L"\\InprocServer32", nullptr, path));
    // With "Apartment", COM keeps an object on the thread of the apartment that created it, which
    // the window and its unlocked state depend on.
    step(SetValue(root, clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"));
    step(SetValue(root, clsidKey + L"\\ProgID", nullptr, kProgId));
    step(SetValue(root, clsidKey + L"\\MiscStatus", nullptr, L"0"));
    // Subkey 1 stands for DVASPECT_CONTENT and overrides the default of 0 above. The combined bits
    // are written as decimal text, "131473".
    step(SetValue(root, clsidKey + L"\\MiscStatus\\1", nullptr, misc));
    // An empty key whose mere presence marks the class as a control.
    step(CreateKey(root, clsidKey + L"\\Control"));
    step(CreateKey(root, clsidKey + L"\\Programmable"));
    if (rc != ERROR_SUCCESS) {
        // Leaves no half-written class behind. An earlier registration under the same root goes
        // with it.
        RemoveFrom(root);
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    // A machine-wide attempt that fails midway has cleaned up after itself, so the per-user
    // registration can still follow.
    if (ClassesWritable(HKEY_LOCAL_MACHINE) && Register(HKEY_LOCAL_MACHINE) == S_OK) return S_OK;
    return Register(HKEY_CURRENT_USER);
}

// Nothing records which root was used, so both are cleared, and success is returned even if one of
// them could not be written.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    RemoveFrom(HKEY_LOCAL_MACHINE);
    RemoveFrom(HKEY_CURRENT_USER);
    return S_OK;
}
