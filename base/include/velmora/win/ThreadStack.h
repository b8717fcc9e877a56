#pragma once
// Giving back the pages of the calling thread's stack that lie well below its current
// depth. A thread that once ran deep (under Wine every thread: its start writes about
// 1 MB of the stack) keeps those pages written for its whole life although nothing
// reads them again. MEM_RESET keeps them committed and usable (they read as zero or as
// their old contents) but lets the system drop them instead of keeping them resident.

#include <windows.h>

#include <cstdint>

namespace velmora::win {

// Resets the calling thread's stack below its current frame, leaving `keepBytes` below
// the stack pointer untouched (the frames of the call that does the reset live there).
// Returns the bytes given back (0 when there was nothing to give back or it failed).
inline SIZE_T DiscardUnusedStack(SIZE_T keepBytes = 64 * 1024) {
    const NT_TIB* tib = reinterpret_cast<const NT_TIB*>(::NtCurrentTeb());
    volatile char here = 0;
    const std::uintptr_t page = 4096;
    const std::uintptr_t sp = reinterpret_cast<std::uintptr_t>(&here);
    const std::uintptr_t low = (reinterpret_cast<std::uintptr_t>(tib->StackLimit) + page - 1) & ~(page - 1);
    if (sp < low + keepBytes + page) return 0;
    const std::uintptr_t high = (sp - keepBytes) & ~(page - 1);
    if (high <= low) return 0;
    const SIZE_T size = static_cast<SIZE_T>(high - low);
    if (!::VirtualAlloc(reinterpret_cast<void*>(low), size, MEM_RESET, PAGE_READWRITE)) return 0;
    return size;
}

}  // namespace velmora::win
