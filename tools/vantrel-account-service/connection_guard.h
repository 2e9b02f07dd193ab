// Bounds what one connection may cost before Qt HttpServer sees its bytes. Qt HttpServer 6.4
// reads a whole body into memory, however large it is announced, and waits for the rest of a
// request without limit; it has no setting for either. The guard sits in front of it, on the
// socket: it reads along with the server (peeking, never consuming) and
//  - answers 413 as soon as a request head or its announced body is over the limit,
//  - answers 411 to a body without a length (chunked), which it could not bound up front,
//  - closes a connection that has not delivered a whole request within the deadline (408 when
//    part of one arrived), counting from the connection's start or its last answer.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <chrono>

class QTcpSocket;

namespace vantrel::tools {

struct ConnectionLimits {
    qint64 maxHeadBytes = 16 * 1024;
    qint64 maxBodyBytes = 64 * 1024;
    std::chrono::milliseconds requestDeadline{10000};
};

class ConnectionGuard : public QObject {
    Q_OBJECT
  public:
    // Becomes a child of `socket`. Must be attached before anyone else reads the socket.
    ConnectionGuard(QTcpSocket* socket, const ConnectionLimits& limits);

    // The guard of a socket accepted by a GuardedTcpServer.
    static ConnectionGuard* of(QTcpSocket* socket);

    // The server has a whole request: the clock stops until it is answered.
    void requestArrived();
    // The answer is written: the deadline starts again for the next request.
    void answered();

  private:
    void inspect();
    bool inspectHead();
    void refuse(const QByteArray& statusLine, const QByteArray& reason);
    void expire();
    void end(const QByteArray& response);
    void close();

    QTcpSocket* socket_;
    ConnectionLimits limits_;
    QTimer deadline_;
    QByteArray head_;            // the current request's head as far as it has arrived
    qint64 bodyRemaining_ = -1;  // bytes of the current body still to come; -1 while in the head
    bool ended_ = false;
};

// Accepts connections with a guard attached before Qt HttpServer takes them.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
  public:
    explicit GuardedTcpServer(const ConnectionLimits& limits, QObject* parent = nullptr)
        : QTcpServer(parent), limits_(limits) {}

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    ConnectionLimits limits_;
};

}  // namespace vantrel::tools
