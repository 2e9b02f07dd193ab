/*
 * Runs the account service executable as a child process and talks to it over HTTP and raw
 * sockets. start() builds the command line, then takes the address from the first line of output
 * into baseUrl_, which the request helpers use; when no such line comes, baseUrl_ keeps its
 * earlier value, invalid on a first start. restart() reuses the stored arguments and the port.
 * logLines() and output() drain the same stdout, so text that output() has taken does not show up
 * in logLines() later. The request helpers block, running an event loop until there is an answer
 * or a bound is hit.
 */
#include "reference_account_service.h"

#include <qcoro/qcoronetworkreply.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>
#include <memory>

#include "run_task.h"

namespace vantrel::app::testing {

using namespace std::chrono_literals;

namespace {

const QByteArray kTestAccounts = R"({
  "accounts": [
    {"username": "alice", "password": "s3cret for tests ", "display_name": "Alice",
     "expiry_date": "2099-01-01"},
    {"username": "bob", "password": "s3cret for tests ", "expiry_date": "2099-01-01"}
  ],
  "config": {"vless_url": "vless://u@h:443", "wireguard": {"mtu": 1200},
             "route_policy": {"dns_servers": ["1.1.1.1"]}}
})";

}  // namespace

ReferenceAccountService::ReferenceAccountService() {
    start(writeFile(folder_.path(), "accounts.json", kTestAccounts), {}, Admin::On);
}

ReferenceAccountService::ReferenceAccountService(const QString& accountsFile,
                                                 const QStringList& options, Admin admin) {
    start(accountsFile, options, admin);
}

void ReferenceAccountService::start(const QString& accountsFile, const QStringList& options,
                                    Admin admin) {
    accountsFile_ = accountsFile;
    options_ = options;
    admin_ = admin;
    // Port 0 lets the system choose on a first start. Once baseUrl_ holds, say, port 40123, a
    // restart asks for that port again, so clients can keep their URL.
    const QString listen =
        baseUrl_.isValid() ? QStringLiteral("127.0.0.1:%1").arg(baseUrl_.port()) : "127.0.0.1:0";
    QStringList arguments{"--listen", listen, "--accounts", accountsFile};
    if (admin == Admin::On) {
        adminToken_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        QFile token(folder_.filePath("admin-token"));
        // The permissions must stay owner-only: the service refuses to start with a token file
        // that others may read or write.
        token.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner);
        token.write(adminToken_ + '\n');
        arguments << "--admin-token-file" << token.fileName();
    }
    // The options come last, so a test can pass a second --listen that takes the place of the one
    // above.
    process_.start(VANTREL_ACCOUNT_SERVICE_EXE, arguments + options);
    // The first line names the address it listens on.
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    const QString prefix = "listening on ";
    if (line.startsWith(prefix)) baseUrl_ = QUrl(line.mid(prefix.size()));
}

ReferenceAccountService::~ReferenceAccountService() {
    stop();
}

bool ReferenceAccountService::admin(const QString& path, const QJsonObject& body) {
    return adminStatus(path, body, "application/json") == 200;
}

int ReferenceAccountService::adminStatus(const QString& path, const QJsonObject& body,
                                         const QByteArray& contentType) {
    // Capturing by reference works because runTask blocks until the coroutine ends or the bound is
    // hit.
    auto post = [&]() -> QCoro::Task<int> {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(baseUrl_.toString() + path));
        if (!contentType.isEmpty()) request.setRawHeader("Content-Type", contentType);
        request.setRawHeader("Authorization", "Bearer " + adminToken_);
        std::unique_ptr<QNetworkReply> reply(manager.post(request, QJsonDocument(body).toJson()));
        co_await reply.get();
        co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    // 0 stands for no HTTP status at all: the call timed out or the connection failed.
    return runTask(post(), 5s).value.value_or(0);
}

int ReferenceAccountService::get(const QByteArray& encodedPath) {
    auto send = [&]() -> QCoro::Task<int> {
        QNetworkAccessManager manager;
        // Built from encoded bytes, so that an escape such as %0D goes out as written.
        const QNetworkRequest request(QUrl::fromEncoded(baseUrl_.toEncoded() + encodedPath));
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        co_await reply.get();
        co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    return runTask(send(), 5s).value.value_or(0);
}

QStringList ReferenceAccountService::logLines(qsizetype count) {
    QDeadlineTimer deadline(5s);
    log_ += QString::fromUtf8(process_.readAllStandardOutput());
    // Counts line breaks, so a last line that is still half written does not count as one of the
    // awaited lines.
    while (log_.count('\n') < count && !deadline.hasExpired()) {
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        log_ += QString::fromUtf8(process_.readAllStandardOutput());
    }
    return log_.split('\n', Qt::SkipEmptyParts);
}

std::optional<QByteArray> ReferenceAccountService::rawExchange(
    const QByteArray& request, std::chrono::milliseconds bound,
    const std::function<bool(const QByteArray&)>& enough) {
    QEventLoop loop;
    QByteArray answer;
    bool connected = false;
    bool done = false;
    QTcpSocket socket;  // the last declared, so that what its end may signal still exists
    const auto finish = [&] {
        answer += socket.readAll();
        done = true;
        loop.quit();
    };
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        connected = true;
        socket.write(request);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        answer += socket.readAll();
        if (enough && enough(answer)) finish();
    });
    // Closed or reset by the service once connected; a refused connection is no answer.
    QObject::connect(&socket, &QTcpSocket::disconnected, finish);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] {
        // An error that leaves the socket connected does not end the exchange. A reset after
        // connecting ends it with whatever had arrived, while a refused connection leaves done
        // false and so gives no answer.
        if (socket.state() == QAbstractSocket::ConnectedState) return;
        if (connected) return finish();
        loop.quit();
    });
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    socket.connectToHost(baseUrl_.host(), static_cast<quint16>(baseUrl_.port()));
    loop.exec();
    if (!done) return std::nullopt;
    return answer;
}

QString ReferenceAccountService::output() {
    process_.waitForReadyRead(200);
    return QString::fromUtf8(process_.readAllStandardOutput());
}

void ReferenceAccountService::restart() {
    stop();
    // Lines of the old process would otherwise count towards what logLines() waits for from the
    // new one.
    log_.clear();
    start(accountsFile_, options_, admin_);
}

void ReferenceAccountService::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    // Waiting for the end matters to restart(), which has the new process listen on the same port
    // right after.
    process_.kill();
    process_.waitForFinished(5000);
}

QString writeFile(const QString& folder, const QString& name, const QByteArray& json) {
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(json);
    return file.fileName();
}

QUrl closedLoopbackUrl() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

}  // namespace vantrel::app::testing
