// The connection itself: the user's start and stop, adopting a tunnel that is already up, the
// endings nobody asked for (an expired account, a forced disconnect), and the health check.
// A tunnel that is lost (the check finds nothing passing, the core ends, the machine wakes)
// is brought back without the user, with growing pauses and for as long as the user wants
// protection. Where the connection is lives in one ConnectionState value; the texts the home
// page shows are derived from it.
//
// Everything runs on the UI thread. Asynchronous steps check after every wait, through the
// shared ConnectionGeneration, that the client is still there and that the connection the work
// was started for has not ended or been replaced meanwhile.
#pragma once

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

#include "app/client/account_status.h"
#include "app/client/activity_log.h"
#include "app/client/client_timings.h"
#include "app/client/connection_config.h"
#include "app/client/connection_figures.h"
#include "app/client/connection_generation.h"
#include "app/client/connection_state.h"
#include "app/client/device_session.h"
#include "app/client/notice_queue.h"
#include "app/client/reconnect_schedule.h"
#include "app/client/wake_watch.h"
#include "app/services/api_service.h"
#include "app/services/vpn_service.h"

namespace vantrel::app {

class ConnectionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
    // Connected or coming back: the main action is the user's stop.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString channelText READ channelText NOTIFY channelTextChanged)
    Q_PROPERTY(bool checkingHealth READ checkingHealth NOTIFY checkingHealthChanged)
  public:
    // The parts of the client a connection drives as it begins and ends.
    struct Parts {
        ApiService& api;
        VpnService& vpn;
        ConnectionGeneration& generation;
        DeviceSession& session;
        AccountStatus& account;
        ConnectionFigures& figures;
        ActivityLog& log;
        NoticeQueue& notices;
    };

    ConnectionController(Parts parts, const ClientTimings& timings, QObject* parent = nullptr);

    const ConnectionState& state() const { return state_; }
    bool connected() const { return state_.connected(); }
    bool reconnecting() const { return state_.reconnecting(); }
    bool active() const { return state_.active(); }
    bool busy() const { return state_.busy(); }
    QString statusText() const { return app::statusText(state_); }
    QString channelText() const { return app::channelText(state_); }
    bool checkingHealth() const { return checkingHealth_; }

    Q_INVOKABLE void toggleVpn();
    // The user's own stop, asked for outside the home page (the tray): the path of "停止服务"
    // while connected, once a connect, or stop under way is through. Otherwise only
    // the engine is told to stop, should it still hold a tunnel.
    Q_INVOKABLE void stopVpn();
    // The system says the machine has just woken: a tunnel that is up may be dead however it
    // looks, one that is coming back tries again now.
    void machineWoke() { woke(); }

    // Adopts a tunnel the engine already runs, unless the user has started or is starting one.
    QCoro::Task<> restore();
    // Listens for the engine's word that the tunnel went down.
    void listenToEngine();

  public slots:
    // The network changed or came back: check the tunnel now rather than at the next tick, or
    // try again now rather than after the pause.
    void networkChanged();
    // The network is gone: a reconnection says so, and waits for it to come back.
    void networkLost();
    // The device session's heartbeat asked this device to disconnect.
    void endForcedByAdministrator() { endConnection(ConnectionState::Ending::Forced); }
    // The account expired while the connection was up.
    void endExpired() { endConnection(ConnectionState::Ending::Expired); }

  signals:
    void connectedChanged();
    void reconnectingChanged();
    void activeChanged();
    // Any change of the connection state.
    void stateChanged();
    void busyChanged();
    void statusTextChanged();
    void channelTextChanged();
    void checkingHealthChanged();
    // The connection ended without the user asking, a loss has lasted long enough to matter,
    // or a reconnection brought back a loss that was told: the text for a notification outside
    // the window.
    void protectionChanged(const QString& statusText);
    // A slice of a reconnection's pause is over, or the network or the machine came back.
    void retryDue();

  private:
    // Start and stop (connection_controller.cpp).
    QCoro::Task<> runToggle();
    QCoro::Task<> runUserStop();
    QCoro::Task<> connectTunnel();
    QCoro::Task<> stopTunnel();
    QCoro::Task<> stopReconnecting();
    void enterConnected();
    QCoro::Task<> endConnection(ConnectionState::Ending why);
    void handleDisconnected(ConnectionState::Ending why);
    void onEngineStatus(bool connected);
    void watchNetwork();
    void showError(const QString& message);
    void setState(ConnectionState state);

    // Health check and reconnection (connection_recovery.cpp).
    enum class Attempt { Back, Failed, Refused, Stale };
    enum class Pause { Over, TunnelBack, Stopped };
    // Periodic: the sites one after another. Now: all at once, for a tunnel already in doubt
    // (a silent path, a changed network, a wake, a redial), which a dead path answers sooner.
    enum class Check { Periodic, Now };
    void startHealthMonitor();
    QCoro::Task<> checkAndRecoverTunnel(Check how = Check::Periodic);
    QCoro::Task<> reconnect(ConnectionState::Loss loss);
    QCoro::Task<Attempt> redial(ConnectionGeneration::Ticket present);
    QCoro::Task<Pause> waitForRetry(std::chrono::milliseconds pause,
                                    ConnectionGeneration::Ticket present);
    void retrySoon();
    void comeBack();
    QCoro::Task<std::optional<ConnectionConfig>> configForRedial(
        ConnectionGeneration::Ticket present);
    QCoro::Task<bool> tunnelHealthy(ConnectionGeneration::Ticket present, Check how);
    void noticeLongLoss();
    void woke();
    void setCheckingHealth(bool value);

    Parts parts_;
    const ClientTimings timings_;
    ConnectionState state_;
    bool checkingHealth_ = false;
    ConnectionConfig config_;  // the current connection's parameters, kept for the redial
    QElapsedTimer connectedSince_;
    std::unique_ptr<QTimer> healthTimer_;
    CoreEndHistory coreEnds_;
    WakeWatch wakeWatch_;
    QTimer lossNotice_;         // a loss that lasts is told outside the window, once
    bool lossNoticed_ = false;  // ... and so is its return
    bool retryNow_ = false;     // the current pause was cut short
};

}  // namespace vantrel::app
