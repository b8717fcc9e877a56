// Entry points of the in-process server: the class object and unloading.
#include <new>

#include <ole2.h>

#include "CadEditorControl.h"
#include "Chrome.h"
#include "Ids.h"
#include "Module.h"
#include "SidePanels.h"
#include "View.h"

HINSTANCE g_module = nullptr;
// Starts at zero, and the interlocked calls keep it exact when objects are created and released on
// several threads.
static LONG g_refs = 0;

void ModuleAddRef() { InterlockedIncrement(&g_refs); }
void ModuleRelease() { InterlockedDecrement(&g_refs); }

namespace {

class ClassFactory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // COM asks for the out pointer to be null on failure, so an unknown interface clears it
        // below.
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is static: its references keep the module loaded.
    STDMETHODIMP_(ULONG) AddRef() override {
        // The returned 2 and 1 are fixed: nothing deletes this object, so the count that matters
        // is g_refs.
        ModuleAddRef();
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override {
        ModuleRelease();
        return 1;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Refused because the control has no inner unknown to hand to an outer object here.
        if (outer) return CLASS_E_NOAGGREGATION;
        CadEditorControl* obj = new (std::nothrow) CadEditorControl();
        if (!obj) return E_OUTOFMEMORY;
        HRESULT hr = obj->QueryInterface(riid, ppv);
        // A successful query took its own reference for the caller; after a failed one this gives
        // up the only reference taken here.
        obj->Release();  // the creation reference
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            ModuleAddRef();
        else
            ModuleRelease();
        return S_OK;
    }
};

ClassFactory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        // Windows does not drop a DLL's window classes when it unloads, and a class left behind
        // would point at code that is gone.
        UnregisterViewClass();
        UnregisterChromeClasses();
        UnregisterSidePanelClasses();
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_SgCADEditor) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

// S_FALSE keeps the DLL mapped while factory references or server locks remain.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_refs == 0 ? S_OK : S_FALSE; }
