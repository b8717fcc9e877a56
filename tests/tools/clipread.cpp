// Reads the Windows clipboard for tests that run outside the program under test.
//   clipread          -> the clipboard's CF_UNICODETEXT as UTF-8, byte for byte (CR LF
//                        kept; nothing added), exit code 3 when it holds no text
//   clipread clear    -> empties the clipboard
// Exit code 4 when the clipboard could not be opened (another program holds it).
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

bool Open() {
    for (int i = 0; i < 50; ++i) {
        if (OpenClipboard(nullptr)) return true;
        Sleep(20);
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (!Open()) return 4;
    if (argc >= 2 && !wcscmp(argv[1], L"clear")) {
        const BOOL ok = EmptyClipboard();
        CloseClipboard();
        return ok ? 0 : 4;
    }
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* text = h ? static_cast<const wchar_t*>(GlobalLock(h)) : nullptr;
    if (!text) {
        CloseClipboard();
        return 3;
    }
    // The text ends at its terminating zero or at the end of the block, whichever first.
    const size_t room = GlobalSize(h) / sizeof(wchar_t);
    size_t n = 0;
    while (n < room && text[n]) ++n;
    std::string utf8;
    if (n) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        utf8.resize(size > 0 ? size : 0);
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), &utf8[0], size, nullptr, nullptr);
    }
    GlobalUnlock(h);
    CloseClipboard();
    // Straight to the handle: the C runtime's text mode would turn LF into CR LF.
    DWORD written = 0;
    if (!utf8.empty())
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
                  nullptr);
    return 0;
}
