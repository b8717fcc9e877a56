#include "CadEditorControl.h"

#include <new>
#include <utility>

#include "Chrome.h"
#include "CommandLog.h"
#include "ControlSeams.h"
#include "Ids.h"
#include "Module.h"
#include "SidePanels.h"
#include "View.h"
#include "edit/History.h"
#include "edit/Layers.h"
#include "Xml.h"

namespace {

using velmora::win::ComPtr;
using velmora::win::UniqueBstr;
using velmora::win::UniqueVariant;

// Malformed and invalid commands both become E_INVALIDARG, so callers can tell them apart only by
// the message. A no-op becomes S_FALSE, which is a success code: ProcessXML still returns an
// answer for it.
HRESULT HresultOf(cadctl::Status s) {
    switch (s) {
        case cadctl::Status::kOk:
            return S_OK;
        case cadctl::Status::kNoop:
            return S_FALSE;
        case cadctl::Status::kMalformed:
        case cadctl::Status::kInvalid:
            return E_INVALIDARG;
        case cadctl::Status::kUnknown:
            return E_NOTIMPL;
        case cadctl::Status::kBadFile:
            return CADCTL_E_BADFILE;
        case cadctl::Status::kIoError:
            return CADCTL_E_IO;
        case cadctl::Status::kFailed:
            return E_FAIL;
    }
    // Reached only if the status holds a value outside the listed cases.
    return E_FAIL;
}

// GetIDsOfNames hands out this number and Invoke accepts no other. Late-bound callers may keep it,
// so it has to stay stable.
const DISPID kDispidProcessXml = 1;

}  // namespace

// Both callbacks capture this and read hwnd_ when they run, so platform_ sees the current window
// even though none exists at construction. The module reference taken here is given back in the
// destructor.
CadEditorControl::CadEditorControl()
    : platform_([this] { return hwnd_; }, [this](bool fit) { Repaint(fit); }), editor_(platform_) {
    ModuleAddRef();
}

// InPlaceDeactivate comes first because it still calls into the container's in-place site. The
// module reference goes last.
CadEditorControl::~CadEditorControl() {
    InPlaceDeactivate();
    clientSite_.reset();
    adviseHolder_.reset();
    viewSink_.reset();
    ModuleRelease();
}

STDMETHODIMP CadEditorControl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Several base interfaces each carry an IUnknown. COM identity needs the same pointer for
    // every IUnknown query, so it is always the ICadEditor one.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICadEditor)
        *ppv = static_cast<ICadEditor*>(this);
    else if (riid == IID_ISupportErrorInfo)
        *ppv = static_cast<ISupportErrorInfo*>(this);
    else if (riid == IID_IOleObject)
        *ppv = static_cast<IOleObject*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
        *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IOleInPlaceActiveObject)
        *ppv = static_cast<IOleInPlaceActiveObject*>(this);
    else if (riid == IID_IOleControl)
        *ppv = static_cast<IOleControl*>(this);
    else if (riid == IID_IViewObject || riid == IID_IViewObject2)
        *ppv = static_cast<IViewObject2*>(this);
    else if (riid == IID_IPersist || riid == IID_IPersistStreamInit)
        *ppv = static_cast<IPersistStreamInit*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CadEditorControl::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) CadEditorControl::Release() {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

// ---- IDispatch -------------------------------------------------------------

STDMETHODIMP CadEditorControl::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CadEditorControl::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

// Only names[0] is a member name; any further entries are argument names, which are not supported.
// Asking for "processxml" and "command" gives the ids 1 and DISPID_UNKNOWN, with
// DISP_E_UNKNOWNNAME as the result. The comparison ignores case.
STDMETHODIMP CadEditorControl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        if (i == 0 && names[0] && lstrcmpiW(names[0], L"ProcessXML") == 0) {
            ids[0] = kDispidProcessXml;
        } else {
            ids[i] = DISPID_UNKNOWN;
            hr = DISP_E_UNKNOWNNAME;
        }
    }
    return hr;
}

