// Signing in on a desktop without any Secret Service (a private session bus on which none runs
// or can be started), against the reference account service.
#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/client/preference_store.h"
#include "app/ui/app_root.h"
#include "app/ui/secret_store.h"
#include "app/ui/theme_mode_notifier.h"
#include "support/ui_driver.h"
#include "tests/support/reference_account_service.h"

namespace vantrel::app::testing {
namespace {

class SignInWithoutKeyring : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        ThemeModeNotifier::instance().setDark(false);
    }

    QTemporaryDir settingsDir_;
};

TEST_F(SignInWithoutKeyring, SigningInSucceedsAndNoPasswordIsKeptInClearText) {
    ReferenceAccountService service;
    const struct {
        const char* name;
        bool remember;
        const char* notice;  // what the main window tells the user after the sign-in
    } cases[] = {
        {"nothing to remember", false, ""},
        {"remember asked for", true, "密码未能保存到系统密钥环，下次需重新输入"},
    };
    for (const auto& c : cases) {
        {
            auto settings = openPreferenceStore();
            settings->clear();
            settings->setValue("saved_username", "alice");  // left by an earlier run
        }
        ServiceEndpoints endpoints;
        endpoints.accountServiceUrl = service.baseUrl();
        UiDriver ui(endpoints);
        ASSERT_TRUE(ui.loaded()) << c.name;
        auto* login = ui.root()->loginState();
        QSignalSpy restored(login, &LoginScreenState::restoreFinished);
        ASSERT_TRUE(waitUntil([&] { return restored.count() > 0; })) << c.name;

        // The account is restored without a keyring; only the password is missing.
        EXPECT_EQ(ui.text("accountField"), "alice") << c.name;
        EXPECT_FALSE(login->rememberPassword()) << c.name;
        ui.type("passwordField", ReferenceAccountService::kPassword);
        if (login->rememberPassword() != c.remember) ui.click("rememberCheckBox");
        ui.click("signInButton");
        ASSERT_TRUE(waitUntil([&] { return ui.root()->controller() != nullptr; }))
            << c.name << ": " << login->errorMessage();
        EXPECT_EQ(ui.root()->controller()->username(), "Alice") << c.name;
        EXPECT_EQ(ui.root()->controller()->notice(), QString::fromUtf8(c.notice)) << c.name;
        if (*c.notice) {
            ASSERT_TRUE(waitUntil([&] { return ui.find("messageBarText") != nullptr; }));
            EXPECT_EQ(ui.text("messageBarText"), QString::fromUtf8(c.notice)) << c.name;
        }

        // No password anywhere in the preferences, and the account is remembered only when
        // asked for.
        auto settings = openPreferenceStore();
        for (const QString& key : settings->allKeys())
            EXPECT_NE(settings->value(key).toString(), ReferenceAccountService::kPassword)
                << c.name << ": " << key;
        EXPECT_EQ(settings->contains("saved_username"), c.remember) << c.name;
    }
}

TEST_F(SignInWithoutKeyring, TheStoreReportsItsAbsenceRatherThanAnEmptyEntry) {
    // The sign-in cases above rely on this: no Secret Service answers here.
    std::optional<SecretStore::ReadResult> read;
    auto readIt = [&]() -> QCoro::Task<> {
        read = co_await SecretStore::rememberedPassword().read();
    };
    auto task = readIt();
    ASSERT_TRUE(waitUntil([&] { return read.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(read->status, SecretStore::ReadResult::Status::Failed);
}

}  // namespace
}  // namespace vantrel::app::testing
