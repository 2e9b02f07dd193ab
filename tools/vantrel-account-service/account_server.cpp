#include "account_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>
#include <memory>

namespace vantrel::tools {
namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

QHttpServerResponse error(Status status, const QString& message) {
    return QHttpServerResponse(QJsonObject{{"error", message}}, status);
}

std::optional<QJsonObject> jsonBody(const QHttpServerRequest& request) {
    const QJsonDocument document = QJsonDocument::fromJson(request.body());
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

QString methodName(Method method) {
    switch (method) {
        case Method::Get:
            return QStringLiteral("GET");
        case Method::Post:
            return QStringLiteral("POST");
        case Method::Put:
            return QStringLiteral("PUT");
        case Method::Delete:
            return QStringLiteral("DELETE");
        default:
            return QStringLiteral("OTHER");
    }
}

}  // namespace

AccountServer::AccountServer(AccountStore& store, QTextStream& log) : store_(store), log_(log) {
    routes_ = {
        {"/api/login", {Method::Post, &AccountServer::login}},
        {"/api/status", {Method::Get, &AccountServer::status}},
        {"/api/config", {Method::Get, &AccountServer::config}},
        {"/api/session/register", {Method::Post, &AccountServer::registerSession}},
        {"/api/session/heartbeat", {Method::Post, &AccountServer::heartbeat}},
        {"/api/session/disconnect", {Method::Post, &AccountServer::disconnectSession}},
        {"/admin/force-disconnect", {Method::Post, &AccountServer::forceDisconnect}},
        {"/admin/faults", {Method::Post, &AccountServer::setFault}},
        {"/admin/faults/clear", {Method::Post, &AccountServer::clearFaults}},
    };
}

bool AccountServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    const auto route = routes_.constFind(path);
    if (route == routes_.constEnd() || route->method != request.method()) return false;

    const Fault fault = faults_.value(path);
    auto response =
        std::make_shared<QHttpServerResponse>(answerWithFault(fault, request, route->handler));
    logLine(request, static_cast<int>(response->statusCode()));

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    const auto answer = [response, responder] { response->write(std::move(*responder)); };
    if (fault.delayMs > 0) {
        // The socket as context: a client that gave up takes the pending answer with it.
        QTimer::singleShot(fault.delayMs, socket, answer);
    } else {
        answer();
    }
    return true;
}

void AccountServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    logLine(request, 404);
    error(Status::NotFound, QStringLiteral("not found")).write(makeResponder(request, socket));
}

QHttpServerResponse AccountServer::answerWithFault(const Fault& fault,
                                                   const QHttpServerRequest& request,
                                                   Handler handler) {
    if (fault.status) {
        if (*fault.status == 204) return QHttpServerResponse(Status::NoContent);
        return error(static_cast<Status>(*fault.status), QStringLiteral("injected fault"));
    }
    if (fault.malformedBody) {
        return QHttpServerResponse(QByteArray("application/json"), QByteArray("{\"token\": "));
    }
    return (this->*handler)(request);
}

void AccountServer::logLine(const QHttpServerRequest& request, int status) {
    // Path only: the query and body may carry what the log must not, and headers hold tokens.
    const Account* account = authenticated(request);
    log_ << QDateTime::currentDateTimeUtc().toString(Qt::ISODate) << ' '
         << methodName(request.method()) << ' ' << request.url().path() << ' ' << status;
    if (account) log_ << " user=" << account->username;
    log_ << Qt::endl;
}

const Account* AccountServer::authenticated(const QHttpServerRequest& request) const {
    const QByteArray header = request.value("Authorization");
    if (!header.startsWith("Bearer ")) return nullptr;
    return store_.accountForToken(QString::fromUtf8(header.mid(7)));
}

QHttpServerResponse AccountServer::login(const QHttpServerRequest& request) {
    const auto body = jsonBody(request);
    if (!body) return error(Status::BadRequest, QStringLiteral("body must be a JSON object"));
    const QString username = body->value("username").toString();
    const auto token = store_.signIn(username, body->value("password").toString());
    if (!token) return error(Status::Unauthorized, QStringLiteral("wrong user name or password"));
    const Account* account = store_.accountForToken(*token);
    return QHttpServerResponse(QJsonObject{{"token", *token}, {"username", account->displayName}});
}

