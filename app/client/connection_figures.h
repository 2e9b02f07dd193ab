// The figures of the current connection the pages show: traffic rates and totals, the latency,
// and the exit location (which is looked up with or without a tunnel).
#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "app/client/activity_log.h"
#include "app/client/connection_generation.h"
#include "app/client/traffic_sample.h"
#include "app/services/outlet_location_service.h"
#include "app/services/vpn_service.h"

namespace vantrel::app {

class ConnectionFigures : public QObject {
    Q_OBJECT
    Q_PROPERTY(double downloadRate READ downloadRate NOTIFY downloadRateChanged)
    Q_PROPERTY(double uploadRate READ uploadRate NOTIFY uploadRateChanged)
    Q_PROPERTY(qint64 downlinkTotal READ downlinkTotal NOTIFY downlinkTotalChanged)
    Q_PROPERTY(qint64 uplinkTotal READ uplinkTotal NOTIFY uplinkTotalChanged)
    Q_PROPERTY(int latencyMs READ latencyMs NOTIFY latencyMsChanged)
    Q_PROPERTY(bool hasOutletLocation READ hasOutletLocation NOTIFY outletLocationChanged)
    Q_PROPERTY(QString outletLocationText READ outletLocationText NOTIFY outletLocationChanged)
    Q_PROPERTY(bool locationLoading READ locationLoading NOTIFY locationLoadingChanged)
  public:
    struct Periods {
        std::chrono::milliseconds traffic;
        std::chrono::milliseconds latency;
    };

    ConnectionFigures(VpnService& vpn, OutletLocationService& outlet,
                      const ConnectionGeneration& generation, ActivityLog& log, Periods periods,
                      QObject* parent = nullptr);

    double downloadRate() const { return downloadRate_; }
    double uploadRate() const { return uploadRate_; }
    qint64 downlinkTotal() const { return downlinkTotal_; }
    qint64 uplinkTotal() const { return uplinkTotal_; }
    int latencyMs() const { return latencyMs_; }
    bool hasOutletLocation() const { return outletLocation_.has_value(); }
    QString outletLocationText() const;
    const std::optional<OutletLocation>& outletLocation() const { return outletLocation_; }
    bool locationLoading() const { return locationLoading_; }

    // The connection has begun: latency now and on its period, traffic while the window shows.
    void start();
    // The connection has ended: no figures, no latency.
    void stop();
    // A hidden window takes no traffic samples; shown again, they start at once.
    void setViewShown(bool shown);
    // Asks where traffic leaves now; lookups may overlap and the last one with a result wins.
    QCoro::Task<> loadOutletLocation();

  signals:
    void downloadRateChanged();
    void uploadRateChanged();
    void downlinkTotalChanged();
    void uplinkTotalChanged();
    void latencyMsChanged();
    void outletLocationChanged();
    void locationLoadingChanged();

  private:
    void startTrafficSample();
    void stopSampling();
    QCoro::Task<> refreshStats();
    QCoro::Task<> refreshLatency();
    void setTraffic(double downloadRate, double uploadRate, qint64 downlinkTotal,
                    qint64 uplinkTotal);
    void setLatencyMs(int value);
    void setLocationLoading(bool value);

    VpnService& vpn_;
    OutletLocationService& outlet_;
    const ConnectionGeneration& generation_;
    ActivityLog& log_;
    const Periods periods_;
    bool viewShown_ = true;
    double downloadRate_ = 0;
    double uploadRate_ = 0;
    qint64 downlinkTotal_ = 0;
    qint64 uplinkTotal_ = 0;
    int latencyMs_ = -1;
    std::optional<TrafficSample> lastSample_;
    std::optional<OutletLocation> outletLocation_;
    bool locationLoading_ = true;
    std::unique_ptr<QTimer> statsTimer_;
    std::unique_ptr<QTimer> latencyTimer_;
};

}  // namespace vantrel::app