STDMETHODIMP CadEditorControl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                      VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (id != kDispidProcessXml) return DISP_E_MEMBERNOTFOUND;
    // Only the method bit is tested, so a call flagged as both method and property get is
    // accepted, while a pure property access is not.
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    // The argument is converted into a copy, leaving the caller's variant untouched. Anything that
    // converts to a string is accepted: the integer 12 arrives as "12".
    UniqueVariant arg;
    if (FAILED(VariantChangeType(arg.put(), &params->rgvarg[0], 0, VT_BSTR))) {
        if (argErr) *argErr = 0;
        return DISP_E_TYPEMISMATCH;
    }
    UniqueBstr answer;
    HRESULT hr = ProcessXML(arg.get().bstrVal, answer.put());
    // With an EXCEPINFO at hand, the failure code moves into scode and the call returns
    // DISP_E_EXCEPTION, as automation callers expect. Without one, the raw HRESULT is returned.
    if (FAILED(hr)) {
        if (excep) {
            *excep = EXCEPINFO();
            excep->scode = hr;
            ComPtr<IErrorInfo> info;
            // GetErrorInfo takes the object that Fail set off the thread, so the details reach the
            // caller through excep only.
            if (GetErrorInfo(0, info.put()) == S_OK && info) {
                info->GetSource(&excep->bstrSource);
                info->GetDescription(&excep->bstrDescription);
            }
            return DISP_E_EXCEPTION;
        }
        return hr;
    }
    // Ownership of the string passes to the caller's variant. S_FALSE from ProcessXML is not
    // passed on: every success ends as S_OK here.
    if (result) {
        VariantInit(result);
        result->vt = VT_BSTR;
        result->bstrVal = answer.release();
    }
    return S_OK;
}

// ---- Commands --------------------------------------------------------------

HRESULT CadEditorControl::Fail(HRESULT hr, const std::string& description) {
    // Attaches the description to the thread's error information and returns hr unchanged, so
    // callers can write return Fail(...). If the error object cannot be created, the code still
    // gets through without its text.
    ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.put()))) {
        create->SetGUID(IID_ICadEditor);
        create->SetSource(const_cast<LPOLESTR>(kErrorSource));
        std::wstring d = ToWide(description);
        create->SetDescription(const_cast<LPOLESTR>(d.c_str()));
        ComPtr<IErrorInfo> info;
        if (SUCCEEDED(create.As(info))) SetErrorInfo(0, info.get());
    }
    return hr;
}

STDMETHODIMP CadEditorControl::ProcessXML(BSTR command, BSTR* answer) {
    const std::string text = command ? ToUtf8(command, SysStringLen(command)) : std::string();
    LogCommand(text);
    if (!answer) {
        LogStatus(E_POINTER, "Refused the command: no place for the answer");
        return Fail(E_POINTER, "Refused the command: no place for the answer");
    }
    *answer = nullptr;
    SetErrorInfo(0, nullptr);  // no stale error information from an earlier call
    cadctl::Outcome out;
    // Dialogs pump messages: the host may let go of the control meanwhile (its window
    // closed during a dialog). The call keeps the object alive until it returns.
    const ComPtr<ICadEditor> keep = ComPtr<ICadEditor>::Share(this);
    const OpenedState before = Opened();
    // The view's builder thread reads the drawings: it stops before the command may
    // change one, and starts again (if need be) with the next paint after it.
    struct Hold {
        HWND view;
        explicit Hold(HWND v) : view(v && IsWindow(v) ? v : nullptr) {
            if (view) ViewHold(view, true);
        }
        ~Hold() {
            if (view && IsWindow(view)) ViewHold(view, false);
        }
    } hold(hwnd_);
    try {
        out = editor_.Execute(text);
        RememberOpened(before);
    } catch (const std::bad_alloc&) {
        if (hwnd_ && IsWindow(hwnd_)) ViewProgress(hwnd_, -1);
        LogStatus(E_OUTOFMEMORY, "Refused the command: out of memory");
        return Fail(E_OUTOFMEMORY, "Refused the command: out of memory");
    } catch (...) {
        if (hwnd_ && IsWindow(hwnd_)) ViewProgress(hwnd_, -1);
        LogStatus(E_UNEXPECTED, "Refused the command: internal error");
        return Fail(E_UNEXPECTED, "Refused the command: internal error");
    }
    if (hwnd_ && IsWindow(hwnd_)) ViewProgress(hwnd_, -1);  // a file read (or refused) is done
    const HRESULT hr = HresultOf(out.status);
    LogStatus(hr, out.message);
    if (FAILED(hr)) {
        TellUser(out);
        return Fail(hr, out.message);
    }
    const std::wstring w = ToWide(out.answer);
    *answer = SysAllocStringLen(w.c_str(), static_cast<UINT>(w.size()));
    if (!*answer) return Fail(E_OUTOFMEMORY, "Out of memory for the answer");
    return hr;
}

