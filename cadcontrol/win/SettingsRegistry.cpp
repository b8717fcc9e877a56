/*
 * Moves the settings between memory and the user's registry key as text pairs of name and value.
 * Both directions walk the list SettingsToStore returns, so the names read are the names written,
 * and a failed read or write of one value leaves the others to go on.
 */
#include "SettingsRegistry.h"

#include <windows.h>

#include <string>

#include "StoredSettings.h"
#include "WinPlatform.h"
#include "velmora/win/Owned.h"

namespace cadctl {

namespace {

const wchar_t kKey[] = L"Software\\VelmoraCAD\\CADControl";
constexpr DWORD kMaxValueBytes = 256;  // far more than any setting's text

}  // namespace

void LoadSettingsFromRegistry(Settings& settings) {
    velmora::win::UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return;
    StoredValues values;
    for (const auto& [name, unused] : SettingsToStore(settings)) {
        (void)unused;
        // 256 bytes make 128 characters, and the extra one leaves room for the terminator set
        // below even when the value fills the buffer.
        wchar_t text[kMaxValueBytes / sizeof(wchar_t) + 1] = {};
        DWORD type = 0, bytes = kMaxValueBytes;
        if (RegQueryValueExW(key.get(), ToWide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text),
                             &bytes) != ERROR_SUCCESS ||
            type != REG_SZ)
            continue;
        text[bytes / sizeof(wchar_t)] = L'\0';  // a value stored without its terminator
        values.emplace_back(name, ToUtf8(std::wstring(text)));
    }
    // The current settings go in as the base for names that were not read.
    settings = SettingsFromStore(values, settings);
}

void StoreSettingsInRegistry(const Settings& settings) {
    velmora::win::UniqueRegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return;
    for (const auto& [name, text] : SettingsToStore(settings)) {
        const std::wstring wide = ToWide(text);
        // The size counts the terminator: "On" is stored as 3 characters, 6 bytes.
        RegSetValueExW(key.get(), ToWide(name).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(wide.c_str()),
                       static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    }
}

}  // namespace cadctl
