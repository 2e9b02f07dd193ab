// Every default of the timing structs, engine and client services side by side, against the
// values the product ships with. Tests shrink these periods everywhere else, so a wrong
// default (a keepalive after 150 s instead of 15 s) would otherwise pass unnoticed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/client/client_timings.h"
#include "app/services/service_timings.h"
#include "tunnel/wireguard_tcp_bridge.h"
#include "tunnel/xray_controller.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

struct Row {
    std::string name;
    std::chrono::nanoseconds actual;
    std::chrono::nanoseconds expected;
};

// The bridge's rows, for the bridge on its own and for the one the controller starts.
std::vector<Row> BridgeRows(const std::string& owner, const tunnel::BridgeTimings& t) {
    return {
        {owner + " wait for a readable socket", t.wait, 1s},
        {owner + " keepalive after no frame was sent", t.keepalive_after, 15'000'000'000ns},
        {owner + " pause before the next connect", t.reconnect_pause, 1000ms},
        {owner + " settle in Start", t.settle, 300ms},
        {owner + " wait for the relay thread in Stop", t.stop_wait, 3000ms},
    };
}

TEST(TimingDefaultsTest, EveryDefaultIsTheShippedValue) {
    const tunnel::ControllerTimings controller;
    const app::ServiceTimings services;
    const app::ClientTimings client;

    std::vector<Row> rows = BridgeRows("bridge:", tunnel::BridgeTimings{});
    for (Row& row : BridgeRows("controller's bridge:", controller.bridge))
        rows.push_back(std::move(row));
    const Row others[] = {
        {"controller: settle before checking that the core lives", controller.settle, 1000ms},
        {"controller: wait for the terminated core", controller.terminate_wait, 5000ms},
        {"controller: wait for the output reader", controller.reader_wait, 3000ms},
        // The account calls have no bound of their own in the contract; this is ours.
        {"services: stalled account service call", services.accountRequestTimeout, 30s},
        {"services: probe connection and each health-check step", services.probeStepTimeout, 5s},
        {"services: whole exit location lookup", services.outletLookupTimeout, 6s},
        {"client: account status refresh", client.statusRefresh, 30s},
        {"client: engine log poll", client.logPoll, 2s},
        {"client: engine log poll, hidden without a tunnel", client.idleLogPoll, 10s},
        {"client: traffic sample", client.statsPeriod, 1s},
        {"client: latency probe", client.latencyPeriod, 10s},
        {"client: first health check after a connect", client.firstHealthCheck, 15s},
        {"client: health check period, counted from the connect", client.healthPeriod, 60s},
        {"client: account heartbeat", client.accountHeartbeat, 300s},
        {"client: session heartbeat", client.sessionHeartbeat, 30s},
        {"client: session heartbeat while it fails", client.sessionHeartbeatRetry, 5s},
        {"client: pause between the redial's disconnect and connect", client.redialPause, 2s},
        {"client: wait after a redial before it is checked", client.redialSettle, 12s},
        {"client: notice on screen", client.noticeDuration, 3s},
        {"client: its services' account call bound", client.services.accountRequestTimeout,
         services.accountRequestTimeout},
    };
    rows.insert(rows.end(), std::begin(others), std::end(others));

    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

}  // namespace
}  // namespace vantrel
