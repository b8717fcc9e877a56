#pragma once
// The points where a test build of the editor (tests/app/TestSeams.cpp) forces what its
// tests need: failures a healthy machine never shows, a shorter refresh period. The
// program users run is built with ReleaseSeams.cpp, where none of them does anything
// and nothing is read from the environment.

#include <windows.h>

namespace seams {

// Runs right before CoInitialize.
void BeforeComInit();

// Whether the allocation of the main window object is to be treated as failed.
bool FailMainWindowAllocation();

// The period of the main window's user refresh timer, given its normal one.
UINT UserRefreshMs(UINT normal);

}  // namespace seams
