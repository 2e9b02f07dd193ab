/*
 * Reads the service's JSON answer into tunnel parameters; a missing link or WireGuard part stays
 * empty, so complete() returns false.
 */
#include "connection_config.h"

namespace vantrel::app {

ConnectionConfig ConnectionConfig::fromServiceAnswer(const QJsonObject& answer) {
    ConnectionConfig config;
    const QJsonValue link = answer.value(QLatin1String("vless_url"));
    if (link.isString()) config.vlessUrl = link.toString();
    config.wireguard = answer.value(QLatin1String("wireguard")).toObject();
    config.routePolicy = answer.value(QLatin1String("route_policy")).toObject();
    return config;
}

std::optional<QJsonObject> ConnectionConfig::routePolicyArgument() const {
    // A policy sent as {} is treated like one not sent.
    if (routePolicy.isEmpty()) return std::nullopt;
    return routePolicy;
}

}  // namespace vantrel::app