STDMETHODIMP CadEditorControl::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IID_ICadEditor ? S_OK : S_FALSE;
}

// A refused open, a damaged file, a failed save, export or print: besides the HRESULT
// and the error information, the user reads why in a box of the control's language.
// Only a control that shows itself (in-place active, its window visible) speaks up; the
// tests' build of the control may be kept quiet (ControlSeams.h). Malformed and unknown
// commands are the caller's concern and stay silent.
void CadEditorControl::TellUser(const cadctl::Outcome& out) {
    if (out.status != cadctl::Status::kBadFile && out.status != cadctl::Status::kIoError &&
        out.status != cadctl::Status::kFailed)
        return;
    if (hwnd_ && !IsWindow(hwnd_)) hwnd_ = nullptr;
    if (!hwnd_ || !IsWindowVisible(hwnd_)) return;
    if (cadseam::BoxesSilenced()) return;
    const bool zh = cadctl::EqualsNoCase(editor_.GetSettings().language, "Chinese");
    const std::string& m = out.message;
    auto has = [&m](const char* word) { return m.find(word) != std::string::npos; };
    std::wstring what;
    if (has("Refused to load") || has("\"Open\""))
        what = zh ? L"无法打开图纸。" : L"The drawing could not be opened.";
    else if (has("export"))
        what = zh ? L"无法导出 PDF。" : L"The PDF could not be exported.";
    else if (has("Print"))
        what = zh ? L"无法打印图纸。" : L"The drawing could not be printed.";
    else if (has("Save") || has("save"))
        what = zh ? L"无法保存图纸。" : L"The drawing could not be saved.";
    else
        what = zh ? L"无法执行该命令。" : L"The command could not be carried out.";
    std::wstring why;
    if (out.status == cadctl::Status::kBadFile)
        why = zh ? L"该文件不是可读的 DXF 图纸，或者已经损坏。"
                 : L"The file is not a readable DXF drawing, or it is damaged.";
    else if (out.status == cadctl::Status::kIoError)
        why = zh ? L"无法读取或写入该文件。" : L"The file could not be read or written.";
    std::wstring text = what;
    if (!why.empty()) text += L"\n" + why;
    text += (zh ? L"\n\n详细信息：" : L"\n\nDetails: ") + ToWide(m);
    HWND owner = GetAncestor(hwnd_, GA_ROOT);
    MessageBoxW(owner ? owner : hwnd_, text.c_str(), zh ? L"VelmoraCAD 图纸" : L"VelmoraCAD drawing",
                MB_OK | MB_ICONWARNING);
}

CadEditorControl::OpenedState CadEditorControl::Opened() const {
    const cadctl::Drawing* d = editor_.Current();
    return {editor_.DrawingCount(), d ? d->path : std::string()};
}

// A drawing that came from a file (opened, loaded, or chosen from the recent files)
// goes to the top of the user's recent files.
void CadEditorControl::RememberOpened(const OpenedState& before) {
    const OpenedState now = Opened();
    if (!now.path.empty() && (now.count != before.count || now.path != before.path))
        RememberRecentFile(now.path);
}

// A command of the control's own user interface (a tab, the recent files): carried
// out as the caller's commands are, failures explained in a box.
cadctl::Outcome CadEditorControl::RunFromUi(const std::string& xml) {
    cadctl::Outcome out;
    const OpenedState before = Opened();
    try {
        out = editor_.Execute(xml);
        RememberOpened(before);
    } catch (...) {
        out.status = cadctl::Status::kFailed;
        out.message = "internal error";
        return out;
    }
    if (hwnd_ && IsWindow(hwnd_)) ViewProgress(hwnd_, -1);
    if (FAILED(HresultOf(out.status))) TellUser(out);
    return out;
}

