#pragma once

#include <cstddef>
#include <cstdint>

// One input through the whole path the editor takes with a control's answer:
// parse (as a sized text and as a zero-terminated one), walk the tree checking
// its invariants, search the current drawing and build the export command for
// the found path. Aborts on a broken invariant; the sanitizers catch the rest.
// Shared by the fuzz target and the corpus replay test.
void RunXmlInput(const std::uint8_t* data, std::size_t size);
