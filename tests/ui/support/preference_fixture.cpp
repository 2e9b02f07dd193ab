/*
 * Gives each test a known starting state and lets plain test code call the coroutine-based secret
 * store. SetUp redirects the settings, resets the process-wide theme and language, and removes the
 * remembered password; that removal and both secret helpers block in await().
 */
#include "support/preference_fixture.h"

#include <qcoro/qcorotask.h>
#include <QEventLoop>

#include "app/ui/app_language.h"
#include "support/ui_driver.h"

namespace vantrel::app::testing {
namespace {

template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> result;
    auto body = [&]() -> QCoro::Task<> { result = co_await std::move(task); };
    auto runner = body();
    waitUntil([&] { return result.has_value(); });
    // Without a result this yields T{}, so a removal or write counts as failed.
    return result.value_or(T{});
}

}  // namespace

void PreferenceFixture::SetUp() {
    ASSERT_TRUE(settingsDir_.isValid());
    // Must run before store() opens anything: only QSettings objects created later use the new
    // path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    ThemeModeNotifier::instance().setDark(false);
    AppLanguage::instance().use(Language::Chinese);
    ASSERT_TRUE(await(SecretStore::rememberedPassword().remove()))
        << "no Secret Service: run under tests/ui/with_private_keyring.sh";
}

SecretStore::ReadResult PreferenceFixture::readSecret() const {
    return await(SecretStore::rememberedPassword().read());
}

bool PreferenceFixture::writeSecret(const QString& text) const {
    return await(SecretStore::rememberedPassword().write(text));
}

}  // namespace vantrel::app::testing
