#pragma once
// The recently opened files of the ribbon's first group: per user, newest first, at
// most ten, the same file (ignoring ASCII case, as Windows paths do) once; kept as
// one text (a path a line) that the window side stores for the user.
#include <functional>
#include <string>
#include <vector>

namespace cadctl::ui {

class RecentFiles {
  public:
    static constexpr size_t kMax = 10;

    // Reads the stored text; empty lines and lines past the tenth are left out.
    static RecentFiles FromText(const std::string& text);
    std::string ToText() const;

    // The file was opened: it moves to the top.
    void Opened(const std::string& path);
    // Takes the file out of the list; false when it was not in it.
    bool Remove(const std::string& path);
    const std::vector<std::string>& Paths() const { return paths_; }

    struct Entry {
        std::string path;
        std::string label;  // "1 plan.dxf  (C:\drawings)"
        bool missing = false;
    };
    // The menu's entries; `exists` says whether a file is there (the missing ones are
    // marked so the user can remove them).
    std::vector<Entry> Entries(const std::function<bool(const std::string&)>& exists) const;

  private:
    std::vector<std::string> paths_;
};

}  // namespace cadctl::ui
