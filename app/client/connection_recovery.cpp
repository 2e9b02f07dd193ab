// The connection's health check while the tunnel is up, and its one automatic redial.
#include <qcoro/qcorotimer.h>

#include "app/client/connection_controller.h"
#include "app/client/periodic_timer.h"
#include "app/client/user_messages.h"

namespace vantrel::app {
namespace {

using Phase = ConnectionState::Phase;
using Ending = ConnectionState::Ending;

}  // namespace

void ConnectionController::startHealthMonitor() {
    healthTimer_.reset();
    // The first check is not cancelled by a disconnect; it finds its connection gone and does
    // nothing. Its context ends it with the controller.
    QTimer::singleShot(timings_.firstHealthCheck, this,
                       [this, connection = parts_.generation.ticket()] {
                           if (connection.current() && parts_.generation.live())
                               checkAndRecoverTunnel();
                       });
    // Counted from the connect, not from the first check.
    healthTimer_ = startPeriodic(this, timings_.healthPeriod, [this] { checkAndRecoverTunnel(); });
}

// A probe can take half a minute, and so can each step of a recovery: whatever ended or
// replaced the connection meanwhile (the user's stop, a forced disconnect, an expiry) wins, and
// the check stops without touching the engine.
QCoro::Task<> ConnectionController::checkAndRecoverTunnel() {
    if (!parts_.generation.live() || checkingHealth_ || busy()) co_return;
    const auto present = parts_.generation.ticket();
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
        co_await endConnection(Ending::ChannelUnusable);
        if (!present) co_return;
        parts_.log.add(log_level::kWarning,
                       QStringLiteral("通道自动恢复失败: ") + friendlyOperationError(*failure));
    }
    setCheckingHealth(false);
    // A recovery that nothing ended or took over goes back to the connection it was checking.
    if (recovering && state_.phase == Phase::Recovering && present.current())
        setState({Phase::Connected, state_.ending, state_.recovered});
}

QCoro::Task<> ConnectionController::recoverTunnel(ConnectionGeneration::Ticket present) {
    setState({Phase::Recovering, state_.ending, state_.recovered});
    parts_.log.add(log_level::kWarning, QStringLiteral("通道健康检测失败，正在自动重拨一次"));

    const std::optional<ConnectionConfig> config = co_await configForRedial(present);
    if (!config) co_return;
    co_await parts_.vpn.disconnect();
    if (!present.current()) co_return;
    co_await QCoro::sleepFor(timings_.redialPause);
    if (!present.current()) co_return;
    bool redialed = false;
    if (config->complete()) {
        redialed = co_await parts_.vpn.connect(config->vlessUrl, config->wireguard,
                                               config->routePolicyArgument());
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
            setState({Phase::Connected, state_.ending, true});
            emit protectionChanged(channelText());
            parts_.log.add(log_level::kInfo, QStringLiteral("安全通道已自动恢复"));
            parts_.figures.loadOutletLocation();
            co_return;
        }
    }
    co_await endConnection(Ending::ChannelUnusable);
}

// The kept parameters, or, for a restored tunnel that never got them, the service's; nothing
// when the connection moved on meanwhile.
QCoro::Task<std::optional<ConnectionConfig>> ConnectionController::configForRedial(
    ConnectionGeneration::Ticket present) {
    if (config_.complete()) co_return config_;
    ConnectionConfig config = config_;
    try {
        const QJsonObject answer = co_await parts_.api.getConfig(parts_.session.deviceId());
        if (!present.current()) co_return std::nullopt;
        config = ConnectionConfig::fromServiceAnswer(answer);
        config_ = config;
    } catch (const std::exception&) {
        if (!present.current()) co_return std::nullopt;
    }
    co_return config;
}

// Once the tunnel's adapter is gone the probes go out over the ordinary route and still
// answer: the engine is asked first, and a tunnel whose core has ended is unhealthy whatever
// the probe sites say. A connection that moved on meanwhile is not probed.
QCoro::Task<bool> ConnectionController::tunnelHealthy(ConnectionGeneration::Ticket present) {
    const bool running = co_await parts_.vpn.isConnected();
    if (!running || !present.current()) co_return false;
    co_return co_await parts_.vpn.isTunnelHealthy();
}

void ConnectionController::setCheckingHealth(bool value) {
    if (value == checkingHealth_) return;
    checkingHealth_ = value;
    emit checkingHealthChanged();
}

}  // namespace vantrel::app
