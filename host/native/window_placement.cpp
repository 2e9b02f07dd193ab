#include "host/native/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace vantrel::host {
namespace {

// Where a span of `scaled` pixels starts inside [start, start + available).
int CenteredStart(int start, int available, int scaled) {
    if (available <= scaled) return start;
    return start + (available - scaled) / 2;
}

struct Span {
    int start;
    int length;
};

// One axis of a fitted window: the client span inside [start, start + available), with
// `before` and `after` pixels of frame around it.
Span FittedSpan(int start, int available, int preferred, int minimum, int before, int after) {
    const int client = std::max(minimum, std::min(preferred, available - before - after));
    const int outer = client + before + after;
    return {CenteredStart(start, available, outer) + before, client};
}

// A monitor whose DPI could not be read counts as 100 %, rather than dividing by zero.
int UsableDpi(int dpi) {
    return dpi > 0 ? dpi : kBaseDpi;
}

}  // namespace

// 64-bit intermediates: a 32-bit coordinate times a DPI overflows int. Integer arithmetic gives
// the exact truncation of value * dpi / 96 that a floating-point scale only approximates.
int ScaleToPhysical(int logical, int dpi) {
    return static_cast<int>(static_cast<std::int64_t>(logical) * UsableDpi(dpi) / kBaseDpi);
}

int ScaleToLogical(int physical, int dpi) {
    return static_cast<int>(static_cast<std::int64_t>(physical) * kBaseDpi / UsableDpi(dpi));
}

PixelPoint CenteredLogicalOrigin(PixelRect workArea, int dpi, PixelSize logicalSize) {
    const int physicalX =
        CenteredStart(workArea.x, workArea.width, ScaleToPhysical(logicalSize.width, dpi));
    const int physicalY =
        CenteredStart(workArea.y, workArea.height, ScaleToPhysical(logicalSize.height, dpi));
    return {ScaleToLogical(physicalX, dpi), ScaleToLogical(physicalY, dpi)};
}

PixelRect PhysicalWindowRect(PixelPoint logicalOrigin, int dpi, PixelSize logicalSize) {
    return {ScaleToPhysical(logicalOrigin.x, dpi), ScaleToPhysical(logicalOrigin.y, dpi),
            ScaleToPhysical(logicalSize.width, dpi), ScaleToPhysical(logicalSize.height, dpi)};
}

PixelRect FittedClientRect(PixelRect workArea, PixelSize preferred, PixelSize minimum,
                           FrameMargins frame) {
    const Span x = FittedSpan(workArea.x, workArea.width, preferred.width, minimum.width,
                              frame.left, frame.right);
    const Span y = FittedSpan(workArea.y, workArea.height, preferred.height, minimum.height,
                              frame.top, frame.bottom);
    return {x.start, y.start, x.length, y.length};
}

}  // namespace vantrel::host
