#pragma once
// Files of the control's Windows benchmarks: where a generated drawing is written, and
// reading a DXF file as the control does (one string of the file's size, then the
// reader).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "Dxf.h"

namespace {

// argv[index] when given, else `name` in %TEMP%.
inline std::wstring BenchFilePath(int argc, wchar_t** argv, int index, const wchar_t* name) {
    if (argc > index) return argv[index];
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

// Reads `path` into `d`; a refusal is printed. `fileMb`, when given, gets the file's size.
inline bool ReadDrawingFile(const std::wstring& path, cadctl::Drawing& d, double* fileMb = nullptr) {
    std::ifstream in(path.c_str(), std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    if (fileMb) *fileMb = bytes.size() / 1048576.0;
    cadctl::DxfError error;
    if (!cadctl::ReadDxfTakingBytes(std::move(bytes), d, error)) {
        std::printf("refused: %s\n", error.message.c_str());
        return false;
    }
    return true;
}

}  // namespace
