// The program users run: no start-up seam does anything.

#include "StartupSeams.h"

namespace seams {

void BeforeComInit() {}

bool FailMainWindowAllocation() { return false; }

UINT UserRefreshMs(UINT normal) { return normal; }

}  // namespace seams
