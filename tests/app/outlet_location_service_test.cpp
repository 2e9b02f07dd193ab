// The exit-location lookup: which answers become a place and a country code, and that a stalled
// or disposed lookup gives nothing.
#include <gtest/gtest.h>

#include "app/services/outlet_location_service.h"
#include "support/scripted_http_server.h"
#include "tests/support/run_task.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::ScriptedHttpServer;
using testing::ScriptedResponse;

// The middle dot has two spaces on both sides, so a single space in displayText would fail here.
TEST(OutletLocationTest, DisplayTextJoinsPlaceAndCodeWithAMiddleDot) {
    EXPECT_EQ(OutletLocation("Tokyo", "JP").displayText(), QString::fromUtf8("Tokyo  \u00B7  JP"));
}

// The service reports an unusable answer as an empty optional, not as an error, so these rows
// cover bad bodies and bad statuses with the same two checks.
TEST(OutletLocationServiceTest, AnswersAreValidatedBeforeTheyBecomeALocation) {
    struct Case {
        int status;
        QByteArray body;
        std::optional<OutletLocation> location;
    };
    // City is preferred, and a blank, null or absent city falls back to the country, trimmed from
    // " Japan " to "Japan". A city of the wrong type, such as 7, rejects the whole answer although
    // the country is usable. A missing, null or blank ip rejects it as well, while the text
    // latitude "35" does no harm. The code "jp" comes back as "JP".
    const std::vector<Case> cases = {
        {200, R"({"city":"Osaka","country":"Japan","country_code":"jp","ip":"1.2.3.4"})",
         OutletLocation("Osaka", "JP")},
        {200, R"({"city":"   ","country":" Japan ","country_code":"jp","ip":"1.2.3.4"})",
         OutletLocation("Japan", "JP")},
        {200, R"({"country":"Japan","country_code":"jp","ip":"1.2.3.4","latitude":"35"})",
         OutletLocation("Japan", "JP")},
        {200, R"({"city":null,"country":"Japan","country_code":"jp","ip":"1.2.3.4"})",
         OutletLocation("Japan", "JP")},
        {200, R"({"city":"Osaka","country":"Japan","country_code":"jp"})", std::nullopt},
        {200, R"({"city":"Osaka","country":"Japan","country_code":"jp","ip":null})", std::nullopt},
        {200, R"({"city":"Osaka","country":"Japan","country_code":"jp","ip":" "})", std::nullopt},
        {200, R"({"city":7,"country":"Japan","country_code":"jp","ip":"1.2.3.4"})", std::nullopt},
        {200, R"({"city":"","country":"","country_code":"jp","ip":"1.2.3.4"})", std::nullopt},
        {200, R"({"city":"Osaka","country":"Japan","country_code":"","ip":"1.2.3.4"})",
         std::nullopt},
        {200, R"(["Osaka"])", std::nullopt},
        {200, "<html>", std::nullopt},
        {204, "", std::nullopt},
        {500, R"({"city":"Osaka","country":"Japan","country_code":"jp","ip":"1.2.3.4"})",
         std::nullopt},
    };
    ScriptedHttpServer server;
    OutletLocationService service(server.url("/v1/ip/geo.json"));
    for (const auto& c : cases) {
        // Scripting the same path again replaces the previous answer, so one server and one
        // service can run through the table in order.
        server.respond("/v1/ip/geo.json", ScriptedResponse::json(c.status, c.body));
        const auto outcome = runTask(service.load());
        // The result is an optional inside an optional: the outer one is empty when the task gave
        // no value, the inner one when the answer gave no location. The next line dereferences the
        // outer one, hence ASSERT.
        ASSERT_TRUE(outcome.value) << "load must never fail";
        EXPECT_EQ(*outcome.value, c.location) << c.body.toStdString();
    }
}

TEST(OutletLocationServiceTest, StallGivesNothingAtTheBoundAndDisposeEndsLookups) {
    ScriptedHttpServer server;
    server.respond("/v1/ip/geo.json", ScriptedResponse::stalled());
    // The 300 ms bound is far below the 5 s passed to runTask, so it is the service's own bound
    // that ends this lookup.
    OutletLocationService service(server.url("/v1/ip/geo.json"),
                                  ServiceTimings{.outletLookupTimeout = 300ms});
    const auto stalled = runTask(service.load(), 5s);
    ASSERT_TRUE(stalled.value);
    EXPECT_EQ(*stalled.value, std::nullopt);

    // A good answer is scripted before the dispose, so the empty result below cannot be blamed on
    // the server.
    server.respond("/v1/ip/geo.json",
                   ScriptedResponse::json(
                       200, R"({"city":"Osaka","country":"Japan","country_code":"jp","ip":"1"})"));
    service.dispose();
    const auto disposed = runTask(service.load(), 5s);
    ASSERT_TRUE(disposed.value);
    EXPECT_EQ(*disposed.value, std::nullopt);
    // The server records a request before it decides to stall, so the stalled lookup is the one
    // counted here. The lookup after dispose sent nothing.
    EXPECT_EQ(server.requests().size(), 1);
}

}  // namespace
}  // namespace vantrel::app
