// CActiveXUI: hosts an ActiveX control in place. The site is one COM object that owns
// the reference count; every site interface it implements shares that IUnknown.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <velmora/win/Owned.h>

#include "internal.h"

namespace DuiLib {

// The site handed to the control, and the record of the control's state. CActiveXUI holds one
// reference and the control may hold more, so this object can outlive its container. Creation runs
// from CreateControl, directly or through a later SetPos, into Activate; the control then calls
// back into OnInPlaceActivate, which fills m_inPlace. Teardown undoes it all.
struct ActiveXHost : public IOleClientSite, public IOleInPlaceSiteEx, public IOleInPlaceFrame {
    explicit ActiveXHost(CActiveXUI* owner) : m_owner(owner) {}
    virtual ~ActiveXHost() = default;

    // The container: null once it let go of the site.
    CActiveXUI* m_owner;
    // Starts at one for CActiveXUI, which gives that reference up in its destructor.
    LONG m_refs = 1;
    CLSID m_clsid = CLSID_NULL;
    // While true, CreateControl only notes the class and leaves the creation to SetPos.
    bool m_delay = true;
    bool m_pending = false;  // CreateControl waits for the first layout
    // True while Activate runs, so that a layout arriving in the middle of it does not start a
    // second activation.
    bool m_creating = false;
    velmora::win::ComPtr<IOleObject> m_object;          // the control
    velmora::win::ComPtr<IOleInPlaceObject> m_inPlace;  // while in-place active
    // A cached handle, null until the control reports a window; GetHostWindow asks again while it
    // is null.
    HWND m_controlWindow = nullptr;

    // Null when the container has let go or is not yet in a window; callers must check it.
    HWND HostWindow() const {
        return m_owner && m_owner->GetManager() ? m_owner->GetManager()->GetPaintWindow() : nullptr;
    }
    RECT Pos() const { return m_owner ? m_owner->GetPos() : RECT{0, 0, 0, 0}; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is reachable through several bases, so the cast has to name one. Using the same
        // base each time gives the single identity pointer that COM demands.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite || riid == IID_IOleInPlaceSiteEx)
            *out = static_cast<IOleInPlaceSiteEx*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
            *out = static_cast<IOleInPlaceFrame*>(this);
        else
            return E_NOINTERFACE;
        // The caller owns this reference and must release it.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because m_refs no longer exists after the delete.
        LONG n = ::InterlockedDecrement(&m_refs);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the site and the frame)
    STDMETHODIMP GetWindow(HWND* out) override {
        if (!out) return E_POINTER;
        *out = HostWindow();
        return *out ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return m_owner ? S_OK : S_FALSE; }
    // Reached from the control during DoVerb, and from Activate itself if the control made no such
    // call. The test of m_inPlace keeps a second call from querying again.
    STDMETHODIMP OnInPlaceActivate() override {
        if (!m_inPlace && m_object) m_object->QueryInterface(IID_IOleInPlaceObject, m_inPlace.put_void());
        if (m_inPlace) m_inPlace->GetWindow(&m_controlWindow);
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !doc || !pos || !clip || !info) return E_POINTER;
        HWND host = HostWindow();
        if (!host) return E_FAIL;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The frame pointer just handed out is a counted reference that the control will release.
        // A null document window tells it that the frame and document windows are the same.
        AddRef();
        *doc = nullptr;
        *pos = Pos();
        *clip = Pos();
        info->cb = sizeof(OLEINPLACEFRAMEINFO);
        info->fMDIApp = FALSE;
        info->hwndFrame = host;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override {
        m_inPlace.reset();
        m_controlWindow = nullptr;
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    // Grants the rectangle the control asks for but leaves the element's own position alone, so
    // the next SetPos puts the layout's rectangle back.
    STDMETHODIMP OnPosRectChange(LPCRECT rc) override {
        if (m_inPlace && rc) {
            RECT r = *rc;
            m_inPlace->SetObjectRects(&r, &r);
        }
        return S_OK;
    }

    // IOleInPlaceSiteEx
    STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD) override {
        if (noRedraw) *noRedraw = FALSE;
        return OnInPlaceActivate();
    }
    STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override { return OnInPlaceDeactivate(); }
    STDMETHODIMP RequestUIActivate() override { return S_OK; }

    // IOleInPlaceUIWindow
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

