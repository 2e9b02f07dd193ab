/*
 * Runs the account service as a child process for as long as the object lives. The constructor
 * writes the accounts and a fresh admin token to files, starts the process with them and takes
 * baseUrl_ from its first output line. admin() then posts to that address with the same token.
 */
#include "support/reference_account_service.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>
#include <memory>

namespace vantrel::app::testing {
namespace {

const QByteArray kAccounts = R"({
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
    QFile file(dir_.filePath("accounts.json"));
    file.open(QIODevice::WriteOnly);
    file.write(kAccounts);
    // Closing flushes the data, so the child finds a complete file when it starts.
    file.close();
    adminToken_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QFile token(dir_.filePath("admin-token"));
    token.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner);
    token.write(adminToken_);
    token.close();
    // Port 0 lets the system pick a free port, which is why the address must be read back.
    process_.start(VANTREL_ACCOUNT_SERVICE_EXE,
                   {"--listen", "127.0.0.1:0", "--accounts", file.fileName(), "--admin-token-file",
                    token.fileName()});
    // The first line names the address it listens on.
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    const QString prefix = "listening on ";
    // Without a line that starts this way, baseUrl_ stays empty.
    if (line.startsWith(prefix)) baseUrl_ = QUrl(line.mid(prefix.size()));
}

ReferenceAccountService::~ReferenceAccountService() {
    process_.kill();
    process_.waitForFinished(5000);
}

// Blocks for up to five seconds. On a timeout or refused connection there is no HTTP status, so
// toInt() gives 0 and the result is false.
bool ReferenceAccountService::admin(const QString& path, const QJsonObject& body) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(baseUrl_.toString() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + adminToken_);
    // Declared after the manager, so the reply is destroyed before its parent.
    std::unique_ptr<QNetworkReply> reply(manager.post(request, QJsonDocument(body).toJson()));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

QUrl closedLoopbackUrl() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // Read before close(), because a server that no longer listens reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

}  // namespace vantrel::app::testing
