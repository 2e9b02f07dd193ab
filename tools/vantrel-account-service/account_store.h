// The reference account service's state: accounts and the configuration they are issued, read
// from a JSON file, plus the sign-in tokens and device sessions handed out since start. What one
// account can make is bounded: a token lives for the token lifetime, a session until its
// heartbeats have stopped for the session lifetime, and each account has at most a fixed number
// of live tokens and of sessions, the oldest (the least recently used session) giving way.
#pragma once

#include <QDate>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

namespace vantrel::tools {

struct Account {
    QString username;
    QString password;
    QString displayName;
    QDate expiryDate;
    std::optional<int> daysRemaining;  // computed from the expiry date when not given
    std::optional<bool> expired;       // likewise
    QJsonObject config;                // vless_url, wireguard, route_policy

    // Days until the expiry date, negative once it has passed.
    int remainingDays() const;
    bool isExpired() const;
};

struct StoreLimits {
    std::chrono::milliseconds tokenLifetime = std::chrono::hours(24);
    // Three of the client's 30 s heartbeat periods.
    std::chrono::milliseconds sessionLifetime = std::chrono::seconds(90);
    qsizetype maxTokensPerAccount = 16;
    qsizetype maxSessionsPerAccount = 16;
};

class AccountStore {
  public:
    explicit AccountStore(const StoreLimits& limits = {}) : limits_(limits) {}

    // Reads the accounts file; on failure `error` says why and nothing is loaded.
    bool load(const QString& path, QString* error);

    // A fresh random token for valid credentials, valid for the token lifetime.
    std::optional<QString> signIn(const QString& username, const QString& password);
    // Nothing for an unknown or expired token.
    const Account* accountForToken(const QString& token) const;

    void registerSession(const QString& username, const QString& deviceId);
    // A live session's heartbeat: its pending disconnect request, consumed (the session then
    // ends), or false and the session's lifetime starts again. Nothing without a live session.
    std::optional<bool> heartbeat(const QString& username, const QString& deviceId);
    bool endSession(const QString& username, const QString& deviceId);
    // Marks the user's sessions (one device, or all when `deviceId` is empty); returns how many.
    int requestDisconnect(const QString& username, const QString& deviceId);

  private:
    struct Session {
        QString username;
        QDeadlineTimer expiry;
        bool disconnectRequested = false;
    };
    struct Grant {
        QString username;
        QDeadlineTimer expiry;
    };
    static QString sessionKey(const QString& username, const QString& deviceId);
    void dropExpired();

    StoreLimits limits_;
    QHash<QString, Account> accounts_;  // by user name
    QHash<QString, Grant> tokens_;      // by token
    QHash<QString, Session> sessions_;  // sessionKey -> session
};

}  // namespace vantrel::tools
