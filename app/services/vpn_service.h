// The app's side of the VPN channel "com.brisel/vpn": the five calls the engine answers, turned
// into plain results, the two notifications the engine may send, and the two network probes run
// while the tunnel is up.
#pragma once

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/services/service_endpoints.h"
#include "app/services/service_lifeline.h"
#include "app/services/service_timings.h"
#include "channel/method_channel.h"
#include "channel/vpn_channel_words.h"

namespace vantrel::app {

struct TrafficCounters {
    qint64 downlinkBytes = 0;  // received
    qint64 uplinkBytes = 0;    // sent
    friend bool operator==(const TrafficCounters&, const TrafficCounters&) = default;
};

class VpnService {
    Q_DECLARE_TR_FUNCTIONS(VpnService)

  public:
    static constexpr const char* kChannelName = channel::vpn::kChannelName;

    using StatusListener = std::function<void(bool connected, std::optional<QString> error)>;

    // Replies are awaited on the thread that constructs the service, whatever thread the
    // messenger delivers them on. The service may be destroyed with calls in flight: their
    // replies are dropped and their callers never resume.
    VpnService(channel::BinaryMessenger& messenger, ServiceEndpoints endpoints,
               ServiceTimings timings = {});
    ~VpnService();
    VpnService(const VpnService&) = delete;
    VpnService& operator=(const VpnService&) = delete;

    // Installs this service as the handler of calls the engine sends on the channel.
    void registerMethodCallHandler();

    QCoro::Task<bool> connect(QString vlessUrl, QJsonObject wireguard,
                              std::optional<QJsonObject> routePolicy);
    QCoro::Task<bool> disconnect();
    QCoro::Task<bool> isConnected();
    // Consumes the engine's log text gathered since the previous call.
    QCoro::Task<QString> getLog();
    QCoro::Task<TrafficCounters> getStats();
    void dispose();

    // Never fail: no and -1 stand for every failure.
    QCoro::Task<bool> isTunnelHealthy() const;
    // The same with every site asked at once: the quick verdict a silent path or a redial needs.
    QCoro::Task<bool> isTunnelHealthyNow() const;
    QCoro::Task<int> getLatencyMs() const;

    // Called on every inbound "onStatusChanged", on this service's thread.
    StatusListener statusListener;
    // Called on every inbound "onPathSilent": the path behind the tunnel fell silent.
    std::function<void()> pathListener;

  private:
    // Success and error replies; any other outcome fails the call.
    QCoro::Task<channel::MethodReply> call(std::string method, channel::Value arguments = {});
    void handleMethodCall(const channel::MethodCall& call);

    channel::MethodChannel channel_;
    QObject context_;          // lives on the constructing thread; replies are resumed there
    SharedLifeline lifeline_;  // shared with callbacks that may outlive the service
    ServiceEndpoints endpoints_;
    ServiceTimings timings_;
    std::optional<QDateTime> connectedAt_;
};

}  // namespace vantrel::app
