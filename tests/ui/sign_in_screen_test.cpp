// The sign-in screen loaded in QML and driven like a user, against the reference account
// service and a private Secret Service.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "app/ui/app_main.h"
#include "app/ui/app_root.h"
#include "support/preference_fixture.h"
#include "support/scripted_http_server.h"
#include "support/ui_driver.h"
#include "tests/support/reference_account_service.h"

namespace vantrel::app::testing {
namespace {

using Status = SecretStore::ReadResult::Status;

class SignInScreen : public PreferenceFixture {
  protected:
    ServiceEndpoints endpointsFor(QUrl accountService) {
        ServiceEndpoints endpoints;
        endpoints.accountServiceUrl = std::move(accountService);
        return endpoints;
    }

    // Loads the app and waits until the remembered values have been restored.
    std::unique_ptr<UiDriver> open(QUrl accountService) {
        auto ui = std::make_unique<UiDriver>(endpointsFor(std::move(accountService)));
        EXPECT_TRUE(ui->loaded());
        if (!ui->loaded()) return ui;
        QSignalSpy restored(ui->root()->loginState(), &LoginScreenState::restoreFinished);
        EXPECT_TRUE(waitUntil([&] { return restored.count() > 0; }));
        return ui;
    }

    // Types the credentials, optionally ticks "记住密码", presses "登录" and waits for the end.
    void signIn(UiDriver& ui, const QString& account, const QString& password, bool remember) {
        ui.type("accountField", account);
        ui.type("passwordField", password);
        if (ui.find("rememberCheckBox")->property("checked").toBool() != remember)
            ui.click("rememberCheckBox");
        auto* state = ui.root()->loginState();
        QSignalSpy finished(state, &LoginScreenState::loginFinished);
        QSignalSpy signedIn(state, &LoginScreenState::signedIn);
        ui.click("signInButton");
        ASSERT_TRUE(waitUntil([&] { return finished.count() > 0 || signedIn.count() > 0; }));
        if (!signedIn.isEmpty()) signedInAs_ = signedIn.first().first().toString();
    }

