/*
 * Answers HTTP requests on a loopback port with one canned reply each and then closes the
 * connection. The constructor starts listening and ties each new socket to serve, while url reads
 * the port back for callers. Everything runs on the Qt event loop, so replies go out only while
 * the owning thread processes events.
 */
#include "local_web_stub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace vantrel::tools {

LocalWebStub::LocalWebStub() {
    // No port is given, so the system picks a free one.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LocalWebStub::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void LocalWebStub::serve(QTcpSocket* socket) {
    const QByteArray request = socket->readAll();
    if (!request.contains("\r\n\r\n")) return;
    QByteArray response;
    // A prefix match, so a query string after the path still gets the place.
    if (request.startsWith("GET /v1/ip/geo.json")) {
        const QByteArray body = QJsonDocument(QJsonObject{{"ip", "203.0.113.7"},
                                                          {"city", city},
                                                          {"country", "Japan"},
                                                          {"country_code", "jp"}})
                                    .toJson(QJsonDocument::Compact);
        response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    } else {
        response = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    }
    socket->write(response);
    // Closes only after the written reply has gone out; the disconnected signal then deletes the
    // socket.
    socket->disconnectFromHost();
}

}  // namespace vantrel::tools
