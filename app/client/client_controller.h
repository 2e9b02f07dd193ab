// The state of the main window after sign-in: the signed-in client's parts (the connection, the
// device session, the account status, the figures and the activity log), each an object of its
// own that QML reads as a constant property, and what belongs to the window itself (the page
// shown, the notices).
//
// Everything runs on the UI thread. The parts share one ConnectionGeneration, so work that
// waited checks that the client is still there and that its connection is still the current one.
#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/client/account_status.h"
#include "app/client/activity_log.h"
#include "app/client/client_timings.h"
#include "app/client/connection_controller.h"
#include "app/client/connection_figures.h"
#include "app/client/connection_generation.h"
#include "app/client/device_session.h"
#include "app/client/notice_queue.h"
#include "app/services/api_service.h"
#include "app/services/outlet_location_service.h"
#include "app/services/service_endpoints.h"
#include "app/services/vpn_service.h"

namespace vantrel::app {

class ClientController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString username READ username CONSTANT)
    Q_PROPERTY(Page selectedPage READ selectedPage WRITE setSelectedPage NOTIFY selectedPageChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(vantrel::app::ConnectionController* connection READ connection CONSTANT)
    Q_PROPERTY(vantrel::app::DeviceSession* session READ session CONSTANT)
    Q_PROPERTY(vantrel::app::AccountStatus* account READ account CONSTANT)
    Q_PROPERTY(vantrel::app::ConnectionFigures* figures READ figures CONSTANT)
    Q_PROPERTY(vantrel::app::ActivityLog* log READ log CONSTANT)

  public:
    enum class Page { Home, Security, Log };
    Q_ENUM(Page)

    // `api` has signed in and must outlive the controller. Engine calls and notifications go
    // through `messenger`.
    ClientController(ApiService& api, QString username, channel::BinaryMessenger& messenger,
                     ServiceEndpoints endpoints, ClientTimings timings = {},
                     QObject* parent = nullptr);
    // Stops every timer and drops work in flight; the tunnel and the device session are left
    // as they are.
    ~ClientController() override;

    // The start-up steps: first log entry, bootstrap, status refresh, log poll, engine listener.
    void start();
    // Queues a notice for the message bar.
    void showNotice(const QString& message);

    const QString& username() const { return username_; }
    Page selectedPage() const { return selectedPage_; }
    void setSelectedPage(Page page);
    const QString& notice() const { return notices_.current(); }

    ConnectionController* connection() { return &connection_; }
    DeviceSession* session() { return &session_; }
    AccountStatus* account() { return &account_; }
    ConnectionFigures* figures() { return &figures_; }
    ActivityLog* log() { return &log_; }

  public slots:
    // Whether anyone can see the window. While it is hidden the figures only the screen shows
    // (the traffic sample) are not taken and log entries wait outside the model, so a window
    // in the tray costs no work; shown again, both catch up at once. What the connection
    // needs (health check, heartbeats, latency, the engine's log poll) runs either way; only
    // with no tunnel up does the log poll slow down.
    void setViewShown(bool shown);

  signals:
    void selectedPageChanged();
    void noticeChanged();

  private:
    QCoro::Task<> bootstrap();

    const QString username_;
    const ClientTimings timings_;
    Page selectedPage_ = Page::Home;
    ConnectionGeneration generation_;
    NoticeQueue notices_;
    VpnService vpn_;
    OutletLocationService outlet_;
    ActivityLog log_;
    DeviceSession session_;
    AccountStatus account_;
    ConnectionFigures figures_;
    ConnectionController connection_;
};

}  // namespace vantrel::app
