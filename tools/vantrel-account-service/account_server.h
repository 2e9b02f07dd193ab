// The reference account service over HTTP: the six client endpoints with bearer tokens, plus
// loopback-only admin endpoints for the forced-disconnect switch and the fault switches tests
// use. Admin endpoints take only JSON bodies, which a web page cannot send to them without the
// service's consent. Logs one line per request, never a password or a token, with control
// characters escaped so that a request cannot forge a line.
#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QTextStream>
#include <memory>
#include <optional>

#include "account_store.h"
#include "connection_guard.h"

namespace vantrel::tools {

// What to do instead of, or before, the normal answer of one path.
struct Fault {
    std::optional<int> status;   // answer this status at once, without handling the request
    int delayMs = 0;             // answer only after this long
    bool malformedBody = false;  // answer 200 with a body that is not JSON
};

// Built on the abstract server because a delayed answer must be dropped when its client has
// gone; the routing server of this Qt version writes to the closed socket.
class AccountServer : public QAbstractHttpServer {
  public:
    AccountServer(AccountStore& store, QTextStream& log);

    // Listens with every connection bounded by `limits`; the port listened on, 0 on failure.
    quint16 start(const QHostAddress& address, quint16 port, const ConnectionLimits& limits);

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    using Handler = QHttpServerResponse (AccountServer::*)(const QHttpServerRequest&);
    struct Route {
        QHttpServerRequest::Method method;
        Handler handler;
    };

    void answer(QTcpSocket* socket, QHttpServerResponder responder,
                std::shared_ptr<QHttpServerResponse> response, int delayMs);
    QHttpServerResponse answerWithFault(const Fault& fault, const QHttpServerRequest& request,
                                        Handler handler);
    void logLine(const QHttpServerRequest& request, int status);

    QHttpServerResponse login(const QHttpServerRequest& request);
    QHttpServerResponse status(const QHttpServerRequest& request);
    QHttpServerResponse config(const QHttpServerRequest& request);
    QHttpServerResponse registerSession(const QHttpServerRequest& request);
    QHttpServerResponse heartbeat(const QHttpServerRequest& request);
    QHttpServerResponse disconnectSession(const QHttpServerRequest& request);
    QHttpServerResponse forceDisconnect(const QHttpServerRequest& request);
    QHttpServerResponse setFault(const QHttpServerRequest& request);
    QHttpServerResponse clearFaults(const QHttpServerRequest& request);

    const Account* authenticated(const QHttpServerRequest& request) const;

    AccountStore& store_;
    QTextStream& log_;
    QHash<QString, Route> routes_;  // by path
    QHash<QString, Fault> faults_;  // by path
};

}  // namespace vantrel::tools
