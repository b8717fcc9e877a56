#pragma once
// DXF files: reading ASCII and binary DXF of every version (R12 / AC1009 to R2018 /
// AC1032) into the drawing model, and writing a drawing back.
//
// Reading keeps the file's bytes with the drawing (one copy), and every entity knows
// where it stood in them; saving writes the file back as it was read - unknown
// sections, tables, objects and entities included - with the edited entities
// written from their fields and the added ones appended, in the file's own version
// and format. A drawing that never came from a file is written as R12.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "Drawing.h"

namespace cadctl {

// Why a file could not be read: what went wrong and where.
struct DxfError {
    enum class Kind {
        kNone,
        kEmpty,      // no bytes at all
        kNotDxf,     // not a DXF file (no group structure)
        kTruncated,  // ends inside a group, a section, or without EOF
        kBadValue,   // a group holds no valid number or an out-of-range one
        kStructure,  // sections, tables or blocks out of order
        kCancelled,  // the progress callback asked to stop
        kTooLarge,   // the drawing does not fit in the memory the process has
    };
    Kind kind = Kind::kNone;
    std::string message;  // English, complete: "line 120 (group 10 of a LINE, section ENTITIES): ..."
    std::string section;  // the section being read, empty outside one
    size_t line = 0;      // ASCII files: the line of the group code (1-based); 0 if unknown
    size_t offset = 0;    // byte offset of the group in the file
    int group = -1;       // the group code, -1 if none
};

struct DxfReadOptions {
    // Called about every megabyte with the bytes read so far and the file's size;
    // returning false cancels the read (DxfError::Kind::kCancelled).
    std::function<bool(size_t done, size_t total)> progress;
};

// Parses a whole DXF file. On failure returns false with `error` saying why and
// leaves `out` untouched. The first form copies the bytes (the drawing keeps them
// for saving); the second takes them over.
bool ReadDxf(std::string_view bytes, Drawing& out, DxfError& error, const DxfReadOptions& options = {});
bool ReadDxfTakingBytes(std::string&& bytes, Drawing& out, DxfError& error,
                        const DxfReadOptions& options = {});
// As above, with only the message.
bool ReadDxf(std::string_view bytes, Drawing& out, std::string& error);

// The drawing as a DXF file (see the top of this file). False (with `why`) when it
// cannot be written: a file whose handles would run out for the added entities.
bool WriteDxf(const Drawing& drawing, std::string& out, std::string& why);
// As above; empty when it cannot be written.
std::string WriteDxf(const Drawing& drawing);

// True when saving can write the entity from its fields (an edited entity of
// another kind is written back as it was read, so its changes would not be kept).
bool CanWriteEntity(const Entity& e);

// Number formatting shared with the other writers: the shortest text that reads
// back to the same double.
std::string FormatNumber(double v);

// Strict number parsing: optional surrounding blanks, nothing else, finite.
bool ParseNumber(std::string_view text, double& v);

}  // namespace cadctl
