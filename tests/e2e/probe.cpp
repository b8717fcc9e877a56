// Looks at the running editor from outside, as another program on the same desktop can:
//   e2eprobe ping CLASS [TIMEOUT_MS]  -> "ok MS" when the window of that class answers a
//                                        WM_NULL within the time (exit 4 when it does not)
//   e2eprobe resources CLASS          -> "pid P handles H gdi G user U wine_handles W
//                                        wine_gdi D" of the process owning the window:
//                                        GetProcessHandleCount and GetGuiResources (Wine
//                                        answers 0 for both), and what Wine keeps itself:
//                                        the process's entries of the system handle list
//                                        and the used entries of its GDI handle table
//   e2eprobe windows                  -> one line per visible top-level window:
//                                        "hwnd class|title|left top right bottom|enabled"
// Exit code 3 when no window of the class exists.
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

BOOL CALLBACK ListWindow(HWND w, LPARAM) {
    if (!IsWindowVisible(w)) return TRUE;
    wchar_t cls[256] = {0}, title[512] = {0};
    GetClassNameW(w, cls, 256);
    GetWindowTextW(w, title, 512);
    RECT r;
    GetWindowRect(w, &r);
    std::printf("%p %s|%s|%ld %ld %ld %ld|%d\n", static_cast<void*>(w), Utf8(cls).c_str(),
                Utf8(title).c_str(), r.left, r.top, r.right, r.bottom, IsWindowEnabled(w) ? 1 : 0);
    return TRUE;
}

// The system handle list (information class 16), counted for one process.
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};

long CountHandles(DWORD pid) {
    std::string buffer(1 << 16, '\0');
    for (int attempt = 0; attempt < 12; ++attempt) {
        ULONG needed = 0;
        const NTSTATUS st = NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(16), &buffer[0],
                                                     static_cast<ULONG>(buffer.size()), &needed);
        if (st == static_cast<NTSTATUS>(0xC0000004L)) {
            buffer.resize(buffer.size() * 2 > needed ? buffer.size() * 2 : needed + 4096);
            continue;
        }
        if (st != 0) return -1;
        const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
        const auto* e = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
        long n = 0;
        for (ULONG i = 0; i < count; ++i)
            if (e[i].ownerPid == pid) ++n;
        return n;
    }
    return -1;
}

// The GDI handle table a process's PEB points to (GdiSharedHandleTable, offset 0x94 of a
// 32-bit PEB): 65536 entries of 24 bytes whose type byte is not 0 while in use.
long CountGdiObjects(HANDLE process) {
    PROCESS_BASIC_INFORMATION info = {};
    ULONG len = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &info, sizeof(info), &len) != 0)
        return -1;
    DWORD table = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<const BYTE*>(info.PebBaseAddress) + 0x94, &table,
                           sizeof(table), &got) ||
        !table)
        return -1;
    const size_t entry = 24, entries = 0x10000;
    std::string data(entry * entries, '\0');
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(static_cast<ULONG_PTR>(table)), &data[0],
                           data.size(), &got))
        return -1;
    long n = 0;
    for (size_t i = 0; i < entries; ++i)
        if (static_cast<unsigned char>(data[i * entry + 14]) != 0) ++n;
    return n;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const wchar_t* cmd = argv[1];
    if (!wcscmp(cmd, L"windows")) {
        EnumWindows(ListWindow, 0);
        std::fflush(stdout);
        return 0;
    }
    if (argc < 3) return 2;
    HWND w = FindWindowW(argv[2], nullptr);
    if (!w) return 3;
    if (!wcscmp(cmd, L"ping")) {
        const UINT timeout = argc > 3 ? static_cast<UINT>(_wtoi(argv[3])) : 5000;
        DWORD_PTR result = 0;
        const DWORD t0 = GetTickCount();
        const LRESULT ok =
            SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, timeout, &result);
        const DWORD ms = GetTickCount() - t0;
        if (!ok) {
            std::printf("timeout %lu\n", static_cast<unsigned long>(ms));
            std::fflush(stdout);
            return 4;
        }
        std::printf("ok %lu\n", static_cast<unsigned long>(ms));
    } else if (!wcscmp(cmd, L"resources")) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
        if (!p) return 5;
        DWORD handles = 0;
        GetProcessHandleCount(p, &handles);
        const DWORD gdi = GetGuiResources(p, GR_GDIOBJECTS);
        const DWORD user = GetGuiResources(p, GR_USEROBJECTS);
        const long wineGdi = CountGdiObjects(p);
        CloseHandle(p);
        std::printf("pid %lu handles %lu gdi %lu user %lu wine_handles %ld wine_gdi %ld\n",
                    static_cast<unsigned long>(pid), static_cast<unsigned long>(handles),
                    static_cast<unsigned long>(gdi), static_cast<unsigned long>(user), CountHandles(pid),
                    wineGdi);
    } else {
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
