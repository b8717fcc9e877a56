#pragma once
#include <ole2.h>

#include "UIControl.h"

namespace DuiLib {

struct ActiveXHost;  // the container's site objects

// Hosts an ActiveX control in place, in the rectangle of this control.
class UILIB_API CActiveXUI : public CControlUI {
  public:
    CActiveXUI();
    ~CActiveXUI() override;  // deactivates, closes and releases the control
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* name) override;

    // With delayed creation on (the default), CreateControl only remembers the class
    // and the control is created when the window first lays the container out; with it
    // off, the control exists and is in-place active when CreateControl returns.
    void SetDelayCreate(bool delay = true);
    bool IsDelayCreate() const;
    // ProgID ("Vendor.Control") or CLSID in braces. False when the class is unknown or
    // the control cannot be created or activated.
    bool CreateControl(const wchar_t* progIdOrClsid);
    bool CreateControl(const CLSID& clsid);
    // QueryInterface on the created control; E_FAIL (and *out = null) when none exists.
    HRESULT GetControl(const IID iid, LPVOID* out);
    HWND GetHostWindow() const;  // the control's own window, null when not active

    void SetPos(RECT rc) override;
    void SetVisible(bool visible = true) override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;  // clsid, delaycreate
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    void DoPaint(HDC dc, const RECT& paintRect) override;

    void ReleaseControl();  // in-place deactivate, close, clear the site, release

  private:
    ActiveXHost* m_host;
};

}  // namespace DuiLib
