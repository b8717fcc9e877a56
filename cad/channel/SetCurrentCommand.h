#pragma once
// The command that makes one of the control's open drawings current, chosen by its
// position in the drawings-list answer (counted from 0). No Windows header: built and
// tested on every target.

#include <cstddef>
#include <string>

// The whole command document for the drawing at `index` of the drawings list.
std::u16string BuildSetCurrentCommand(std::size_t index);
