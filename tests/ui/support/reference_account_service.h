// The reference account service as a real child process on a free loopback port.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace vantrel::app::testing {

class ReferenceAccountService {
  public:
    // Accounts: "alice" (display name "Alice") and "bob" (no display name), both with
    // kPassword.
    ReferenceAccountService();
    ~ReferenceAccountService();

    static constexpr const char* kPassword = "s3cret for tests ";

    QUrl baseUrl() const { return baseUrl_; }
    // Posts to an admin endpoint with the service's admin token; true for status 200.
    bool admin(const QString& path, const QJsonObject& body);

  private:
    QTemporaryDir dir_;
    QByteArray adminToken_;
    QProcess process_;
    QUrl baseUrl_;
};

// An address where nothing listens.
QUrl closedLoopbackUrl();

}  // namespace vantrel::app::testing
