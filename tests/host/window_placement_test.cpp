// Where the main window opens: centred at each scale, coordinates truncated toward zero, and
// the client size that fits the frame on 1080p and 4K work areas, down to the minimum.
#include "host/native/window_placement.h"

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

struct FitCase {
    const char* name;
    PixelRect workArea;  // logical pixels, as the toolkit reports it
    FrameMargins frame;
    PixelRect client;
};

// The main window (590 × 800, at least 560 × 600) on the work areas of a 1080p and a 4K
// screen with a 40 pixel task bar at 100 %, 150 % and 200 %, in logical pixels, inside a frame
// with a 31 pixel title bar.
constexpr FrameMargins kFrame{8, 31, 8, 8};
const FitCase kFitCases[] = {
    {"1080p at 100 %: as asked, centred", {0, 0, 1920, 1040}, kFrame, {665, 131, 590, 800}},
    {"1080p at 150 %: lower, frame from top to bottom",
     {0, 0, 1280, 693},
     kFrame,
     {345, 31, 590, 654}},
    {"1080p at 200 %: the minimum, title bar on the top edge",
     {0, 0, 960, 520},
     kFrame,
     {185, 31, 590, 600}},
    {"4K at 100 %", {0, 0, 3840, 2120}, kFrame, {1625, 671, 590, 800}},
    {"4K at 150 %", {0, 0, 2560, 1413}, kFrame, {985, 318, 590, 800}},
    {"4K at 200 %", {0, 0, 1920, 1060}, kFrame, {665, 141, 590, 800}},
    {"Task bars on the top and the left", {48, 40, 1232, 653}, kFrame, {369, 71, 590, 614}},
    {"Narrower than the window: the minimum width from the left edge",
     {0, 0, 500, 1040},
     kFrame,
     {8, 131, 560, 800}},
    {"Exactly the frame's height", {0, 0, 1920, 839}, kFrame, {665, 31, 590, 800}},
    {"No frame", {0, 0, 1280, 693}, {}, {345, 0, 590, 693}},
};

TEST(WindowPlacementTest, FitsTheFrameOnTheWorkAreaDownToTheMinimumSize) {
    for (const auto& c : kFitCases) {
        SCOPED_TRACE(c.name);
        const PixelRect client = FittedClientRect(c.workArea, {590, 800}, {560, 600}, c.frame);
        EXPECT_EQ(client, c.client)
            << client.x << "," << client.y << " " << client.width << "×" << client.height;
        // The whole frame is on the work area wherever the smallest window fits there.
        const PixelRect& area = c.workArea;
        if (area.width >= 560 + c.frame.left + c.frame.right) {
            EXPECT_GE(client.x - c.frame.left, area.x);
            EXPECT_LE(client.x + client.width + c.frame.right, area.x + area.width);
        }
        if (area.height >= 600 + c.frame.top + c.frame.bottom) {
            EXPECT_GE(client.y - c.frame.top, area.y);
            EXPECT_LE(client.y + client.height + c.frame.bottom, area.y + area.height);
        }
    }
}

}  // namespace
}  // namespace vantrel::host
