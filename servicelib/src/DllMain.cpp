// Process attach and detach. Detach never waits (the loader lock is held): it only
// tells the workers to stop. HttpAction::Shutdown does the orderly end before that.
#include "Internal.h"
#include "sondrel/Sondrel.h"

namespace {
HINSTANCE g_instance = nullptr;
}

namespace sondrel {
HINSTANCE LibraryInstance() { return g_instance; }
}  // namespace sondrel

namespace UniversialConst {
const wchar_t* const MSG_PROMPT = L"提示";
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        if (reserved == nullptr) sondrel::WorkerPool::Get().SignalStop();  // FreeLibrary, not process end
    }
    return TRUE;
}
