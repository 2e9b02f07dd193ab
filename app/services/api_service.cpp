/*
 * Turns account operations into HTTP requests, and the answers into JSON objects, flags or
 * ServiceError exceptions. Login stores the bearer token that the signed-in calls need; they throw
 * before sending anything when there is none. Each call builds a flat JSON body or a query, sends
 * it through post or get, and has the status judged before a body is decoded. Apart from the
 * session disconnect, signed-in calls raise a 401 as Rejected, and signInAgain can then repeat the
 * login from credentials kept in memory.
 */
#include "api_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

#include "response_text.h"
#include "service_error.h"

namespace vantrel::app {
namespace {

const QByteArray kJsonContentType = "application/json";
const QString kDeviceName = QStringLiteral("Windows");

QByteArray quotedJson(const QString& text) {
    // A one-element array lets QJsonDocument do the escaping; the brackets are cut off.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The quotes stay: the text ab serialises to 6 bytes with its brackets, and mid(1, 4) keeps
    // the quoted 4.
    return array.mid(1, array.size() - 2);
}

// Request bodies are flat objects of texts; members keep the order given.
QByteArray flatJsonObject(const FlatObject& members) {
    QByteArray json = "{";
    for (const auto& [key, value] : members) {
        // A size above 1 means a member already follows the brace, so the first gets no comma and
        // an empty list gives {}.
        if (json.size() > 1) json += ',';
        json += quotedJson(key) + ':' + quotedJson(value);
    }
    return json + '}';
}

[[noreturn]] void throwDecodeError(const QString& what) {
    throw ServiceError(ServiceError::Kind::Decode,
                       QStringLiteral("Invalid response from the account service: %1").arg(what));
}

QJsonObject decodeObject(const HttpResponse& response) {
    const auto text = decodeResponseText(response.contentType, response.body);
    if (!text) throwDecodeError(QStringLiteral("body is not valid text in its charset"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    // Tested before isObject, because a failed parse also yields a non-object and the parser's
    // reason would be lost.
    if (parseError.error != QJsonParseError::NoError) {
        throwDecodeError(QStringLiteral("body is not JSON (%1)").arg(parseError.errorString()));
    }
    if (!document.isObject()) throwDecodeError(QStringLiteral("body is not a JSON object"));
    return document.object();
}

constexpr int kUnauthorized = 401;

// A signed-in call the service answers with 401 has lost its sign-in (the service forgot the
// token, as after its restart): a failure of its own kind, with the usual text.
void throwIfRejected(const HttpResponse& response, const QString& failureMessage) {
    // Must run before objectOrHttpError, which would report a 401 as an ordinary Http failure.
    // Login skips this check, so a 401 there is of kind Http.
    if (response.status != kUnauthorized) return;
    throw ServiceError(ServiceError::Kind::Rejected,
                       QStringLiteral("%1: %2").arg(failureMessage).arg(response.status));
}

// Operations whose only success is 200 and whose answer is an object.
QJsonObject objectOrHttpError(const HttpResponse& response, const QString& failureMessage) {
    if (response.status != 200) {
        throw ServiceError(ServiceError::Kind::Http,
                           QStringLiteral("%1: %2").arg(failureMessage).arg(response.status));
    }
    return decodeObject(response);
}

}  // namespace

ApiService::ApiService(QUrl baseUrl, ServiceTimings timings, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), timings_(timings) {}

// The texts are taken by value because they are read again after the wait, when the caller's own
// may be gone.
QCoro::Task<QJsonObject> ApiService::login(QString username, QString password) {
    QPointer<ApiService> self(this);
    const HeaderList headers{{QByteArray("Content-Type"), kJsonContentType}};
    const FlatObject body{{"username", username}, {"password", password}};
    const HttpResponse response = co_await post(QString("/api/login"), headers, body);
    QJsonObject object = objectOrHttpError(response, tr("登录失败"));

    const QJsonValue token = object.value("token");
    // A missing or null token passes and leaves the service signed out; a number such as 42 throws
    // before the stored token is touched.
    if (!token.isUndefined() && !token.isNull() && !token.isString()) {
        throwDecodeError(QStringLiteral("\"token\" is not a text"));
    }
    // The service may be destroyed during the wait; the caller still gets the object, but nothing
    // is stored.
    if (self) {
        self->token_ = token.isString() ? std::optional(token.toString()) : std::nullopt;
        // Kept in memory only, for a sign-in the service has forgotten.
        if (self->token_) self->credentials_ = Credentials{username, password};
    }
    co_return object;
}

QCoro::Task<bool> ApiService::signInAgain() {
    if (!credentials_) co_return false;
    QPointer<ApiService> self(this);
    const Credentials credentials = *credentials_;
    try {
        co_await login(credentials.username, credentials.password);
    } catch (const std::exception&) {
        co_return false;
    }
    // Login can return normally without a token, so success is judged by the token, and only after
    // checking that the service still exists.
    co_return self && self->token_.has_value();
}

QCoro::Task<QJsonObject> ApiService::getStatus() {
    requireToken();
    const QUrl url = endpoint("/api/status");
    const HttpResponse response = co_await get(url, authHeaders());
    throwIfRejected(response, tr("获取状态失败"));
    co_return objectOrHttpError(response, tr("获取状态失败"));
}

QCoro::Task<QJsonObject> ApiService::getConfig(QString deviceId) {
    requireToken();
    QUrlQuery query;
    // An empty id is left out of the query rather than sent as an empty value.
    if (!deviceId.isEmpty()) query.addQueryItem("device_id", deviceId);
    query.addQueryItem("device_name", kDeviceName);
    QUrl url = endpoint("/api/config");
    // The query is already percent-encoded, so strict mode takes it without trying to repair it.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);

    const HttpResponse response = co_await get(url, authHeaders());
    throwIfRejected(response, tr("获取配置失败"));
    co_return objectOrHttpError(response, tr("获取配置失败"));
}

QCoro::Task<bool> ApiService::registerSession(QString deviceId) {
    requireToken();
    const FlatObject body{{"device_id", deviceId}, {"device_name", kDeviceName}};
    const HttpResponse response =
        co_await post(QString("/api/session/register"), authHeaders(), body);
    throwIfRejected(response, tr("设备会话注册失败"));
    // Statuses other than 200 and 401 give false rather than an exception; the body is not read.
    co_return response.status == 200;
}

QCoro::Task<bool> ApiService::heartbeat(QString deviceId) {
    requireToken();
    const FlatObject body{{"device_id", deviceId}};
    const HttpResponse response =
        co_await post(QString("/api/session/heartbeat"), authHeaders(), body);
    throwIfRejected(response, tr("设备会话心跳失败"));
    // False means no disconnect was asked for, which includes a failed heartbeat such as a 500.
    if (response.status != 200) co_return false;
    const QJsonValue disconnect = decodeObject(response).value("disconnect");
    // Only a JSON true counts; a missing member, the text "true" or the number 1 gives false.
    co_return disconnect.isBool() && disconnect.toBool();
}

QCoro::Task<> ApiService::disconnectSession(QString deviceId) {
    requireToken();
    const FlatObject body{{"device_id", deviceId}};
    // The answer is dropped, so even a 401 or 500 ends normally; only an exception from the
    // request itself reaches the caller.
    co_await post(QString("/api/session/disconnect"), authHeaders(), body);
}

HeaderList ApiService::authHeaders() const {
    return {{"Authorization", "Bearer " + token_.value_or(QString()).toUtf8()},
            {"Content-Type", kJsonContentType}};
}

// Called first in each signed-in coroutine, so the exception surfaces when the caller awaits the
// task.
void ApiService::requireToken() const {
    if (!token_) {
        throw ServiceError(ServiceError::Kind::State,
                           QStringLiteral("Not authenticated, please login first"));
    }
}

QUrl ApiService::endpoint(const QString& path) const {
    // With a base path of /v1/, the slash is cut and /api/status gives /v1/api/status; paths
    // passed in must begin with a slash.
    QString base = baseUrl_.toString(QUrl::StripTrailingSlash);
    return QUrl(base + path);
}

QCoro::Task<HttpResponse> ApiService::get(const QUrl& url, HeaderList headers) const {
    return exchange({"GET", url, std::move(headers), {}, timings_.accountRequestTimeout});
}

QCoro::Task<HttpResponse> ApiService::post(const QString& path, HeaderList headers,
                                           const FlatObject& body) const {
    // The body is serialised before the task is returned, so the caller's member list need not
    // outlive this call.
    return exchange({"POST", endpoint(path), std::move(headers), flatJsonObject(body),
                     timings_.accountRequestTimeout});
}

}  // namespace vantrel::app
