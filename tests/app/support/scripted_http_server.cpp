/*
 * Turns the bytes of each connection into recorded requests and answers them from a table keyed by
 * path. Bytes gather in a buffer per connection until takeRequest can cut off a whole request;
 * answer then writes at once, writes after a delay, parks the socket for release, or stays silent.
 * Everything runs on the Qt event loop, so a test must let that loop run while it waits for an
 * answer. The table is read when a request arrives, so a response has to be scripted before then.
 */
#include "scripted_http_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <optional>

namespace vantrel::app::testing {
namespace {

// Parses one complete request from the front of `buffer`; nothing while it is incomplete.
std::optional<RecordedRequest> takeRequest(QByteArray& buffer) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // Both early returns leave the buffer untouched, so parsing simply starts over when more bytes
    // have come.
    if (headerEnd < 0) return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');

    RecordedRequest request{requestLine.value(0), requestLine.value(1), {}, {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    const qsizetype length = request.header("Content-Length").toLongLong();
    // The 4 is the blank-line marker itself: with headerEnd at 60 and a length of 10, 74 bytes
    // must be there. Without a Content-Length the length is 0 and the body is empty.
    if (buffer.size() < headerEnd + 4 + length) return std::nullopt;
    request.body = buffer.mid(headerEnd + 4, length);
    // What remains is the start of the next request on the same connection.
    buffer.remove(0, headerEnd + 4 + length);
    return request;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 307:
            return "Temporary Redirect";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

}  // namespace

QByteArray RecordedRequest::path() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray RecordedRequest::query() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QList<QByteArray> RecordedRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto& header : headers)
        names.append(header.first);
    return names;
}

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        // With repeated headers, the first one wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

ScriptedResponse ScriptedResponse::json(int status, const QByteArray& body) {
    return {status, {{"Content-Type", "application/json"}}, body, false, false};
}

ScriptedResponse ScriptedResponse::stalled() {
    // The status 0 is never sent, because answer returns on stall before it writes anything.
    return {0, {}, {}, true};
}

ScriptedResponse ScriptedResponse::heldBack() {
    ScriptedResponse response;
    response.held = true;
    return response;
}

ScriptedResponse ScriptedResponse::redirect(int status, const QUrl& location) {
    return {status, {{"Location", location.toEncoded()}}, "moved", false};
}

ScriptedHttpServer::ScriptedHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            serve(socket);
    });
}

QUrl ScriptedHttpServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

QUrl ScriptedHttpServer::url(const QString& path) const {
    return QUrl(baseUrl().toString() + path);
}

void ScriptedHttpServer::respond(const QByteArray& path, ScriptedResponse response) {
    responses_.insert(path, std::move(response));
}

void ScriptedHttpServer::serve(QTcpSocket* socket) {
    ++connections_;
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer lives inside the mutable lambda, so it survives between signals and is not shared
    // between connections.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer = QByteArray()]() mutable {
        buffer += socket->readAll();
        // One read may bring several requests or part of one, so this takes whole requests until
        // none is left.
        while (auto request = takeRequest(buffer)) {
            // Recording comes before answering, so stalled and held requests are counted too.
            requests_.append(*request);
            answer(socket, *request);
        }
    });
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const RecordedRequest& request) {
    const ScriptedResponse response =
        responses_.value(request.path(), ScriptedResponse::json(404, R"({"error":"not found"})"));
    if (response.stall) return;
    if (response.held) {
        // A path can hold several sockets. The QPointer turns null when a client disconnects and
        // its socket is deleted, and release skips it.
        held_.insert(request.path(), socket);
        return;
    }
    if (response.delayMs == 0) return write(socket, response);
    // The socket as context: a client that gave up takes the pending answer with it.
    QTimer::singleShot(response.delayMs, socket,
                       [this, socket, response] { write(socket, response); });
}

void ScriptedHttpServer::release(const QByteArray& path, const ScriptedResponse& response) {
    for (const QPointer<QTcpSocket>& socket : held_.values(path)) {
        if (socket) write(socket, response);
    }
    // Forgetting the sockets keeps a second release from answering them twice. The scripted
    // response stays in place, so later requests for the path are held again.
    held_.remove(path);
}

qsizetype ScriptedHttpServer::requestCount(const QByteArray& path) const {
    qsizetype count = 0;
    for (const RecordedRequest& request : requests_)
        count += request.path() == path;
    return count;
}

void ScriptedHttpServer::write(QTcpSocket* socket, const ScriptedResponse& response) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // A 204 has no body, so neither a length nor the scripted body is sent.
    if (response.status != 204) {
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    head += response.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    QByteArray body = response.status == 204 ? QByteArray() : response.body;
    // Content-Length above already announced the full size: a 10-byte body is announced as 10 and
    // sent as 5, so the client can tell that it is incomplete.
    if (response.bodyEnd != ScriptedResponse::BodyEnd::Whole) body.truncate(body.size() / 2);
    socket->write(head + body);
    // Returning before the close leaves the client waiting for the other half.
    if (response.bodyEnd == ScriptedResponse::BodyEnd::StallsHalfway) return;
    // disconnectFromHost sends the pending bytes before it closes.
    if (!response.keepAlive) socket->disconnectFromHost();
}

}  // namespace vantrel::app::testing
