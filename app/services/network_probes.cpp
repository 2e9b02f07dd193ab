#include "network_probes.h"

#include <qcoro/qcoronetworkreply.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>
#include "deferred_delete.h"
#include "http_exchange.h"

namespace vantrel::app {
namespace {

// A client of its own per probe, never using a proxy. It owns the probe's reply: when the probe
// ends, the client goes and takes the reply and its connection with it.
DeferredPtr<QNetworkAccessManager> directClient() {
    DeferredPtr<QNetworkAccessManager> client(new QNetworkAccessManager);
    client->setProxy(QNetworkProxy::NoProxy);
    return client;
}

bool isRedirect(const QVariant& status) {
    return status.isValid() && status.toInt() >= 300 && status.toInt() < 400;
}

// Waits until the reply has the headers of its final response (those of a redirect the client
// follows do not count) or has ended. The signals are connected directly and both are cut
// before resuming, so the coroutine is resumed exactly once (QCoro's signal awaiter queues its
// calls, and a second emission would reach a finished coroutine).
class FinalResponseStarted {
  public:
    explicit FinalResponseStarted(QNetworkReply* reply) : reply_(reply) {}

    bool await_ready() const { return reached(); }
    void await_suspend(std::coroutine_handle<> awaiting) {
        const auto check = [this, awaiting] {
            if (!reached()) return;
            QObject::disconnect(headers_);
            QObject::disconnect(finished_);
            awaiting.resume();
        };
        headers_ = QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, check);
        finished_ = QObject::connect(reply_, &QNetworkReply::finished, reply_, check);
    }
    void await_resume() const {}

  private:
    bool reached() const {
        if (reply_->isFinished()) return true;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && !isRedirect(status);
    }

    QNetworkReply* reply_;
    QMetaObject::Connection headers_;
    QMetaObject::Connection finished_;
};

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
    QNetworkReply* reply = client->get(request);

    const bool finished = co_await qCoro(reply).waitForFinished(3 * stepTimeout);
    if (!finished) co_return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool answered204 = reply->error() == QNetworkReply::NoError && status == 204;
    co_return answered204;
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
    QNetworkReply* reply = client->get(request);
    // The transfer time-out does not cover the request a redirect starts: bound each new hop.
    QTimer hopBound;
    hopBound.setSingleShot(true);
    QObject::connect(&hopBound, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::redirected, &hopBound,
                     [&hopBound, connectTimeout] { hopBound.start(connectTimeout); });

    // The time-outs end every silent step, so this wait ends too.
    co_await FinalResponseStarted(reply);

    // A reply that ended in a transport error may still show the status of a redirect before it.
    const bool failed = !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ||
                        (reply->isFinished() && isTransportError(reply->error()));
    if (failed) co_return -1;
    co_return static_cast<int>(stopwatch.elapsed());
}

}  // namespace vantrel::app
