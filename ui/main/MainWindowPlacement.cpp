// The main window's placement between runs: stored for the user when the window ends
// (HKCU\Software\VelmoraCAD, the program's one setting), used at the next start on the
// monitors present then. Without a stored placement start-up centres the window.

#include <windows.h>

#include "BannerWnd.h"
#include "MainGlobals.h"
#include "MainWindow.h"
#include "StoredPlacement.h"
#include "velmora/win/Owned.h"

namespace {

// Relative to HKEY_CURRENT_USER. ReadStored and StorePlacement share the key and the value name,
// so a change must reach both.
constexpr wchar_t kSettingsKey[] = L"Software\\VelmoraCAD";
constexpr wchar_t kPlacementValue[] = L"WindowPlacement";

placement::Rect ToRect(const RECT& r) { return placement::Rect{r.left, r.top, r.right, r.bottom}; }

// Runs inside the EnumDisplayMonitors call, so the local vector behind param is still alive. A
// monitor that cannot be queried is left out, and TRUE carries the enumeration on to the next one.
BOOL CALLBACK CollectWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM param) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (::GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<placement::Rect>*>(param)->push_back(ToRect(info.rcWork));
    return TRUE;
}

std::vector<placement::Rect> WorkAreas() {
    std::vector<placement::Rect> areas;
    ::EnumDisplayMonitors(nullptr, nullptr, CollectWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

// Workspace coordinates (GetWindowPlacement) are relative to the primary work area.
POINT PrimaryWorkOrigin() {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    const POINT zero = {0, 0};
    if (::GetMonitorInfoW(::MonitorFromPoint(zero, MONITOR_DEFAULTTOPRIMARY), &info))
        return POINT{info.rcWork.left, info.rcWork.top};
    // Without monitor information the offset is zero, so workspace coordinates are taken as screen
    // coordinates.
    return zero;
}

// A missing key, a missing value, another type or text that ParseStored rejects all give nullopt,
// which PlaceAsStored treats as nothing stored.
std::optional<placement::Stored> ReadStored() {
    velmora::win::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t text[64] = {};
    // One wchar_t is held back so that text stays terminated. The longest text ParseStored accepts
    // is 44 characters (five numbers of up to 8, four spaces), so a value too long for the buffer
    // could not be valid anyway.
    DWORD type = 0, bytes = sizeof(text) - sizeof(wchar_t);
    if (::RegQueryValueExW(key.get(), kPlacementValue, nullptr, &type, reinterpret_cast<BYTE*>(text),
                           &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // The byte count includes any terminator stored with the value; it is stripped below because
    // ParseStored accepts nothing after the last number.
    std::u16string value(reinterpret_cast<const char16_t*>(text), bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == u'\0') value.pop_back();
    return placement::ParseStored(value);
}

}  // namespace

bool CMainWindow::PlaceAsStored(bool& maximized) {
    maximized = false;
    const std::optional<placement::Stored> stored = ReadStored();
    const std::vector<placement::Rect> areas = WorkAreas();
    // ClampToMonitors reads the first work area unconditionally, so an empty list has to stop
    // here. The window is then left where it is.
    if (!stored || areas.empty()) return false;
    const placement::Rect r = placement::ClampToMonitors(stored->normal, areas);
    ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    maximized = stored->maximized;
    return true;
}

// The rectangle the window has before this call remains its normal one, to which a later restore
// returns.
void CMainWindow::ShowMaximizedAtStart() {
    ::ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
    // The caption shows the restore button of a maximised window.
    if (OverlayWindow()) g_pBanner->ShowMaximizedButtons(true);
}

void CMainWindow::StorePlacement() {
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    if (!::GetWindowPlacement(m_hWnd, &wp)) return;
    placement::Stored stored;
    // A minimised or maximised window's own rectangle is not its normal one, so that comes from
    // rcNormalPosition, shifted to screen coordinates. With a primary work area starting at (0,
    // 40), a workspace top of 100 is stored as 140.
    if (::IsIconic(m_hWnd) || ::IsZoomed(m_hWnd)) {
        const POINT origin = PrimaryWorkOrigin();
        stored.normal =
            placement::Rect{wp.rcNormalPosition.left + origin.x, wp.rcNormalPosition.top + origin.y,
                            wp.rcNormalPosition.right + origin.x, wp.rcNormalPosition.bottom + origin.y};
        // A window minimised from the maximised state is not zoomed now, but the flag records that
        // it will come back maximised.
        stored.maximized = ::IsZoomed(m_hWnd) || (wp.flags & WPF_RESTORETOMAXIMIZED) != 0;
    } else {
        RECT r = {};
        ::GetWindowRect(m_hWnd, &r);
        stored.normal = ToRect(r);
    }
    const std::u16string text = placement::FormatStored(stored);
    velmora::win::UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key.get(), kPlacementValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}
