// WinHTTP is delay-loaded: its DLL is mapped on the first request, on a worker thread,
// not while the program starts. Before any WinHTTP call the library loads the system's
// DLL here and checks that every function it calls is there, so that a DLL that is
// missing or incomplete fails the request like any other failed call instead of
// raising the delay-load exception.
#include <velmora/win/SystemLibrary.h>

#include "Internal.h"

namespace sondrel {
namespace {

bool LoadWinHttp() {
    // Only the system's copy, never one beside the program; kept for the process.
    const char* missing = nullptr;
    if (velmora::win::SystemLibraryHas(
            L"winhttp.dll",
            {"WinHttpCloseHandle", "WinHttpConnect", "WinHttpOpen", "WinHttpOpenRequest",
             "WinHttpQueryDataAvailable", "WinHttpQueryHeaders", "WinHttpReadData", "WinHttpReceiveResponse",
             "WinHttpSendRequest", "WinHttpSetOption", "WinHttpSetTimeouts"},
            &missing))
        return true;
    if (missing)
        DebugLine(L"winhttp.dll lacks " + WideFromUtf8(missing));
    else
        DebugLine(L"winhttp.dll could not be loaded (error " + std::to_wstring(GetLastError()) + L")");
    return false;
}

}  // namespace

bool WinHttpAvailable() {
    static const bool available = LoadWinHttp();  // once, whichever worker asks first
    return available;
}

}  // namespace sondrel
