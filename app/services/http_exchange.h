// One HTTP exchange on a connection of its own: a fresh network access manager per call, so no
// connection is reused between calls, and transport failures turned into ServiceError texts.
#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>
#include <chrono>

namespace vantrel::app {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;  // "GET" or "POST"
    QUrl url;
    HeaderList headers;  // sent in this order
    QByteArray body;     // sent only with POST
    std::chrono::milliseconds stallTimeout;
};

struct HttpResponse {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Fails with a ServiceError of kind Socket or Timeout when no HTTP status arrives or the
// connection fails after it; any status, success or not, is returned for the caller to judge.
// Redirects are not followed: a 3xx is returned like any other status.
QCoro::Task<HttpResponse> exchange(HttpRequest request);

// Errors of the connection itself (and of a proxy on the way), as opposed to the errors Qt
// derives from the HTTP status.
bool isTransportError(QNetworkReply::NetworkError error);

// The transport error of a reply, as a ServiceError.
[[noreturn]] void throwTransportError(const QNetworkReply& reply);

}  // namespace vantrel::app
