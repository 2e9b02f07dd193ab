// The reference account service's state: accounts and the configuration they are issued, read
// from a JSON file, plus the sign-in tokens and device sessions handed out since start.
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

class AccountStore {
  public:
    static constexpr std::chrono::milliseconds kDefaultTokenLifetime = std::chrono::hours(24);

    explicit AccountStore(std::chrono::milliseconds tokenLifetime = kDefaultTokenLifetime)
        : tokenLifetime_(tokenLifetime) {}

    // Reads the accounts file; on failure `error` says why and nothing is loaded.
    bool load(const QString& path, QString* error);

    // A fresh random token for valid credentials, valid for the token lifetime.
    std::optional<QString> signIn(const QString& username, const QString& password);
    // Nothing for an unknown or expired token.
    const Account* accountForToken(const QString& token) const;

    void registerSession(const QString& username, const QString& deviceId);
    bool hasSession(const QString& username, const QString& deviceId) const;
    // The pending disconnect request of a session, consumed: the session then ends.
    bool takeDisconnectRequest(const QString& username, const QString& deviceId);
    bool endSession(const QString& username, const QString& deviceId);
    // Marks the user's sessions (one device, or all when `deviceId` is empty); returns how many.
    int requestDisconnect(const QString& username, const QString& deviceId);

  private:
    struct Session {
        bool disconnectRequested = false;
    };
    struct Grant {
        QString username;
        QDeadlineTimer expiry;
    };
    static QString sessionKey(const QString& username, const QString& deviceId);
    void dropExpiredTokens();

    std::chrono::milliseconds tokenLifetime_;
    QHash<QString, Account> accounts_;  // by user name
    QHash<QString, Grant> tokens_;      // by token
    QHash<QString, Session> sessions_;  // sessionKey -> session
};

}  // namespace vantrel::tools
