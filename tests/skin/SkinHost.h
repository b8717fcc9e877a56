// A bare skinned window for the skin's own checks and previews: it shows one layout of
// the archive embedded in this program and does nothing else.
#pragma once
#include <windows.h>

#include <string>

#include <duilib/UIlib.h>

namespace skin_test {

// Points the toolkit at the IDR_ZIPRES archive of this program. False when the resource
// is missing or the toolkit rejects it.
bool UseEmbeddedSkin();

class LayoutWindow : public DuiLib::WindowImplBase {
  public:
    explicit LayoutWindow(std::wstring layout) : m_layout(std::move(layout)) {}
    const wchar_t* GetWindowClassName() const override { return L"VelmoraSkinLayout"; }
    DuiLib::CDuiString GetSkinFile() override { return m_layout.c_str(); }

  private:
    std::wstring m_layout;
};

}  // namespace skin_test
