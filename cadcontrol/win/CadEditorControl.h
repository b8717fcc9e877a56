#pragma once
// The SgCADEditor control object: the command interface, error information, and
// what an ActiveX container needs for in-place activation of its window.
#include <memory>
#include <string>

#include <ole2.h>
#include <olectl.h>

#include "Editor.h"
#include "edit/Layers.h"
#include "WinPlatform.h"
#include "cadcontrol/ICadEditor.h"
#include "velmora/win/Owned.h"

class CadEditorControl final : public ICadEditor,
                               public ISupportErrorInfo,
                               public IOleObject,
                               public IOleInPlaceObject,
                               public IOleInPlaceActiveObject,
                               public IOleControl,
                               public IViewObject2,
                               public IPersistStreamInit {
  public:
    CadEditorControl();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch: late-bound callers reach the command method as "ProcessXML" (DISPID 1).
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr) override;

    // ICadEditor
    STDMETHODIMP ProcessXML(BSTR command, BSTR* answer) override;

    // ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** mk) override;
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override;
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT pos) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    // OLE_S_USEREG sends the container to the registry for the type name, so no string is
    // allocated here.
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return OLE_S_USEREG; }
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** e) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow (shared by IOleInPlaceObject and IOleInPlaceActiveObject)
    STDMETHODIMP GetWindow(HWND* hwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceObject
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

    // IOleInPlaceActiveObject
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
    STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

    // IViewObject2
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    // The IViewObject2 overload; the IOleObject one above differs only in its parameters.
    STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override;

    // IPersistStreamInit
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // S_FALSE means unchanged. With Load and Save leaving the stream alone, nothing of the control
    // is kept in the container's document.
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(LPSTREAM) override { return S_OK; }
    STDMETHODIMP Save(LPSTREAM, BOOL) override { return S_OK; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP InitNew() override { return S_OK; }

  private:
    ~CadEditorControl();
    HRESULT Activate(bool uiActivate, HWND parentHint, LPCRECT posHint);
    HRESULT Verb(LONG verb, IOleClientSite* site, HWND parent, LPCRECT pos);  // DoVerb inside its catch
    void Repaint(bool fit);
    // The control's own user interface (tab bar, toolbar) and what it runs.
    struct OpenedState {
        size_t count = 0;
        std::string path;
    };
    OpenedState Opened() const;
    void RememberOpened(const OpenedState& before);
    cadctl::Outcome RunFromUi(const std::string& xml);
    void AttachChrome();
    std::string ChangeLayers(const cadctl::edit::LayerOp& op);
    std::string ChangeProperty(const std::string& name, const std::string& value);
    void TellUser(const cadctl::Outcome& out);
    HRESULT Fail(HRESULT hr, const std::string& description);

    // Starts at 1 for the creator, which has to release that reference once it has queried the
    // interface it wants.
    LONG refs_ = 1;
    // Members are built in this order and destroyed in reverse, so platform_ exists before editor_
    // and outlives it.
    WinPlatform platform_;
    cadctl::Editor editor_;
    HWND hwnd_ = nullptr;
    bool uiActive_ = false;
    // A counted reference to the container, which in turn holds the control: the cycle ends only
    // when one side lets go.
    velmora::win::ComPtr<IOleClientSite> clientSite_;
    velmora::win::ComPtr<IOleInPlaceSite> inPlaceSite_;
    velmora::win::ComPtr<IOleInPlaceFrame> frame_;
    velmora::win::ComPtr<IOleInPlaceUIWindow> uiWindow_;
    velmora::win::ComPtr<IOleAdviseHolder> adviseHolder_;
    // IViewObject knows a single advise connection, so one sink with its aspects and flags is
    // enough; IOleObject's connections have cookies and a holder.
    velmora::win::ComPtr<IAdviseSink> viewSink_;
    DWORD viewAspects_ = 0, viewFlags_ = 0;
    // One HIMETRIC unit is 0.01 mm, so this is 160 by 100 mm, about 605 by 378 pixels at 96 dpi.
    SIZEL extent_ = {16000, 10000};  // HIMETRIC
};
