/*
 * Lets a test embed a control and then read from public counters which site and frame callbacks
 * the control made. Optional services are declined with E_NOTIMPL or similar codes, while the
 * steps of activation are accepted, so a control can become active with very little support. The
 * counters, the window, the rectangle and the two interface pointers are shared between the test,
 * which calls Embed, Move and Close, and the control, which calls the interface methods.
 */
#pragma once
// A minimal ActiveX container for the tests: one top-level window, and one site
// object that is the client site, the in-place site and the frame.
#include <windows.h>
#include <ole2.h>

// All three bases derive from IUnknown, and the single set of QueryInterface, AddRef and Release
// overrides serves each of them with one shared count.
class TestHost : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
  public:
    TestHost();
    ~TestHost();

    bool CreateHostWindow(int width, int height);
    // SetClientSite, then DoVerb(verb) with the host window and the client rectangle.
    HRESULT Embed(IUnknown* control, LONG verb);
    HRESULT Move(const RECT& pos);
    HRESULT Close();  // in-place deactivate, close, clear the site

    HWND window = nullptr;
    // In client coordinates of window. Both the position and the clip rectangle are taken from it,
    // so the container clips nothing off the control.
    RECT pos = {0, 0, 0, 0};
    // Nothing here resets the counters, so a test that embeds twice sees the sums.
    int canActivate = 0, onInPlaceActivate = 0, onUIActivate = 0, onInPlaceDeactivate = 0, onUIDeactivate = 0;
    // setActiveObject also counts calls that pass null, so setting an object and clearing it again
    // adds two.
    int showObject = 0, setActiveObject = 0;
    // Holds its own reference, taken in SetActiveObject and dropped there or in Close.
    IOleInPlaceActiveObject* activeObject = nullptr;
    // Holds a reference from Embed until Close; non-null means a control is embedded.
    IOleObject* oleObject = nullptr;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    // A plain increment, not an interlocked one, so the calls have to come from one thread.
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // lives on the test's stack

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** mk) override {
        *mk = nullptr;
        // The out pointer is cleared before failing, because COM callers may look at it whatever
        // the result.
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** c) override {
        *c = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override {
        ++showObject;
        return S_OK;
    }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow
    STDMETHODIMP GetWindow(HWND* h) override {
        *h = window;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override {
        // S_OK permits in-place activation; S_FALSE would refuse it.
        ++canActivate;
        return S_OK;
    }
    STDMETHODIMP OnInPlaceActivate() override {
        ++onInPlaceActivate;
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override {
        ++onUIActivate;
        return S_OK;
    }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT posRect,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override {
        ++onUIDeactivate;
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivate() override {
        ++onInPlaceDeactivate;
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    // A rectangle the control asks for is acknowledged but not applied: pos stays as it was and no
    // SetObjectRects follows.
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow / IOleInPlaceFrame
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* obj, LPCOLESTR) override;
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE means the keystroke was not handled here.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  private:
    // Starts at one for the owner, so balanced calls from the control bring it back to one, not to
    // zero.
    ULONG refs_ = 1;
};
