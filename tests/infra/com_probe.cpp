// A minimal in-process COM server, "Velmora.InfraComProbe": its object implements
// IPersist and reports its own class id. velmora_register_com() has scripts/test.sh
// register it, and com_test.cpp activates it by ProgID.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "com_probe.h"

namespace {

// Register passes this to GetModuleFileNameW. A null handle there would give the path of the host
// program instead of this DLL, so DllMain must have stored it first.
HMODULE g_module = nullptr;
// Counts the live Probe objects through their constructor and destructor. DllCanUnloadNow answers
// S_OK only at zero, so COM does not unload the code under an object still in use.
LONG g_objects = 0;

class Probe : public IPersist {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPersist) {
            *out = static_cast<IPersist*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local because refs_ no longer exists once the object has
        // deleted itself.
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = CLSID_VelmoraInfraComProbe;
        return S_OK;
    }
    Probe() { InterlockedIncrement(&g_objects); }
    virtual ~Probe() { InterlockedDecrement(&g_objects); }

  private:
    // Starts at 1 for the creator, so a new object survives until CreateInstance drops that
    // reference.
    LONG refs_ = 1;
};

class Factory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object, so its references are not counted and the fixed results
    // never lead to a delete.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Probe* p = new Probe;
        HRESULT hr = p->QueryInterface(iid, out);
        // Gives up the creator's reference. On success the count goes 1, 2, 1 and the caller owns
        // what is left; for an unsupported interface it goes from 1 to 0, which deletes the probe
        // while *out stays null.
        p->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

std::wstring GuidText(REFGUID id) {
    wchar_t text[40] = {};
    StringFromGUID2(id, text, 40);
    return text;
}

bool SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the final NUL: "Apartment" has 9 characters, so (9 + 1) *
    // 2 = 20 bytes.
    LONG r = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

const wchar_t kProgId[] = L"Velmora.InfraComProbe";

HRESULT Register(HKEY root) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
    // A path too long for the buffer is cut off and reported as MAX_PATH, so that result is
    // refused as well as 0.
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring clsid = classes + L"CLSID\\" + GuidText(CLSID_VelmoraInfraComProbe);
    // The chain stops at the first failed write and leaves the earlier values in place. A null
    // name sets the key's default value. The last entry is the one that leads from the ProgID to
    // the class id.
    bool ok = SetValue(root, clsid, nullptr, L"Velmora infra COM probe") &&
              SetValue(root, clsid + L"\\InprocServer32", nullptr, path) &&
              SetValue(root, clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
              SetValue(root, clsid + L"\\ProgID", nullptr, kProgId) &&
              SetValue(root, classes + kProgId + L"\\CLSID", nullptr, GuidText(CLSID_VelmoraInfraComProbe));
    return ok ? S_OK : E_ACCESSDENIED;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_VelmoraInfraComProbe) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

// Machine-wide when HKLM is writable, else for the current user.
STDAPI DllRegisterServer() {
    HRESULT hr = Register(HKEY_LOCAL_MACHINE);
    return SUCCEEDED(hr) ? hr : Register(HKEY_CURRENT_USER);
}

STDAPI DllUnregisterServer() {
    const std::wstring key = L"Software\\Classes\\CLSID\\" + GuidText(CLSID_VelmoraInfraComProbe);
    // Registration may have gone to either root, so both are cleared; a key that is absent from
    // one of them does not matter, as the results are ignored.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegDeleteTreeW(root, key.c_str());
        RegDeleteTreeW(root, (std::wstring(L"Software\\Classes\\") + kProgId).c_str());
    }
    return S_OK;
}