    QString signedInAs_;
};

TEST_F(SignInScreen, ShowsFriendlyErrorsAndStaysOnTheScreen) {
    ReferenceAccountService service;
    const struct {
        const char* name;
        QUrl url;
        QString password;
        const char* banner;
    } cases[] = {
        {"wrong password", service.baseUrl(), "wrong", "用户名或密码错误"},
        {"nothing listening", closedLoopbackUrl(), ReferenceAccountService::kPassword,
         "无法连接服务器，请检查网络"},
    };
    for (const auto& c : cases) {
        auto ui = open(c.url);
        EXPECT_FALSE(ui->find("errorBanner")) << c.name;
        signIn(*ui, "alice", c.password, true);
        EXPECT_EQ(ui->text("errorBannerText"), QString::fromUtf8(c.banner)) << c.name;
        EXPECT_TRUE(ui->find("signInButton")->isEnabled()) << c.name;
        EXPECT_EQ(ui->text("signInButton"), "登录") << c.name;
        EXPECT_TRUE(signedInAs_.isEmpty()) << c.name;
        // A failed sign-in stores nothing.
        EXPECT_FALSE(store()->contains("saved_username")) << c.name;
        EXPECT_EQ(readSecret().status, Status::Missing) << c.name;
    }
}

TEST_F(SignInScreen, RememberedCredentialsAreStoredAndRestored) {
    ReferenceAccountService service;
    {
        auto ui = open(service.baseUrl());
        signIn(*ui, "  alice ", ReferenceAccountService::kPassword, true);
        EXPECT_EQ(signedInAs_, "Alice");
    }
    EXPECT_EQ(store()->value("saved_username").toString(), "alice");
    const auto secret = readSecret();
    EXPECT_EQ(secret.status, Status::Found);
    EXPECT_EQ(secret.text, ReferenceAccountService::kPassword);  // blanks kept
    // The password lives only in the secret store.
    for (const QString& key : store()->allKeys())
        EXPECT_NE(store()->value(key).toString(), ReferenceAccountService::kPassword) << key;

    auto again = open(service.baseUrl());
    EXPECT_EQ(again->text("accountField"), "alice");
    EXPECT_EQ(again->text("passwordField"), ReferenceAccountService::kPassword);
    EXPECT_TRUE(again->find("rememberCheckBox")->property("checked").toBool());
}

// The secret store can answer late (a slow session bus): a user who typed meanwhile keeps
// what they typed, and gets no password of the remembered account.
TEST_F(SignInScreen, WhatTheUserTypesBeforeTheRestoreFinishesStays) {
    ReferenceAccountService service;
    store()->setValue("saved_username", "alice");
    ASSERT_TRUE(writeSecret(ReferenceAccountService::kPassword));
    UiDriver ui(endpointsFor(service.baseUrl()));
    ASSERT_TRUE(ui.loaded());
    auto* state = ui.root()->loginState();
    QSignalSpy restored(state, &LoginScreenState::restoreFinished);
    ASSERT_TRUE(restored.isEmpty()) << "the restore was over before the user could type";
    ui.type("accountField", "bob");
    ASSERT_TRUE(waitUntil([&] { return restored.count() > 0; }));
    EXPECT_EQ(ui.text("accountField"), "bob");
    EXPECT_EQ(ui.text("passwordField"), "");
    EXPECT_FALSE(ui.find("rememberCheckBox")->property("checked").toBool());
}

TEST_F(SignInScreen, SigningInWithoutRememberErasesTheRememberedValues) {
    ReferenceAccountService service;
    store()->setValue("saved_username", "alice");
    ASSERT_TRUE(writeSecret(ReferenceAccountService::kPassword));
    auto ui = open(service.baseUrl());
    ASSERT_TRUE(ui->find("rememberCheckBox")->property("checked").toBool());
    ui->click("rememberCheckBox");  // off, and nothing erased yet
    EXPECT_EQ(readSecret().status, Status::Found);
    signIn(*ui, "", "", false);  // restored fields are kept
    EXPECT_EQ(signedInAs_, "Alice");
    EXPECT_FALSE(store()->contains("saved_username"));
    EXPECT_EQ(readSecret().status, Status::Missing);
}

TEST_F(SignInScreen, AReplyWithoutANameTextShowsTheTrimmedAccount) {
    ScriptedHttpServer server;
    server.respond("/api/login", ScriptedResponse::json(200, R"({"token": "t", "username": 7})"));
    auto ui = open(server.baseUrl());
    signIn(*ui, " bob ", "pw", false);
    EXPECT_EQ(signedInAs_, "bob");
}

TEST_F(SignInScreen, ClearTextPasswordMovesIntoTheSecretStore) {
    const struct {
        const char* name;
        bool secretPresent;
        const char* expected;
    } cases[] = {
        {"no protected entry", false, "old clear text"},
        {"protected entry wins", true, "protected"},
    };
    for (const auto& c : cases) {
        SetUp();
        store()->setValue("saved_username", "alice");
        store()->setValue("saved_password", "old clear text");
        if (c.secretPresent) {
            ASSERT_TRUE(writeSecret("protected"));
        }
        auto ui = open(closedLoopbackUrl());
        EXPECT_EQ(ui->text("passwordField"), c.expected) << c.name;
        EXPECT_TRUE(ui->find("rememberCheckBox")->property("checked").toBool()) << c.name;
        EXPECT_FALSE(store()->contains("saved_password")) << c.name;
        EXPECT_EQ(readSecret().text, c.expected) << c.name;
    }
}

TEST_F(SignInScreen, EyeButtonShowsThePasswordAndEnterMovesFocusWithoutSigningIn) {
    auto ui = open(closedLoopbackUrl());
    QQuickItem* field = ui->find("passwordField");
    EXPECT_EQ(ui->find("eyeButton")->property("text").toString(), "显示密码");
    EXPECT_EQ(field->property("echoMode").toInt(), 2);  // Password
    ui->click("eyeButton");
    EXPECT_EQ(ui->find("eyeButton")->property("text").toString(), "隐藏密码");
    EXPECT_EQ(field->property("echoMode").toInt(), 0);  // Normal

    ui->type("passwordField", "x");
    ui->pressKey(Qt::Key_Return);
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_FALSE(ui->root()->loginState()->busy());
    EXPECT_FALSE(ui->find("errorBanner"));
}

// Enter, Enter from the account field signs in, never through the eye button: a second Enter
// that lands on it would show the password to whoever stands behind.
TEST_F(SignInScreen, EnterInThePasswordFieldGoesToTheSignInButton) {
    auto ui = open(closedLoopbackUrl());
    ui->type("accountField", "alice");
    ui->pressKey(Qt::Key_Return);
    QQuickItem* field = ui->find("passwordField");
    ASSERT_TRUE(field->hasActiveFocus());
    ui->type("passwordField", "secret");
    ui->pressKey(Qt::Key_Return);
    EXPECT_TRUE(ui->find("signInButton")->hasActiveFocus());
    EXPECT_FALSE(ui->find("eyeButton")->hasActiveFocus());

    auto* state = ui->root()->loginState();
    QSignalSpy finished(state, &LoginScreenState::loginFinished);
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(ui->text("errorBannerText"), "无法连接服务器，请检查网络");
    EXPECT_FALSE(state->showPassword());
    EXPECT_EQ(field->property("echoMode").toInt(), 2);  // Password
    // The eye stays a Tab stop of its own.
    field->forceActiveFocus(Qt::TabFocusReason);
    ui->pressKey(Qt::Key_Tab);
    EXPECT_TRUE(ui->find("eyeButton")->hasActiveFocus());
}

// Wherever the window is too short for the screen (a 1366x768 screen at 150 % or 200 %, the
// window's minimum), "登录" is drawn whole above the footer, the field that has the keys is in
// view, and the scroll bar that says there is more has a name.
TEST_F(SignInScreen, TheSignInButtonAndTheFocusedFieldStayInViewAtEveryHeight) {
    auto ui = open(closedLoopbackUrl());
    for (const QSize size : {QSize(590, 800), QSize(590, 654), QSize(683, 470), QSize(683, 384),
                             QSize(kMinimumWindowWidth, kMinimumWindowHeight)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        ui->view().resize(size);
        ASSERT_TRUE(waitUntil([&] { return ui->find("loginScreen")->size() == QSizeF(size); }));
        EXPECT_TRUE(waitUntil([&] { return ui->shownWhole(ui->find("signInButton")); }));
        for (const char* name : {"accountField", "passwordField", "rememberCheckBox"}) {
            ui->find(name)->forceActiveFocus(Qt::TabFocusReason);
            EXPECT_TRUE(waitUntil([&] { return ui->shownWhole(ui->find(name)); })) << name;
        }
    }
    // At the smallest, the fields scroll; the bar says so at rest, under a name.
    QQuickItem* bar = nullptr;
    waitUntil([&] { return (bar = ui->find("pageScrollBar")) != nullptr; });
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->property("policy").toInt(), 2);  // AlwaysOn
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::ScrollBar);
    EXPECT_EQ(accessible->text(QAccessible::Name), "页面滚动条");
}

TEST_F(SignInScreen, ClickOnTheRememberTextTogglesIt) {
    auto ui = open(closedLoopbackUrl());
    QQuickItem* box = ui->find("rememberCheckBox");
    // Right end of the control: the text, not the box.
    const QPointF onText = box->mapToScene(QPointF(box->width() - 8, box->height() / 2));
    QTest::mouseClick(&ui->view(), Qt::LeftButton, {}, onText.toPoint());
    EXPECT_TRUE(ui->root()->loginState()->rememberPassword());
    QTest::mouseClick(&ui->view(), Qt::LeftButton, {}, onText.toPoint());
    EXPECT_FALSE(ui->root()->loginState()->rememberPassword());
}

TEST_F(SignInScreen, ButtonIsBusyAndDisabledDuringTheSignIn) {
    ReferenceAccountService service;
    ASSERT_TRUE(service.admin("/admin/faults", {{"path", "/api/login"}, {"delay_ms", 1500}}));
    auto ui = open(service.baseUrl());
    ui->type("accountField", "alice");
    ui->click("signInButton");
    ASSERT_TRUE(waitUntil([&] { return ui->text("signInButton") == "登录中..."; }));
    EXPECT_FALSE(ui->find("signInButton")->isEnabled());
    EXPECT_TRUE(ui->find("busySpinner"));
    ASSERT_TRUE(waitUntil([&] { return ui->text("signInButton") == "登录"; }));
    EXPECT_EQ(ui->text("errorBannerText"), "用户名或密码错误");
}

}  // namespace
}  // namespace vantrel::app::testing
