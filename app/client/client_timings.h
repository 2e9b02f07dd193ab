// Every period and wait of the client controller and its parts in one place, so that tests can
// shrink them to milliseconds.
#pragma once

#include <chrono>

#include "app/client/reconnect_schedule.h"
#include "app/services/service_timings.h"

namespace vantrel::app {

struct ClientTimings {
    std::chrono::milliseconds statusRefresh{30000};  // account status refresh
    std::chrono::milliseconds logPoll{2000};         // engine log poll
    // The same while the window is hidden and no tunnel is up: no core writes then, and the
    // engine keeps what it writes itself.
    std::chrono::milliseconds idleLogPoll{10000};
    std::chrono::milliseconds statsPeriod{1000};        // traffic sample
    std::chrono::milliseconds latencyPeriod{10000};     // latency probe
    std::chrono::milliseconds firstHealthCheck{15000};  // first check after a connect
    std::chrono::milliseconds healthPeriod{60000};      // later checks, counted from the connect
    std::chrono::milliseconds accountHeartbeat{300000};
    std::chrono::milliseconds sessionHeartbeat{30000};
    std::chrono::milliseconds sessionHeartbeatRetry{5000};  // while heartbeats fail
    std::chrono::milliseconds redialPause{2000};  // between a redial's disconnect and connect
    // After a redial's connect the tunnel is probed this often until it carries traffic, for at
    // most the settling time.
    std::chrono::milliseconds redialProbeInterval{1000};
    std::chrono::milliseconds redialSettle{12000};
    ReconnectPauses reconnect;                         // between the attempts of a reconnection
    std::chrono::milliseconds lossNoticeAfter{15000};  // a loss this long is told outside
    std::chrono::milliseconds wakeCheckPeriod{5000};   // how often the clocks are compared
    std::chrono::milliseconds wakeJump{10000};         // a jump this long was a sleep
    std::chrono::milliseconds noticeDuration{3000};
    ServiceTimings services;  // the bounds of the services the controller owns
};

}  // namespace vantrel::app
