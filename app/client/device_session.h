// The device session with the account service: the persistent device identifier, the
// registration when a connection begins, the heartbeat through which the administrator can
// force a disconnect, and the close when it ends.
#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/client/activity_log.h"
#include "app/client/connection_generation.h"
#include "app/services/api_service.h"

namespace vantrel::app {

class DeviceSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)
  public:
    // The heartbeat beats every `period`, and every `retryPeriod` while it fails: a service
    // that comes back hears from the device, and can end its session, soon after.
    DeviceSession(ApiService& api, const ConnectionGeneration& generation, ActivityLog& log,
                  std::chrono::milliseconds period, std::chrono::milliseconds retryPeriod,
                  QObject* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }
    // Reads the identifier from the preference store, making one on first use; false when the
    // store cannot be used.
    bool loadDeviceId();

    // Registers the session for the connection that has just begun, once any earlier close has
    // been answered, and starts the heartbeat.
    QCoro::Task<> begin();
    // Cancels the heartbeat and tells the service the session has ended; false when the service
    // could not be told.
    QCoro::Task<bool> close();
    // The same, for a stop whose screen does not wait: a failure is only logged.
    QCoro::Task<> closeInBackground();
    // The service no longer knows the sign-in (it answered 401): signs in again with what the
    // client holds and, while a connection is held, registers the device again, so that a
    // forced disconnect reaches it again. One renewal at a time.
    QCoro::Task<> renewSignIn();

  signals:
    void deviceIdChanged();
    // The heartbeat's answer asked this device to disconnect.
    void disconnectRequested();
    // Every close under way has been answered (or has failed).
    void closesSettled();
    // The service no longer knows the sign-in and a new one failed: the text for the window.
    void signInLost(const QString& message);

  private:
    QCoro::Task<> waitForCloses();
    QCoro::Task<> heartbeatTick();
    void beatEvery(std::chrono::milliseconds period);

    ApiService& api_;
    const ConnectionGeneration& generation_;
    ActivityLog& log_;
    const std::chrono::milliseconds heartbeatPeriod_;
    const std::chrono::milliseconds heartbeatRetryPeriod_;
    QString deviceId_;
    int closesPending_ = 0;
    bool renewing_ = false;
    bool signInLostTold_ = false;  // a failed renewal has been said and not mended since
    std::unique_ptr<QTimer> heartbeatTimer_;
};

}  // namespace vantrel::app
