#include "host/core/window_placement.h"

#include <cstdint>

namespace vantrel::host {
namespace {

// Where a span of `scaled` pixels starts inside [start, start + available).
int CenteredStart(int start, int available, int scaled) {
    if (available <= scaled) return start;
    return start + (available - scaled) / 2;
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

}  // namespace vantrel::host
