// Sends a fixed sequence of debugger texts, raises and handles an exception of its own,
// and exits with code 7; dbgcapture's test compares what it records with
// dbgprint.expected byte for byte.
#include <windows.h>

#include <string>

namespace {
bool g_handled = false;

LONG CALLBACK OwnHandler(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != 0xE0564C4D) return EXCEPTION_CONTINUE_SEARCH;
    g_handled = true;
    return EXCEPTION_CONTINUE_EXECUTION;
}
}  // namespace

int wmain() {
    OutputDebugStringA("plain narrow text\n");
    OutputDebugStringW(L"wide text: \x4E2D\x6587\x6807\x9898\x300C\x6253\x5F00\x300D\n");  // 中文标题「打开」
    OutputDebugStringW(L"no line break");
    OutputDebugStringW(L"|");
    OutputDebugStringW(L"");
    std::wstring longLine(3000, L'x');
    longLine += L"\x7ED3\x675F\n";  // 结束
    OutputDebugStringW(longLine.c_str());
    // The program's own exception handler must see its exception, not the debugger.
    PVOID handler = AddVectoredExceptionHandler(1, OwnHandler);
    RaiseException(0xE0564C4D, 0, 0, nullptr);
    RemoveVectoredExceptionHandler(handler);
    OutputDebugStringA(g_handled ? "own exception handled by the program\n"
                                 : "own exception never reached the program\n");
    return 7;
}
