#include "network_probes.h"

#include <qcoro/qcoronetworkreply.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <utility>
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

// The verdict of probes that run side by side: yes at the first 204, no once all have failed.
// Each probe holds it, so it outlives the wait that a yes ended early.
struct ProbeRace {
    int pending = 0;
    bool decided = false;
    bool healthy = false;
    std::coroutine_handle<> waiting;

    void settle(bool answered204) {
        --pending;
        if (decided || (!answered204 && pending > 0)) return;
        decided = true;
        healthy = answered204;
        if (waiting) std::exchange(waiting, {}).resume();
    }
};

QCoro::Task<> runProbe(QUrl url, std::chrono::milliseconds stepTimeout,
                       std::shared_ptr<ProbeRace> race) {
    race->settle(co_await answers204(url, stepTimeout));
}

class RaceDecided {
  public:
    explicit RaceDecided(std::shared_ptr<ProbeRace> race) : race_(std::move(race)) {}
    bool await_ready() const { return race_->decided; }
    void await_suspend(std::coroutine_handle<> awaiting) { race_->waiting = awaiting; }
    bool await_resume() const { return race_->healthy; }

  private:
    std::shared_ptr<ProbeRace> race_;
};

}  // namespace

QCoro::Task<bool> probeTunnelHealthAtOnce(QList<QUrl> urls, std::chrono::milliseconds stepTimeout) {
    if (urls.isEmpty()) co_return false;
    auto race = std::make_shared<ProbeRace>();
    race->pending = static_cast<int>(urls.size());
    // Started before the wait; a probe that ends early only marks the race decided.
    for (const QUrl& url : urls)
        runProbe(url, stepTimeout, race);
    co_return co_await RaceDecided(race);
}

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
