#pragma once
// The toolkit's public interface: skinned windows, controls, menus, the ActiveX
// container, the skin archive and the message loop.

#include "UIDefine.h"
#include "UIString.h"
#include "UIControl.h"
#include "UIContainer.h"
#include "UIManager.h"
#include "UIBase.h"
#include "UIActiveX.h"
#include "UIWindow.h"
