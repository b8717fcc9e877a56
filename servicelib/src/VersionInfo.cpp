// Texts of the program's version resource.
#include <vector>

#include "Internal.h"
#include "sondrel/Sondrel.h"

namespace {

// Fills the block with the raw version resource of the running program, not of the library. False
// when the path does not fit or the program has no such resource.
bool ProgramVersionBlock(std::vector<unsigned char>& block) {
    wchar_t path[MAX_PATH] = {0};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return false;
    block.resize(size);
    return GetFileVersionInfoW(path, 0, size, block.data()) != 0;
}

}  // namespace

namespace sondrel {

std::string ProgramVersion() {
    std::vector<unsigned char> block;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    // The info pointer points into the block, so the block must live until the text is built. Any
    // failed step gives the same placeholder version instead of an empty text.
    if (!ProgramVersionBlock(block) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info ||
        len < sizeof(VS_FIXEDFILEINFO)) {
        return "0.0.0.0";
    }
    // Each 32-bit half holds two numbers, high word first: 0x00020005 gives "2.5".
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace sondrel

VersionInfo::VersionInfo() = default;

VersionInfo* VersionInfo::GetInstance() {
    static VersionInfo* instance = new VersionInfo();
    return instance;
}

std::string VersionInfo::FileVersion() const { return sondrel::ProgramVersion(); }

std::wstring VersionInfo::ProductName() const {
    std::vector<unsigned char> block;
    if (!ProgramVersionBlock(block)) return std::wstring();
    // Matches the resource's layout, two 16-bit words per entry. Only the first entry is used.
    struct Translation {
        WORD language, codePage;
    };
    std::vector<std::wstring> keys;
    Translation* tr = nullptr;
    UINT len = 0;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len) &&
        tr && len >= sizeof(Translation)) {
        wchar_t key[64];
        // Both numbers go in as four hex digits each, since the string tables are named that way:
        // 0x0804 and 0x04b0 give "080404b0".
        swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductName", tr->language, tr->codePage);
        keys.push_back(key);
    }
    // Fixed keys tried after the resource's own, for a missing translation entry or one that names
    // a table without a product name.
    keys.push_back(L"\\StringFileInfo\\080404b0\\ProductName");
    keys.push_back(L"\\StringFileInfo\\040904b0\\ProductName");
    for (const std::wstring& key : keys) {
        wchar_t* text = nullptr;
        UINT chars = 0;
        if (VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &chars) && text &&
            chars > 0) {
            // Copied out because the text lies inside the block, which is freed on return. An
            // empty name moves on to the next key.
            std::wstring value(text);
            if (!value.empty()) return value;
        }
    }
    return std::wstring();
}
