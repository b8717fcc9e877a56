#pragma once
#include "StartupRules.h"

// Points the toolkit at the skin archive in the program's resources (resource type 4,
// resource path = instance path + "layout\"). Must run after
// CPaintManagerUI::SetInstance and before any window is created. The archive bytes stay
// in the loaded resource for the life of the process.
SkinProblem SetupSkinResources();
