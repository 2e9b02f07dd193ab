#include "account_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <memory>

namespace vantrel::tools {
namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

// Ids are stored as given; anything longer than this is refused.
constexpr qsizetype kMaxIdLength = 128;

QHttpServerResponse error(Status status, const QString& message) {
    return QHttpServerResponse(QJsonObject{{"error", message}}, status);
}

std::optional<QJsonObject> jsonBody(const QHttpServerRequest& request) {
    const QJsonDocument document = QJsonDocument::fromJson(request.body());
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

bool isJson(const QByteArray& contentType) {
    return contentType.split(';').value(0).trimmed().toLower() == "application/json";
}

// Refuses an admin request from another machine, or one whose body is not declared JSON: a web
// page can send a plain-text POST anywhere unasked, a JSON one only after a preflight that this
// service never grants.
std::optional<QHttpServerResponse> adminRefusal(const QHttpServerRequest& request) {
    if (!request.remoteAddress().isLoopback()) {
        return error(Status::Forbidden, QStringLiteral("admin endpoints answer loopback only"));
    }
    if (!isJson(request.value("Content-Type"))) {
        return error(Status::UnsupportedMediaType,
                     QStringLiteral("admin endpoints take application/json bodies"));
    }
    return std::nullopt;
}

QString deviceIdOf(const QHttpServerRequest& request) {
    return jsonBody(request).value_or(QJsonObject()).value("device_id").toString();
}

QHttpServerResponse idTooLong() {
    return error(Status::BadRequest,
                 QStringLiteral("ids are at most %1 characters long").arg(kMaxIdLength));
}

// Backslashes doubled, control characters and line separators as \xHH or \uHHHH: each request
// stays one line, and the line says unambiguously what was sent.
QString escapedForLog(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        const bool control = c.category() == QChar::Other_Control ||
                             c.category() == QChar::Separator_Line ||
                             c.category() == QChar::Separator_Paragraph;
        if (c == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (control && c.unicode() <= 0xFF) {
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        } else if (control) {
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        } else {
            escaped += c;
        }
    }
    return escaped;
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

quint16 AccountServer::start(const QHostAddress& address, quint16 port,
                             const ConnectionLimits& limits) {
    auto server = std::make_unique<GuardedTcpServer>(limits);
    if (!server->listen(address, port)) return 0;
    const quint16 listening = server->serverPort();
    bind(server.release());  // parented to this server
    return listening;
}

bool AccountServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    const auto route = routes_.constFind(path);
    if (route == routes_.constEnd() || route->method != request.method()) return false;

    const Fault fault = faults_.value(path);
    auto response =
        std::make_shared<QHttpServerResponse>(answerWithFault(fault, request, route->handler));
    logLine(request, static_cast<int>(response->statusCode()));
    answer(socket, makeResponder(request, socket), response, fault.delayMs);
    return true;
}

void AccountServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    logLine(request, 404);
    answer(
        socket, makeResponder(request, socket),
        std::make_shared<QHttpServerResponse>(error(Status::NotFound, QStringLiteral("not found"))),
        0);
}

void AccountServer::answer(QTcpSocket* socket, QHttpServerResponder responder,
                           std::shared_ptr<QHttpServerResponse> response, int delayMs) {
    ConnectionGuard* guard = ConnectionGuard::of(socket);
    if (guard) guard->requestArrived();
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    const auto write = [response, held, socket] {
        response->write(std::move(*held));
        if (ConnectionGuard* guard = ConnectionGuard::of(socket)) guard->answered();
    };
    if (delayMs > 0) {
        // The socket as context: a client that gave up takes the pending answer with it.
        QTimer::singleShot(delayMs, socket, write);
    } else {
        write();
    }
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
         << methodName(request.method()) << ' ' << escapedForLog(request.url().path()) << ' '
         << status;
    if (account) log_ << " user=" << escapedForLog(account->username);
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
    const QString deviceId = deviceIdOf(request);
    if (deviceId.isEmpty()) return error(Status::BadRequest, QStringLiteral("device_id missing"));
    if (deviceId.size() > kMaxIdLength) return idTooLong();
    if (account->isExpired()) return error(Status::Forbidden, QStringLiteral("account expired"));
    store_.registerSession(account->username, deviceId);
    return QHttpServerResponse(QJsonObject{{"registered", true}});
}

QHttpServerResponse AccountServer::heartbeat(const QHttpServerRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Status::Unauthorized, QStringLiteral("not signed in"));
    const QString deviceId = deviceIdOf(request);
    if (deviceId.size() > kMaxIdLength) return idTooLong();
    if (!store_.hasSession(account->username, deviceId)) {
        return error(Status::NotFound, QStringLiteral("no session for this device"));
    }
    const bool disconnect = store_.takeDisconnectRequest(account->username, deviceId);
    return QHttpServerResponse(QJsonObject{{"disconnect", disconnect}});
}

QHttpServerResponse AccountServer::disconnectSession(const QHttpServerRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Status::Unauthorized, QStringLiteral("not signed in"));
    const QString deviceId = deviceIdOf(request);
    if (deviceId.size() > kMaxIdLength) return idTooLong();
    if (!store_.endSession(account->username, deviceId)) {
        return error(Status::NotFound, QStringLiteral("no session for this device"));
    }
    return QHttpServerResponse(QJsonObject{{"ended", true}});
}

QHttpServerResponse AccountServer::forceDisconnect(const QHttpServerRequest& request) {
    if (auto refusal = adminRefusal(request)) return std::move(*refusal);
    const QJsonObject body = jsonBody(request).value_or(QJsonObject());
    const QString username = body.value("username").toString();
    const QString deviceId = body.value("device_id").toString();
    if (username.size() > kMaxIdLength || deviceId.size() > kMaxIdLength) return idTooLong();
    const int marked = store_.requestDisconnect(username, deviceId);
    return QHttpServerResponse(QJsonObject{{"sessions", marked}});
}

QHttpServerResponse AccountServer::setFault(const QHttpServerRequest& request) {
    if (auto refusal = adminRefusal(request)) return std::move(*refusal);
    const auto body = jsonBody(request);
    if (!body || !body->value("path").isString()) {
        return error(Status::BadRequest, QStringLiteral("a fault needs a \"path\""));
    }
    Fault fault;
    const QJsonValue status = body->value("status");
    if (!status.isUndefined()) {
        // Anything else would be written out as an invalid status line.
        const double code = status.toDouble(-1);
        if (code < 100 || code > 599 || code != std::floor(code)) {
            return error(Status::BadRequest,
                         QStringLiteral("a fault status is a whole number from 100 to 599"));
        }
        fault.status = static_cast<int>(code);
    }
    fault.delayMs = body->value("delay_ms").toInt();
    fault.malformedBody = body->value("malformed").toBool();
    faults_.insert(body->value("path").toString(), fault);
    return QHttpServerResponse(QJsonObject{{"faults", faults_.size()}});
}

QHttpServerResponse AccountServer::clearFaults(const QHttpServerRequest& request) {
    if (auto refusal = adminRefusal(request)) return std::move(*refusal);
    faults_.clear();
    return QHttpServerResponse(QJsonObject{{"faults", 0}});
}

}  // namespace vantrel::tools
