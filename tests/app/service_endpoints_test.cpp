// The services' built-in addresses, each overridden by its own environment variable.
#include <gtest/gtest.h>

#include "app/services/service_endpoints.h"

namespace vantrel::app {
namespace {

TEST(ServiceEndpointsTest, EachSettingIsOverriddenByItsEnvironmentVariable) {
    const ServiceEndpoints built = ServiceEndpoints::fromBuildAndEnvironment();
    EXPECT_TRUE(built.accountServiceUrl.isValid());
    // The getters below index entries 0 and 1, so a wrong count has to end the test here.
    ASSERT_EQ(built.healthCheckUrls.size(), 2);

    struct Case {
        const char* variable;
        std::function<QUrl(const ServiceEndpoints&)> field;
    };
    const std::vector<Case> cases = {
        {"VANTREL_ACCOUNT_SERVICE_URL", [](const auto& e) { return e.accountServiceUrl; }},
        {"VANTREL_HEALTH_CHECK_URL_PRIMARY", [](const auto& e) { return e.healthCheckUrls[0]; }},
        {"VANTREL_HEALTH_CHECK_URL_SECONDARY", [](const auto& e) { return e.healthCheckUrls[1]; }},
        {"VANTREL_LATENCY_URL", [](const auto& e) { return e.latencyUrl; }},
        {"VANTREL_GEOLOCATION_URL", [](const auto& e) { return e.geolocationUrl; }},
    };
    // This address is compared and never contacted. It must differ from the built-in ones, or the
    // EXPECT_NE below could not tell an override from a default.
    const QUrl local("http://127.0.0.1:9/override");
    for (const auto& c : cases) {
        // The variable is set around a single read and removed before the checks, so one case
        // cannot leak into the next. The second read, after the removal, must give something else
        // again, which shows that the environment is consulted on each call and not remembered
        // from the first.
        qputenv(c.variable, local.toEncoded());
        const ServiceEndpoints overridden = ServiceEndpoints::fromBuildAndEnvironment();
        qunsetenv(c.variable);
        EXPECT_EQ(c.field(overridden), local) << c.variable;
        EXPECT_NE(c.field(ServiceEndpoints::fromBuildAndEnvironment()), local) << c.variable;
    }
}

}  // namespace
}  // namespace vantrel::app
