/*
 * Gives the toolkit its resource type, layout path and the bytes of the embedded skin archive.
 * Each step that can fail maps to its own SkinProblem, which start-up turns into a message for the
 * user.
 */
#include "SkinResources.h"

#include <windows.h>

#include <duilib/UIlib.h>

#include "SkinPassword.h"

using DuiLib::CPaintManagerUI;

SkinProblem SetupSkinResources() {
    CPaintManagerUI::SetResourceType(DuiLib::UILIB_ZIPRESOURCE);
    DuiLib::CDuiString path = CPaintManagerUI::GetInstancePath();
    path += L"layout\\";
    CPaintManagerUI::SetResourcePath(path.GetData());

    HINSTANCE module = CPaintManagerUI::GetResourceDll();
    HRSRC resource = ::FindResourceW(module, L"IDR_ZIPRES", L"ZIPRES");
    if (!resource) return SkinProblem::NotFound;
    HGLOBAL loaded = ::LoadResource(module, resource);
    if (!loaded) return SkinProblem::NotLoaded;
    DWORD size = ::SizeofResource(module, resource);
    if (size == 0) return SkinProblem::Empty;
    // The locked pointer refers to memory of the loaded module, so nothing is copied or freed
    // here.
    void* bytes = ::LockResource(loaded);
    if (!bytes) return SkinProblem::NotLoaded;
    if (!CPaintManagerUI::SetResourceZip(bytes, size, VELMORA_SKIN_PASSWORD)) return SkinProblem::Rejected;
    return SkinProblem::None;
}
