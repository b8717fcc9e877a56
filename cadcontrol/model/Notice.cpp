/*
 * Builds a one-sentence save or export message by splitting the path into file name and folder and
 * wording both in Chinese or, for any other language, in English.
 */
#include "Notice.h"

#include "Xml.h"  // EqualsNoCase

namespace cadctl {

std::string FileNotice(NoticeKind kind, const std::string& path, const std::string& language) {
    const bool zh = EqualsNoCase(language, "Chinese");
    // Whichever separator comes last splits the path: "C:\a/plan.dxf" gives the name "plan.dxf"
    // and the folder "C:\a".
    const size_t slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (folder.size() == 2 && folder[1] == ':') folder += path[slash];  // a drive's root: "C:\"
    if (slash == 0) folder = path.substr(0, 1);                         // the root "/"
    std::string text;
    if (zh) {
        text = (kind == NoticeKind::Saved ? "已保存 " : "已导出 ") + name;
        if (!folder.empty()) text += "，位于 " + folder;
    } else {
        text = (kind == NoticeKind::Saved ? "Saved " : "Exported ") + name;
        if (!folder.empty()) text += " in " + folder;
    }
    return text;
}

}  // namespace cadctl
