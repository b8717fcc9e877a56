// CActiveXUI: creating and activating a real COM control in place, and the failure path.

#include <windows.h>
#include <ocidl.h>

#include "GuiTest.h"

using namespace DuiLib;
using namespace tktest;

namespace {

// Gives null both when the layout has no control named "ax" and when that control is not an
// ActiveX container, so callers check the result before use.
CActiveXUI* Container(TestWindow& w) {
    CControlUI* c = w.GetPaintManager().FindControl(L"ax");
    return c ? static_cast<CActiveXUI*>(c->GetInterface(L"ActiveX")) : nullptr;
}

}  // namespace

// Tries a ProgID and then a CLSID in braces, neither of them registered, and checks that the
// container is left with no control and no window.
TEST(ActiveX, UnknownClassFailsCleanly) {
    TestWindow w(L"test_ax.xml");
    ASSERT_NE(CreateTestWindow(w), nullptr);
    CActiveXUI* ax = Container(w);
    ASSERT_NE(ax, nullptr);
    // With the delay off, CreateControl creates the control during the call, so its result tells
    // whether the creation itself worked.
    ax->SetDelayCreate(false);
    EXPECT_FALSE(ax->CreateControl(L"NoSuchVendor.NoSuchControl"));
    EXPECT_FALSE(ax->CreateControl(L"{00000000-1111-2222-3333-444444444444}"));
    // Starts as a non-null dummy so the check below proves that GetControl writes null on failure;
    // a null start would pass even if it wrote nothing.
    IUnknown* unk = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(ax->GetControl(IID_IUnknown, reinterpret_cast<void**>(&unk)), E_FAIL);
    EXPECT_EQ(unk, nullptr);
    EXPECT_EQ(ax->GetHostWindow(), nullptr);
    ::DestroyWindow(w.GetHWND());
}

// Wine's own media player control stands in for any windowed ActiveX control.
TEST(ActiveX, CreatesAndActivatesAControlInPlace) {
    TestWindow w(L"test_ax.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    CActiveXUI* ax = Container(w);
    ASSERT_NE(ax, nullptr);
    ax->SetDelayCreate(false);
    ASSERT_TRUE(ax->CreateControl(L"WMPlayer.OCX"));
    // It exists and is in place when CreateControl returns.
    IOleInPlaceObject* inPlace = nullptr;
    // GetControl hands out a counted reference, as QueryInterface does, so each successful call
    // here is paired with a Release.
    ASSERT_EQ(ax->GetControl(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)), S_OK);
    ASSERT_NE(inPlace, nullptr);
    HWND control = nullptr;
    EXPECT_EQ(inPlace->GetWindow(&control), S_OK);
    inPlace->Release();
    ASSERT_NE(control, nullptr);
    // The window reported by the control itself must be the one the container knows.
    EXPECT_EQ(control, ax->GetHostWindow());
    EXPECT_TRUE(::IsChild(hwnd, control));
    // GetPos is in client coordinates of the window, so the control's screen rectangle is mapped
    // to them before the edges are compared.
    RECT pos = ax->GetPos();
    RECT rc;
    ::GetWindowRect(control, &rc);
    ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, pos.left);
    EXPECT_EQ(rc.top, pos.top);
    EXPECT_EQ(rc.right, pos.right);
    EXPECT_EQ(rc.bottom, pos.bottom);
    // Layout changes move the control (SetObjectRects).
    ::SetWindowPos(hwnd, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    ::GetWindowRect(control, &rc);
    // The popup has no frame, so its client area is 400 by 300: the control takes the full width
    // and 300 - 20 = 280 of the height.
    EXPECT_EQ(rc.right - rc.left, 400);
    EXPECT_EQ(rc.bottom - rc.top, 280);
    // The window's end takes the control down (deactivate, close, release).
    IOleObject* object = nullptr;
    // This reference keeps the COM object alive past the window's end, so that it can still be
    // asked for its site.
    ASSERT_EQ(ax->GetControl(IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
    IOleClientSite* site = nullptr;
    ASSERT_EQ(object->GetClientSite(&site), S_OK);
    // The site must be present now, or finding none after the teardown would prove nothing.
    ASSERT_NE(site, nullptr);
    IOleInPlaceSite* siteInPlace = nullptr;
    EXPECT_EQ(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&siteInPlace)), S_OK);
    if (siteInPlace) siteInPlace->Release();
    site->Release();
    ::DestroyWindow(hwnd);
    // Cleared first, so a GetClientSite call that writes nothing cannot leave the old, already
    // released pointer to be tested.
    site = nullptr;
    object->GetClientSite(&site);
    EXPECT_EQ(site, nullptr) << "the site is cleared at teardown";
    if (site) site->Release();
    object->Release();
}