    // IOleInPlaceFrame
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE tells the control that the frame did not use the keystroke.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // Creates the control and activates it in place in the host window.
    bool Activate() {
        // The control needs a parent window, so this fails until the container's manager has one.
        // That is why delayed creation waits for a layout in a window.
        HWND host = HostWindow();
        if (!host) {
            LogFailure(L"ActiveX: no host window yet");
            return false;
        }
        // The host's painting must leave the control's window alone.
        LONG style = ::GetWindowLongW(host, GWL_STYLE);
        if (!(style & WS_CLIPCHILDREN)) ::SetWindowLongW(host, GWL_STYLE, style | WS_CLIPCHILDREN);
        m_creating = true;
        velmora::win::ComPtr<IOleObject> object;
        HRESULT hr = ::CoCreateInstance(m_clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IOleObject, object.put_void());
        if (FAILED(hr) || !object) {
            m_creating = false;
            LogFailure(L"ActiveX: CoCreateInstance failed (0x%08lX)", static_cast<unsigned long>(hr));
            return false;
        }
        // Must be stored before DoVerb: OnInPlaceActivate is called from inside it and queries
        // m_object.
        m_object = object;
        // Stays 0 if GetMiscStatus fails, which selects the usual order of InitNew first and
        // client site second.
        DWORD misc = 0;
        object->GetMiscStatus(DVASPECT_CONTENT, &misc);
        // Such a control wants to read the site's ambient properties while it initialises, so it
        // gets the site before InitNew.
        if (misc & OLEMISC_SETCLIENTSITEFIRST) object->SetClientSite(static_cast<IOleClientSite*>(this));
        velmora::win::ComPtr<IPersistStreamInit> persist;
        // Optional: a control without IPersistStreamInit is activated without this step.
        if (SUCCEEDED(object.As(persist)) && persist) persist->InitNew();
        if (!(misc & OLEMISC_SETCLIENTSITEFIRST)) object->SetClientSite(static_cast<IOleClientSite*>(this));
        RECT rc = Pos();
        hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, host,
                            &rc);
        m_creating = false;
        if (FAILED(hr)) {
            LogFailure(L"ActiveX: in-place activation failed (0x%08lX)", static_cast<unsigned long>(hr));
            // The control already holds the site here, so a failed activation needs the full
            // teardown, not just a release.
            Teardown();
            return false;
        }
        // Covers a control that activated without notifying the site.
        if (!m_inPlace) OnInPlaceActivate();
        if (m_inPlace) {
            m_inPlace->GetWindow(&m_controlWindow);
            m_inPlace->SetObjectRects(&rc, &rc);
        }
        // A SetVisible(false) made before this point found no window to hide, so the state is
        // applied now.
        if (m_controlWindow && m_owner && !m_owner->IsVisible()) ::ShowWindow(m_controlWindow, SW_HIDE);
        return true;
    }

    // In-place deactivate, close, clear the client site, release.
    void Teardown() {
        // The local references keep the control alive while the calls below re-enter the site and
        // clear its members. With no control there is nothing to do, so repeated calls are fine.
        velmora::win::ComPtr<IOleObject> object = m_object;
        if (!object) return;
        if (velmora::win::ComPtr<IOleInPlaceObject> inPlace = m_inPlace) {
            inPlace->InPlaceDeactivate();  // calls OnInPlaceDeactivate, which lets go of m_inPlace
            // Repeated here for a control that does not call back on deactivation.
            m_inPlace.reset();
        }
        object->Close(OLECLOSE_NOSAVE);
        // Site and control hold references to each other; clearing the site breaks that cycle,
        // without which neither would be freed.
        object->SetClientSite(nullptr);
        m_object.reset();
        m_controlWindow = nullptr;
    }
};

CActiveXUI::CActiveXUI() : m_host(new ActiveXHost(this)) { m_data->mouse = MouseRole::Interactive; }

CActiveXUI::~CActiveXUI() {
    // Runs while m_owner is still set, so callbacks made during the shutdown can still find the
    // host window.
    ReleaseControl();
    m_host->m_owner = nullptr;  // the control may still hold the site
    m_host->Release();
}

const wchar_t* CActiveXUI::GetClass() const { return L"ActiveX"; }

void* CActiveXUI::GetInterface(const wchar_t* name) {
    if (name && wcscmp(name, L"ActiveX") == 0) return this;
    return CControlUI::GetInterface(name);
}

// Takes effect at the next CreateControl; a creation already pending stays pending.
void CActiveXUI::SetDelayCreate(bool delay) { m_host->m_delay = delay; }
bool CActiveXUI::IsDelayCreate() const { return m_host->m_delay; }

