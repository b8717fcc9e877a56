// WinHTTP is delay-loaded: its DLL is mapped on the first request, on a worker thread,
// not while the program starts. Before any WinHTTP call the library loads the system's
// DLL here and checks that every function it calls is there, so that a DLL that is
// missing or incomplete fails the request like any other failed call instead of
// raising the delay-load exception.
#include "Internal.h"

namespace sondrel {
namespace {

const char* const kWinHttpFunctions[] = {
    "WinHttpCloseHandle",        "WinHttpConnect",      "WinHttpOpen",        "WinHttpOpenRequest",
    "WinHttpQueryDataAvailable", "WinHttpQueryHeaders", "WinHttpReadData",    "WinHttpReceiveResponse",
    "WinHttpSendRequest",        "WinHttpSetOption",    "WinHttpSetTimeouts",
};

bool LoadWinHttp() {
    wchar_t folder[MAX_PATH] = {0};
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    // Kept for the process: the delay-load thunks bind to this module. Only the system's
    // copy, never one beside the program.
    const HMODULE module = LoadLibraryW((std::wstring(folder, n) + L"\\winhttp.dll").c_str());
    if (!module) {
        DebugLine(L"winhttp.dll could not be loaded (error " + std::to_wstring(GetLastError()) + L")");
        return false;
    }
    for (const char* name : kWinHttpFunctions) {
        if (!GetProcAddress(module, name)) {
            DebugLine(L"winhttp.dll lacks " + WideFromUtf8(name));
            return false;
        }
    }
    return true;
}

}  // namespace

bool WinHttpAvailable() {
    static const bool available = LoadWinHttp();  // once, whichever worker asks first
    return available;
}

}  // namespace sondrel
