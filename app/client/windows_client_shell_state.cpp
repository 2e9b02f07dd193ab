#include "windows_client_shell_state.h"

#include <qcoro/qcorosignal.h>
#include <QNetworkInformation>
#include <QSettings>
#include <utility>

#include "app/client/device_id.h"
#include "app/client/preference_store.h"
#include "app/client/user_messages.h"

namespace vantrel::app {
namespace {

const QString kNotStarted = QStringLiteral("未启动服务");
const QString kConnected = QStringLiteral("已连接");
const QString kChannelDown = QStringLiteral("安全通道未建立");
const QString kChannelUp = QStringLiteral("安全通道已建立");

}  // namespace

WindowsClientShellState::WindowsClientShellState(ApiService& api, QString username,
                                                 channel::BinaryMessenger& messenger,
                                                 ServiceEndpoints endpoints, ClientTimings timings,
                                                 QObject* parent)
    : QObject(parent),
      api_(api),
      username_(std::move(username)),
      timings_(timings),
      vpn_(messenger, endpoints, timings.services),
      outlet_(endpoints.geolocationUrl, timings.services),
      notices_(timings.noticeDuration),
      statusText_(kNotStarted),
      channelText_(kChannelDown) {
    vpn_.registerMethodCallHandler();
    connect(&notices_, &NoticeQueue::currentChanged, this, &WindowsClientShellState::noticeChanged);
    watchNetwork();
}

WindowsClientShellState::~WindowsClientShellState() {
    tearingDown_ = true;
    for (auto* timer : {&statusTimer_, &accountHeartbeatTimer_, &sessionHeartbeatTimer_,
                        &statsTimer_, &latencyTimer_, &logPollTimer_, &healthTimer_}) {
        timer->reset();
    }
    vpn_.statusListener = nullptr;
    vpn_.dispose();
    outlet_.dispose();
}

void WindowsClientShellState::start() {
    addLog(log_level::kInfo, QStringLiteral("客户端已登录"));
    bootstrap();
    statusTimer_ = startPeriodic(timings_.statusRefresh, [this] { loadStatus(); });
    logPollTimer_ = startPeriodic(timings_.logPoll, [this] { pollNativeLogs(); });
    adjustLogPoll();
    vpn_.statusListener = [this](bool connected, const std::optional<QString>&) {
        onStatusChanged(connected);
    };
}

QCoro::Task<> WindowsClientShellState::bootstrap() {
    const Presence present(this);
    try {
        co_await loadOutletLocation();
        if (!present || !initDeviceId()) co_return;
        co_await loadStatus();
        if (!present) co_return;
        co_await restoreConnectionState();
    } catch (const std::exception&) {
        // A failed step ends the sequence; the screen stays usable.
    }
}

bool WindowsClientShellState::initDeviceId() {
    const std::unique_ptr<QSettings> settings = openPreferenceStore();
    if (!settings) return false;
    const std::optional<QString> id = loadOrCreateDeviceId(*settings);
    if (!id) return false;
    deviceId_ = *id;
    return true;
}

QCoro::Task<> WindowsClientShellState::loadStatus() {
    const Presence present(this);
    QJsonObject status;
    try {
        status = co_await api_.getStatus();
    } catch (const std::exception&) {
        co_return;
    }
    if (!present) co_return;
    const QJsonValue expiry = status.value(QLatin1String("expiry_date"));
    if (expiry.isString() && expiry.toString() != expiryDate_) {
        expiryDate_ = expiry.toString();
        emit expiryDateChanged();
    }
    const QJsonValue days = status.value(QLatin1String("days_remaining"));
    const bool integral = days.isDouble() && days.toDouble() == double(days.toInteger());
    if (integral && days.toInt() != daysRemaining_) {
        daysRemaining_ = days.toInt();
        emit daysRemainingChanged();
    }
}

QCoro::Task<> WindowsClientShellState::restoreConnectionState() {
    // A tunnel the user has started or is starting is theirs, not one to adopt.
    if (connected_ || busy_) co_return;
    const Presence present(this);
    const bool running = co_await vpn_.isConnected();
    if (!running || !present.current()) co_return;
    try {
        const QJsonObject answer = co_await api_.getConfig(deviceId_);
        if (!present.current()) co_return;
        config_ = ConnectionConfig::fromServiceAnswer(answer);
    } catch (const std::exception&) {
        // The kept values stay; a recovery fetches the configuration again.
        if (!present.current()) co_return;
    }
    setConnected(true);
    setStatusText(kConnected);
    setChannelText(kChannelUp);
    enterConnected();
}

void WindowsClientShellState::toggleVpn() {
    runToggle();
}

void WindowsClientShellState::stopVpn() {
    runUserStop();
}

QCoro::Task<> WindowsClientShellState::runUserStop() {
    const Presence present(this);
    while (busy_) {
        co_await qCoro(this, &WindowsClientShellState::busyChanged);
        if (!present) co_return;
    }
    if (connected_) {
        co_await runToggle();
        co_return;
    }
    try {
        co_await vpn_.disconnect();
    } catch (const std::exception&) {
        // Nothing was shown as connected, so there is nothing to correct on the screen.
    }
}

QCoro::Task<> WindowsClientShellState::runToggle() {
    if (busy_) co_return;
    const Presence present(this);
    setBusy(true);
    // Whatever still waits for the previous state (a probe, a restore) must not act on this one.
    newGeneration();
    const bool wasConnected = connected_;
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
    connectPending_ = false;
    if (failure) {
        // A stop that failed leaves the connection as it was, monitors included.
        if (wasConnected && connected_) connectedGeneration_ = generation_;
        const QString message = friendlyOperationError(*failure);
        showError(message);
        addLog(log_level::kWarning, message);
    }
    setBusy(false);
}

QCoro::Task<> WindowsClientShellState::connectTunnel() {
    const Presence present(this);
    const QJsonObject answer = co_await api_.getConfig(deviceId_);
    if (!present) co_return;
    const ConnectionConfig config = ConnectionConfig::fromServiceAnswer(answer);
    if (!config.complete()) {
        showError(QStringLiteral("获取连接配置失败，请联系管理员"));
        co_return;
    }
    // Polls wait until the refusal's explanation has been read: a poll queued behind the
    // connect would otherwise take the engine's text first and leave the message without it.
    connectPending_ = true;
    const bool started =
        co_await vpn_.connect(config.vlessUrl, config.wireguard, config.routePolicyArgument());
    if (!present) co_return;
    if (!started) {
        const QString engineLog = co_await vpn_.getLog();
        if (!present) co_return;
        connectPending_ = false;
        const QString message = refusedConnectMessage(engineLog);
        showError(message);
        addLog(log_level::kWarning, message);
        co_return;
    }
    connectPending_ = false;
    config_ = config;
    setConnected(true);
    setStatusText(kConnected);
    setChannelText(kChannelUp);
    addLog(log_level::kInfo, kChannelUp);
    enterConnected();
}

// The stopped state shows as soon as the engine has answered; the device session closes in the
// background, so a stalled account service cannot hold "已连接" on a stopped tunnel.
QCoro::Task<> WindowsClientShellState::stopTunnel() {
    const Presence present(this);
    co_await vpn_.disconnect();
    if (!present) co_return;
    closeSessionInBackground();
    handleDisconnected(kNotStarted, log_level::kInfo);
}

void WindowsClientShellState::enterConnected() {
    connectedGeneration_ = newGeneration();
    connectedSince_.start();
    startSessionHeartbeat();
    startAccountHeartbeat();
    startMetrics();
    startTunnelHealthMonitor();
    loadOutletLocation();
}

quint64 WindowsClientShellState::newGeneration() {
    return ++generation_;
}

// Connected, and no path has decided to end the connection yet.
bool WindowsClientShellState::live() const {
    return connected_ && generation_ == connectedGeneration_;
}

// The ending of a connection the user did not ask for: the engine first, then the device
// session, then the stopped state. Work still waiting for the connection is stale from the start.
QCoro::Task<> WindowsClientShellState::endConnection(QString message) {
    const Presence present(this);
    const quint64 ending = newGeneration();
    try {
        co_await vpn_.disconnect();
    } catch (const std::exception&) {
        // The engine is asked again by the next start; the state must still end.
    }
    if (!present) co_return;
    co_await disconnectSession();
    // Another ending or the user's own stop took over meanwhile and has shown its message.
    if (!present || generation_ != ending) co_return;
    handleDisconnected(message, log_level::kWarning);
}

void WindowsClientShellState::handleDisconnected(const QString& message, const QString& level) {
    newGeneration();
    stopTunnelHealthMonitor();
    stopMetrics();
    config_ = {};
    setConnected(false);
    setStatusText(message);
    if (message != kNotStarted) emit protectionChanged(message);
    setChannelText(kChannelDown);
    setFigures(0, 0, 0, 0);
    setLatencyMs(-1);
    addLog(level, message == kNotStarted ? QStringLiteral("安全通道已停止") : message);
    loadOutletLocation();
}

QCoro::Task<> WindowsClientShellState::disconnectSession() {
    // Its failure is ignored: the service ends stale sessions itself.
    co_await closeDeviceSession();
}

QCoro::Task<> WindowsClientShellState::closeSessionInBackground() {
    const Presence present(this);
    const bool closed = co_await closeDeviceSession();
    if (present && !closed) addLog(log_level::kDebug, QStringLiteral("设备会话关闭失败"));
}

// Cancels the session heartbeat and tells the service the device session has ended; false when
// the service could not be told.
QCoro::Task<bool> WindowsClientShellState::closeDeviceSession() {
    sessionHeartbeatTimer_.reset();
    if (deviceId_.isEmpty()) co_return true;
    const Presence present(this);
    ++sessionClosesPending_;
    bool closed = true;
    try {
        co_await api_.disconnectSession(deviceId_);
    } catch (const std::exception&) {
        closed = false;
    }
    if (present && --sessionClosesPending_ == 0) emit sessionClosesSettled();
    co_return closed;
}

// A registration must reach the service after the close of the previous session, or the late
// close would end the new one.
QCoro::Task<> WindowsClientShellState::waitForSessionClose() {
    while (sessionClosesPending_ > 0) {
        const Presence present(this);
        co_await qCoro(this, &WindowsClientShellState::sessionClosesSettled);
        if (!present) co_return;
    }
}

QCoro::Task<> WindowsClientShellState::loadOutletLocation() {
    const Presence present(this);
    setLocationLoading(true);
    const std::optional<OutletLocation> location = co_await outlet_.load();
    if (!present) co_return;
    // Lookups may overlap: the last one with a result wins, and nothing keeps the previous one.
    if (location && location != outletLocation_) {
        outletLocation_ = location;
        emit outletLocationChanged();
    }
    setLocationLoading(false);
}

void WindowsClientShellState::showError(const QString& message) {
    if (!tearingDown_) notices_.show(message);
}

void WindowsClientShellState::showNotice(const QString& message) {
    showError(message);
}

void WindowsClientShellState::onStatusChanged(bool connected) {
    if (tearingDown_ || connected || !live()) return;
    handleDisconnected(QStringLiteral("服务已断开"), log_level::kWarning);
}

void WindowsClientShellState::setSelectedPage(Page page) {
    if (page == selectedPage_) return;
    // The log page's view state lives only while that page is shown.
    if (selectedPage_ == Page::Log) logPage_.reset();
    selectedPage_ = page;
    emit selectedPageChanged();
}

QString WindowsClientShellState::outletLocationText() const {
    return outletLocation_ ? outletLocation_->displayText() : QString();
}

void WindowsClientShellState::networkChanged() {
    // A fresh tunnel gets its first check on schedule; a change right after the connect is
    // usually the tunnel's own adapter appearing.
    if (!live() || connectedSince_.elapsed() < timings_.firstHealthCheck.count()) return;
    checkAndRecoverTunnel();
}

// Where the platform can tell, a network that changed or came back gets an immediate check:
// a tunnel that died across sleep or a Wi-Fi change should not wait for the next tick.
void WindowsClientShellState::watchNetwork() {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                if (reachability == QNetworkInformation::Reachability::Online) networkChanged();
            });
    connect(information, &QNetworkInformation::transportMediumChanged, this, [this, information] {
        if (information->reachability() != QNetworkInformation::Reachability::Disconnected)
            networkChanged();
    });
}

