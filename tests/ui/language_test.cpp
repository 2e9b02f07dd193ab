// The program's language: chosen from the system's first interface language, switched live by
// the button beside the theme's, and kept for the next start.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

#include "app/ui/app_language.h"
#include "app/ui/page_presenters.h"
#include "support/preference_fixture.h"
#include "support/ui_driver.h"
#include "tests/support/reference_account_service.h"

namespace vantrel::app::testing {
namespace {

TEST(LanguageChoice, TheFirstInterfaceLanguageDecides) {
    const struct {
        QStringList uiLanguages;
        Language expected;
    } cases[] = {
        {{"en-US", "en-Latn-US", "en"}, Language::English},
        {{"en-GB", "zh-CN"}, Language::English},
        {{"zh-CN", "zh-Hans-CN", "zh"}, Language::Chinese},
        {{"zh-TW"}, Language::Chinese},
        // Anything else keeps the texts as written, the C/POSIX locale included.
        {{"de-DE", "en-US"}, Language::Chinese},
        {{"C"}, Language::Chinese},
        {{}, Language::Chinese},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageForUiLanguages(c.uiLanguages), c.expected)
            << c.uiLanguages.join(",").toStdString();
}

using LanguageSwitch = PreferenceFixture;

struct ShownTexts {
    QString signIn, version, sidebarHome, themeToggle, languageToggle;
};

ShownTexts shownTexts(UiDriver& ui) {
    return {ui.find("signInButton")->property("text").toString(), ui.text("versionText"),
            ui.find("sidebarButton_0")->property("text").toString(),
            ui.find("themeToggle")->property("text").toString(),
            ui.find("languageToggle")->property("text").toString()};
}

void expectTexts(UiDriver& ui, const ShownTexts& expected) {
    const ShownTexts shown = shownTexts(ui);
    EXPECT_EQ(shown.signIn, expected.signIn);
    EXPECT_EQ(shown.version, expected.version);
    EXPECT_EQ(shown.sidebarHome, expected.sidebarHome);
    EXPECT_EQ(shown.themeToggle, expected.themeToggle);
    EXPECT_EQ(shown.languageToggle, expected.languageToggle);
}

const ShownTexts kChinese{"登录", "版本： 1.0.18", "首页", "切换深色主题", "English"};
const ShownTexts kEnglish{"Sign in", "Version: 1.0.18", "Home", "Switch to dark theme", "中文"};

TEST_F(LanguageSwitch, ChangesTheShownTextsAtOnceAndIsKeptForTheNextStart) {
    ServiceEndpoints endpoints;
    endpoints.accountServiceUrl = closedLoopbackUrl();
    {
        UiDriver first(endpoints);
        ASSERT_TRUE(first.loaded());
        expectTexts(first, kChinese);
        first.click("languageToggle");
        EXPECT_TRUE(AppLanguage::instance().english());
        EXPECT_EQ(store()->value("language").toString(), "en");
        expectTexts(first, kEnglish);
    }
    {
        UiDriver second(endpoints);
        ASSERT_TRUE(second.loaded());
        expectTexts(second, kEnglish);
        second.click("languageToggle");
        EXPECT_EQ(store()->value("language").toString(), "zh");
        expectTexts(second, kChinese);
    }
}

// The switch is reached with Tab and pressed with Enter, as any other button of the window.
TEST_F(LanguageSwitch, IsReachedAndPressedWithTheKeyboard) {
    ServiceEndpoints endpoints;
    endpoints.accountServiceUrl = closedLoopbackUrl();
    UiDriver ui(endpoints);
    ASSERT_TRUE(ui.loaded());
    QQuickItem* toggle = ui.find("languageToggle");
    ASSERT_TRUE(toggle);
    for (int presses = 0; presses < 20 && !toggle->hasActiveFocus(); ++presses)
        ui.pressKey(Qt::Key_Tab);
    ASSERT_TRUE(toggle->hasActiveFocus());
    ui.pressKey(Qt::Key_Return);
    EXPECT_TRUE(AppLanguage::instance().english());
    EXPECT_EQ(ui.find("signInButton")->property("text").toString(), "Sign in");
    EXPECT_TRUE(toggle->hasActiveFocus());  // the focus stays where the user left it
}

// A failure already on the screen is said again in the new language, not left in the old one.
TEST_F(LanguageSwitch, AShownSignInFailureFollowsTheSwitch) {
    ServiceEndpoints endpoints;
    endpoints.accountServiceUrl = closedLoopbackUrl();
    UiDriver ui(endpoints);
    ASSERT_TRUE(ui.loaded());
    ui.type("accountField", "demo");
    ui.type("passwordField", "secret");
    ui.click("signInButton");
    ASSERT_TRUE(waitUntil([&] { return !ui.text("errorBannerText").isEmpty(); }));
    EXPECT_EQ(ui.text("errorBannerText"), "无法连接服务器，请检查网络");
    ui.click("languageToggle");
    EXPECT_EQ(ui.text("errorBannerText"), "Cannot reach the server, check the network");
}

// A text derived in C++ is said again when the language changes, in the new language's form
// of the count.
TEST_F(LanguageSwitch, AnEntryCountIsSaidAgainInTheNewLanguage) {
    LogPagePresenter presenter;
    QSignalSpy said(&presenter, &LogPagePresenter::textsChanged);
    const struct {
        int entries;
        const char* chinese;
        const char* english;
    } cases[] = {
        {0, "共 0 条", "0 entries"}, {1, "共 1 条", "1 entry"}, {23, "共 23 条", "23 entries"}};
    for (const auto& c : cases) {
        presenter.setProperty("filteredCount", c.entries);
        AppLanguage::instance().use(Language::Chinese);
        EXPECT_EQ(presenter.countText(), c.chinese);
        said.clear();
        AppLanguage::instance().use(Language::English);
        EXPECT_GE(said.count(), 1);
        EXPECT_EQ(presenter.countText(), c.english);
    }
    AppLanguage::instance().use(Language::Chinese);
}

}  // namespace
}  // namespace vantrel::app::testing
