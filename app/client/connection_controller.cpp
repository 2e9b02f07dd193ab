#include "connection_controller.h"

#include <qcoro/qcorosignal.h>
#include <QLoggingCategory>
#include <QNetworkInformation>

#include "app/client/language_change.h"
#include "app/client/user_messages.h"

namespace vantrel::app {
namespace {

Q_LOGGING_CATEGORY(lcNetwork, "vantrel.network")

const char* reachabilityName(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
        case QNetworkInformation::Reachability::Online:
            return "online";
        case QNetworkInformation::Reachability::Site:
            return "site";
        case QNetworkInformation::Reachability::Local:
            return "local";
        case QNetworkInformation::Reachability::Disconnected:
            return "disconnected";
        case QNetworkInformation::Reachability::Unknown:
            break;
    }
    return "unknown";
}

using Phase = ConnectionState::Phase;
using Ending = ConnectionState::Ending;
using Loss = ConnectionState::Loss;

}  // namespace

ConnectionController::ConnectionController(Parts parts, const ClientTimings& timings,
                                           QObject* parent)
    : QObject(parent),
      parts_(parts),
      timings_(timings),
      wakeWatch_(timings.wakeCheckPeriod, timings.wakeJump) {
    lossNotice_.setSingleShot(true);
    connect(&lossNotice_, &QTimer::timeout, this, &ConnectionController::noticeLongLoss);
    connect(&wakeWatch_, &WakeWatch::woke, this, &ConnectionController::woke);
    onLanguageChange(this, [this] {
        emit statusTextChanged();
        emit channelTextChanged();
    });
    watchNetwork();
}

void ConnectionController::listenToEngine() {
    parts_.vpn.statusListener = [this](bool connected, const std::optional<QString>&) {
        onEngineStatus(connected);
    };
    // The engine heard nothing back from the path: check now rather than at the next period.
    parts_.vpn.pathListener = [this] {
        if (parts_.generation.live()) checkAndRecoverTunnel(Check::Now);
    };
}

QCoro::Task<> ConnectionController::restore() {
    // A tunnel the user has started or is starting is theirs, not one to adopt.
    if (connected() || busy()) co_return;
    const auto present = parts_.generation.ticket();
    const bool running = co_await parts_.vpn.isConnected();
    if (!running || !present.current()) co_return;
    try {
        const QJsonObject answer = co_await parts_.api.getConfig(parts_.session.deviceId());
        if (!present.current()) co_return;
        config_ = ConnectionConfig::fromServiceAnswer(answer);
    } catch (const std::exception&) {
        // The kept values stay; a recovery fetches the configuration again.
        if (!present.current()) co_return;
    }
    enterConnected();
}

void ConnectionController::toggleVpn() {
    runToggle();
}

void ConnectionController::stopVpn() {
    runUserStop();
}

QCoro::Task<> ConnectionController::runUserStop() {
    const auto present = parts_.generation.ticket();
    while (busy()) {
        co_await qCoro(this, &ConnectionController::busyChanged);
        if (!present) co_return;
    }
    if (active()) {
        co_await runToggle();
        co_return;
    }
    try {
        co_await parts_.vpn.disconnect();
    } catch (const std::exception&) {
        // Nothing was shown as connected, so there is nothing to correct on the screen.
    }
}

