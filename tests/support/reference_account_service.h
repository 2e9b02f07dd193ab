// The reference account service as a real child process on a free loopback port.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace vantrel::app::testing {

class ReferenceAccountService {
  public:
    enum class Admin { On, Off };
    // The test accounts: "alice" (display name "Alice") and "bob" (no display name), both with
    // kPassword, and a configuration that no tunnel can use; admin endpoints on.
    ReferenceAccountService();
    // `options` follow the listen address and the accounts file on the command line. With the
    // admin endpoints on, the service is given a token file of its own.
    explicit ReferenceAccountService(const QString& accountsFile, const QStringList& options = {},
                                     Admin admin = Admin::On);
    ~ReferenceAccountService();

    static constexpr const char* kPassword = "s3cret for tests ";

    QUrl baseUrl() const { return baseUrl_; }
    // The admin endpoints' token; empty when they are off.
    QByteArray adminToken() const { return adminToken_; }

    // Posts to an admin endpoint with the admin token; true for status 200.
    bool admin(const QString& path, const QJsonObject& body);
    // Posts to an admin endpoint with the given Content-Type (none when empty) and the admin
    // token; the status.
    int adminStatus(const QString& path, const QJsonObject& body, const QByteArray& contentType);
    // GETs a path given percent-encoded as it is to be sent; the status.
    int get(const QByteArray& encodedPath);
    // The log lines written so far beyond the first line, waiting up to 5 s for `count` of them.
    QStringList logLines(qsizetype count);
    // Sends raw bytes on a connection of its own and gathers what comes back until `enough`
    // accepts it or the service closes the connection; nothing when neither happened within
    // `bound`. The event loop runs meanwhile, so the service's log is read as it comes.
    std::optional<QByteArray> rawExchange(
        const QByteArray& request, std::chrono::milliseconds bound = std::chrono::seconds(5),
        const std::function<bool(const QByteArray&)>& enough = {});
    // What the service has logged since the previous call.
    QString output();
    // The service's process id.
    qint64 processId() const { return process_.processId(); }
    // Ends the service; its port then refuses connections.
    void stop();
    // Ends the service and starts it again on the same address, from its accounts file as it
    // is now: it knows no sign-in and no device session of before.
    void restart();

  private:
    void start(const QString& accountsFile, const QStringList& options, Admin admin);

    QString accountsFile_;
    QStringList options_;
    Admin admin_ = Admin::On;

    QTemporaryDir folder_;  // the admin token and the test accounts
    QByteArray adminToken_;
    QProcess process_;
    QUrl baseUrl_;
    QString log_;
};

// Writes `json` to a file in `folder` and returns its path.
QString writeFile(const QString& folder, const QString& name, const QByteArray& json);

// An address where nothing listens.
QUrl closedLoopbackUrl();

}  // namespace vantrel::app::testing
