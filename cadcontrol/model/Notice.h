#pragma once
// The short notice the control's strip shows after a save or an export: what was
// written, and where, in the control's language. Portable, tested natively.

#include <string>

namespace cadctl {

enum class NoticeKind { Saved, Exported };

// "已保存 plan.dxf，位于 C:\图纸" (language "Chinese", any case) or "Saved plan.dxf in
// C:\图纸"; `path` is the written file's full path (UTF-8, '\' or '/' separators). A
// path without a folder names only the file.
std::string FileNotice(NoticeKind kind, const std::string& path, const std::string& language);

}  // namespace cadctl
