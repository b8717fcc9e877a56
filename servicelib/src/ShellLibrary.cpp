// shell32.dll is delay-loaded: the program's start does not map it. The library asks
// here before each call of one of its functions (opening files and addresses, the
// download folder), so that a missing or incomplete DLL fails that call only.
#include "Internal.h"

#include <velmora/win/SystemLibrary.h>

namespace sondrel {

bool ShellAvailable(const char* function) {
    if (velmora::win::SystemLibraryHas(L"shell32.dll", {function})) return true;
    const DWORD error = GetLastError();
    DebugLine(L"shell32.dll could not be loaded or lacks " + WideFromUtf8(function) + L" (error " +
              std::to_wstring(error) + L")");
    return false;
}

}  // namespace sondrel
