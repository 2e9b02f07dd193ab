// Where the client services go: the fixed settings chosen at build time, each overridable by an
// environment variable of the same name for tests and development.
#pragma once

#include <QList>
#include <QUrl>

namespace vantrel::app {

struct ServiceEndpoints {
    QUrl accountServiceUrl;
    QList<QUrl> healthCheckUrls;  // tried in order; each answers 204 when reachable
    QUrl latencyUrl;
    QUrl geolocationUrl;

    // The build's settings with the environment's overrides applied.
    static ServiceEndpoints fromBuildAndEnvironment();
};

}  // namespace vantrel::app
