// The reference account service over HTTP: the six client endpoints with bearer tokens, plus
// loopback-only admin endpoints for the forced-disconnect switch and the fault switches tests
// use. Admin endpoints take only JSON bodies, which a web page cannot send to them without the
// service's consent. Logs one line per request, never a password or a token, with control
// characters escaped so that a request cannot forge a line.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QTextStream>
#include <optional>

#include "account_store.h"
#include "http_server.h"

namespace vantrel::tools {

// What to do instead of, or before, the normal answer of one path.
struct Fault {
    std::optional<int> status;   // answer this status at once, without handling the request
    int delayMs = 0;             // answer only after this long
    bool malformedBody = false;  // answer 200 with a body that is not JSON
};

class AccountServer {
  public:
    AccountServer(AccountStore& store, QTextStream& log);

    // The answer to one request, logged.
    HttpResponse handle(const HttpRequest& request);

  private:
    using Handler = HttpResponse (AccountServer::*)(const HttpRequest&);
    struct Route {
        QByteArray method;
        Handler handler;
    };

    HttpResponse answerWithFault(const Fault& fault, const HttpRequest& request, Handler handler);
    void logLine(const HttpRequest& request, int status);

    HttpResponse login(const HttpRequest& request);
    HttpResponse status(const HttpRequest& request);
    HttpResponse config(const HttpRequest& request);
    HttpResponse registerSession(const HttpRequest& request);
    HttpResponse heartbeat(const HttpRequest& request);
    HttpResponse disconnectSession(const HttpRequest& request);
    HttpResponse forceDisconnect(const HttpRequest& request);
    HttpResponse setFault(const HttpRequest& request);
    HttpResponse clearFaults(const HttpRequest& request);

    const Account* authenticated(const HttpRequest& request) const;

    AccountStore& store_;
    QTextStream& log_;
    QHash<QString, Route> routes_;  // by path
    QHash<QString, Fault> faults_;  // by path
};

}  // namespace vantrel::tools
