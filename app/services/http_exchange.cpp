#include "http_exchange.h"

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include "deferred_delete.h"
#include "service_error.h"

namespace vantrel::app {

void throwTransportError(const QNetworkReply& reply) {
    // A transfer time-out shows up as a cancelled operation in some Qt versions; nothing else
    // cancels these requests.
    const bool timedOut = reply.error() == QNetworkReply::TimeoutError ||
                          reply.error() == QNetworkReply::OperationCanceledError;
    if (timedOut) {
        throw ServiceError(ServiceError::Kind::Timeout,
                           QStringLiteral("%1: %2").arg(
                               QLatin1String(ServiceError::kTimeoutKindName), reply.errorString()));
    }
    throw ServiceError(ServiceError::Kind::Socket,
                       QStringLiteral("%1: %2").arg(QLatin1String(ServiceError::kSocketKindName),
                                                    reply.errorString()));
}

bool isTransportError(QNetworkReply::NetworkError error) {
    // Qt numbers connection and proxy errors below the errors it derives from the status.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QCoro::Task<HttpResponse> exchange(HttpRequest request) {
    // The manager owns the reply; both go when the frame ends.
    DeferredPtr<QNetworkAccessManager> manager(new QNetworkAccessManager);
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(static_cast<int>(request.stallTimeout.count()));
    // A redirect would carry the password or the bearer token to wherever it points.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply =
        request.method == "GET"
            ? manager->get(networkRequest)
            : manager->sendCustomRequest(networkRequest, request.method, request.body);
    co_await reply;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A transport error after the status line means the body never arrived whole.
    if (!status.isValid() || isTransportError(reply->error())) throwTransportError(*reply);
    co_return HttpResponse{status.toInt(), reply->rawHeader("Content-Type"), reply->readAll()};
}

}  // namespace vantrel::app
