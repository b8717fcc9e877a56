// The tests' build of the control: CADCONTROL_NO_MESSAGE_BOX=1 in the environment keeps
// its failure boxes closed (scripts/test.sh sets it; the test of the box clears it).

#include <windows.h>

#include "ControlSeams.h"

namespace cadseam {

bool BoxesSilenced() {
    wchar_t quiet[8] = {};
    return GetEnvironmentVariableW(L"CADCONTROL_NO_MESSAGE_BOX", quiet, ARRAYSIZE(quiet)) && quiet[0] == L'1';
}

}  // namespace cadseam
