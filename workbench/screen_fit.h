#pragma once
// How the main window meets a screen smaller than itself.
//
// The window holds a minimum size (15500 x 9700 twips) and snaps back to it.
// On a screen whose available area is smaller than that minimum, the
// minimum shrinks to the area (less the window frame) and the content
// scrolls inside the window, so every control stays reachable and the
// close button stays on the screen. On a screen large enough nothing
// changes. All sizes are in the same unit (device-independent pixels).

namespace tolvar {

struct Size2 {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const Size2&, const Size2&) = default;
};

struct ScreenFit {
    Size2 Minimum;          // the window's minimum size on this screen
    Size2 Initial;          // the start-up size on this screen
    bool Scrolls = false;   // the content is larger than the minimum: scroll bars may show
};

// `minimum` and `initial` are the window's own sizes; `available` the
// screen's available area; `frame` what the window frame adds around the
// client area (title bar, borders), zero when not yet known.
ScreenFit FitToScreen(Size2 minimum, Size2 initial, Size2 available, Size2 frame);

}  // namespace tolvar
