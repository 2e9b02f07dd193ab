/*
 * Loads accounts from JSON and keeps the tokens and device sessions issued against them in memory.
 * A successful load has to come first, since signIn checks credentials against the loaded table
 * and accountForToken leads from a token through its user name back to an account. Sessions are
 * keyed by user and device and do not refer to a token. No timer runs here: expired entries are
 * swept at the start of the session calls and on a successful sign-in.
 */
#include "account_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>

#include "secret_compare.h"

namespace vantrel::tools {
namespace {

QString randomToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    // Fills the 32 bytes as eight 32-bit words from the system's generator; the hex form is 64
    // characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / sizeof(quint32));
    return QString::fromLatin1(bytes.toHex());
}

// Removes the entries of `user` beyond `keep`, those whose expiry comes first: with one
// lifetime for all, the oldest (or least recently renewed).
template <typename Entry>
void keepNewest(QHash<QString, Entry>& entries, const QString& user, qsizetype keep) {
    QList<typename QHash<QString, Entry>::iterator> own;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->username == user) own << it;
    }
    if (own.size() <= keep) return;
    std::sort(own.begin(), own.end(),
              [](const auto& a, const auto& b) { return a->expiry < b->expiry; });
    // Keys are gathered before anything is removed, because removing from a QHash invalidates the
    // iterators in `own`. With 17 entries and `keep` 16, only own[0] goes.
    QList<QString> gone;
    for (qsizetype i = 0; i < own.size() - keep; ++i)
        gone << own[i].key();
    for (const QString& key : gone)
        entries.remove(key);
}

std::optional<Account> readAccount(const QJsonObject& json, const QJsonObject& defaultConfig) {
    Account account;
    account.username = json.value("username").toString();
    account.password = json.value("password").toString();
    if (account.username.isEmpty() || account.password.isEmpty()) return std::nullopt;
    account.displayName = json.value("display_name").toString(account.username);
    account.expiryDate = QDate::fromString(json.value("expiry_date").toString(), Qt::ISODate);
    // Left unset unless the JSON holds a number, so remainingDays can tell a given 0 from no value
    // and fall back to the date.
    if (json.value("days_remaining").isDouble()) {
        account.daysRemaining = json.value("days_remaining").toInt();
    }
    if (json.value("is_expired").isBool()) account.expired = json.value("is_expired").toBool();
    // An account's own config replaces the default as a whole; the two are not merged.
    account.config =
        json.value("config").isObject() ? json.value("config").toObject() : defaultConfig;
    return account;
}

}  // namespace

int Account::remainingDays() const {
    if (daysRemaining) return *daysRemaining;
    if (!expiryDate.isValid()) return 0;
    // Negative once the account has expired, so that a client can tell "expired" from "ends today".
    return static_cast<int>(QDate::currentDate().daysTo(expiryDate));
}

// An explicit flag wins over the date. The expiry day itself still counts as valid: a date of
// today gives false with 0 days remaining, yesterday gives true with -1. Without a valid date the
// account does not expire.
bool Account::isExpired() const {
    if (expired) return *expired;
    return expiryDate.isValid() && expiryDate < QDate::currentDate();
}

bool AccountStore::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object (%2)").arg(path, parseError.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonObject defaultConfig = root.value("config").toObject();
    // Filled aside and assigned only at the end, so a failed load leaves the earlier accounts in
    // place.
    QHash<QString, Account> accounts;
    for (const QJsonValue& entry : root.value("accounts").toArray()) {
        // An entry that is not an object reads as an empty one, lacks a user name and so fails the
        // whole load.
        const auto account = readAccount(entry.toObject(), defaultConfig);
        if (!account) {
            *error = QStringLiteral("%1: every account needs a username and a password").arg(path);
            return false;
        }
        // A repeated user name replaces the earlier entry.
        accounts.insert(account->username, *account);
    }
    if (accounts.isEmpty()) {
        *error = QStringLiteral("%1 holds no accounts").arg(path);
        return false;
    }
    accounts_ = accounts;
    return true;
}

std::optional<QString> AccountStore::signIn(const QString& username, const QString& password) {
    const auto it = accounts_.constFind(username);
    if (it == accounts_.constEnd() || !sameSecret(it->password.toUtf8(), password.toUtf8())) {
        return std::nullopt;
    }
    dropExpired();  // so that sign-ins do not pile up
    const QString token = randomToken();
    tokens_.insert(token, Grant{username, QDeadlineTimer(limits_.tokenLifetime)});
    // Runs after the insert so that the new token counts towards the limit.
    keepNewest(tokens_, username, limits_.maxTokensPerAccount);
    return token;
}

// The pointer leads into accounts_, so it must not be kept across a load.
const Account* AccountStore::accountForToken(const QString& token) const {
    const auto grant = tokens_.constFind(token);
    if (grant == tokens_.constEnd() || grant->expiry.hasExpired()) return nullptr;
    const auto account = accounts_.constFind(grant->username);
    return account == accounts_.constEnd() ? nullptr : &*account;
}

void AccountStore::dropExpired() {
    tokens_.removeIf([](const auto& entry) { return entry.value().expiry.hasExpired(); });
    sessions_.removeIf([](const auto& entry) { return entry.value().expiry.hasExpired(); });
}

// The separator keeps the pairs "ab" + "c" and "a" + "bc" apart, and lets requestDisconnect match
// one user by prefix without also matching longer names.
QString AccountStore::sessionKey(const QString& username, const QString& deviceId) {
    return username + QChar(0) + deviceId;
}

// Registering a device again replaces its session, which renews the lifetime and clears a pending
// disconnect request.
void AccountStore::registerSession(const QString& username, const QString& deviceId) {
    dropExpired();
    sessions_.insert(sessionKey(username, deviceId),
                     Session{username, QDeadlineTimer(limits_.sessionLifetime)});
    keepNewest(sessions_, username, limits_.maxSessionsPerAccount);
}

std::optional<bool> AccountStore::heartbeat(const QString& username, const QString& deviceId) {
    // Sweeping first means that a session found below is still live.
    dropExpired();
    const auto session = sessions_.find(sessionKey(username, deviceId));
    if (session == sessions_.end()) return std::nullopt;
    if (session->disconnectRequested) {
        sessions_.erase(session);
        return true;
    }
    session->expiry = QDeadlineTimer(limits_.sessionLifetime);
    return false;
}

bool AccountStore::endSession(const QString& username, const QString& deviceId) {
    dropExpired();
    return sessions_.remove(sessionKey(username, deviceId)) > 0;
}

// Only sets a flag: the session stays until its next heartbeat delivers the request, or until it
// ends or lapses. Sessions already marked are counted again.
int AccountStore::requestDisconnect(const QString& username, const QString& deviceId) {
    dropExpired();
    int marked = 0;
    const QString prefix = username + QChar(0);
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        const bool matches = deviceId.isEmpty() ? it.key().startsWith(prefix)
                                                : it.key() == sessionKey(username, deviceId);
        if (matches) {
            it->disconnectRequested = true;
            ++marked;
        }
    }
    return marked;
}

}  // namespace vantrel::tools
