/*
 * Sends one GET per lookup through a network client shared by all lookups, waits a bounded time
 * for the finished reply, and hands its status, content type and body to a parser that needs no
 * network. The parser checks status, text, JSON and members in that order; the first check that
 * fails logs its reason and yields nothing.
 */
#include "outlet_location_service.h"

#include <qcoro/qcoronetworkreply.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

#include "response_text.h"

namespace vantrel::app {
namespace {

Q_LOGGING_CATEGORY(lcOutlet, "vantrel.outlet")

// A text member, trimmed; absent or null counts as empty; any other type is a failure.
std::optional<QString> textMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return QString();
    if (!value.isString()) return std::nullopt;
    return value.toString().trimmed();
}

std::optional<OutletLocation> failed(const QString& reason) {
    qCDebug(lcOutlet).noquote() << reason;
    return std::nullopt;
}

}  // namespace

std::optional<OutletLocation> parseOutletLocation(int status, const QByteArray& contentType,
                                                  const QByteArray& body) {
    if (status != 200)
        return failed(QStringLiteral("Failed to load outlet location: %1").arg(status));
    const auto text = decodeResponseText(contentType, body);
    if (!text) return failed(QStringLiteral("Outlet location response is not text"));
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return failed(QStringLiteral("Outlet location response is not an object"));

    const QJsonObject object = document.object();
    const auto city = textMember(object, "city");
    const auto country = textMember(object, "country");
    const auto countryCode = textMember(object, "country_code");
    const auto ip = textMember(object, "ip");
    // Only a wrong type stops here. Empty texts pass, so that an empty city can still fall back to
    // the country below.
    if (!city || !country || !countryCode || !ip) {
        return failed(QStringLiteral("Outlet location response has a member of the wrong type"));
    }
    const QString place = city->isEmpty() ? *country : *city;
    // The address is required although the result does not carry it. With city "", country
    // "Japan", code "jp" and some address, the result is "Japan" and "JP".
    if (place.isEmpty() || countryCode->isEmpty() || ip->isEmpty()) {
        return failed(QStringLiteral("Outlet location response is incomplete"));
    }
    return OutletLocation(place, countryCode->toUpper());
}

OutletLocationService::OutletLocationService(QUrl endpoint, ServiceTimings timings, QObject* parent)
    : QObject(parent), endpoint_(std::move(endpoint)), timings_(timings) {}

QCoro::Task<std::optional<OutletLocation>> OutletLocationService::load() {
    if (disposed_) co_return std::nullopt;
    // The client owns the reply, so destroying the service during the wait deletes it too; the
    // QPointer then reads null instead of dangling.
    QPointer<QNetworkReply> reply = client_.get(QNetworkRequest(endpoint_));
    // Covers every return below. Deletion is deferred because the coroutine may be resuming from
    // inside one of the reply's own signals.
    const auto release = qScopeGuard([&reply] {
        if (reply) reply->deleteLater();
    });

    const bool finished =
        co_await qCoro(reply.data()).waitForFinished(timings_.outletLookupTimeout);
    if (!reply) co_return std::nullopt;  // the service went away meanwhile
    if (!finished) {
        reply->abort();  // a late answer is ignored
        co_return failed(QStringLiteral("Outlet location lookup timed out"));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived, so the reason comes from the transport. An answer
    // such as 404 has a status and is turned down by the parser.
    if (!status.isValid()) co_return failed(reply->errorString());
    co_return parseOutletLocation(status.toInt(), reply->rawHeader("Content-Type"),
                                  reply->readAll());
}

// Sets a flag that a lookup reads once, on entry, so one already waiting still delivers its
// result.
void OutletLocationService::dispose() {
    disposed_ = true;
}

}  // namespace vantrel::app