QHttpServerResponse AccountServer::status(const QHttpServerRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Status::Unauthorized, QStringLiteral("not signed in"));
    return QHttpServerResponse(QJsonObject{
        {"username", account->displayName},
        {"expiry_date", account->expiryDate.toString(Qt::ISODate)},
        {"days_remaining", account->remainingDays()},
        {"is_expired", account->isExpired()},
    });
}

QHttpServerResponse AccountServer::config(const QHttpServerRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Status::Unauthorized, QStringLiteral("not signed in"));
    if (account->isExpired()) return error(Status::Forbidden, QStringLiteral("account expired"));
    return QHttpServerResponse(account->config);
}

QHttpServerResponse AccountServer::registerSession(const QHttpServerRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Status::Unauthorized, QStringLiteral("not signed in"));
    const QString deviceId =
        jsonBody(request).value_or(QJsonObject()).value("device_id").toString();
    if (deviceId.isEmpty()) return error(Status::BadRequest, QStringLiteral("device_id missing"));
    if (account->isExpired()) return error(Status::Forbidden, QStringLiteral("account expired"));
    store_.registerSession(account->username, deviceId);
    return QHttpServerResponse(QJsonObject{{"registered", true}});
}

QHttpServerResponse AccountServer::heartbeat(const QHttpServerRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Status::Unauthorized, QStringLiteral("not signed in"));
    const QString deviceId =
        jsonBody(request).value_or(QJsonObject()).value("device_id").toString();
    if (!store_.hasSession(account->username, deviceId)) {
        return error(Status::NotFound, QStringLiteral("no session for this device"));
    }
    const bool disconnect = store_.takeDisconnectRequest(account->username, deviceId);
    return QHttpServerResponse(QJsonObject{{"disconnect", disconnect}});
}

QHttpServerResponse AccountServer::disconnectSession(const QHttpServerRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Status::Unauthorized, QStringLiteral("not signed in"));
    const QString deviceId =
        jsonBody(request).value_or(QJsonObject()).value("device_id").toString();
    if (!store_.endSession(account->username, deviceId)) {
        return error(Status::NotFound, QStringLiteral("no session for this device"));
    }
    return QHttpServerResponse(QJsonObject{{"ended", true}});
}

QHttpServerResponse AccountServer::forceDisconnect(const QHttpServerRequest& request) {
    if (!request.remoteAddress().isLoopback()) {
        return error(Status::Forbidden, QStringLiteral("admin endpoints answer loopback only"));
    }
    const QJsonObject body = jsonBody(request).value_or(QJsonObject());
    const int marked = store_.requestDisconnect(body.value("username").toString(),
                                                body.value("device_id").toString());
    return QHttpServerResponse(QJsonObject{{"sessions", marked}});
}

QHttpServerResponse AccountServer::setFault(const QHttpServerRequest& request) {
    if (!request.remoteAddress().isLoopback()) {
        return error(Status::Forbidden, QStringLiteral("admin endpoints answer loopback only"));
    }
    const auto body = jsonBody(request);
    if (!body || !body->value("path").isString()) {
        return error(Status::BadRequest, QStringLiteral("a fault needs a \"path\""));
    }
    Fault fault;
    if (body->value("status").isDouble()) fault.status = body->value("status").toInt();
    fault.delayMs = body->value("delay_ms").toInt();
    fault.malformedBody = body->value("malformed").toBool();
    faults_.insert(body->value("path").toString(), fault);
    return QHttpServerResponse(QJsonObject{{"faults", faults_.size()}});
}

QHttpServerResponse AccountServer::clearFaults(const QHttpServerRequest& request) {
    if (!request.remoteAddress().isLoopback()) {
        return error(Status::Forbidden, QStringLiteral("admin endpoints answer loopback only"));
    }
    faults_.clear();
    return QHttpServerResponse(QJsonObject{{"faults", 0}});
}

}  // namespace vantrel::tools
