/*
 * Turns two readings of running byte totals into rates per second, and holds the threshold for the
 * latency warning.
 */
#include "traffic_sample.h"

#include <algorithm>

namespace vantrel::app {
namespace {

double kibPerSecond(qint64 now, qint64 before, double seconds) {
    // 2,097,152 more bytes over 2 seconds give 1024 KiB/s.
    return static_cast<double>(std::max<qint64>(0, now - before)) / seconds / 1024.0;
}

}  // namespace

TrafficRates trafficRates(const std::optional<TrafficSample>& previous,
                          const TrafficSample& current) {
    if (!previous) return {};
    // Whole milliseconds, as the clock gives them.
    const double elapsed = static_cast<double>(previous->at.msecsTo(current.at)) / 1000.0;
    // Covers a clock that was set back as well as two equal times, which would divide by zero.
    if (elapsed <= 0) return {};
    return {kibPerSecond(current.downlink, previous->downlink, elapsed),
            kibPerSecond(current.uplink, previous->uplink, elapsed)};
}

bool latencyNeedsWarning(int latencyMs) {
    // Exactly 150 ms gives no warning, and neither does the -1 for an unmeasured latency.
    return latencyMs > 150;
}

}  // namespace vantrel::app
