/*
 * Keeps a short list of paths in memory, newest first, and turns it to and from text with one path
 * per line. Reading, opening and removing all compare paths through SamePath, which is what keeps
 * one file from being listed twice. Storing the text and checking whether a file exists are left
 * to the caller.
 */
#include "RecentFiles.h"

#include <algorithm>

namespace cadctl::ui {

namespace {

// Folds ASCII case and treats both slashes alike, so C:/A.dxf equals c:\a.DXF; other bytes must
// match exactly.
bool SamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x == '/') x = '\\';
        if (y == '/') y = '\\';
        if (x != y) return false;
    }
    return true;
}

}  // namespace

RecentFiles RecentFiles::FromText(const std::string& text) {
    RecentFiles r;
    size_t pos = 0;
    // After a final newline pos equals the size: one empty line is read and skipped, then pos
    // passes the size and the loop ends.
    while (pos <= text.size() && r.paths_.size() < kMax) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool known = std::any_of(r.paths_.begin(), r.paths_.end(),
                                       [&](const std::string& p) { return SamePath(p, line); });
        if (!line.empty() && !known) r.paths_.push_back(line);
        pos = nl + 1;
    }
    return r;
}

std::string RecentFiles::ToText() const {
    std::string s;
    for (const std::string& p : paths_) s += p + "\n";
    return s;
}

void RecentFiles::Opened(const std::string& path) {
    // A line break inside a path would split it into two entries in the stored text.
    if (path.empty() || path.find('\n') != std::string::npos || path.find('\r') != std::string::npos) return;
    Remove(path);
    paths_.insert(paths_.begin(), path);
    if (paths_.size() > kMax) paths_.resize(kMax);
}

bool RecentFiles::Remove(const std::string& path) {
    const auto it =
        std::find_if(paths_.begin(), paths_.end(), [&](const std::string& p) { return SamePath(p, path); });
    if (it == paths_.end()) return false;
    paths_.erase(it);
    return true;
}

std::vector<RecentFiles::Entry> RecentFiles::Entries(
    const std::function<bool(const std::string&)>& exists) const {
    std::vector<Entry> out;
    for (size_t i = 0; i < paths_.size(); ++i) {
        Entry e;
        e.path = paths_[i];
        const size_t slash = e.path.find_last_of("\\/");
        const std::string name = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
        const std::string folder = slash == std::string::npos ? std::string() : e.path.substr(0, slash);
        e.label = std::to_string(i + 1) + " " + name + (folder.empty() ? "" : "  (" + folder + ")");
        // With an empty exists function nothing is marked missing.
        e.missing = exists && !exists(e.path);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace cadctl::ui