std::unique_ptr<QTimer> WindowsClientShellState::startPeriodic(std::chrono::milliseconds period,
                                                               std::function<void()> work) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(period);
    connect(timer.get(), &QTimer::timeout, this, std::move(work));
    timer->start();
    return timer;
}

void WindowsClientShellState::clearLogs() {
    heldLog_.clear();
    log_.clear();
}

void WindowsClientShellState::addLog(const QString& level, const QString& message) {
    if (tearingDown_) return;
    appendLog({WindowsLogEntry{QDateTime::currentDateTime(), level, message}});
}

void WindowsClientShellState::appendLog(QList<WindowsLogEntry> entries) {
    if (viewShown_) {
        log_.append(std::move(entries));
        return;
    }
    // Only the newest entries would survive the model's trim anyway.
    heldLog_.append(std::move(entries));
    if (heldLog_.size() > WindowsLogModel::kMaxEntries)
        heldLog_.remove(0, heldLog_.size() - WindowsLogModel::kMaxEntries);
}

void WindowsClientShellState::setViewShown(bool shown) {
    if (shown == viewShown_) return;
    viewShown_ = shown;
    adjustLogPoll();
    if (!shown) {
        statsTimer_.reset();
        return;
    }
    if (!heldLog_.isEmpty()) log_.append(std::exchange(heldLog_, {}));
    // Only while the figures are live: a connection's metrics run from its start to its end.
    if (latencyTimer_) startTrafficSample();
}

