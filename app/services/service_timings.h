// Every time-driven value of the client services in one place, so that tests can shrink them.
#pragma once

#include <chrono>

namespace vantrel::app {

struct ServiceTimings {
    // Bound on a stalled exchange with the account service (no progress for this long).
    std::chrono::milliseconds accountRequestTimeout{30000};
    // Connection time-out of the probes, and the bound on each step of a health-check attempt.
    std::chrono::milliseconds probeStepTimeout{5000};
    // Bound on one exit location lookup, up to the complete response body.
    std::chrono::milliseconds outletLookupTimeout{6000};
};

}  // namespace vantrel::app