// Unlike the test above, the container is deleted while its window stays open, so the control must
// be taken down by the container's own end.
TEST(ActiveX, RemovingTheContainerTakesTheControlDown) {
    TestWindow w(L"test_ax.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    CActiveXUI* ax = Container(w);
    ASSERT_NE(ax, nullptr);
    ax->SetDelayCreate(false);
    ASSERT_TRUE(ax->CreateControl(L"WMPlayer.OCX"));
    // The handle is copied now because Remove deletes the container, and ax must not be used after
    // that.
    HWND control = ax->GetHostWindow();
    ASSERT_NE(control, nullptr);
    IOleObject* object = nullptr;
    ASSERT_EQ(ax->GetControl(IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
    auto* parent = static_cast<CContainerUI*>(ax->GetParent()->GetInterface(L"Container"));
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(parent->Remove(ax));  // deletes it while the window lives on
    IOleClientSite* site = nullptr;
    object->GetClientSite(&site);
    EXPECT_EQ(site, nullptr);
    if (site) site->Release();
    // A window that still exists but is hidden is accepted; only one still visible fails.
    EXPECT_FALSE(::IsWindow(control) && ::IsWindowVisible(control)) << "the control left its place";
    object->Release();
    // Handles messages for 30 ms with the container gone and the window alive, so work still
    // queued at the removal runs before the window is destroyed.
    PumpFor(30);
    ::DestroyWindow(hwnd);
}

// Leaves the delay at its default, which is on: CreateControl succeeds at once, but the control's
// window appears only while messages are being pumped.
TEST(ActiveX, DelayedCreationWaitsForTheLayout) {
    TestWindow w(L"test_ax.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    CActiveXUI* ax = Container(w);
    ASSERT_NE(ax, nullptr);
    EXPECT_TRUE(ax->IsDelayCreate());
    ASSERT_TRUE(ax->CreateControl(L"WMPlayer.OCX"));
    ASSERT_TRUE(PumpUntil([&] { return ax->GetHostWindow() != nullptr; }));
    // Drops the control but keeps the container, which must then answer like one that never had a
    // control.
    ax->ReleaseControl();
    EXPECT_EQ(ax->GetHostWindow(), nullptr);
    IUnknown* unk = nullptr;
    EXPECT_EQ(ax->GetControl(IID_IUnknown, reinterpret_cast<void**>(&unk)), E_FAIL);
    ::DestroyWindow(hwnd);
}

// The drawing control the editor hosts (registered by the test run when it is built).
TEST(ActiveX, HostsTheDrawingControl) {
    CLSID clsid;
    // Only looks up the registration and creates nothing, so the test is skipped before any window
    // is opened.
    if (FAILED(::CLSIDFromProgID(L"CADEditorLib.SgCADEditor", &clsid)))
        GTEST_SKIP() << "the drawing control is not registered in this prefix";
    TestWindow w(L"test_ax.xml");
    HWND hwnd = CreateTestWindow(w);
    ASSERT_NE(hwnd, nullptr);
    CActiveXUI* ax = Container(w);
    ASSERT_NE(ax, nullptr);
    ax->SetDelayCreate(false);
    ASSERT_TRUE(ax->CreateControl(L"CADEditorLib.SgCADEditor"));
    const IID commandInterface = {
        0x71CC3B83, 0x5821, 0x4476, {0xA8, 0xB6, 0xA1, 0xC5, 0x5B, 0x0A, 0x0B, 0x1C}};
    // A plain IUnknown pointer is enough, since the interface is only checked for presence and
    // released.
    IUnknown* editor = nullptr;
    ASSERT_EQ(ax->GetControl(commandInterface, reinterpret_cast<void**>(&editor)), S_OK);
    ASSERT_NE(editor, nullptr);
    HWND control = ax->GetHostWindow();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(::IsChild(hwnd, control));
    RECT rc;
    ::GetWindowRect(control, &rc);
    RECT pos = ax->GetPos();
    // Only the sizes are compared, so the screen rectangle needs no mapping to client coordinates.
    EXPECT_EQ(rc.right - rc.left, pos.right - pos.left);
    EXPECT_EQ(rc.bottom - rc.top, pos.bottom - pos.top);
    ::DestroyWindow(hwnd);
    editor->Release();  // after the host: the control outlives its window as the editor's does
}
