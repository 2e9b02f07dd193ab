/*
 * Runs the sign-in screen: it restores remembered credentials, signs in through the API client,
 * and stores or forgets the credentials afterwards. The long operations are coroutines that can
 * resume after the screen is gone, so they check a QPointer to it before touching members again.
 * Failures are kept as raw text and worded on each read, which lets the banner follow the
 * language. After success, loggedIn_ blocks further sign-ins and allows the API client to be
 * handed over.
 */
#include "app/ui/login_screen_state.h"

#include <QJsonValue>
#include <QPointer>

#include "app/client/language_change.h"
#include "app/client/preference_store.h"
#include "app/services/service_error.h"
#include "app/ui/login_error_text.h"
#include "app/ui/secret_store.h"

namespace vantrel::app {
namespace {

const QString kSavedUsernameKey = QStringLiteral("saved_username");
// In the preferences this key is only read for migration and removed; new passwords go to the
// secret store.
const QString kSavedPasswordKey = QStringLiteral("saved_password");

// Moves a clear-text password left by an older client into the protected store (unless that
// already holds one) and removes it from the preferences.
QCoro::Task<> migrateClearTextPassword(QSettings& store, const SecretStore& secrets) {
    if (!store.contains(kSavedPasswordKey)) co_return;
    const QString clearText = store.value(kSavedPasswordKey).toString();
    const auto existing = co_await secrets.read();
    bool kept = existing.status == SecretStore::ReadResult::Status::Found;
    // Only a definite Missing allows the write. Found keeps the protected password and drops the
    // clear text, while any other status leaves both untouched.
    if (existing.status == SecretStore::ReadResult::Status::Missing)
        kept = co_await secrets.write(clearText);
    // Without a working secret store the clear text stays where it is rather than being lost.
    if (kept) {
        store.remove(kSavedPasswordKey);
        // Flushes the removal now, so the clear text does not linger in the preferences until a
        // later write.
        store.sync();
    }
}

}  // namespace

LoginScreenState::LoginScreenState(std::unique_ptr<ApiService> api, QObject* parent)
    : QObject(parent), api_(std::move(api)) {
    connect(this, &LoginScreenState::showPasswordChanged, this, &LoginScreenState::labelsChanged);
    connect(this, &LoginScreenState::busyChanged, this, &LoginScreenState::labelsChanged);
    onLanguageChange(this, [this] {
        emit labelsChanged();
        // failure_ itself is unchanged here, but its wording is new, so the banner has to be read
        // again.
        if (!failure_.isEmpty()) emit errorMessageChanged();
    });
}

LoginScreenState::~LoginScreenState() = default;

void LoginScreenState::setAccount(const QString& text) {
    if (account_ == text) return;
    account_ = text;
    emit accountChanged();
}

void LoginScreenState::setPassword(const QString& text) {
    if (password_ == text) return;
    password_ = text;
    emit passwordChanged();
}

void LoginScreenState::setRememberPassword(bool remember) {
    if (rememberPassword_ == remember) return;
    rememberPassword_ = remember;
    emit rememberPasswordChanged();
}

QString LoginScreenState::eyeTooltip() const {
    return showPassword_ ? tr("隐藏密码") : tr("显示密码");
}

QString LoginScreenState::eyeGlyph() const {
    return showPassword_ ? QStringLiteral("visibility") : QStringLiteral("visibility_off");
}

QString LoginScreenState::signInLabel() const {
    return busy_ ? tr("登录中...") : tr("登录");
}

void LoginScreenState::toggleShowPassword() {
    showPassword_ = !showPassword_;
    emit showPasswordChanged();
}

void LoginScreenState::toggleRememberPassword() {
    setRememberPassword(!rememberPassword_);
}

void LoginScreenState::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit busyChanged();
}

QString LoginScreenState::errorMessage() const {
    return failure_.isEmpty() ? QString() : friendlyLoginError(failure_);
}

void LoginScreenState::setFailure(const QString& failure) {
    if (failure_ == failure) return;
    // Compares the shown messages, not the raw failures: going from "Connection refused" to
    // "Network is unreachable" gives the same message, so no signal is sent.
    const QString before = errorMessage();
    failure_ = failure;
    if (errorMessage() != before) emit errorMessageChanged();
}

std::unique_ptr<ApiService> LoginScreenState::takeApiService() {
    // Ownership moves to the caller, so a second call returns null.
    return loggedIn_ ? std::move(api_) : nullptr;
}

