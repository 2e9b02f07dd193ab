/*
 * Runs the account service executable as a child process and learns its address from the first
 * line it prints. The constructor blocks until that line arrives or a wait fails, and admin calls
 * build their URLs on the address found there. Network work is a coroutine driven to its end by
 * runTask, so tests get a plain bool.
 */
#include "reference_service.h"

#include <qcoro/qcoronetworkreply.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

#include "run_task.h"

namespace vantrel::app::testing {

using namespace std::chrono_literals;

ReferenceService::ReferenceService(const QString& accountsFile) {
    process_.start(VANTREL_ACCOUNT_SERVICE_EXE,
                   {"--listen", "127.0.0.1:0", "--accounts", accountsFile});
    // The first line names the address it listens on.
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    const QString prefix = "listening on ";
    // Without a line that starts with the prefix, baseUrl_ stays empty.
    if (line.startsWith(prefix)) baseUrl_ = QUrl(line.mid(prefix.size()));
}

ReferenceService::~ReferenceService() {
    stop();
}

bool ReferenceService::admin(const QString& path, const QJsonObject& body) {
    // The coroutine uses the lambda's captures after it suspends, so the lambda is kept in a named
    // local that outlives the run.
    auto post = [&]() -> QCoro::Task<bool> {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(baseUrl_.toString() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(manager.post(request, QJsonDocument(body).toJson()));
        co_await reply.get();
        // A request that got no HTTP response has no status attribute; toInt then gives 0 and the
        // result is false.
        co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    };
    return runTask(post(), 5s).value.value_or(false);
}

QString ReferenceService::output() {
    process_.waitForReadyRead(200);
    return QString::fromUtf8(process_.readAllStandardOutput());
}

void ReferenceService::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    // kill does not wait, so this wait lets the process end before the caller goes on.
    process_.waitForFinished(5000);
}

QString writeFile(const QString& folder, const QString& name, const QByteArray& json) {
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(json);
    return file.fileName();
}

}  // namespace vantrel::app::testing
