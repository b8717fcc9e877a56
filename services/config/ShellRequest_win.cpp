// The shell request of the help links, alone in its file: test programs link their
// own RunShellRequest instead (see HelpLinksShell.h).

#include <windows.h>
#include <shellapi.h>

#include "HelpLinksShell.h"

namespace config {

void RunShellRequest(const ShellRequest& request) {
    ::ShellExecuteW(nullptr, request.verb, request.file.c_str(), nullptr, nullptr, request.showCommand);
}

}  // namespace config
