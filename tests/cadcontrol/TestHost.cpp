/*
 * Carries out the container side of OLE embedding for a control under test. CreateHostWindow comes
 * first, because it fills window and pos, which Embed passes to DoVerb and GetWindowContext hands
 * to the control. Embed keeps the control's IOleObject and sets this object as its site before
 * running the verb, so the control can call back while DoVerb is still running. Close undoes all
 * of that, and the destructor calls it again, which does nothing once oleObject is null.
 */
#include "TestHost.h"

TestHost::TestHost() = default;

// The control is closed while its parent window still exists; DestroyWindow first would take a
// child window away from a control that is still active.
TestHost::~TestHost() {
    Close();
    if (window) DestroyWindow(window);
}

STDMETHODIMP TestHost::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown is reached through several bases, so a direct cast would be ambiguous. Always
    // answering with the IOleClientSite branch also gives one identity pointer, as COM requires.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
        *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
        *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
        *ppv = static_cast<IOleInPlaceFrame*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

bool TestHost::CreateHostWindow(int width, int height) {
    // The window class belongs to the process, so later hosts reuse the first registration.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        wc.lpszClassName = L"CadControlTestHost";
        RegisterClassW(&wc);
        registered = true;
    }
    // Width and height are meant for the client area. AdjustWindowRect moves left and top below
    // zero, hence the subtractions when the window is created.
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    window = CreateWindowW(L"CadControlTestHost", L"Drawing control test host",
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, r.right - r.left, r.bottom - r.top,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return false;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    GetClientRect(window, &pos);
    return true;
}

HRESULT TestHost::Embed(IUnknown* control, LONG verb) {
    // One control at a time. When a later step fails, oleObject stays set, and Close is what
    // releases it and makes Embed usable again.
    if (oleObject) return E_UNEXPECTED;
    HRESULT hr = control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject));
    if (FAILED(hr)) return hr;
    hr = oleObject->SetClientSite(static_cast<IOleClientSite*>(this));
    if (FAILED(hr)) return hr;
    return oleObject->DoVerb(verb, nullptr, static_cast<IOleClientSite*>(this), 0, window, &pos);
}

// Needs a successful Embed before it, since oleObject is used without a null check.
HRESULT TestHost::Move(const RECT& r) {
    pos = r;
    IOleInPlaceObject* ipo = nullptr;
    HRESULT hr = oleObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ipo));
    if (FAILED(hr)) return hr;
    hr = ipo->SetObjectRects(&pos, &pos);
    ipo->Release();
    return hr;
}

HRESULT TestHost::Close() {
    if (!oleObject) return S_OK;
    IOleInPlaceObject* ipo = nullptr;
    if (SUCCEEDED(oleObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ipo)))) {
        ipo->InPlaceDeactivate();
        ipo->Release();
    }
    HRESULT hr = oleObject->Close(OLECLOSE_NOSAVE);
    // Clearing the site lets the control give up its reference to this host before the host goes
    // away.
    oleObject->SetClientSite(nullptr);
    oleObject->Release();
    oleObject = nullptr;
    if (activeObject) {
        activeObject->Release();
        activeObject = nullptr;
    }
    return hr;
}

STDMETHODIMP TestHost::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT posRect,
                                        LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    // The frame pointer is an out parameter, so it carries a reference that the control has to
    // release.
    AddRef();
    *doc = nullptr;
    *posRect = pos;
    *clip = pos;
    info->fMDIApp = FALSE;
    info->hwndFrame = window;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

STDMETHODIMP TestHost::SetActiveObject(IOleInPlaceActiveObject* obj, LPCOLESTR) {
    ++setActiveObject;
    // AddRef comes before Release, so setting the same object twice cannot drop its last reference
    // in between.
    if (obj) obj->AddRef();
    if (activeObject) activeObject->Release();
    activeObject = obj;
    return S_OK;
}
