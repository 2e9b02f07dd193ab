#include "connection_guard.h"

#include <QTcpSocket>
#include <limits>
#include <memory>
#include <optional>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace vantrel::tools {
namespace {

using namespace std::chrono_literals;

// How long, and how much, a refused client may go on sending before the connection is closed
// under it. What it sends meanwhile is dropped unread.
constexpr auto kLinger = 1s;
constexpr qint64 kLingerBytes = 1024 * 1024;

// What a request head says about its body.
struct BodyFraming {
    enum class Kind { Length, Unbounded, Invalid } kind = Kind::Length;
    qint64 length = 0;
};

// Digits only.
std::optional<qint64> parseLength(const QByteArray& text) {
    if (text.isEmpty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // This long is over every limit: saturate rather than overflow.
    if (text.size() > 15) return std::numeric_limits<qint64>::max();
    return text.toLongLong();
}

BodyFraming bodyFraming(const QByteArray& head) {
    BodyFraming framing;
    std::optional<qint64> length;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") return {BodyFraming::Kind::Unbounded, 0};
        if (name != "content-length") continue;
        const auto parsed = parseLength(value);
        if (!parsed || (length && *length != *parsed)) return {BodyFraming::Kind::Invalid, 0};
        length = parsed;
    }
    framing.length = length.value_or(0);
    return framing;
}

QByteArray response(const QByteArray& statusLine, const QByteArray& reason) {
    const QByteArray body = "{\"error\":\"" + reason + "\"}";
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void stopSending(QTcpSocket* socket) {
#ifdef _WIN32
    ::shutdown(static_cast<SOCKET>(socket->socketDescriptor()), SD_SEND);
#else
    ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
#endif
}

}  // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket* socket, const ConnectionLimits& limits)
    : QObject(socket), socket_(socket), limits_(limits) {
    // Connected before the server's own handler, so the guard sees every byte first.
    connect(socket_, &QIODevice::readyRead, this, &ConnectionGuard::inspect);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &ConnectionGuard::expire);
    deadline_.start(limits_.requestDeadline);
}

ConnectionGuard* ConnectionGuard::of(QTcpSocket* socket) {
    return socket->findChild<ConnectionGuard*>(QString(), Qt::FindDirectChildrenOnly);
}

void ConnectionGuard::requestArrived() {
    deadline_.stop();
}

void ConnectionGuard::answered() {
    if (!ended_) deadline_.start(limits_.requestDeadline);
}

void ConnectionGuard::inspect() {
    // Peeking leaves the bytes for the server, which reads them right after this.
    QByteArray fresh = socket_->peek(socket_->bytesAvailable());
    while (!fresh.isEmpty() && !ended_) {
        if (bodyRemaining_ >= 0) {
            const qint64 taken = std::min<qint64>(bodyRemaining_, fresh.size());
            bodyRemaining_ -= taken;
            fresh.remove(0, taken);
            if (bodyRemaining_ == 0) bodyRemaining_ = -1;  // the next request starts
            continue;
        }
        head_ += fresh;
        fresh.clear();
        const qsizetype end = head_.indexOf("\r\n\r\n");
        const bool headTooLarge =
            end < 0 ? head_.size() > limits_.maxHeadBytes : end + 4 > limits_.maxHeadBytes;
        if (headTooLarge) {
            return refuse("431 Request Header Fields Too Large", "request head too large");
        }
        if (end < 0) return;  // more of the head to come
        const BodyFraming framing = bodyFraming(head_.left(end));
        if (framing.kind == BodyFraming::Kind::Invalid) {
            return refuse("400 Bad Request", "invalid Content-Length");
        }
        if (framing.kind == BodyFraming::Kind::Unbounded) {
            return refuse("411 Length Required", "a body needs a Content-Length");
        }
        if (framing.length > limits_.maxBodyBytes) {
            return refuse("413 Content Too Large", "request body too large");
        }
        fresh = head_.mid(end + 4);  // what came after the head in this read
        head_.clear();
        bodyRemaining_ = framing.length;
        if (bodyRemaining_ == 0) bodyRemaining_ = -1;
    }
}

void ConnectionGuard::refuse(const QByteArray& statusLine, const QByteArray& reason) {
    end(response(statusLine, reason));
}

void ConnectionGuard::expire() {
    const bool partial = !head_.isEmpty() || bodyRemaining_ > 0;
    end(partial ? response("408 Request Timeout", "request not completed in time") : QByteArray());
}

void ConnectionGuard::end(const QByteArray& answer) {
    ended_ = true;
    deadline_.stop();
    // The server reads no more of this connection, and what it gathered is let go.
    disconnect(socket_, &QIODevice::readyRead, nullptr, nullptr);
    if (socket_->isTransactionStarted()) socket_->commitTransaction();
    socket_->skip(socket_->bytesAvailable());
    if (answer.isEmpty()) return close();

    socket_->write(answer);
    socket_->flush();
    // Closing with unread input would reset the connection, and the reset can destroy the
    // answer before the client reads it: stop sending, drop what still comes for a moment.
    stopSending(socket_);
    connect(socket_, &QIODevice::readyRead, this, [this, dropped = qint64(0)]() mutable {
        dropped += socket_->skip(socket_->bytesAvailable());
        if (dropped > kLingerBytes) close();
    });
    connect(socket_, &QAbstractSocket::disconnected, this, &ConnectionGuard::close);
    QTimer::singleShot(kLinger, this, &ConnectionGuard::close);
}

void ConnectionGuard::close() {
    socket_->abort();
    socket_->deleteLater();
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    auto socket = std::make_unique<QTcpSocket>(this);
    if (!socket->setSocketDescriptor(descriptor)) return;
    new ConnectionGuard(socket.get(), limits_);  // owned by the socket
    addPendingConnection(socket.release());
}

}  // namespace vantrel::tools
