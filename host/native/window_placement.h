// Where the main window goes on a screen, as plain pixel arithmetic: DPI scaling, centring on
// the work area, and a client size shrunk toward its minimum until the window's frame fits.
#pragma once

namespace vantrel::host {

// A rectangle in pixels; physical or logical as its use says.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The main window's size in logical pixels.
inline constexpr PixelSize kMainWindowLogicalSize{590, 800};

// The frame a window manager puts around a window: title bar and borders, in pixels.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const FrameMargins&, const FrameMargins&) = default;
};

// Dots per inch at 100 % scaling.
inline constexpr int kBaseDpi = 96;

// A logical length scaled to physical pixels at `dpi`, truncated. A DPI of zero or less (a
// failed query) counts as 100 %.
int ScaleToPhysical(int logical, int dpi);

// A physical coordinate in logical pixels at `dpi`, truncated toward zero.
int ScaleToLogical(int physical, int dpi);

// The logical origin that centres a window of `logicalSize` on `workArea` (physical pixels, at
// `dpi`). On an axis where the scaled window does not fit, the window starts at the work area's
// edge: it is never shrunk.
PixelPoint CenteredLogicalOrigin(PixelRect workArea, int dpi,
                                 PixelSize logicalSize = kMainWindowLogicalSize);

// The physical outer rectangle of a window opened at a logical origin and size on a monitor of
// `dpi`. Origin and size are scaled separately, so the round trip through the logical origin
// can move a centred window by a pixel.
PixelRect PhysicalWindowRect(PixelPoint logicalOrigin, int dpi,
                             PixelSize logicalSize = kMainWindowLogicalSize);

// Where a window that asks for the client size `preferred` and needs at least `minimum` goes on
// `workArea`, with `frame` around it (all in the same pixels): its client rectangle. On each
// axis the client shrinks, down to the minimum, until the frame fits the work area; the frame
// is then centred on it. Where even the smallest window does not fit, the frame starts at the
// work area's edge, so that the title bar and its buttons stay reachable.
PixelRect FittedClientRect(PixelRect workArea, PixelSize preferred, PixelSize minimum,
                           FrameMargins frame);

}  // namespace vantrel::host
