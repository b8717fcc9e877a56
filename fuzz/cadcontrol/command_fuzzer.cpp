// Any text through the command interpreter: no crash, no hang, and a refusal
// always says why. Files "exist" in memory only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "Editor.h"

namespace {

// Stands in for the system with a map from path to contents. Both dialogs succeed with fixed
// names, so commands that ask for a path run on without a user, and paths are used as keys
// unchanged.
class MemoryPlatform : public cadctl::Platform {
  public:
    std::map<std::string, std::string> files;
    cadctl::DialogResult AskOpenPath(const cadctl::Settings&, std::string& path, std::string&) override {
        path = "open.dxf";
        return cadctl::DialogResult::kOk;
    }
    cadctl::DialogResult AskSavePath(const cadctl::Settings&, const std::string&, std::string& path,
                                     std::string&) override {
        path = "saved.dxf";
        return cadctl::DialogResult::kOk;
    }
    cadctl::DialogResult Print(const cadctl::Drawing&, const cadctl::Settings&, std::string&) override {
        return cadctl::DialogResult::kOk;
    }
    bool ReadFile(const std::string& path, std::string& bytes, std::string& error) override {
        auto it = files.find(path);
        if (it == files.end()) {
            error = "no such file";
            return false;
        }
        bytes = it->second;
        return true;
    }
    bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string&) override {
        // Holds at most 16 files, which bounds memory. Once full, a write still reports success
        // but stores nothing, even for a path already present.
        if (files.size() < 16) files[path] = bytes;
        return true;
    }
    std::string FullPath(const std::string& path) override { return path; }
    void Changed() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryPlatform platform;
    // A minimal drawing with one line from (0,0) to (1,1), stored under the name AskOpenPath
    // returns, so that opening through the dialog finds a file.
    platform.files["open.dxf"] =
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
    cadctl::Editor editor(platform);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Twice: the second run meets the state the first one left.
    for (int i = 0; i < 2; ++i) {
        cadctl::Outcome out = editor.Execute(text);
        // Only kOk and kNoop may come without a message.
        if (out.status != cadctl::Status::kOk && out.status != cadctl::Status::kNoop && out.message.empty())
            std::abort();
        // The answer must be non-empty whatever the status.
        if (out.answer.empty()) std::abort();
    }
    return 0;
}
