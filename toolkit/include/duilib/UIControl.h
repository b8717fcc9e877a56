#pragma once
#include "UIString.h"

namespace DuiLib {

class CPaintManagerUI;
class CContainerUI;
struct ControlData;  // private state of a control

// Base of every control of a window's tree. Controls are made with new; a container
// owns its children and the paint manager owns the root.
class UILIB_API CControlUI {
  public:
    CControlUI();
    virtual ~CControlUI();

    virtual const wchar_t* GetClass() const;          // e.g. L"Control"
    virtual void* GetInterface(const wchar_t* name);  // e.g. L"Label" -> CLabelUI*, else null

    CDuiString GetName() const;
    void SetName(const wchar_t* name);
    virtual CDuiString GetText() const;
    virtual void SetText(const wchar_t* text);
    CDuiString GetToolTip() const;
    void SetToolTip(const wchar_t* text);  // a real tooltip window shows it on hover

    bool IsVisible() const;
    virtual void SetVisible(bool visible = true);
    bool IsEnabled() const;
    virtual void SetEnabled(bool enabled = true);

    // Sets one attribute by name, as the layout file would.
    virtual void SetAttribute(const wchar_t* name, const wchar_t* value);
    // Applies a list `name="value" name2="value2"` (names and values separated by one
    // or more blanks; values in double quotes; a value may contain single quotes).
    // A malformed list applies what comes before the fault and ignores the rest.
    void ApplyAttributeList(const wchar_t* list);
    // Free name/value pairs attached by the program (not interpreted by the toolkit).
    void AddCustomAttribute(const wchar_t* name, const wchar_t* value);
    CDuiString GetCustomAttribute(const wchar_t* name) const;  // empty when absent

    RECT GetPos() const;  // in the window's client coordinates
    virtual void SetPos(RECT rc);
    int GetFixedWidth() const;
    void SetFixedWidth(int cx);
    int GetFixedHeight() const;
    void SetFixedHeight(int cy);
    CControlUI* GetParent() const;
    CPaintManagerUI* GetManager() const;
    void Invalidate();

    // Internals used by the toolkit itself.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);
    virtual CControlUI* FindControlByName(const wchar_t* name);
    virtual CControlUI* FindControlAt(POINT pt);
    virtual void DoPaint(HDC dc, const RECT& paintRect);
    virtual void DoMouse(UINT message, POINT pt);  // mouse messages routed by the manager
    virtual SIZE EstimateSize(SIZE available);

  protected:
    friend struct ControlAccess;
    ControlData* m_data;
};

// A control that shows a text.
class UILIB_API CLabelUI : public CControlUI {
  public:
    CLabelUI();
    ~CLabelUI() override;
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* name) override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void DoPaint(HDC dc, const RECT& paintRect) override;
    void SetTextColor(DWORD argb);
};

// A label that can be clicked; images for the normal, hot (hover) and pushed states in
// the image syntax `file='name' dest='l,t,r,b'` (name from the skin archive, or an
// absolute file path; dest relative to the control, optional). A "click" notification
// goes to the window's notifiers when the mouse is released over the button.
class UILIB_API CButtonUI : public CLabelUI {
  public:
    CButtonUI();
    ~CButtonUI() override;
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* name) override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void DoPaint(HDC dc, const RECT& paintRect) override;
    void DoMouse(UINT message, POINT pt) override;

    void SetNormalImage(const wchar_t* image);
    void SetHotImage(const wchar_t* image);
    void SetPushedImage(const wchar_t* image);
    CDuiString GetNormalImage() const;
    CDuiString GetHotImage() const;
    CDuiString GetPushedImage() const;
};

}  // namespace DuiLib
