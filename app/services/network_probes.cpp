#include "network_probes.h"

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace vantrel::app {
namespace {

// A client of its own per probe, never using a proxy.
std::unique_ptr<QNetworkAccessManager> directClient() {
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setProxy(QNetworkProxy::NoProxy);
    return client;
}

// Drops the reply's connection at once, then the reply itself.
struct AbortingDeleter {
    void operator()(QNetworkReply* reply) const {
        reply->abort();
        delete reply;
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, AbortingDeleter>;

QCoro::Task<bool> answers204(QUrl url, std::chrono::milliseconds stepTimeout) {
    auto client = directClient();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("User-Agent", "Vantrel-Health/1.0");
    request.setRawHeader("Connection", "close");
    // The transfer time-out bounds each silent step; the overall bound covers a peer that
    // trickles bytes: opening, headers and body get one step each.
    request.setTransferTimeout(static_cast<int>(stepTimeout.count()));
    ReplyHandle reply(client->get(request));

    const bool finished = co_await qCoro(reply.get()).waitForFinished(3 * stepTimeout);
    if (!finished) co_return false;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return reply->error() == QNetworkReply::NoError&& status.toInt() == 204;
}

}  // namespace

QCoro::Task<bool> probeTunnelHealth(QList<QUrl> urls, std::chrono::milliseconds stepTimeout) {
    for (const QUrl& url : urls) {
        if (co_await answers204(url, stepTimeout)) co_return true;
    }
    co_return false;
}

QCoro::Task<int> measureLatencyMs(QUrl url, std::chrono::milliseconds connectTimeout) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto client = directClient();
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Vantrel/1.0");
    request.setTransferTimeout(static_cast<int>(connectTimeout.count()));
    ReplyHandle reply(client->get(request));

    // Headers are announced by metaDataChanged; a failure only by finished, which the transfer
    // time-out guarantees. Forwarding finished lets one wait cover both.
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(),
                     &QNetworkReply::metaDataChanged);
    if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::metaDataChanged);

    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) co_return -1;
    co_return static_cast<int>(stopwatch.elapsed());
}

}  // namespace vantrel::app
