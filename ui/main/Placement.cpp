/*
 * Pure calculations that turn window rectangles and size types into positions and follow-up
 * actions, leaving the window calls to the caller.
 */
#include "Placement.h"

namespace placement {

Pos MainFollowsOverlaySize(const Rect& main, const Rect& overlay) {
    return Pos{overlay.left, overlay.top, overlay.right - overlay.left, main.bottom - main.top};
}

Pos MainFollowsOverlayMove(const Rect& overlay) { return Pos{overlay.left, overlay.top, -1, -1}; }

SizeReaction ReactToMainSize(int sizeType, int lastSizeType, bool haveOverlay) {
    SizeReaction r;
    if (sizeType == kSizeMinimized || !haveOverlay) return r;
    switch (lastSizeType) {
        case kSizeRestored:
        case kSizeMaximized:
            r.moveOverlay = true;
            break;
        case kSizeMinimized:
            // Minimised to restored sets both flags; minimised to maximised sets only
            // restoreOverlay.
            r.restoreSelf = (sizeType == kSizeRestored);
            r.restoreOverlay = true;
            break;
        default:
            break;
    }
    return r;
}

}  // namespace placement
