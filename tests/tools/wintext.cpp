// Prints the texts of a real (system-drawn) window and of its child windows, for tests
// that check what a system dialog such as MessageBox shows.
//   wintext CLASS     -> first line: the window's title; then one line per child window,
//                        "<child class>\t<child text>", in the order of the children.
// UTF-8, lines end with LF; in the texts a backslash is written "\\", CR "\r", LF "\n"
// and a tab "\t", so one line holds one text. Exit code 3 when no window of the class
// is shown.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr,
                            nullptr);
    return out;
}

std::wstring Escaped(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
            case L'\\':
                out += L"\\\\";
                break;
            case L'\r':
                out += L"\\r";
                break;
            case L'\n':
                out += L"\\n";
                break;
            case L'\t':
                out += L"\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The whole text (WM_GETTEXT, which also works across processes).
std::wstring TextOf(HWND h) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &length)) return std::wstring();
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_NORMAL, 5000,
                        &got);
    text.resize(got < length ? got : length);
    return text;
}

BOOL CALLBACK AddChild(HWND child, LPARAM param) {
    auto* out = reinterpret_cast<std::wstring*>(param);
    wchar_t cls[128] = {0};
    GetClassNameW(child, cls, 128);
    *out += Escaped(cls) + L"\t" + Escaped(TextOf(child)) + L"\n";
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    HWND w = FindWindowW(argv[1], nullptr);
    if (!w || !IsWindowVisible(w)) return 3;
    std::wstring out = Escaped(TextOf(w)) + L"\n";
    EnumChildWindows(w, &AddChild, reinterpret_cast<LPARAM>(&out));
    const std::string utf8 = Utf8(out);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
              nullptr);
    return 0;
}
