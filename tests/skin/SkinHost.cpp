/*
 * Finds the zip archive linked into the running program as a resource and hands its bytes, size
 * and password to the toolkit; the instance and resource type are set first, and a missing or
 * empty resource gives false.
 */
#include "SkinHost.h"

#include "SkinPassword.h"

namespace skin_test {

bool UseEmbeddedSkin() {
    using DuiLib::CPaintManagerUI;
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    CPaintManagerUI::SetResourceType(DuiLib::UILIB_ZIPRESOURCE);
    HINSTANCE module = CPaintManagerUI::GetResourceDll();
    HRSRC resource = ::FindResourceW(module, L"IDR_ZIPRES", L"ZIPRES");
    if (!resource) return false;
    HGLOBAL loaded = ::LoadResource(module, resource);
    DWORD size = ::SizeofResource(module, resource);
    void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return false;
    return CPaintManagerUI::SetResourceZip(bytes, size, VELMORA_SKIN_PASSWORD);
}

}  // namespace skin_test
