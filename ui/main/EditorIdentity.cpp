/*
 * Decides whether a window belongs to a process running this program's file by comparing the full
 * image paths of both processes; a dead window or a process that cannot be opened answers false.
 */
#include "EditorIdentity.h"

#include <string>

#include "velmora/win/Owned.h"

namespace {

std::wstring ImagePath(HANDLE process) {
    wchar_t path[MAX_PATH * 4] = {};
    // Goes in as the buffer's capacity in characters and comes back as the path's length without
    // the terminator.
    DWORD n = MAX_PATH * 4;
    if (!::QueryFullProcessImageNameW(process, 0, path, &n)) return std::wstring();
    return std::wstring(path, n);
}

}  // namespace

bool IsSameProgramWindow(HWND sender) {
    if (!sender || !::IsWindow(sender)) return false;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(sender, &pid);
    if (pid == 0) return false;
    velmora::win::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    const std::wstring theirs = ImagePath(process.get());
    const std::wstring ours = ImagePath(::GetCurrentProcess());
    // Two failed look-ups would compare equal as empty strings, so an empty path is refused first.
    return !theirs.empty() &&
           ::CompareStringOrdinal(theirs.c_str(), static_cast<int>(theirs.size()), ours.c_str(),
                                  static_cast<int>(ours.size()), TRUE) == CSTR_EQUAL;
}
