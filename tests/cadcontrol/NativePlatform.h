#pragma once
// A Platform for native tests: real POSIX files, dialogs answered from a script.
#include <deque>
#include <string>

#include "Editor.h"

struct ScriptedDialog {
    cadctl::DialogResult result = cadctl::DialogResult::kCancelled;
    std::string path;
};

class NativePlatform : public cadctl::Platform {
  public:
    std::deque<ScriptedDialog> dialogs;  // answers for the next open / save dialogs
    cadctl::DialogResult printResult = cadctl::DialogResult::kOk;
    int printed = 0;
    int changes = 0;
    std::string lastSuggestion;

    cadctl::DialogResult AskOpenPath(const cadctl::Settings&, std::string& path, std::string& error) override;
    cadctl::DialogResult AskSavePath(const cadctl::Settings&, const std::string& suggestedName,
                                     std::string& path, std::string& error) override;
    cadctl::DialogResult Print(const cadctl::Drawing&, const cadctl::Settings&, std::string& error) override;
    bool ReadFile(const std::string& path, std::string& bytes, std::string& error) override;
    bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& error) override;
    std::string FullPath(const std::string& path) override;
    void Changed() override { ++changes; }
};

// A fresh empty directory under the system's temporary folder.
std::string MakeTempDir();
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
// Runs a shell command, returns its standard output; `status` gets the exit code.
std::string RunCommand(const std::string& cmd, int* status = nullptr);