QCoro::Task<> ConnectionController::runToggle() {
    if (busy()) co_return;
    if (reconnecting()) {
        co_await stopReconnecting();
        co_return;
    }
    const auto present = parts_.generation.ticket();
    const bool wasConnected = connected();
    setState({wasConnected ? Phase::Stopping : Phase::Connecting, state_.ending, state_.recovered});
    // Whatever still waits for the previous state (a probe, a restore) must not act on this one.
    parts_.generation.advance();
    std::optional<QString> failure;
    try {
        if (wasConnected) {
            co_await stopTunnel();
        } else {
            co_await connectTunnel();
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!present) co_return;
    parts_.log.setPollPaused(false);
    if (failure) {
        // A stop that failed leaves the connection as it was, monitors included.
        if (state_.phase == Phase::Stopping) parts_.generation.resumeConnection();
        const QString message = friendlyOperationError(*failure);
        showError(message);
        parts_.log.add(log_level::kWarning, message);
    }
    // A start that did not succeed leaves the previous ending on screen; a stop that did not
    // happen leaves the connection up.
    if (state_.phase == Phase::Connecting) setState(ConnectionState::stopped(state_.ending));
    if (state_.phase == Phase::Stopping)
        setState({Phase::Connected, state_.ending, state_.recovered});
}

QCoro::Task<> ConnectionController::connectTunnel() {
    const auto present = parts_.generation.ticket();
    const QJsonObject answer = co_await parts_.api.getConfig(parts_.session.deviceId());
    if (!present) co_return;
    const ConnectionConfig config = ConnectionConfig::fromServiceAnswer(answer);
    if (!config.complete()) {
        showError(tr("获取连接配置失败，请联系管理员"));
        co_return;
    }
    parts_.log.setPollPaused(true);
    const bool started = co_await parts_.vpn.connect(config.vlessUrl, config.wireguard,
                                                     config.routePolicyArgument());
    if (!present) co_return;
    if (!started) {
        const QString engineLog = co_await parts_.vpn.getLog();
        if (!present) co_return;
        parts_.log.setPollPaused(false);
        const QString message = refusedConnectMessage(engineLog);
        showError(message);
        parts_.log.add(log_level::kWarning, message);
        co_return;
    }
    parts_.log.setPollPaused(false);
    config_ = config;
    enterConnected();
    parts_.log.add(log_level::kInfo, channelText());
}

// The stopped state shows as soon as the engine has answered; the device session closes in the
// background, so a stalled account service cannot hold "已连接" on a stopped tunnel.
QCoro::Task<> ConnectionController::stopTunnel() {
    const auto present = parts_.generation.ticket();
    co_await parts_.vpn.disconnect();
    if (!present) co_return;
    parts_.session.closeInBackground();
    handleDisconnected(Ending::UserStop);
}

// Obeyed at once: nothing of the reconnection acts after this, and the window shows the stop
// while the engine lets go of whatever attempt it holds.
QCoro::Task<> ConnectionController::stopReconnecting() {
    parts_.session.closeInBackground();
    handleDisconnected(Ending::UserStop);
    try {
        co_await parts_.vpn.disconnect();
    } catch (const std::exception&) {
        // The next start asks the engine again.
    }
}

void ConnectionController::enterConnected() {
    setState({Phase::Connected, state_.ending, false});
    parts_.generation.beginConnection();
    connectedSince_.start();
    parts_.session.begin();
    parts_.account.startHeartbeat();
    parts_.figures.start();
    startHealthMonitor();
    parts_.figures.loadOutletLocation();
}

// The ending of a connection the user did not ask for: the engine first, then the device
// session, then the stopped state. Work still waiting for the connection is stale from the start.
QCoro::Task<> ConnectionController::endConnection(Ending why) {
    const auto present = parts_.generation.ticket();
    const quint64 ending = parts_.generation.advance();
    try {
        co_await parts_.vpn.disconnect();
    } catch (const std::exception&) {
        // The engine is asked again by the next start; the state must still end.
    }
    if (!present) co_return;
    // Its failure is ignored: the service ends stale sessions itself.
    co_await parts_.session.close();
    // Another ending or the user's own stop took over meanwhile and has shown its message.
    if (!present || !parts_.generation.isCurrent(ending)) co_return;
    handleDisconnected(why);
}

void ConnectionController::handleDisconnected(Ending why) {
    parts_.generation.advance();
    healthTimer_.reset();
    lossNotice_.stop();
    parts_.figures.stop();
    config_ = {};
    setState(ConnectionState::stopped(why));
    if (endingChangesProtection(why)) emit protectionChanged(statusText());
    parts_.log.add(why == Ending::UserStop ? log_level::kInfo : log_level::kWarning,
                   endingLogText(why));
    parts_.figures.loadOutletLocation();
}

// The core ended by itself while the tunnel was up: it is started again like any lost tunnel,
// only more slowly once it keeps ending. An end during a reconnection is that attempt's.
void ConnectionController::onEngineStatus(bool connected) {
    if (parts_.generation.tornDown() || connected || !parts_.generation.live()) return;
    const bool keepsEnding = coreEnds_.recordEnd(std::chrono::steady_clock::now());
    reconnect(keepsEnding ? Loss::CoreKeepsEnding : Loss::CoreEnded);
}

void ConnectionController::networkChanged() {
    if (reconnecting()) {
        retrySoon();
        return;
    }
    // A fresh tunnel gets its first check on schedule; a change right after the connect is
    // usually the tunnel's own adapter appearing.
    if (!parts_.generation.live() || connectedSince_.elapsed() < timings_.firstHealthCheck.count())
        return;
    checkAndRecoverTunnel(Check::Now);
}

// Where the platform can tell, a network that changed or came back gets an immediate check:
// a tunnel that died across sleep or a Wi-Fi change should not wait for the next tick.
void ConnectionController::watchNetwork() {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcNetwork) << "no network information backend: only the health check tells";
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    // Said at the start and at each change, so that an installation can be seen to read its
    // network.
    qCInfo(lcNetwork) << "network reachability:" << reachabilityName(information->reachability());
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                qCInfo(lcNetwork) << "network reachability:" << reachabilityName(reachability);
                if (reachability == QNetworkInformation::Reachability::Online) networkChanged();
                if (reachability == QNetworkInformation::Reachability::Disconnected) networkLost();
            });
    connect(information, &QNetworkInformation::transportMediumChanged, this, [this, information] {
        if (information->reachability() != QNetworkInformation::Reachability::Disconnected)
            networkChanged();
    });
}

// No attempt can succeed without a network: a reconnection says so, and a tunnel that was up is
// lost now rather than at the next check.
void ConnectionController::networkLost() {
    if (reconnecting()) {
        if (state_.loss != Loss::CoreKeepsEnding)
            setState({Phase::Reconnecting, state_.ending, false, Loss::NetworkLost});
        return;
    }
    if (parts_.generation.live() && !busy()) reconnect(Loss::NetworkLost);
}

void ConnectionController::showError(const QString& message) {
    if (!parts_.generation.tornDown()) parts_.notices.show(message);
}

void ConnectionController::setState(ConnectionState state) {
    if (state == state_) return;
    const ConnectionState before = std::exchange(state_, state);
    if (before.connected() != state_.connected()) emit connectedChanged();
    if (before.reconnecting() != state_.reconnecting()) emit reconnectingChanged();
    if (before.active() != state_.active()) {
        // A core runs, or is about to, while the connection is wanted.
        parts_.log.setTunnelUp(state_.active());
        if (state_.active()) {
            wakeWatch_.start();
        } else {
            wakeWatch_.stop();
        }
        emit activeChanged();
    }
    if (before.busy() != state_.busy()) emit busyChanged();
    if (app::statusText(before) != statusText()) emit statusTextChanged();
    if (app::channelText(before) != channelText()) emit channelTextChanged();
    emit stateChanged();
}

}  // namespace vantrel::app
