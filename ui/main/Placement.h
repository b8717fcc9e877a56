#pragma once
// The arithmetic and the size-type rules by which the main window follows the overlay
// and tells it about its own size changes. No Windows header: tested on every target.

namespace placement {

// Size types of WM_SIZE.
constexpr int kSizeRestored = 0;
constexpr int kSizeMinimized = 1;
constexpr int kSizeMaximized = 2;

struct Rect {
    int left, top, right, bottom;
};

struct Pos {
    int x, y, cx, cy;
};

// UM_MOVE_TOGETHER at the main window: the overlay's left, top and width, the main
// window's own height.
Pos MainFollowsOverlaySize(const Rect& main, const Rect& overlay);

// UM_BANNER_MOVED at the main window: its top-left corner meets the overlay's (the size
// is not changed; cx and cy are -1).
Pos MainFollowsOverlayMove(const Rect& overlay);

// What the main window sends on one of its WM_SIZE messages.
struct SizeReaction {
    bool moveOverlay = false;     // UM_MOVE_TOGETHER to the overlay
    bool restoreSelf = false;     // WM_SYSCOMMAND SC_RESTORE to itself
    bool restoreOverlay = false;  // UM_BANNER_RESTORE to the overlay
};

// `sizeType` is the message's wParam, `lastSizeType` the one of the previous WM_SIZE.
// Nothing while minimised or without an overlay. Back from minimised the overlay is
// restored, and the main window restores itself only when it comes back to its normal
// size (coming back maximised it stays maximised). Any other size change realigns the
// overlay. The caller stores sizeType as the new last type afterwards, in every case.
SizeReaction ReactToMainSize(int sizeType, int lastSizeType, bool haveOverlay);

}  // namespace placement
