/*
 * Decides whether this process is the session's editor and, when it is not, passes its files to
 * the one that is. Claim relies on a named mutex, while HandOver looks for a marked top-level
 * window, so the mutex can exist before there is a window to find. HandOver therefore polls, then
 * sends full paths in one synchronous message and reports whether the receiver accepted it.
 */
#include "SingleInstance.h"

#include "EditorIdentity.h"
#include "OutsideFiles.h"

namespace {

constexpr wchar_t kMutexName[] = L"Local\\Velmora.VelmoraCAD.Editor";

// Returning FALSE ends the enumeration at the first marked window, which makes EnumWindows itself
// return FALSE; callers must judge by the stored handle.
BOOL CALLBACK FindEditor(HWND hwnd, LPARAM param) {
    if (::GetPropW(hwnd, kEditorWindowProperty) != nullptr) {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND RunningEditor() {
    HWND found = nullptr;
    ::EnumWindows(FindEditor, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring FullPath(const std::wstring& path) {
    // The sizing call counts the terminator and the second call does not: for C:\a.dwg they give 9
    // and 8, hence the final resize.
    DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    full.resize(n);
    return full.empty() ? path : full;
}

}  // namespace

bool SingleInstance::Claim() {
    m_mutex.reset(::CreateMutexW(nullptr, FALSE, kMutexName));
    // Without a mutex (no rights, a name clash with another object) nothing is known of
    // another editor: this one runs.
    return !m_mutex || ::GetLastError() != ERROR_ALREADY_EXISTS;
}

bool SingleInstance::HandOver(const std::vector<std::wstring>& files, DWORD waitMs) {
    HWND target = RunningEditor();
    // Only the sleeps are counted: 10000 ms allows up to 100 further searches.
    for (DWORD waited = 0; !target && waited < waitMs; waited += 100) {
        ::Sleep(100);
        target = RunningEditor();
    }
    if (!target) return false;

    std::vector<std::u16string> paths;
    for (const std::wstring& f : files) {
        const std::wstring full = FullPath(f);
        paths.emplace_back(full.begin(), full.end());
    }
    const std::u16string payload = outside::EncodeHandOver(paths);
    // The sender's window names this process to the receiver, which checks it.
    velmora::win::UniqueWindow sender(
        ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    COPYDATASTRUCT data = {};
    data.dwData = outside::kHandOverTag;
    data.cbData = static_cast<DWORD>(payload.size() * sizeof(char16_t));
    data.lpData = const_cast<char16_t*>(payload.data());
    DWORD pid = 0;
    ::GetWindowThreadProcessId(target, &pid);
    ::AllowSetForegroundWindow(pid);  // the running editor may come to the front
    DWORD_PTR result = 0;
    // A zero return means failure or timeout, so both it and the receiver's answer are checked.
    const LRESULT sent =
        ::SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender.get()),
                              reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 15000, &result);
    return sent != 0 && result == TRUE;
}
