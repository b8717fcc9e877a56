// COM servers that the build lists with velmora_register_com() are registered in the
// test prefix before the tests run: the probe activates by ProgID, in process.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "com_probe.h"

TEST(ComRegistration, ListedServerActivatesByProgId) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CLSID clsid = {};
    ASSERT_EQ(CLSIDFromProgID(L"Velmora.InfraComProbe", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_VelmoraInfraComProbe));
    IPersist* probe = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                               reinterpret_cast<void**>(&probe)),
              S_OK);
    CLSID reported = {};
    EXPECT_EQ(probe->GetClassID(&reported), S_OK);
    EXPECT_TRUE(IsEqualCLSID(reported, CLSID_VelmoraInfraComProbe));
    IUnknown* other = nullptr;
    EXPECT_EQ(probe->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    probe->Release();
    CoUninitialize();
}
