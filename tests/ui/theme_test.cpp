// The theme mode: light on a first start, the toggle stores "darkMode", the next start reads it.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/ui/theme_mode_notifier.h"
#include "support/preference_fixture.h"
#include "support/ui_driver.h"
#include "tests/support/reference_account_service.h"

namespace vantrel::app::testing {
namespace {

using Theme = PreferenceFixture;

QColor backgroundOf(UiDriver& ui) {
    return ui.find("loginScreen")->property("color").value<QColor>();
}

// Two drivers in separate scopes play two runs of the app: the first is destroyed before the
// second loads, and only the preference store and the process-wide notifier carry over.
TEST_F(Theme, ToggleIsStoredAndRestoredAtTheNextStart) {
    ServiceEndpoints endpoints;
    // Nothing answers at this address, so the app stays on the sign-in screen, whose background
    // the test reads.
    endpoints.accountServiceUrl = closedLoopbackUrl();
    {
        UiDriver first(endpoints);
        ASSERT_TRUE(first.loaded());
        EXPECT_FALSE(ThemeModeNotifier::instance().dark());
        EXPECT_EQ(backgroundOf(first), QColor("#F9FBFE"));
        EXPECT_EQ(first.find("themeToggle")->property("text").toString(), "切换深色主题");

        first.click("themeToggle");
        EXPECT_TRUE(ThemeModeNotifier::instance().dark());
        // Read from the store itself, since the notifier's value alone would not show that the
        // choice was saved.
        EXPECT_EQ(store()->value("darkMode").toBool(), true);
        EXPECT_EQ(backgroundOf(first), QColor("#09131D"));
        EXPECT_EQ(first.find("themeToggle")->property("text").toString(), "切换浅色主题");
    }
    // The notifier outlives the first driver; left dark, it would satisfy the check below even if
    // nothing were restored. The stored value has to survive this call.
    ThemeModeNotifier::instance().setDark(false);  // as a fresh process would start
    {
        UiDriver second(endpoints);
        EXPECT_TRUE(ThemeModeNotifier::instance().dark());
        EXPECT_EQ(backgroundOf(second), QColor("#09131D"));
        // Three toggles from dark go light, dark, light: the odd count ends opposite to the
        // restored mode, and the store must follow the last one.
        second.click("themeToggle");
        second.click("themeToggle");
        second.click("themeToggle");
        EXPECT_FALSE(ThemeModeNotifier::instance().dark());
        EXPECT_EQ(store()->value("darkMode").toBool(), false);
    }
}

TEST_F(Theme, SidebarBesideTheSignInScreenIsDisabled) {
    ServiceEndpoints endpoints;
    endpoints.accountServiceUrl = closedLoopbackUrl();
    UiDriver ui(endpoints);
    for (const char* name : {"sidebarButton_0", "sidebarButton_1", "sidebarButton_2"}) {
        QQuickItem* button = ui.find(name);
        // Ends the test on a missing button, because the checks below dereference it.
        ASSERT_TRUE(button) << name;
        EXPECT_FALSE(button->isEnabled()) << name;
        EXPECT_FALSE(button->property("selected").toBool()) << name;
    }
    EXPECT_EQ(ui.text("versionText"), "版本： 1.0.18");
    EXPECT_EQ(ui.find("versionText")->property("color").value<QColor>(), QColor("#B5BFCE"));
}

}  // namespace
}  // namespace vantrel::app::testing
