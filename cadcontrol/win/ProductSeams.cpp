// The control users get: every failure the user should hear of is explained in a box.

#include "ControlSeams.h"

namespace cadseam {

bool BoxesSilenced() { return false; }

}  // namespace cadseam
