/*
 * Shrinks the window's minimum, dimension by dimension, to the room a screen leaves inside the
 * frame.
 */
#include "workbench/screen_fit.h"

#include <algorithm>

namespace tolvar {

ScreenFit FitToScreen(Size2 minimum, Size2 initial, Size2 available, Size2 frame) {
    ScreenFit fit{minimum, initial, false};
    if (available.Width <= 0 || available.Height <= 0) return fit;  // no screen known: keep the sizes
    // At least 1, so a frame larger than the area cannot give a zero or negative size.
    const Size2 room{std::max(1, available.Width - frame.Width), std::max(1, available.Height - frame.Height)};
    if (room.Width < minimum.Width) {
        fit.Minimum.Width = room.Width;
        fit.Scrolls = true;
    }
    if (room.Height < minimum.Height) {
        fit.Minimum.Height = room.Height;
        fit.Scrolls = true;
    }
    // One short dimension is enough to cap both start-up dimensions.
    if (fit.Scrolls) {
        fit.Initial.Width = std::min(initial.Width, room.Width);
        fit.Initial.Height = std::min(initial.Height, room.Height);
    }
    return fit;
}

}  // namespace tolvar
