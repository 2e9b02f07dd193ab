#include "host/core/window_placement.h"

#include <gtest/gtest.h>

namespace vantrel::host {
namespace {

struct PlacementCase {
    const char* name;
    PixelRect workArea;
    int dpi;
    PixelPoint logicalOrigin;
    PixelRect physicalWindow;
};

// Physical work areas of a primary monitor, the logical origin the main window gets there, and
// the outer rectangle it is then opened with.
const PlacementCase kPlacementCases[] = {
    {"Centred at 100 %", {0, 0, 1920, 1040}, 96, {665, 120}, {665, 120, 590, 800}},
    // 837 / 1.5 = 558 but 100 / 1.5 truncates to 66, which scales back to 99.
    {"Centred at 150 %, a pixel higher", {0, 0, 2560, 1400}, 144, {558, 66}, {837, 99, 885, 1200}},
    {"Taskbar on the left", {48, 0, 1872, 1080}, 96, {689, 140}, {689, 140, 590, 800}},
    {"Narrow work area keeps the width", {0, 0, 500, 1040}, 96, {0, 120}, {0, 120, 590, 800}},
    {"Low work area keeps the height", {0, 40, 1920, 700}, 96, {665, 40}, {665, 40, 590, 800}},
    {"Exactly as wide as the window", {10, 0, 590, 1040}, 96, {10, 120}, {10, 120, 590, 800}},
    {"Both too small at 200 %", {100, 50, 1024, 768}, 192, {50, 25}, {100, 50, 1180, 1600}},
    {"Odd margin at 125 %", {0, 0, 1363, 1200}, 120, {250, 80}, {312, 100, 737, 1000}},
    {"A failed DPI query counts as 100 %", {0, 0, 1920, 1040}, 0, {665, 120}, {665, 120, 590, 800}},
};

TEST(WindowPlacementTest, CentresOnTheWorkAreaWithoutShrinking) {
    for (const auto& c : kPlacementCases) {
        SCOPED_TRACE(c.name);
        const PixelPoint origin = CenteredLogicalOrigin(c.workArea, c.dpi);
        EXPECT_EQ(origin.x, c.logicalOrigin.x);
        EXPECT_EQ(origin.y, c.logicalOrigin.y);
        const PixelRect window = PhysicalWindowRect(origin, c.dpi);
        EXPECT_EQ(window.x, c.physicalWindow.x);
        EXPECT_EQ(window.y, c.physicalWindow.y);
        EXPECT_EQ(window.width, c.physicalWindow.width);
        EXPECT_EQ(window.height, c.physicalWindow.height);
    }
}

TEST(WindowPlacementTest, TruncatesTowardZeroOnMonitorsLeftOfThePrimary) {
    // -1001 * 96 / 144 = -667.33: toward zero is -667, flooring would give -668.
    EXPECT_EQ(ScaleToLogical(-1001, 144), -667);
    EXPECT_EQ(ScaleToPhysical(-667, 144), -1000);
}

}  // namespace
}  // namespace vantrel::host
