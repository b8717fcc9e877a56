#pragma once
// The points where the tests' build of the control (tests/cadcontrol/TestSeams.cpp)
// changes what its tests need. The control users get is built with ProductSeams.cpp,
// where none of them does anything and nothing is read from the environment.

namespace cadseam {

// Whether the host asked that failures are not explained in a message box (the tests'
// hosts read them from the HRESULT and the error information).
bool BoxesSilenced();

}  // namespace cadseam
