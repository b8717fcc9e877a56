#pragma once
#include "UIControl.h"

namespace DuiLib {

// A control that holds children; lays them out on top of each other (each gets the
// whole inner rectangle) unless a derived class says otherwise.
class UILIB_API CContainerUI : public CControlUI {
  public:
    CContainerUI();
    ~CContainerUI() override;  // deletes the children
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* name) override;

    virtual bool Add(CControlUI* control);     // takes ownership; false for null
    virtual bool Remove(CControlUI* control);  // deletes it
    int GetCount() const;
    CControlUI* GetItemAt(int index) const;

    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void SetPos(RECT rc) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    CControlUI* FindControlByName(const wchar_t* name) override;
    CControlUI* FindControlAt(POINT pt) override;
    void DoPaint(HDC dc, const RECT& paintRect) override;
};

// Children side by side, left to right: fixed widths first, the rest shares what remains.
class UILIB_API CHorizontalLayoutUI : public CContainerUI {
  public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* name) override;
    void SetPos(RECT rc) override;
};

// Children one below the other, top to bottom.
class UILIB_API CVerticalLayoutUI : public CContainerUI {
  public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* name) override;
    void SetPos(RECT rc) override;
};

}  // namespace DuiLib
