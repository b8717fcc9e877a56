#pragma once
// The command that loads one drawing file into the control: the command table's load
// text (CMD_LOAD_FILE) with its "%s" replaced by the file's path, in which "&", "<",
// ">" and '"' are written as entities, so that no path can change the command's
// structure. No Windows header: built and tested on every target.

#include <string>

// The whole load command for `path`; "" for a null or empty path (nothing to load).
std::u16string BuildLoadCommand(const char16_t* path);
