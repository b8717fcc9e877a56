// CDialogBuilder: a control tree from a layout file (the format is in LAYOUT.md).

#include "internal.h"
#include "layout_xml.h"

namespace DuiLib {
namespace {

// Turns layout XML into a tree of controls. The parsed elements go through one common path: a top
// Window element passes its attributes and default font to the paint manager, and the first child
// that yields a control becomes the root, while other top elements are built directly as a tree. A
// single static slot can hold a layout parsed early to learn its size, and the next Create for
// that same file name uses it up instead of reading the file again.
CControlUI* NewControl(const std::string& element, IDialogBuilderCallback* callback) {
    if (element == "Control") return new CControlUI();
    if (element == "Label") return new CLabelUI();
    if (element == "Button") return new CButtonUI();
    if (element == "Container") return new CContainerUI();
    if (element == "HorizontalLayout") return new CHorizontalLayoutUI();
    if (element == "VerticalLayout") return new CVerticalLayoutUI();
    if (element == "ActiveX") return new CActiveXUI();
    if (element == "Menu") return new CMenuUI();
    if (element == "MenuElement") return new CMenuElementUI();
    // Built-in names are compared first and case-sensitively, so a callback can add elements but
    // not replace one of these.
    if (callback) return callback->CreateControl(Utf8ToWide(element).c_str());
    return nullptr;
}

// Works depth first: attributes in document order, then children. A null result drops the element
// with everything below it; otherwise the caller owns the returned control.
CControlUI* BuildControl(const duicore::XmlElement& el, IDialogBuilderCallback* callback) {
    CControlUI* control = NewControl(el.name, callback);
    if (!control) {
        LogFailure(L"layout line %d: unknown element <%ls> skipped", el.line, Utf8ToWide(el.name).c_str());
        return nullptr;
    }
    for (const auto& a : el.attributes)
        control->SetAttribute(Utf8ToWide(a.first).c_str(), Utf8ToWide(a.second).c_str());
    // The void pointer is cast straight back to CContainerUI below, so a callback's class must
    // answer L"Container" with exactly that pointer type. Null means children are logged and
    // skipped, while the control itself is kept.
    void* box = control->GetInterface(L"Container");
    for (const auto& child : el.children) {
        if (!box) {
            LogFailure(L"layout line %d: <%ls> cannot hold <%ls>", child->line, Utf8ToWide(el.name).c_str(),
                       Utf8ToWide(child->name).c_str());
            continue;
        }
        if (CControlUI* c = BuildControl(*child, callback)) static_cast<CContainerUI*>(box)->Add(c);
    }
    return control;
}

// A value that does not parse leaves the manager's earlier setting in place, and unknown
// attributes are ignored.
void ApplyWindowAttributes(const duicore::XmlElement& win, CPaintManagerUI* manager) {
    if (!manager) return;
    PaintManagerData& d = PaintManagerAccess::Data(manager);
    for (const auto& a : win.attributes) {
        std::wstring v = Utf8ToWide(a.second);
        if (a.first == "size") {
            if (auto s = duicore::ParseSize(v)) d.initSize = SIZE{s->cx, s->cy};
        } else if (a.first == "mininfo") {
            if (auto s = duicore::ParseSize(v)) d.minInfo = SIZE{s->cx, s->cy};
        } else if (a.first == "caption") {
            if (auto r = duicore::ParseRect(v)) d.caption = ToRECT(*r);
        } else if (a.first == "sizebox") {
            if (auto r = duicore::ParseRect(v)) d.sizeBox = ToRECT(*r);
        } else if (a.first == "bkcolor") {
            if (auto c = duicore::ParseColor(v)) d.bkColor = *c;
        }
    }
}

// Only a Font element whose default attribute parses as true has an effect; a missing or
// unreadable size is passed on as 0.
void ApplyFont(const duicore::XmlElement& font, CPaintManagerUI* manager) {
    if (!manager) return;
    const std::string* def = font.Attribute("default");
    if (!def || duicore::ParseBool(Utf8ToWide(*def)).value_or(false) == false) return;
    const std::string* face = font.Attribute("face");
    const std::string* size = font.Attribute("size");
    const std::string* bold = font.Attribute("bold");
    int px = size ? duicore::ParseInt(Utf8ToWide(*size)).value_or(0) : 0;
    bool b = bold ? duicore::ParseBool(Utf8ToWide(*bold)).value_or(false) : false;
    // The temporary wide string lives until the end of this full expression, so its pointer is
    // valid only during the call.
    manager->SetDefaultFont(face ? Utf8ToWide(*face).c_str() : nullptr, px, b);
}

CControlUI* BuildFromParsed(const duicore::XmlParseResult& parsed, const wchar_t* what,
                            CPaintManagerUI* manager, IDialogBuilderCallback* callback) {
    if (!parsed.root) {
        LogFailure(L"layout %ls: line %d: %ls", what, parsed.errorLine, Utf8ToWide(parsed.error).c_str());
        return nullptr;
    }
    const duicore::XmlElement& top = *parsed.root;
    if (top.name != "Window") return BuildControl(top, callback);  // a bare control tree
    ApplyWindowAttributes(top, manager);
    CControlUI* root = nullptr;
    for (const auto& child : top.children) {
        if (child->name == "Font") {
            ApplyFont(*child, manager);
        } else if (child->name == "Default" || child->name == "Image") {
            continue;  // not used by this toolkit
        } else if (!root) {
            // An element that fails to build leaves root null, so the next one gets its turn: an
            // unknown <Foo/> followed by <VerticalLayout/> makes the layout the root.
            root = BuildControl(*child, callback);
        } else {
            LogFailure(L"layout %ls: line %d: a second root control is ignored", what, child->line);
        }
    }
    if (!root) LogFailure(L"layout %ls has no control", what);
    return root;
}

// A layout read before its window was created, kept for building that window.
struct PreReadLayout {
    std::wstring file;
    duicore::XmlParseResult parsed;
};

PreReadLayout& LastPreRead() {
    static PreReadLayout layout;
    return layout;
}

}  // namespace

// A result of 0 by 0 means no usable size: file unreadable, top element not Window, or size
// absent, malformed or not positive.
SIZE PreReadLayoutSize(const wchar_t* skinFile) {
    // Emptied first, so a failed read cannot leave an older layout behind for Create.
    ForgetPreReadLayout();
    std::string bytes;
    if (!skinFile || !*skinFile || !CPaintManagerUI::LoadSkinFile(skinFile, bytes)) return SIZE{0, 0};
    PreReadLayout& pre = LastPreRead();
    // Kept even when parsing fails; Create then logs the stored error without reading the file
    // again.
    pre.parsed = duicore::ParseXml(bytes);
    pre.file = skinFile;
    const duicore::XmlElement* top = pre.parsed.root.get();
    const std::string* size = top && top->name == "Window" ? top->Attribute("size") : nullptr;
    if (!size) return SIZE{0, 0};
    auto s = duicore::ParseSize(Utf8ToWide(*size));
    return s && s->cx > 0 && s->cy > 0 ? SIZE{s->cx, s->cy} : SIZE{0, 0};
}

void ForgetPreReadLayout() {
    PreReadLayout& pre = LastPreRead();
    pre.file.clear();
    pre.parsed = duicore::XmlParseResult();
}

CControlUI* CDialogBuilder::Create(const wchar_t* skinFile, CPaintManagerUI* manager,
                                   IDialogBuilderCallback* callback) {
    PreReadLayout& pre = LastPreRead();
    // An empty name marks the slot as unused. The match is exact: after pre-reading "main.xml",
    // creating "Main.xml" reads from the skin and leaves the slot filled.
    if (skinFile && !pre.file.empty() && pre.file == skinFile) {
        // Moved out and the slot cleared before building, because the callback runs during the
        // build and may itself create or pre-read a layout.
        const duicore::XmlParseResult parsed = std::move(pre.parsed);
        ForgetPreReadLayout();
        return BuildFromParsed(parsed, skinFile, manager, callback);
    }
    std::string bytes;
    if (!CPaintManagerUI::LoadSkinFile(skinFile, bytes)) return nullptr;
    return BuildFromParsed(duicore::ParseXml(bytes), skinFile, manager, callback);
}

CControlUI* CDialogBuilder::CreateFromText(const wchar_t* layoutText, CPaintManagerUI* manager,
                                           IDialogBuilderCallback* callback) {
    if (!layoutText) return nullptr;
    return BuildFromParsed(duicore::ParseXml(WideToUtf8(layoutText)), L"(text)", manager, callback);
}

}  // namespace DuiLib
