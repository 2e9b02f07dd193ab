// The signed-in account's status: its expiry date and days left, refreshed on a period, and the
// heartbeat that finds an account expired while a connection is up.
#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/client/connection_generation.h"
#include "app/services/api_service.h"

namespace vantrel::app {

class AccountStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString expiryDate READ expiryDate NOTIFY expiryDateChanged)
    Q_PROPERTY(int daysRemaining READ daysRemaining NOTIFY daysRemainingChanged)
  public:
    struct Periods {
        std::chrono::milliseconds refresh;    // the figures on the home page
        std::chrono::milliseconds heartbeat;  // the expiry check while connected
    };

    AccountStatus(ApiService& api, const ConnectionGeneration& generation, Periods periods,
                  QObject* parent = nullptr);

    const QString& expiryDate() const { return expiryDate_; }
    int daysRemaining() const { return daysRemaining_; }

    // Asks the service once; a failure keeps the figures shown.
    QCoro::Task<> load();
    // Refreshes the figures from now on.
    void startRefresh();
    // (Re)starts the expiry check for the connection that has just begun.
    void startHeartbeat();

  signals:
    void expiryDateChanged();
    void daysRemainingChanged();
    // The account has expired while a connection was up.
    void expired();
    // The service no longer knows the sign-in (it answered 401).
    void signInRejected();

  private:
    QCoro::Task<> heartbeatTick();

    ApiService& api_;
    const ConnectionGeneration& generation_;
    const Periods periods_;
    QString expiryDate_ = QStringLiteral("--");
    int daysRemaining_ = 0;
    std::unique_ptr<QTimer> refreshTimer_;
    std::unique_ptr<QTimer> heartbeatTimer_;
};

}  // namespace vantrel::app
