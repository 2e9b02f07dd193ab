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
    // The first check is not cancelled by a disconnect; it finds the tunnel down and does
    // nothing. Its context ends it with the controller.
    QTimer::singleShot(timings_.firstHealthCheck, this, [this] {
        if (connected_) checkAndRecoverTunnel();
    });
    // Counted from the connect, not from the first check.
    healthTimer_ = startPeriodic(timings_.healthPeriod, [this] { checkAndRecoverTunnel(); });
}

void WindowsClientShellState::stopTunnelHealthMonitor() {
    healthTimer_.reset();
}

QCoro::Task<> WindowsClientShellState::checkAndRecoverTunnel() {
    if (!connected_ || checkingHealth_ || busy_) co_return;
    const Presence present(this);
    setCheckingHealth(true);
    bool recovering = false;
    std::optional<QString> failure;
    try {
        const bool healthy = co_await vpn_.isTunnelHealthy();
        if (!present) co_return;
        if (!healthy && connected_) {
            recovering = true;
            co_await recoverTunnel();
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!present) co_return;
    if (failure) {
        try {
            co_await vpn_.disconnect();
        } catch (const std::exception&) {
        }
        if (!present) co_return;
        co_await disconnectSession();
        if (!present) co_return;
        handleDisconnected(kChannelUnusable, log_level::kWarning);
        addLog(log_level::kWarning,
               QStringLiteral("通道自动恢复失败: ") + friendlyOperationError(*failure));
    }
    setCheckingHealth(false);
    if (recovering) setBusy(false);
}

QCoro::Task<> WindowsClientShellState::recoverTunnel() {
    const Presence present(this);
    setBusy(true);
    setStatusText(QStringLiteral("正在恢复通道"));
    setChannelText(QStringLiteral("检测到通道不可用，正在自动重拨一次"));
    addLog(log_level::kWarning, QStringLiteral("通道健康检测失败，正在自动重拨一次"));

    ConnectionConfig config = config_;
    if (!config.complete()) {
        // A restored tunnel may never have got its configuration.
        try {
            const QJsonObject answer = co_await api_.getConfig(deviceId_);
            if (!present) co_return;
            config = ConnectionConfig::fromServiceAnswer(answer);
            config_ = config;
        } catch (const std::exception&) {
            if (!present) co_return;
        }
    }

    co_await vpn_.disconnect();
    if (!present) co_return;
    co_await QCoro::sleepFor(timings_.redialPause);
    if (!present) co_return;
    bool redialed = false;
    if (config.complete()) {
        redialed =
            co_await vpn_.connect(config.vlessUrl, config.wireguard, config.routePolicyArgument());
        if (!present) co_return;
        if (redialed) {
            co_await QCoro::sleepFor(timings_.redialSettle);
            if (!present) co_return;
        }
    }
    if (connected_ && redialed) {
        const bool healthy = co_await vpn_.isTunnelHealthy();
        if (!present) co_return;
        // A forced disconnect during the check has already ended the connection.
        if (healthy && connected_) {
            setStatusText(QStringLiteral("已连接"));
            setChannelText(QStringLiteral("安全通道已恢复"));
            emit protectionChanged(QStringLiteral("安全通道已恢复"));
            addLog(log_level::kInfo, QStringLiteral("安全通道已自动恢复"));
            loadOutletLocation();
            co_return;
        }
    }
    co_await vpn_.disconnect();
    if (!present) co_return;
    co_await disconnectSession();
    if (!present) co_return;
    handleDisconnected(kChannelUnusable, log_level::kWarning);
}

void WindowsClientShellState::startMetrics() {
    stopMetrics();
    refreshStats();
    refreshLatency();
    statsTimer_ = startPeriodic(timings_.statsPeriod, [this] { refreshStats(); });
    latencyTimer_ = startPeriodic(timings_.latencyPeriod, [this] { refreshLatency(); });
}

void WindowsClientShellState::stopMetrics() {
    statsTimer_.reset();
    latencyTimer_.reset();
    lastSample_.reset();
}

QCoro::Task<> WindowsClientShellState::refreshStats() {
    if (!connected_) co_return;
    const Presence present(this);
    TrafficCounters counters;
    try {
        counters = co_await vpn_.getStats();
    } catch (const std::exception&) {
        co_return;
    }
    // A sample that arrives after the tunnel went down would put old figures on a stopped
    // screen.
    if (!present || !connected_) co_return;
    const TrafficSample sample{QDateTime::currentDateTime(), counters.downlinkBytes,
                               counters.uplinkBytes};
    const TrafficRates rates = trafficRates(lastSample_, sample);
    setFigures(rates.download, rates.upload, sample.downlink, sample.uplink);
    lastSample_ = sample;
}

QCoro::Task<> WindowsClientShellState::refreshLatency() {
    if (!connected_) co_return;
    const Presence present(this);
    const int latency = co_await vpn_.getLatencyMs();
    if (!present || !connected_) co_return;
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
        if (!(expired.isBool() && expired.toBool()) || !connected_) co_return;
        co_await vpn_.disconnect();
        if (!present) co_return;
        co_await disconnectSession();
        if (!present) co_return;
        handleDisconnected(QStringLiteral("账号已过期"), log_level::kWarning);
    } catch (const std::exception&) {
        // The next tick asks again.
    }
}

QCoro::Task<> WindowsClientShellState::startSessionHeartbeat() {
    if (deviceId_.isEmpty()) co_return;
    const Presence present(this);
    try {
        const bool registered = co_await api_.registerSession(deviceId_);
        if (!present) co_return;
        if (!registered) addLog(log_level::kWarning, QStringLiteral("设备会话注册失败"));
    } catch (const std::exception&) {
        if (!present) co_return;
    }
    sessionHeartbeatTimer_ =
        startPeriodic(timings_.sessionHeartbeat, [this] { sessionHeartbeatTick(); });
}

QCoro::Task<> WindowsClientShellState::sessionHeartbeatTick() {
    if (!connected_ || deviceId_.isEmpty()) co_return;
    const Presence present(this);
    try {
        const bool disconnectRequested = co_await api_.heartbeat(deviceId_);
        if (!present || !disconnectRequested) co_return;
        co_await vpn_.disconnect();
        if (!present) co_return;
        co_await disconnectSession();
        if (!present) co_return;
        handleDisconnected(QStringLiteral("已被管理员强制断开"), log_level::kWarning);
    } catch (const std::exception&) {
        // The next tick asks again.
    }
}

}  // namespace vantrel::app
