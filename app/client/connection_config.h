// The connection parameters of one tunnel, taken from the account service's configuration
// answer and kept for redials.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantrel::app {

struct ConnectionConfig {
    QString vlessUrl;
    QJsonObject wireguard;
    QJsonObject routePolicy;

    // Members of the wrong type count as absent.
    static ConnectionConfig fromServiceAnswer(const QJsonObject& answer);

    // A tunnel needs a link and WireGuard parameters; the route policy may stay empty.
    bool complete() const { return !vlessUrl.isEmpty() && !wireguard.isEmpty(); }
    // The engine is given a route policy only when there is one.
    std::optional<QJsonObject> routePolicyArgument() const;
};

}  // namespace vantrel::app