bool CActiveXUI::CreateControl(const wchar_t* progIdOrClsid) {
    if (!progIdOrClsid || !*progIdOrClsid) return false;
    CLSID clsid = CLSID_NULL;
    // A leading brace selects the CLSID form, anything else is looked up as a ProgID. A class that
    // cannot be resolved returns false before the present control is touched.
    HRESULT hr = progIdOrClsid[0] == L'{' ? ::CLSIDFromString(progIdOrClsid, &clsid)
                                          : ::CLSIDFromProgID(progIdOrClsid, &clsid);
    if (FAILED(hr)) {
        LogFailure(L"ActiveX: class %ls unknown (0x%08lX)", progIdOrClsid, static_cast<unsigned long>(hr));
        return false;
    }
    return CreateControl(clsid);
}

bool CActiveXUI::CreateControl(const CLSID& clsid) {
    // The old control goes first, so it is lost even if the new one then fails to activate.
    ReleaseControl();
    m_host->m_clsid = clsid;
    m_host->m_pending = false;
    // In delayed mode true means only that the request was noted. A later failure in Activate is
    // logged but does not reach this caller.
    if (m_host->m_delay) {
        m_host->m_pending = true;  // created at the first layout in a window
        // With a window already there, this asks for an update so that SetPos comes and creates
        // the control.
        if (m_data->manager && m_data->manager->GetPaintWindow()) m_data->manager->NeedUpdate();
        return true;
    }
    return m_host->Activate();
}

HRESULT CActiveXUI::GetControl(const IID iid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Also the answer while creation is pending, so a delayed control cannot be reached before its
    // first layout. On success the caller must release the interface.
    if (!m_host->m_object) return E_FAIL;
    return m_host->m_object->QueryInterface(iid, out);
}

HWND CActiveXUI::GetHostWindow() const {
    // A control may create its window after it reported the activation.
    if (m_host->m_inPlace && !m_host->m_controlWindow) m_host->m_inPlace->GetWindow(&m_host->m_controlWindow);
    return m_host->m_controlWindow;
}

void CActiveXUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    if (m_host->m_pending && !m_host->m_creating && m_data->manager && m_data->manager->GetPaintWindow()) {
        // Cleared before Activate, so a class that fails to start is not tried again at each
        // layout. Activate applies the new rectangle itself, hence the return.
        m_host->m_pending = false;
        m_host->Activate();
        return;
    }
    if (m_host->m_inPlace) {
        // Takes the position the base class stored, not the argument.
        RECT r = m_data->pos;
        m_host->m_inPlace->SetObjectRects(&r, &r);
    }
}

void CActiveXUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    // SW_SHOWNA shows the window without activating it.
    if (m_host->m_controlWindow) ::ShowWindow(m_host->m_controlWindow, visible ? SW_SHOWNA : SW_HIDE);
}

void CActiveXUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
    if (!name) return;
    if (!value) value = L"";
    if (wcscmp(name, L"clsid") == 0) {
        // The setting is put back afterwards, so "delaycreate" in a layout does not affect this
        // creation, whichever attribute comes first. It counts for later calls to CreateControl
        // from code.
        bool delay = m_host->m_delay;
        m_host->m_delay = true;  // from a layout: wait for the window
        CreateControl(value);
        m_host->m_delay = delay;
    } else if (wcscmp(name, L"delaycreate") == 0) {
        auto b = duicore::ParseBool(value);
        if (b) m_host->m_delay = *b;
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CActiveXUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    // The first attachment has no old manager and skips this. Leaving a window, even for a null
    // manager, does not: m_clsid is kept and the next SetPos in a window creates the control anew,
    // without its former state.
    if (m_data->manager && manager != m_data->manager && m_host->m_object) {
        m_host->Teardown();  // a control cannot move between windows: made again in the new one
        m_host->m_pending = true;
    }
    CControlUI::SetManager(manager, parent);
}

void CActiveXUI::DoPaint(HDC dc, const RECT& paintRect) {
    // The hosted control paints its own window; without one, the background shows.
    if (!m_host->m_controlWindow) CControlUI::DoPaint(dc, paintRect);
}

void CActiveXUI::ReleaseControl() {
    // Also cancels a delayed creation that has not happened yet.
    m_host->m_pending = false;
    m_host->Teardown();
}

}  // namespace DuiLib
