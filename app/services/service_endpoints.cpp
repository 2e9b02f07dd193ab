/*
 * Resolves each address on its own, so overriding one leaves the others at their build values. The
 * environment is read again on each call, and the URLs are not checked for validity here.
 */
#include "service_endpoints.h"

#include <QByteArray>

namespace vantrel::app {
namespace {

QUrl setting(const char* name, const char* buildValue) {
    // An unset variable and an empty one both read as empty, so either keeps the build value.
    const QByteArray override = qgetenv(name);
    return QUrl(override.isEmpty() ? QString::fromUtf8(buildValue) : QString::fromUtf8(override));
}

}  // namespace

ServiceEndpoints ServiceEndpoints::fromBuildAndEnvironment() {
    ServiceEndpoints endpoints;
    endpoints.accountServiceUrl =
        setting("VANTREL_ACCOUNT_SERVICE_URL", VANTREL_ACCOUNT_SERVICE_URL);
    endpoints.healthCheckUrls = {
        setting("VANTREL_HEALTH_CHECK_URL_PRIMARY", VANTREL_HEALTH_CHECK_URL_PRIMARY),
        setting("VANTREL_HEALTH_CHECK_URL_SECONDARY", VANTREL_HEALTH_CHECK_URL_SECONDARY),
    };
    endpoints.latencyUrl = setting("VANTREL_LATENCY_URL", VANTREL_LATENCY_URL);
    endpoints.geolocationUrl = setting("VANTREL_GEOLOCATION_URL", VANTREL_GEOLOCATION_URL);
    return endpoints;
}

}  // namespace vantrel::app