void CadEditorControl::AttachChrome() {
    ChromeHost host;
    host.editor = &editor_;
    host.run = [this](const std::string& xml) { return RunFromUi(xml); };
    host.available = [](const std::string& command) {
        return command == "ZOOMEXTENTS" || command == "LAYER" || command == "PROPERTIES" ||
               ViewHasCommand(command);
    };
    host.start = [this](const std::string& command) {
        if (command == "ZOOMEXTENTS") {
            RunFromUi("<cadsofttools version=\"2\"><command text=\"FittoWindow\"/></cadsofttools>");
            return true;
        }
        if (command == "LAYER" || command == "PROPERTIES") {
            ToggleSidePanel(hwnd_, command);
            Repaint(false);
            return true;
        }
        return ViewRunCommand(hwnd_, command);  // the command line's tools
    };
    host.close = [this](size_t index) {
        if (editor_.CloseDrawing(index)) Repaint(true);
    };
    CreateChrome(hwnd_, std::move(host));
    PanelsHost panels;
    panels.editor = &editor_;
    panels.selection = [this] { return ViewSelection(hwnd_); };
    panels.layer = [this](const cadctl::edit::LayerOp& op) { return ChangeLayers(op); };
    panels.setProperty = [this](const std::string& name, const std::string& value) {
        return ChangeProperty(name, value);
    };
    CreateSidePanels(hwnd_, std::move(panels));
}

// A layer operation of the Layers panel as one undoable step. It works on a copy of
// the tables (a drawing of a million entities is not copied for a switch); a rename
// takes the entities on the layer along, and a delete is checked against the whole
// drawing first.
std::string CadEditorControl::ChangeLayers(const cadctl::edit::LayerOp& op) {
    const cadctl::Drawing* d = editor_.Current();
    if (!d) return "No drawing is open";
    cadctl::edit::Step step;
    step.name = "Layer";
    cadctl::Drawing tables;
    tables.header = d->header;
    tables.layers = d->layers;
    tables.linetypes = d->linetypes;
    tables.source.removedEntries = d->source.removedEntries;
    if (op.kind == cadctl::edit::LayerOp::kDelete && cadctl::edit::LayerInUse(*d, op.layer))
        return "The layer \"" + op.layer + "\" has entities on it";
    if (op.kind == cadctl::edit::LayerOp::kRename) {
        // The whole drawing, for the check of every entity and block on the layer.
        cadctl::Drawing copy = *d;
        copy.IndexTables();
        std::string why = cadctl::edit::RunLayerOp(copy, op);
        if (!why.empty()) return why;
        for (size_t i = 0; i < d->entities.size(); ++i)
            if (copy.entities[i].layer != d->entities[i].layer) step.changed.push_back({i, copy.entities[i]});
        tables.layers = copy.layers;
        tables.header.currentLayer = copy.header.currentLayer;
    } else {
        tables.IndexTables();
        std::string why = cadctl::edit::RunLayerOp(tables, op);
        if (!why.empty()) return why;
    }
    step.tables = true;
    step.layerSwitchesOnly = cadctl::edit::SwitchesOnly(op);
    step.layers = std::move(tables.layers);
    step.removedTableEntries = std::move(tables.source.removedEntries);
    step.currentLayer = tables.header.currentLayer;
    std::string error;
    if (!editor_.ApplyEdit(std::move(step), error)) return error;
    Repaint(false);
    return {};
}

// A property of the selected entities as one undoable step, set on copies of them.
std::string CadEditorControl::ChangeProperty(const std::string& name, const std::string& value) {
    const cadctl::Drawing* d = editor_.Current();
    if (!d) return "No drawing is open";
    const std::vector<size_t> sel = ViewSelection(hwnd_);
    if (sel.empty()) return "Nothing is selected";
    cadctl::Drawing part;
    part.header = d->header;
    part.layers = d->layers;
    part.linetypes = d->linetypes;
    part.styles = d->styles;
    part.IndexTables();
    std::vector<size_t> at;
    for (size_t i : sel) {
        at.push_back(part.entities.size());
        part.entities.push_back(d->entities[i]);
    }
    std::string why = cadctl::edit::SetProperty(part, at, name, value);
    if (!why.empty()) return why;
    cadctl::edit::Step step;
    step.name = "Properties";
    for (size_t k = 0; k < sel.size(); ++k) step.changed.push_back({sel[k], std::move(part.entities[k])});
    std::string error;
    if (!editor_.ApplyEdit(std::move(step), error)) return error;
    Repaint(false);
    return {};
}

