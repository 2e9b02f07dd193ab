// Client of the account service: sign-in with a bearer token kept in memory only, the account
// status, the connection configuration, and the device session (register, heartbeat,
// disconnect). Every operation fails with a ServiceError; see service_error.h for the texts.
#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <optional>

#include "app/services/http_exchange.h"
#include "app/services/service_timings.h"

namespace vantrel::app {

// A request body: a flat JSON object of texts, members in this order.
using FlatObject = QList<QPair<QString, QString>>;

class ApiService : public QObject {
    Q_OBJECT
  public:
    explicit ApiService(QUrl baseUrl, ServiceTimings timings = {}, QObject* parent = nullptr);

    // The sign-in response; its "token" replaces the stored one (absent when it has none).
    QCoro::Task<QJsonObject> login(QString username, QString password);
    // Signs in again with the account and password of the last successful sign-in, kept in
    // memory only; false when there is none or the service refused them. Signed-in calls fail
    // with a Rejected ServiceError when the service no longer knows the sign-in.
    QCoro::Task<bool> signInAgain();
    QCoro::Task<QJsonObject> getStatus();
    QCoro::Task<QJsonObject> getConfig(QString deviceId);
    // True only when the service accepted the session (status 200).
    QCoro::Task<bool> registerSession(QString deviceId);
    // True when the service asks this device to disconnect.
    QCoro::Task<bool> heartbeat(QString deviceId);
    // Completes whatever the service answers.
    QCoro::Task<> disconnectSession(QString deviceId);

  private:
    HeaderList authHeaders() const;
    void requireToken() const;
    QUrl endpoint(const QString& path) const;
    QCoro::Task<HttpResponse> get(const QUrl& url, HeaderList headers) const;
    QCoro::Task<HttpResponse> post(const QString& path, HeaderList headers,
                                   const FlatObject& body) const;

    QUrl baseUrl_;
    ServiceTimings timings_;
    std::optional<QString> token_;
    struct Credentials {
        QString username;
        QString password;
    };
    std::optional<Credentials> credentials_;
};

}  // namespace vantrel::app
