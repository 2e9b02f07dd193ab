// One reading of the engine's traffic counters, and the rates between two readings.
#pragma once

#include <QDateTime>
#include <optional>

namespace vantrel::app {

struct TrafficSample {
    QDateTime at;
    qint64 downlink = 0;  // bytes received
    qint64 uplink = 0;    // bytes sent
};

struct TrafficRates {
    double download = 0;  // KiB/s
    double upload = 0;    // KiB/s
};

// Zero without a previous reading or without time between the two; never negative, so a
// counter that starts again from zero shows no traffic rather than a negative rate.
TrafficRates trafficRates(const std::optional<TrafficSample>& previous,
                          const TrafficSample& current);

// A latency the user is warned about (a value of -1 means none was measured).
bool latencyNeedsWarning(int latencyMs);

}  // namespace vantrel::app