void CadEditorControl::Repaint(bool fit) {
    if (hwnd_ && !IsWindow(hwnd_)) hwnd_ = nullptr;  // destroyed with the host's window
    if (hwnd_) ViewChanged(hwnd_, fit);
    // The container's sink is told even when there is no window, since a container may show the
    // control through Draw alone.
    if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

// ---- IOleObject ------------------------------------------------------------

STDMETHODIMP CadEditorControl::SetClientSite(IOleClientSite* site) {
    clientSite_ = ComPtr<IOleClientSite>::Share(site);
    return S_OK;
}

// Copying the pointer and detaching the copy gives the caller a reference of its own, while
// clientSite_ keeps its one. GetAdvise does the same with viewSink_.
STDMETHODIMP CadEditorControl::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = ComPtr<IOleClientSite>(clientSite_).detach();
    return S_OK;
}

// The window and in-place state are gone before the advise sinks hear of the close. The save
// option is ignored.
STDMETHODIMP CadEditorControl::Close(DWORD) {
    InPlaceDeactivate();
    if (adviseHolder_) adviseHolder_->SendOnClose();
    return S_OK;
}

STDMETHODIMP CadEditorControl::GetMoniker(DWORD, DWORD, IMoniker** mk) {
    if (mk) *mk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CadEditorControl::GetClipboardData(DWORD, IDataObject** data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CadEditorControl::DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                                      LPCRECT pos) {
    try {
        return Verb(verb, site, parent, pos);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CadEditorControl::Verb(LONG verb, IOleClientSite* site, HWND parent, LPCRECT pos) {
    if (site && !clientSite_) SetClientSite(site);
    switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_OPEN:
        case OLEIVERB_UIACTIVATE:
            return Activate(true, parent, pos);
        case OLEIVERB_INPLACEACTIVATE:
            return Activate(false, parent, pos);
        case OLEIVERB_HIDE:
            UIDeactivate();
            if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
            return S_OK;
        case OLEIVERB_DISCARDUNDOSTATE:
            return S_OK;
        default:
            return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
    }
}

HRESULT CadEditorControl::Activate(bool uiActivate, HWND parentHint, LPCRECT posHint) {
    if (!clientSite_) return E_UNEXPECTED;
    if (!inPlaceSite_) {
        ComPtr<IOleInPlaceSite> site;
        if (FAILED(clientSite_.As(site)) || !site) return E_NOINTERFACE;
        if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
        inPlaceSite_ = std::move(site);
        inPlaceSite_->OnInPlaceActivate();
    }
    HWND parent = nullptr;
    if (FAILED(inPlaceSite_->GetWindow(&parent)) || !parent) parent = parentHint;
    if (!parent) return E_FAIL;

    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> uiWindow;
    RECT pos = {0, 0, 0, 0}, clip = {0, 0, 0, 0};
    OLEINPLACEFRAMEINFO info = {};
    info.cb = sizeof info;
    if (FAILED(inPlaceSite_->GetWindowContext(frame.put(), uiWindow.put(), &pos, &clip, &info))) {
        if (posHint)
            pos = *posHint;
        else
            GetClientRect(parent, &pos);
    }
    if (hwnd_ && !IsWindow(hwnd_)) hwnd_ = nullptr;
    if (!hwnd_) {
        hwnd_ = CreateViewWindow(parent, pos, &editor_);
        if (!hwnd_) return E_FAIL;
        AttachChrome();
    } else {
        if (GetParent(hwnd_) != parent) SetParent(hwnd_, parent);
        SetWindowPos(hwnd_, nullptr, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    ShowWindow(hwnd_, SW_SHOWNA);

    if (uiActivate && !uiActive_) {
        uiActive_ = true;
        inPlaceSite_->OnUIActivate();
        frame_ = std::move(frame);
        uiWindow_ = std::move(uiWindow);
        if (frame_) frame_->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), L"SgCADEditor");
        if (uiWindow_)
            uiWindow_->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), L"SgCADEditor");
        SetFocus(hwnd_);
    }
    clientSite_->ShowObject();
    return S_OK;
}

STDMETHODIMP CadEditorControl::EnumVerbs(IEnumOLEVERB** verbs) {
    if (verbs) *verbs = nullptr;
    // Sends the container to the registry for the list of verbs.
    return OLE_S_USEREG;
}

STDMETHODIMP CadEditorControl::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_SgCADEditor;
    return S_OK;
}