QCoro::Task<> WindowsClientShellState::pollNativeLogs() {
    if (connectPending_) co_return;
    const Presence present(this);
    QString text;
    try {
        text = co_await vpn_.getLog();
    } catch (const std::exception&) {
        co_return;
    }
    // Most polls find nothing new; the clock (a time-zone file check each time) is read only
    // when there is something to stamp.
    if (!present || text.isEmpty()) co_return;
    // Lines beyond what the log keeps would be trimmed at once: they are never looked at.
    QList<WindowsLogEntry> entries =
        entriesFromEngineText(text, QDateTime::currentDateTime(), WindowsLogModel::kMaxEntries);
    if (entries.isEmpty()) co_return;
    appendLog(std::move(entries));
}

// The engine's log buffer is bounded: while a core runs, or the log is on screen, it is read
// at the full pace.
void WindowsClientShellState::adjustLogPoll() {
    if (!logPollTimer_) return;
    const auto period = viewShown_ || connected_ ? timings_.logPoll : timings_.idleLogPoll;
    if (logPollTimer_->intervalAsDuration() != period) logPollTimer_->setInterval(period);
}

void WindowsClientShellState::setConnected(bool value) {
    if (value == connected_) return;
    connected_ = value;
    adjustLogPoll();
    emit connectedChanged();
}

void WindowsClientShellState::setBusy(bool value) {
    if (value == busy_) return;
    busy_ = value;
    emit busyChanged();
}

void WindowsClientShellState::setStatusText(const QString& value) {
    if (value == statusText_) return;
    statusText_ = value;
    emit statusTextChanged();
}

void WindowsClientShellState::setChannelText(const QString& value) {
    if (value == channelText_) return;
    channelText_ = value;
    emit channelTextChanged();
}

void WindowsClientShellState::setCheckingHealth(bool value) {
    if (value == checkingHealth_) return;
    checkingHealth_ = value;
    emit checkingHealthChanged();
}

void WindowsClientShellState::setLocationLoading(bool value) {
    if (value == locationLoading_) return;
    locationLoading_ = value;
    emit locationLoadingChanged();
}

void WindowsClientShellState::setFigures(double downloadRate, double uploadRate,
                                         qint64 downlinkTotal, qint64 uplinkTotal) {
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

void WindowsClientShellState::setLatencyMs(int value) {
    if (value == latencyMs_) return;
    latencyMs_ = value;
    emit latencyMsChanged();
}

}  // namespace vantrel::app
