#include "connection_figures.h"

#include "app/client/periodic_timer.h"

namespace vantrel::app {

ConnectionFigures::ConnectionFigures(VpnService& vpn, OutletLocationService& outlet,
                                     const ConnectionGeneration& generation, ActivityLog& log,
                                     Periods periods, QObject* parent)
    : QObject(parent),
      vpn_(vpn),
      outlet_(outlet),
      generation_(generation),
      log_(log),
      periods_(periods) {}

QString ConnectionFigures::outletLocationText() const {
    return outletLocation_ ? outletLocation_->displayText() : QString();
}

void ConnectionFigures::start() {
    stopSampling();
    refreshLatency();
    latencyTimer_ = startPeriodic(this, periods_.latency, [this] { refreshLatency(); });
    if (viewShown_) startTrafficSample();
}

void ConnectionFigures::stop() {
    stopSampling();
    setTraffic(0, 0, 0, 0);
    setLatencyMs(-1);
}

void ConnectionFigures::stopSampling() {
    statsTimer_.reset();
    latencyTimer_.reset();
    lastSample_.reset();
}

void ConnectionFigures::setViewShown(bool shown) {
    if (shown == viewShown_) return;
    viewShown_ = shown;
    if (!shown) {
        statsTimer_.reset();
        return;
    }
    // Only while the figures are live: a connection's metrics run from its start to its end.
    if (latencyTimer_) startTrafficSample();
}

// The engine's counters are totals, so a sample taken after a pause shows the right totals at
// once; the rates need two samples from the same run.
void ConnectionFigures::startTrafficSample() {
    lastSample_.reset();
    refreshStats();
    statsTimer_ = startPeriodic(this, periods_.traffic, [this] { refreshStats(); });
}

QCoro::Task<> ConnectionFigures::refreshStats() {
    if (!generation_.live()) co_return;
    const auto present = generation_.ticket();
    TrafficCounters counters;
    try {
        counters = co_await vpn_.getStats();
    } catch (const std::exception&) {
        co_return;
    }
    // A sample that arrives after the tunnel went down, or from the connection before this
    // one, would put old figures on the screen.
    // Nor does a window hidden meanwhile get figures nobody sees.
    if (!present.current() || !viewShown_) co_return;
    const TrafficSample sample{QDateTime::currentDateTime(), counters.downlinkBytes,
                               counters.uplinkBytes};
    const TrafficRates rates = trafficRates(lastSample_, sample);
    setTraffic(rates.download, rates.upload, sample.downlink, sample.uplink);
    lastSample_ = sample;
}

QCoro::Task<> ConnectionFigures::refreshLatency() {
    if (!generation_.live()) co_return;
    const auto present = generation_.ticket();
    const int latency = co_await vpn_.getLatencyMs();
    if (!present.current()) co_return;
    setLatencyMs(latency);
    if (latencyNeedsWarning(latency)) log_.add(log_level::kWarning, tr("检测到网络延迟波动"));
}

QCoro::Task<> ConnectionFigures::loadOutletLocation() {
    const auto present = generation_.ticket();
    setLocationLoading(true);
    const std::optional<OutletLocation> location = co_await outlet_.load();
    if (!present) co_return;
    // Nothing keeps the previous location when a lookup finds none.
    if (location && location != outletLocation_) {
        outletLocation_ = location;
        emit outletLocationChanged();
    }
    setLocationLoading(false);
}

void ConnectionFigures::setTraffic(double downloadRate, double uploadRate, qint64 downlinkTotal,
                                   qint64 uplinkTotal) {
    if (downloadRate != downloadRate_) {
        downloadRate_ = downloadRate;
        emit downloadRateChanged();
    }
    if (uploadRate != uploadRate_) {
        uploadRate_ = uploadRate;
        emit uploadRateChanged();
    }
    if (downlinkTotal != downlinkTotal_) {
        downlinkTotal_ = downlinkTotal;
        emit downlinkTotalChanged();
    }
    if (uplinkTotal != uplinkTotal_) {
        uplinkTotal_ = uplinkTotal;
        emit uplinkTotalChanged();
    }
}

void ConnectionFigures::setLatencyMs(int value) {
    if (value == latencyMs_) return;
    latencyMs_ = value;
    emit latencyMsChanged();
}

void ConnectionFigures::setLocationLoading(bool value) {
    if (value == locationLoading_) return;
    locationLoading_ = value;
    emit locationLoadingChanged();
}

}  // namespace vantrel::app
