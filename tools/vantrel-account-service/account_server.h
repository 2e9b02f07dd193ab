// The reference account service over HTTP: the six client endpoints with bearer tokens, plus
// the operator's admin endpoints for the forced-disconnect switch and the fault switches tests
// use (see AdminAccess for who may use them). Admin endpoints take only JSON bodies, which a
// web page cannot send to them without the service's consent. Logs one line per request, never a
// password or a token, with control characters escaped so that a request cannot forge a line.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QTextStream>
#include <optional>

#include "account_store.h"
#include "admin_access.h"
#include "http_server.h"

namespace vantrel::tools {

// What to do instead of, or before, the normal answer of one path.
struct Fault {
    std::optional<int> status;   // answer this status at once, without handling the request
    int delayMs = 0;             // answer only after this long, at most kMaxFaultDelayMs
    bool malformedBody = false;  // answer 200 with a body that is not JSON
};

class AccountServer {
  public:
    // A held answer keeps its connection, so a fault holds it back for a minute at most.
    static constexpr int kMaxFaultDelayMs = 60'000;

    AccountServer(AccountStore& store, QTextStream& log);

    // Turns the admin endpoints on for the operator (they are off until then).
    void setAdminAccess(AdminAccess access) { admin_ = std::move(access); }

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
    std::optional<HttpResponse> adminRefusal(const HttpRequest& request) const;

    AccountStore& store_;
    QTextStream& log_;
    AdminAccess admin_;
    QHash<QString, Route> routes_;  // by path
    QHash<QString, Fault> faults_;  // by path
};

}  // namespace vantrel::tools