void LoginScreenState::restoreRememberedCredentials() {
    if (restoreStarted_) return;
    restoreStarted_ = true;
    restoreCredentials();
}

QCoro::Task<> LoginScreenState::restoreCredentials() {
    // Becomes null when the screen is destroyed, which can happen during either wait on the secret
    // store below.
    QPointer<LoginScreenState> self(this);
    QString account;
    QString password;
    if (auto store = openPreferenceStore()) {
        account = store->value(kSavedUsernameKey).toString();
        const SecretStore secrets = SecretStore::rememberedPassword();
        // Must come before the read, so that a password just moved out of the preferences is found
        // by it.
        co_await migrateClearTextPassword(*store, secrets);
        const auto stored = co_await secrets.read();
        password = stored.text;
    }
    if (!self) co_return;
    // The secret store can answer late: what the user typed meanwhile is theirs, and the
    // remembered account's password is not put beside it.
    const bool userTyped = !account_.isEmpty() || !password_.isEmpty();
    if (!userTyped) {
        setAccount(account);
        setPassword(password);
        // Follows from whether a password was found; an account remembered alone leaves the flag
        // off.
        setRememberPassword(!password.isEmpty());
        if (!account.isEmpty() && !passwordFieldFirst_) {
            passwordFieldFirst_ = true;
            emit passwordFieldFirstChanged();
        }
    }
    emit restoreFinished();
}

void LoginScreenState::login() {
    // loggedIn_ is never reset, and api_ may already have been handed over, so a finished sign-in
    // cannot be repeated on this object.
    if (busy_ || loggedIn_) return;
    runLogin();
}

QCoro::Task<> LoginScreenState::runLogin() {
    QPointer<LoginScreenState> self(this);
    setBusy(true);
    // Takes down the previous attempt's banner while the new one runs.
    setFailure({});
    signInNotice_.clear();
    // Only the account is trimmed; spaces in a password may be part of it and are sent as typed.
    const QString account = account_.trimmed();
    QString failure;
    QString username;
    try {
        const QJsonObject reply = co_await api_->login(account, password_);
        if (!self) co_return;
        const QJsonValue name = reply.value(QStringLiteral("username"));
        // Falls back to the typed account when the reply has no username or one that is not a
        // string.
        username = name.isString() ? name.toString() : account;
        const Persisted persisted = co_await persistCredentials();
        if (!self) co_return;
        // The server has accepted the sign-in here, yet a failed store still ends it as a failure:
        // loggedIn_ stays false and the user may try again. A password that alone could not be
        // kept only leaves a notice.
        if (persisted == Persisted::Failed)
            failure = QStringLiteral("storing the remembered credentials failed");
        else if (persisted == Persisted::PasswordNotRemembered)
            signInNotice_ = tr("密码未能保存到系统密钥环，下次需重新输入");
    } catch (const ServiceError& error) {
        failure = error.text();
    }
    if (!self) co_return;
    if (failure.isEmpty()) {
        // Set before the signal, so that a receiver of signedIn can already call takeApiService
        // and get the client.
        loggedIn_ = true;
        emit signedIn(username);
        // A receiver may have destroyed this screen in answer to the signal.
        if (!self) co_return;
    } else {
        setFailure(failure);
    }
    setBusy(false);
    emit loginFinished();
}

QCoro::Task<LoginScreenState::Persisted> LoginScreenState::persistCredentials() {
    auto store = openPreferenceStore();
    if (!store) co_return Persisted::Failed;
    const SecretStore secrets = SecretStore::rememberedPassword();
    Persisted result = Persisted::Stored;
    if (rememberPassword_) {
        // A local copy, so the text being written does not depend on the member while the write is
        // waited for.
        const QString password = password_;
        store->setValue(kSavedUsernameKey, account_.trimmed());
        // Puts the account on disk before the wait for the secret store, which may be long.
        store->sync();
        // Without a secret store the password is not kept at all: never in clear text.
        if (!co_await secrets.write(password)) result = Persisted::PasswordNotRemembered;
        store->remove(kSavedPasswordKey);
    } else {
        store->remove(kSavedUsernameKey);
        store->remove(kSavedPasswordKey);
        store->sync();
        // A password that cannot be deleted cannot have been stored there either; the store
        // has logged why, and the sign-in goes on.
        co_await secrets.remove();
    }
    store->sync();
    // Covers the whole run of preference changes, and outranks PasswordNotRemembered: Failed stops
    // the sign-in.
    if (store->status() != QSettings::NoError) co_return Persisted::Failed;
    co_return result;
}

}  // namespace vantrel::app
