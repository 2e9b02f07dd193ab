// Who may use the admin endpoints: the operator, who holds the token from the token file, on
// this machine, addressing the service by its own address or "localhost". Without a token the
// admin endpoints are off. The Host check stops a web page whose name has been rebound to the
// loopback address from reaching them through the user's browser.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

#include "http_server.h"

namespace vantrel::tools {

class AdminAccess {
  public:
    AdminAccess() = default;  // admin endpoints off
    AdminAccess(QByteArray token, const QHostAddress& listenAddress, quint16 port);

    // Reads the token: the file's content without surrounding white space. Refused when the
    // file cannot be read, is empty, is not the service user's own, or grants its group or
    // other users anything.
    static std::optional<QByteArray> readToken(const QString& path, QString* error);

    bool enabled() const { return !token_.isEmpty(); }
    // Nothing when the request may use an admin endpoint; otherwise the refusal's status and
    // message.
    std::optional<std::pair<int, QString>> refusal(const HttpRequest& request) const;

  private:
    QByteArray token_;
    QList<QByteArray> hosts_;  // Host header values taken, in lower case
};

}  // namespace vantrel::tools
