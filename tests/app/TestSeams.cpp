// The start-up seams of the editor's test build (VelmoraCAD_test.exe), set from the
// environment by the tests (editor_cases.py):
//   VELMORA_TEST_COM_MTA=1            the thread joins the multithreaded apartment first,
//                                     so CoInitialize really fails (exit code 1)
//   VELMORA_TEST_FAIL_ALLOC=1         the main window's allocation fails (exit code 2)
//   VELMORA_TEST_USER_REFRESH_MS=N    the main window refreshes the user every N ms

#include <objbase.h>

#include <cwchar>

#include "StartupSeams.h"

namespace {

bool Switch(const wchar_t* name) {
    wchar_t value[8] = {};
    const DWORD n = ::GetEnvironmentVariableW(name, value, 8);
    return n == 1 && value[0] == L'1';
}

}  // namespace

namespace seams {

void BeforeComInit() {
    if (Switch(L"VELMORA_TEST_COM_MTA")) ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

bool FailMainWindowAllocation() { return Switch(L"VELMORA_TEST_FAIL_ALLOC"); }

UINT UserRefreshMs(UINT normal) {
    wchar_t value[16] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"VELMORA_TEST_USER_REFRESH_MS", value, 16);
    if (n == 0 || n >= 16) return normal;
    const unsigned long ms = std::wcstoul(value, nullptr, 10);
    return ms >= 100 && ms <= normal ? static_cast<UINT>(ms) : normal;
}

}  // namespace seams
