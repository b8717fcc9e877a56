#include "MainTitle.h"

#include <string>

#include <sondrel/Sondrel.h>

#include "CadChannel.h"
#include "WindowTitle.h"

namespace {

std::u16string U16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

}  // namespace

void RefreshMainWindowTitle(HWND window) {
    if (!g_pCadEditor) return;  // no control: no drawing to name, and no failed query to report
    std::wstring file, name;
    CurrentDrawingNames(file, name);
    const std::u16string title =
        MainWindowTitle(U16(file), U16(VersionInfo::GetInstance()->ProductName()), U16(name));
    ::SetWindowTextW(window, reinterpret_cast<const wchar_t*>(title.c_str()));
}
