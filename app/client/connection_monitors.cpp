// The connection controller's periodic work while the tunnel is up: the health check with its
// one automatic redial, the traffic and latency figures, and the two heartbeats.
#include <qcoro/qcorotimer.h>
#include <QJsonValue>

#include "app/client/traffic_sample.h"
#include "app/client/user_messages.h"
#include "app/client/windows_client_shell_state.h"

namespace vantrel::app {
namespace {

const QString kChannelUnusable = QStringLiteral("通道不可用，已断开");
}  // namespace

void WindowsClientShellState::startTunnelHealthMonitor() {
    stopTunnelHealthMonitor();
    // The first check is not cancelled by a disconnect; it finds its connection gone and does
    // nothing. Its context ends it with the controller.
    QTimer::singleShot(timings_.firstHealthCheck, this, [this, generation = connectedGeneration_] {
        if (live() && generation == connectedGeneration_) checkAndRecoverTunnel();
    });
    // Counted from the connect, not from the first check.
    healthTimer_ = startPeriodic(timings_.healthPeriod, [this] { checkAndRecoverTunnel(); });
}

void WindowsClientShellState::stopTunnelHealthMonitor() {
    healthTimer_.reset();
}

// A probe can take half a minute, and so can each step of a recovery: whatever ended or
// replaced the connection meanwhile (the user's stop, a forced disconnect, an expiry) wins, and
// the check stops without touching the engine.
QCoro::Task<> WindowsClientShellState::checkAndRecoverTunnel() {
    if (!live() || checkingHealth_ || busy_) co_return;
    const Presence present(this);
    setCheckingHealth(true);
    bool recovering = false;
    std::optional<QString> failure;
    try {
        const bool healthy = co_await tunnelHealthy(present);
        if (!present) co_return;
        if (!healthy && present.current()) {
            recovering = true;
            co_await recoverTunnel(present);
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!present) co_return;
    if (failure && present.current()) {
        co_await endConnection(kChannelUnusable);
        if (!present) co_return;
        addLog(log_level::kWarning,
               QStringLiteral("通道自动恢复失败: ") + friendlyOperationError(*failure));
    }
    setCheckingHealth(false);
    if (recovering) setBusy(false);
}

QCoro::Task<> WindowsClientShellState::recoverTunnel(Presence present) {
    setBusy(true);
    setStatusText(QStringLiteral("正在恢复通道"));
    setChannelText(QStringLiteral("检测到通道不可用，正在自动重拨一次"));
    addLog(log_level::kWarning, QStringLiteral("通道健康检测失败，正在自动重拨一次"));

    ConnectionConfig config = config_;
    if (!config.complete()) {
        // A restored tunnel may never have got its configuration.
        try {
            const QJsonObject answer = co_await api_.getConfig(deviceId_);
            if (!present.current()) co_return;
            config = ConnectionConfig::fromServiceAnswer(answer);
            config_ = config;
        } catch (const std::exception&) {
            if (!present.current()) co_return;
        }
    }

    co_await vpn_.disconnect();
    if (!present.current()) co_return;
    co_await QCoro::sleepFor(timings_.redialPause);
    if (!present.current()) co_return;
    bool redialed = false;
    if (config.complete()) {
        redialed =
            co_await vpn_.connect(config.vlessUrl, config.wireguard, config.routePolicyArgument());
        if (!present.current()) co_return;
        if (redialed) {
            co_await QCoro::sleepFor(timings_.redialSettle);
            if (!present.current()) co_return;
        }
    }
    if (redialed) {
        const bool healthy = co_await tunnelHealthy(present);
        if (!present.current()) co_return;
        if (healthy) {
            setStatusText(QStringLiteral("已连接"));
            setChannelText(QStringLiteral("安全通道已恢复"));
            emit protectionChanged(QStringLiteral("安全通道已恢复"));
            addLog(log_level::kInfo, QStringLiteral("安全通道已自动恢复"));
            loadOutletLocation();
            co_return;
        }
    }
    co_await endConnection(kChannelUnusable);
}

// Once the tunnel's adapter is gone the probes go out over the ordinary route and still
// answer: the engine is asked first, and a tunnel whose core has ended is unhealthy whatever
// the probe sites say. A connection that moved on meanwhile is not probed.
QCoro::Task<bool> WindowsClientShellState::tunnelHealthy(Presence present) {
    const bool running = co_await vpn_.isConnected();
    if (!running || !present.current()) co_return false;
    co_return co_await vpn_.isTunnelHealthy();
}

void WindowsClientShellState::startMetrics() {
    stopMetrics();
    refreshLatency();
    latencyTimer_ = startPeriodic(timings_.latencyPeriod, [this] { refreshLatency(); });
    if (viewShown_) startTrafficSample();
}

// The engine's counters are totals, so a sample taken after a pause shows the right totals at
// once; the rates need two samples from the same run.
void WindowsClientShellState::startTrafficSample() {
    lastSample_.reset();
    refreshStats();
    statsTimer_ = startPeriodic(timings_.statsPeriod, [this] { refreshStats(); });
}

void WindowsClientShellState::stopMetrics() {
    statsTimer_.reset();
    latencyTimer_.reset();
    lastSample_.reset();
}

QCoro::Task<> WindowsClientShellState::refreshStats() {
    if (!live()) co_return;
    const Presence present(this);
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
    setFigures(rates.download, rates.upload, sample.downlink, sample.uplink);
    lastSample_ = sample;
}

QCoro::Task<> WindowsClientShellState::refreshLatency() {
    if (!live()) co_return;
    const Presence present(this);
    const int latency = co_await vpn_.getLatencyMs();
    if (!present.current()) co_return;
    setLatencyMs(latency);
    if (latencyNeedsWarning(latency))
        addLog(log_level::kWarning, QStringLiteral("检测到网络延迟波动"));
}

void WindowsClientShellState::startAccountHeartbeat() {
    accountHeartbeatTimer_ =
        startPeriodic(timings_.accountHeartbeat, [this] { accountHeartbeatTick(); });
}

QCoro::Task<> WindowsClientShellState::accountHeartbeatTick() {
    const Presence present(this);
    try {
        const QJsonObject status = co_await api_.getStatus();
        if (!present) co_return;
        const QJsonValue expired = status.value(QLatin1String("is_expired"));
        // The answer is about the account, so it ends whichever connection is up now.
        if (!(expired.isBool() && expired.toBool()) || !live()) co_return;
    } catch (const std::exception&) {
        // The next tick asks again.
        co_return;
    }
    co_await endConnection(QStringLiteral("账号已过期"));
}

QCoro::Task<> WindowsClientShellState::startSessionHeartbeat() {
    if (deviceId_.isEmpty()) co_return;
    const Presence present(this);
    co_await waitForSessionClose();
    if (!present.current()) co_return;
    try {
        const bool registered = co_await api_.registerSession(deviceId_);
        if (!present.current()) co_return;
        if (!registered) addLog(log_level::kWarning, QStringLiteral("设备会话注册失败"));
    } catch (const std::exception&) {
        if (!present.current()) co_return;
    }
    sessionHeartbeatTimer_ =
        startPeriodic(timings_.sessionHeartbeat, [this] { sessionHeartbeatTick(); });
}

QCoro::Task<> WindowsClientShellState::sessionHeartbeatTick() {
    if (!live() || deviceId_.isEmpty()) co_return;
    const Presence present(this);
    try {
        const bool disconnectRequested = co_await api_.heartbeat(deviceId_);
        if (!present.current() || !disconnectRequested) co_return;
    } catch (const std::exception&) {
        // The next tick asks again.
        co_return;
    }
    co_await endConnection(QStringLiteral("已被管理员强制断开"));
}

}  // namespace vantrel::app
