// The palette's roles in both themes and the level colours.
#include <gtest/gtest.h>

#include "app/ui/palette.h"

namespace vantrel::app {
namespace {

TEST(PaletteColor, GivesEachRoleItsColourInBothThemes) {
    const struct {
        PaletteRole role;
        // QRgb literals read 0xAARRGGBB, while qRgba takes alpha last: qRgba(0, 0, 0, 66) equals
        // 0x42000000.
        QRgb light;
        QRgb dark;
    } cases[] = {
        {PaletteRole::Accent, 0xFFF57C00, 0xFFF57C00},
        {PaletteRole::PrimaryText, 0xFF101827, 0xFFEAF0F6},
        {PaletteRole::SecondaryText, 0xFF5D6B82, 0xFFB8C1CC},
        {PaletteRole::Muted, 0xFFB5BFCE, 0xFF697584},
        {PaletteRole::Hairline, 0xFFE1E6EF, 0xFF253545},
        {PaletteRole::ContentBackground, 0xFFF9FBFE, 0xFF09131D},
        {PaletteRole::SidebarBackground, 0xFFF7F9FC, 0xFF0E1A25},
        {PaletteRole::Surface, 0xFFFFFFFF, 0xFF111E2A},
        {PaletteRole::FieldFill, 0xFFFFFFFF, qRgba(255, 255, 255, 10)},
        {PaletteRole::PanelShadow, qRgba(0, 0, 0, 15), qRgba(0, 0, 0, 66)},
        {PaletteRole::ScreenBackground, 0xFFF5F5F5, 0xFF111820},
        {PaletteRole::FieldBorder, 0xFFD0D0D0, 0xFF3A4A5A},
    };
    for (const auto& c : cases) {
        // rgba() keeps the alpha channel. With rgb(), which reports every colour as opaque, the
        // translucent FieldFill and PanelShadow rows could not match. The role is printed as its
        // enum number, since the case has no name.
        EXPECT_EQ(paletteColor(c.role, false).rgba(), c.light) << int(c.role);
        EXPECT_EQ(paletteColor(c.role, true).rgba(), c.dark) << int(c.role);
    }
}

// The level is matched by its Chinese text. An unknown level gets the same green as "信息", so the
// last check pins the fallback.
TEST(LevelColor, WarningOrangeDebugBlueAnythingElseGreen) {
    EXPECT_EQ(levelColor("警告").rgb(), 0xFFFF9900);
    EXPECT_EQ(levelColor("调试").rgb(), 0xFF4C9BFF);
    EXPECT_EQ(levelColor("信息").rgb(), 0xFF11A63B);
    EXPECT_EQ(levelColor("other").rgb(), 0xFF11A63B);
}

}  // namespace
}  // namespace vantrel::app