STDMETHODIMP CadEditorControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    // Only the stored extent changes; the window gets its size from Activate and SetObjectRects.
    extent_ = *size;
    return S_OK;
}

STDMETHODIMP CadEditorControl::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP CadEditorControl::Advise(IAdviseSink* sink, DWORD* cookie) {
    // The holder is created on the first subscription. Until then Unadvise reports no connection
    // and EnumAdvise fails.
    if (!adviseHolder_ && FAILED(CreateOleAdviseHolder(adviseHolder_.put()))) return E_OUTOFMEMORY;
    return adviseHolder_->Advise(sink, cookie);
}

STDMETHODIMP CadEditorControl::Unadvise(DWORD cookie) {
    return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP CadEditorControl::EnumAdvise(IEnumSTATDATA** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    return adviseHolder_ ? adviseHolder_->EnumAdvise(e) : E_FAIL;
}

STDMETHODIMP CadEditorControl::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
              OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
}

// ---- In-place object -------------------------------------------------------

STDMETHODIMP CadEditorControl::GetWindow(HWND* hwnd) {
    if (!hwnd) return E_POINTER;
    // A window destroyed along with its parent leaves a stale handle; it is cleared so that the
    // caller gets E_FAIL rather than a dead window.
    if (hwnd_ && !IsWindow(hwnd_)) hwnd_ = nullptr;
    *hwnd = hwnd_;
    return hwnd_ ? S_OK : E_FAIL;
}

// Safe to repeat: Close and the destructor both call it, and a second call finds nothing left to
// do. UIDeactivate must run first, as it still notifies inPlaceSite_.
STDMETHODIMP CadEditorControl::InPlaceDeactivate() {
    UIDeactivate();
    if (hwnd_) {
        // hwnd_ is cleared before the window is destroyed, so code that runs during destruction
        // already sees no window. The site below is moved out before its call for the same reason.
        HWND h = hwnd_;
        hwnd_ = nullptr;
        if (IsWindow(h)) DestroyWindow(h);
    }
    if (inPlaceSite_) {
        ComPtr<IOleInPlaceSite> site = std::move(inPlaceSite_);
        site->OnInPlaceDeactivate();
    }
    return S_OK;
}

STDMETHODIMP CadEditorControl::UIDeactivate() {
    if (!uiActive_) return S_OK;
    // Cleared before the container is called, so a nested call returns at once.
    uiActive_ = false;
    if (uiWindow_) uiWindow_->SetActiveObject(nullptr, nullptr);
    if (frame_) frame_->SetActiveObject(nullptr, nullptr);
    uiWindow_.reset();
    frame_.reset();
    if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
    return S_OK;
}

STDMETHODIMP CadEditorControl::SetObjectRects(LPCRECT pos, LPCRECT) {
    if (!pos) return E_POINTER;
    // Without a window the rectangle is not remembered; the next Activate asks the container for
    // it again. The clip rectangle is ignored.
    if (hwnd_)
        SetWindowPos(hwnd_, nullptr, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

STDMETHODIMP CadEditorControl::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    // No accelerator table is offered, so the container has no mnemonics to match for this
    // control.
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

// ---- View ------------------------------------------------------------------

STDMETHODIMP CadEditorControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds,
                                    LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    RECT r = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    try {
        RenderDrawing(dc, r, editor_.Current(), editor_.GetSettings(), false);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
    return S_OK;
}

// Holds one sink at a time: a new one replaces the old, and null ends the notifications from
// Repaint.
STDMETHODIMP CadEditorControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    viewSink_ = ComPtr<IAdviseSink>::Share(sink);
    viewAspects_ = aspects;
    viewFlags_ = flags;
    return S_OK;
}

STDMETHODIMP CadEditorControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    // Each output is optional, so a caller may ask for just one of the three.
    if (aspects) *aspects = viewAspects_;
    if (flags) *flags = viewFlags_;
    if (sink) *sink = ComPtr<IAdviseSink>(viewSink_).detach();
    return S_OK;
}

// The IViewObject2 overload; the index and target device make no difference, so it shares the
// extent kept for IOleObject.
STDMETHODIMP CadEditorControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

STDMETHODIMP CadEditorControl::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_SgCADEditor;
    return S_OK;
}

STDMETHODIMP CadEditorControl::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = 0;
    return S_OK;
}
