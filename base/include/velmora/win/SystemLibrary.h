// System DLLs that are delay-loaded: the program's start does not map them, the first
// call of one of their functions does. A DLL that is missing, or lacks a function, would
// make that first call raise the delay-load exception; the caller asks first and treats
// a "no" like the call's own failure.
//
// Usage:
//   if (!velmora::win::SystemLibraryHas(L"shell32.dll", {"ShellExecuteW"})) return failed;
//   ::ShellExecuteW(...);
#pragma once

#include <windows.h>

#include <initializer_list>

namespace velmora::win {

// Loads `dll` (a file name without a folder) from the system folder, or where the
// program's manifest redirects it (comctl32.dll version 6), never from beside the
// program, and tells whether it exports every one of `functions`. The module stays
// loaded for the process: the delay-load thunks bind to it. Cheap once loaded. On "no",
// `missing` (when given) gets the first function not found, or nullptr when the DLL
// itself could not be loaded (GetLastError() then tells why).
inline bool SystemLibraryHas(const wchar_t* dll, std::initializer_list<const char*> functions,
                             const char** missing = nullptr) {
    if (missing) *missing = nullptr;
    for (const wchar_t* c = dll; *c; ++c)
        if (*c == L'\\' || *c == L'/' || *c == L':') return false;  // a name, never a path
    HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER) {
        // Windows 7 without the search-flags update: the system folder by its path.
        wchar_t path[MAX_PATH];
        const UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
        if (n == 0 || n + 1 + ::lstrlenW(dll) >= MAX_PATH) return false;
        path[n] = L'\\';
        ::lstrcpyW(path + n + 1, dll);
        module = ::LoadLibraryW(path);
    }
    if (!module) return false;
    for (const char* name : functions) {
        if (!::GetProcAddress(module, name)) {
            if (missing) *missing = name;
            return false;
        }
    }
    return true;
}

}  // namespace velmora::win
