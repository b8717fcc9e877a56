// The shell request of the help links, alone in its file: test programs link their
// own RunShellRequest instead (see HelpLinksShell.h).

#include <windows.h>
#include <shellapi.h>

#include <velmora/win/SystemLibrary.h>

#include "Diagnostics.h"
#include "HelpLinksShell.h"

namespace config {

void RunShellRequest(const ShellRequest& request) {
    // shell32.dll is delay-loaded; without it the request fails like ShellExecuteW would.
    const HINSTANCE result = !velmora::win::SystemLibraryHas(L"shell32.dll", {"ShellExecuteW"})
                                 ? reinterpret_cast<HINSTANCE>(SE_ERR_DLLNOTFOUND)
                                 : ::ShellExecuteW(nullptr, request.verb, request.file.c_str(), nullptr,
                                                   nullptr, request.showCommand);
    // Nothing to tell the user; the debugger's output keeps the failure.
    const auto code = static_cast<unsigned long>(reinterpret_cast<INT_PTR>(result));
    if (code <= 32) diag::CallFailed(L"ShellExecuteW", code);
}

}  // namespace config
