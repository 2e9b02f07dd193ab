/*
 * Answers the account service's HTTP requests with JSON. handle() finds the route for a path, lets
 * an injected fault replace the handler's answer, and writes one log line per request. User
 * handlers first resolve the bearer token to an account, while admin handlers first pass
 * adminRefusal(). Accounts and sessions are kept in the AccountStore; the faults are kept here,
 * per path, and stay in force until they are replaced or cleared.
 */
#include "account_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <chrono>
#include <cmath>

namespace vantrel::tools {
namespace {

// Unscoped, so the values convert to the plain int that responses and faults carry; an injected
// status may be a code not listed here.
enum Status : int {
    Ok = 200,
    NoContent = 204,
    BadRequest = 400,
    Unauthorized = 401,
    Forbidden = 403,
    NotFound = 404,
    UnsupportedMediaType = 415,
};

// Ids are stored as given; anything longer than this is refused.
constexpr qsizetype kMaxIdLength = 128;

HttpResponse json(const QJsonObject& object, int status = Ok) {
    return {.status = status,
            .contentType = "application/json",
            .body = QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

// Refusals share this one shape, such as {"error":"not found"}, with the status telling them
// apart.
HttpResponse error(int status, const QString& message) {
    return json(QJsonObject{{"error", message}}, status);
}

// A parse error yields a null document, so malformed JSON, an empty body and a top-level array all
// come back as nullopt.
std::optional<QJsonObject> jsonBody(const HttpRequest& request) {
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

// Parameters and case are ignored: "Application/JSON; charset=utf-8" matches, an empty value does
// not.
bool isJson(const QByteArray& contentType) {
    return contentType.split(';').value(0).trimmed().toLower() == "application/json";
}

// An unreadable body, a missing field and a value that is not a string all give an empty id, which
// the caller has to deal with.
QString deviceIdOf(const HttpRequest& request) {
    return jsonBody(request).value_or(QJsonObject()).value("device_id").toString();
}

HttpResponse idTooLong() {
    return error(BadRequest,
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

// The methods the service knows by name; the log shows any other as OTHER.
QString methodName(const QByteArray& method) {
    // The comparison is case-sensitive, so "get" is logged as OTHER; the bytes of an unknown
    // method never reach the log.
    for (const char* known : {"GET", "POST", "PUT", "DELETE"}) {
        if (method == known) return QString::fromLatin1(known);
    }
    return QStringLiteral("OTHER");
}

}  // namespace

AccountServer::AccountServer(AccountStore& store, QTextStream& log) : store_(store), log_(log) {
    // Each path has one entry and so one method. The handlers are member pointers that
    // answerWithFault() calls on this object.
    routes_ = {
        {"/api/login", {"POST", &AccountServer::login}},
        {"/api/status", {"GET", &AccountServer::status}},
        {"/api/config", {"GET", &AccountServer::config}},
        {"/api/session/register", {"POST", &AccountServer::registerSession}},
        {"/api/session/heartbeat", {"POST", &AccountServer::heartbeat}},
        {"/api/session/disconnect", {"POST", &AccountServer::disconnectSession}},
        {"/admin/force-disconnect", {"POST", &AccountServer::forceDisconnect}},
        {"/admin/faults", {"POST", &AccountServer::setFault}},
        {"/admin/faults/clear", {"POST", &AccountServer::clearFaults}},
    };
}

HttpResponse AccountServer::handle(const HttpRequest& request) {
    const auto route = routes_.constFind(request.path);
    // The path must match exactly, and a wrong method is answered like an unknown path: GET
    // /api/login gives 404. Such requests are logged but never reach the faults.
    if (route == routes_.constEnd() || route->method != request.method) {
        logLine(request, NotFound);
        return error(NotFound, QStringLiteral("not found"));
    }
    // A copy, or a default Fault for a path without one. The handler may itself change faults_,
    // yet the delay below still comes from the fault in force when the request arrived.
    const Fault fault = faults_.value(request.path);
    HttpResponse response = answerWithFault(fault, request, route->handler);
    // Logged after the handler has run, so the line shows the status actually answered, an
    // injected one included.
    logLine(request, response.status);
    // The delay is only recorded in the response; nothing waits here.
    response.delay = std::chrono::milliseconds(fault.delayMs);
    return response;
}

HttpResponse AccountServer::answerWithFault(const Fault& fault, const HttpRequest& request,
                                            Handler handler) {
    // A status takes precedence over a malformed body, and with either one the handler does not
    // run, so the store stays unchanged. A fault with only a delay falls through to the real
    // handler.
    if (fault.status) {
        // HTTP allows no body with 204, so this one skips the usual error object.
        if (*fault.status == NoContent) return {.status = NoContent};
        return error(*fault.status, QStringLiteral("injected fault"));
    }
    // The JSON breaks off after its first key, so the client's parser fails although the content
    // type is right.
    if (fault.malformedBody) return {.contentType = "application/json", .body = "{\"token\": "};
    return (this->*handler)(request);
}

void AccountServer::logLine(const HttpRequest& request, int status) {
    // Path only: the query and body may carry what the log must not, and headers hold tokens.
    const Account* account = authenticated(request);
    log_ << QDateTime::currentDateTimeUtc().toString(Qt::ISODate) << ' '
         << methodName(request.method) << ' ' << escapedForLog(request.path) << ' ' << status;
    // The name appears only when the request's token resolves to an account, so a sign-in without
    // a token is logged without one.
    if (account) log_ << " user=" << escapedForLog(account->username);
    log_ << Qt::endl;
}

// Refuses an admin request from anyone but the operator, or one whose body is not declared JSON:
// a web page can send a plain-text POST anywhere unasked, a JSON one only after a preflight that
// this service never grants.
std::optional<HttpResponse> AccountServer::adminRefusal(const HttpRequest& request) const {
    // Checked before the content type, so a caller failing both gets this refusal.
    if (const auto refused = admin_.refusal(request)) return error(refused->first, refused->second);
    if (!isJson(request.header("content-type"))) {
        return error(UnsupportedMediaType,
                     QStringLiteral("admin endpoints take application/json bodies"));
    }
    return std::nullopt;
}

const Account* AccountServer::authenticated(const HttpRequest& request) const {
    const QByteArray header = request.header("authorization");
    // The scheme is matched with exactly this case and one space; its 7 characters are cut off, so
    // "Bearer abc" looks up "abc". Null means not signed in.
    if (!header.startsWith("Bearer ")) return nullptr;
    return store_.accountForToken(QString::fromUtf8(header.mid(7)));
}

HttpResponse AccountServer::login(const HttpRequest& request) {
    const auto body = jsonBody(request);
    if (!body) return error(BadRequest, QStringLiteral("body must be a JSON object"));
    const QString username = body->value("username").toString();
    // Missing fields reach the store as empty strings. An unknown name and a wrong password get
    // the same answer.
    const auto token = store_.signIn(username, body->value("password").toString());
    if (!token) return error(Unauthorized, QStringLiteral("wrong user name or password"));
    // Relies on the store resolving a token as soon as signIn() has issued it; the result is used
    // without a null check.
    const Account* account = store_.accountForToken(*token);
    return json(QJsonObject{{"token", *token}, {"username", account->displayName}});
}

HttpResponse AccountServer::status(const HttpRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Unauthorized, QStringLiteral("not signed in"));
    // An expired account is answered too, so the client can show the expiry; config and
    // registration refuse it with 403.
    return json(QJsonObject{
        {"username", account->displayName},
        {"expiry_date", account->expiryDate.toString(Qt::ISODate)},
        {"days_remaining", account->remainingDays()},
        {"is_expired", account->isExpired()},
    });
}

HttpResponse AccountServer::config(const HttpRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Unauthorized, QStringLiteral("not signed in"));
    if (account->isExpired()) return error(Forbidden, QStringLiteral("account expired"));
    return json(account->config);
}

HttpResponse AccountServer::registerSession(const HttpRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Unauthorized, QStringLiteral("not signed in"));
    // The id is checked before the expiry, so an expired account that sends no device_id gets 400,
    // not 403.
    const QString deviceId = deviceIdOf(request);
    if (deviceId.isEmpty()) return error(BadRequest, QStringLiteral("device_id missing"));
    // 128 characters pass, 129 are refused; size() counts UTF-16 units.
    if (deviceId.size() > kMaxIdLength) return idTooLong();
    if (account->isExpired()) return error(Forbidden, QStringLiteral("account expired"));
    store_.registerSession(account->username, deviceId);
    return json(QJsonObject{{"registered", true}});
}

HttpResponse AccountServer::heartbeat(const HttpRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Unauthorized, QStringLiteral("not signed in"));
    const QString deviceId = deviceIdOf(request);
    if (deviceId.size() > kMaxIdLength) return idTooLong();
    // An empty optional means no session and becomes 404, while a contained false is an ordinary
    // 200 answer. Expiry is not checked here.
    const std::optional<bool> disconnect = store_.heartbeat(account->username, deviceId);
    if (!disconnect) return error(NotFound, QStringLiteral("no session for this device"));
    return json(QJsonObject{{"disconnect", *disconnect}});
}

HttpResponse AccountServer::disconnectSession(const HttpRequest& request) {
    const Account* account = authenticated(request);
    if (!account) return error(Unauthorized, QStringLiteral("not signed in"));
    const QString deviceId = deviceIdOf(request);
    if (deviceId.size() > kMaxIdLength) return idTooLong();
    // An expired account may still end its session, as only the token is checked.
    if (!store_.endSession(account->username, deviceId)) {
        return error(NotFound, QStringLiteral("no session for this device"));
    }
    return json(QJsonObject{{"ended", true}});
}

HttpResponse AccountServer::forceDisconnect(const HttpRequest& request) {
    if (auto refusal = adminRefusal(request)) return std::move(*refusal);
    // An unreadable body counts as an empty object, so the store is then asked with two empty
    // strings.
    const QJsonObject body = jsonBody(request).value_or(QJsonObject());
    const QString username = body.value("username").toString();
    const QString deviceId = body.value("device_id").toString();
    if (username.size() > kMaxIdLength || deviceId.size() > kMaxIdLength) return idTooLong();
    // The store's count goes back to the operator; zero sessions is still a 200.
    const int marked = store_.requestDisconnect(username, deviceId);
    return json(QJsonObject{{"sessions", marked}});
}

HttpResponse AccountServer::setFault(const HttpRequest& request) {
    if (auto refusal = adminRefusal(request)) return std::move(*refusal);
    const auto body = jsonBody(request);
    // The whole body is checked before the fault is stored, so a refused request leaves the
    // existing faults as they were. The path is not compared with the routes.
    if (!body || !body->value("path").isString()) {
        return error(BadRequest, QStringLiteral("a fault needs a \"path\""));
    }
    Fault fault;
    const QJsonValue status = body->value("status");
    // An absent status leaves the fault without one. A present value that is not a number, null
    // included, reads as -1 and fails the range check, and 404.5 fails the comparison with its
    // floor.
    if (!status.isUndefined()) {
        // Anything else would be written out as an invalid status line.
        const double code = status.toDouble(-1);
        if (code < 100 || code > 599 || code != std::floor(code)) {
            return error(BadRequest,
                         QStringLiteral("a fault status is a whole number from 100 to 599"));
        }
        fault.status = static_cast<int>(code);
    }
    const QJsonValue delay = body->value("delay_ms");
    if (!delay.isUndefined()) {
        const double ms = delay.toDouble(-1);
        // Same scheme as for the status: -1 stands for a value that is not a number. 0 and 250
        // pass, 1.5 is refused.
        if (ms < 0 || ms > kMaxFaultDelayMs || ms != std::floor(ms)) {
            return error(BadRequest,
                         QStringLiteral("a fault delay_ms is a whole number from 0 to %1")
                             .arg(kMaxFaultDelayMs));
        }
        fault.delayMs = static_cast<int>(ms);
    }
    // Only a JSON true counts; an absent field or the string "true" gives false.
    fault.malformedBody = body->value("malformed").toBool();
    // Replaces an earlier fault for the path as a whole: posting status 500 and then only delay_ms
    // 200 leaves just the delay.
    faults_.insert(body->value("path").toString(), fault);
    return json(QJsonObject{{"faults", faults_.size()}});
}

HttpResponse AccountServer::clearFaults(const HttpRequest& request) {
    // The body is never read, but the request must still be declared JSON to pass this check.
    if (auto refusal = adminRefusal(request)) return std::move(*refusal);
    faults_.clear();
    return json(QJsonObject{{"faults", 0}});
}

}  // namespace vantrel::tools
