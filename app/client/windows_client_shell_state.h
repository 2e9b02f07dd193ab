// The state of the main window after sign-in, and the client's connection controller: it starts
// and stops the tunnel, adopts one that is already up, keeps every figure the pages show, runs
// the monitors and heartbeats while connected, and collects the activity log.
//
// Everything runs on the UI thread. Asynchronous steps check after every wait that the
// controller still exists (and is not being taken down) before they touch it, and work started
// for one connection checks that the connection has not ended or been replaced meanwhile.
#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/client/client_timings.h"
#include "app/client/connection_config.h"
#include "app/client/notice_queue.h"
#include "app/client/traffic_sample.h"
#include "app/client/windows_log_model.h"
#include "app/client/windows_log_page_state.h"
#include "app/services/api_service.h"
#include "app/services/outlet_location_service.h"
#include "app/services/service_endpoints.h"
#include "app/services/vpn_service.h"

namespace vantrel::app {

class WindowsClientShellState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString username READ username CONSTANT)
    Q_PROPERTY(Page selectedPage READ selectedPage WRITE setSelectedPage NOTIFY selectedPageChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString channelText READ channelText NOTIFY channelTextChanged)
    Q_PROPERTY(QString expiryDate READ expiryDate NOTIFY expiryDateChanged)
    Q_PROPERTY(int daysRemaining READ daysRemaining NOTIFY daysRemainingChanged)
    Q_PROPERTY(double downloadRate READ downloadRate NOTIFY downloadRateChanged)
    Q_PROPERTY(double uploadRate READ uploadRate NOTIFY uploadRateChanged)
    Q_PROPERTY(int latencyMs READ latencyMs NOTIFY latencyMsChanged)
    Q_PROPERTY(qint64 downlinkTotal READ downlinkTotal NOTIFY downlinkTotalChanged)
    Q_PROPERTY(qint64 uplinkTotal READ uplinkTotal NOTIFY uplinkTotalChanged)
    Q_PROPERTY(bool hasOutletLocation READ hasOutletLocation NOTIFY outletLocationChanged)
    Q_PROPERTY(QString outletLocationText READ outletLocationText NOTIFY outletLocationChanged)
    Q_PROPERTY(bool locationLoading READ locationLoading NOTIFY locationLoadingChanged)
    Q_PROPERTY(bool checkingHealth READ checkingHealth NOTIFY checkingHealthChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(vantrel::app::WindowsLogModel* logModel READ logModel CONSTANT)
    Q_PROPERTY(vantrel::app::WindowsLogPageState* logPage READ logPage CONSTANT)

  public:
    enum class Page { Home, Security, Log };
    Q_ENUM(Page)

    // `api` has signed in and must outlive the controller. Engine calls and notifications go
    // through `messenger`.
    WindowsClientShellState(ApiService& api, QString username, channel::BinaryMessenger& messenger,
                            ServiceEndpoints endpoints, ClientTimings timings = {},
                            QObject* parent = nullptr);
    // Stops every timer and drops work in flight; the tunnel and the device session are left
    // as they are.
    ~WindowsClientShellState() override;

    // The start-up steps: first log entry, bootstrap, status refresh, log poll, status
    // listener.
    void start();

    Q_INVOKABLE void toggleVpn();
    // The user's own stop, asked for outside the home page (the tray): the path of "停止服务"
    // while connected, once a connect, stop or recovery under way is through. Otherwise only
    // the engine is told to stop, should it still hold a tunnel.
    Q_INVOKABLE void stopVpn();
    Q_INVOKABLE void clearLogs();
    // Queues a notice for the message bar.
    void showNotice(const QString& message);

    const QString& username() const { return username_; }
    Page selectedPage() const { return selectedPage_; }
    void setSelectedPage(Page page);
    bool connected() const { return connected_; }
    bool busy() const { return busy_; }
    const QString& statusText() const { return statusText_; }
    const QString& channelText() const { return channelText_; }
    const QString& expiryDate() const { return expiryDate_; }
    int daysRemaining() const { return daysRemaining_; }
    double downloadRate() const { return downloadRate_; }
    double uploadRate() const { return uploadRate_; }
    int latencyMs() const { return latencyMs_; }
    qint64 downlinkTotal() const { return downlinkTotal_; }
    qint64 uplinkTotal() const { return uplinkTotal_; }
    bool hasOutletLocation() const { return outletLocation_.has_value(); }
    QString outletLocationText() const;
    const std::optional<OutletLocation>& outletLocation() const { return outletLocation_; }
    bool locationLoading() const { return locationLoading_; }
    bool checkingHealth() const { return checkingHealth_; }
    const QString& notice() const { return notices_.current(); }
    const QString& deviceId() const { return deviceId_; }
    WindowsLogModel* logModel() { return &log_; }
    WindowsLogPageState* logPage() { return &logPage_; }

  public slots:
    // The network changed or came back: check the tunnel now rather than at the next tick.
    void networkChanged();
    // Whether anyone can see the window. While it is hidden the figures only the screen shows
    // (the traffic sample) are not taken and log entries wait outside the model, so a window
    // in the tray costs no work; shown again, both catch up at once. What the connection
    // needs (health check, heartbeats, latency, the engine's log poll) runs either way; only
    // with no tunnel up does the log poll slow down.
    void setViewShown(bool shown);

  signals:
    void selectedPageChanged();
    void connectedChanged();
    void busyChanged();
    void statusTextChanged();
    void channelTextChanged();
    void expiryDateChanged();
    void daysRemainingChanged();
    void downloadRateChanged();
    void uploadRateChanged();
    void latencyMsChanged();
    void downlinkTotalChanged();
    void uplinkTotalChanged();
    void outletLocationChanged();
    void locationLoadingChanged();
    void checkingHealthChanged();
    void noticeChanged();
    // Every device session close under way has been answered (or has failed).
    void sessionClosesSettled();
    // The connection ended without the user asking, or an automatic recovery brought it back:
    // the text the window shows for it, for a notification outside the window.
    void protectionChanged(const QString& statusText);

  private:
    // Whether the controller is still there to act on after a wait, and whether the connection
    // the work was started for is still the current one.
    class Presence {
      public:
        explicit Presence(const WindowsClientShellState* state)
            : state_(state), generation_(state->generation_) {}
        explicit operator bool() const { return state_ && !state_->tearingDown_; }
        bool current() const { return *this && state_->generation_ == generation_; }

      private:
        QPointer<const WindowsClientShellState> state_;
        quint64 generation_;
    };

    // Connection controller.
    QCoro::Task<> bootstrap();
    bool initDeviceId();
    QCoro::Task<> loadStatus();
    QCoro::Task<> restoreConnectionState();
    QCoro::Task<> runToggle();
    QCoro::Task<> runUserStop();
    QCoro::Task<> connectTunnel();
    QCoro::Task<> stopTunnel();
    void enterConnected();
    quint64 newGeneration();
    bool live() const;
    QCoro::Task<> endConnection(QString message);
    void handleDisconnected(const QString& message, const QString& level);
    QCoro::Task<> disconnectSession();
    QCoro::Task<> closeSessionInBackground();
    QCoro::Task<bool> closeDeviceSession();
    QCoro::Task<> waitForSessionClose();
    QCoro::Task<> loadOutletLocation();
    void showError(const QString& message);
    void onStatusChanged(bool connected);

    // Monitors and heartbeats.
    void startTunnelHealthMonitor();
    void stopTunnelHealthMonitor();
    QCoro::Task<> checkAndRecoverTunnel();
    QCoro::Task<> recoverTunnel(Presence present);
    QCoro::Task<bool> tunnelHealthy(Presence present);
    void startMetrics();
    void stopMetrics();
    void startTrafficSample();
    QCoro::Task<> refreshStats();
    QCoro::Task<> refreshLatency();
    void startAccountHeartbeat();
    QCoro::Task<> accountHeartbeatTick();
    QCoro::Task<> startSessionHeartbeat();
    QCoro::Task<> sessionHeartbeatTick();

    // Activity log.
    void addLog(const QString& level, const QString& message);
    void appendLog(QList<WindowsLogEntry> entries);
    void adjustLogPoll();
    QCoro::Task<> pollNativeLogs();

    std::unique_ptr<QTimer> startPeriodic(std::chrono::milliseconds period,
                                          std::function<void()> work);
    void watchNetwork();

    void setConnected(bool value);
    void setBusy(bool value);
    void setStatusText(const QString& value);
    void setChannelText(const QString& value);
    void setCheckingHealth(bool value);
    void setLocationLoading(bool value);
    void setFigures(double downloadRate, double uploadRate, qint64 downlinkTotal,
                    qint64 uplinkTotal);
    void setLatencyMs(int value);

    ApiService& api_;
    const QString username_;
    const ClientTimings timings_;
    VpnService vpn_;
    OutletLocationService outlet_;
    WindowsLogModel log_;
    WindowsLogPageState logPage_{log_};
    NoticeQueue notices_;

    Page selectedPage_ = Page::Home;
    bool connected_ = false;
    bool busy_ = false;
    QString statusText_;
    QString channelText_;
    QString expiryDate_ = QStringLiteral("--");
    int daysRemaining_ = 0;
    QString deviceId_;
    ConnectionConfig config_;
    std::optional<OutletLocation> outletLocation_;
    bool locationLoading_ = true;
    bool checkingHealth_ = false;
    double downloadRate_ = 0;
    double uploadRate_ = 0;
    int latencyMs_ = -1;
    qint64 downlinkTotal_ = 0;
    qint64 uplinkTotal_ = 0;
    std::optional<TrafficSample> lastSample_;
    bool connectPending_ = false;  // a connect awaits its answer or its refusal's log text
    bool viewShown_ = true;
    QList<WindowsLogEntry> heldLog_;  // entries of a hidden window, at most the model's limit
    bool tearingDown_ = false;

    // Changes whenever the controller enters or leaves Connected (leaving counts from the moment
    // a path decides to end the connection) and whenever a toggle starts.
    quint64 generation_ = 0;
    quint64 connectedGeneration_ = 0;  // the generation the current connection began
    QElapsedTimer connectedSince_;
    int sessionClosesPending_ = 0;

    std::unique_ptr<QTimer> statusTimer_;
    std::unique_ptr<QTimer> accountHeartbeatTimer_;
    std::unique_ptr<QTimer> sessionHeartbeatTimer_;
    std::unique_ptr<QTimer> statsTimer_;
    std::unique_ptr<QTimer> latencyTimer_;
    std::unique_ptr<QTimer> logPollTimer_;
    std::unique_ptr<QTimer> healthTimer_;
};

}  // namespace vantrel::app
