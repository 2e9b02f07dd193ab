// An HTTP/1.1 server on libmicrohttpd, run on the calling thread. The library frames the byte
// stream and bounds what a connection may cost: its head must fit the connection's memory, an
// idle connection is closed, and the number of connections, in all and per address, is capped
// (the per-address cap low enough that a handful of addresses cannot take every connection).
// On top of that this server refuses, before reading it, a body over the limit (413), a body
// without a length (411) and a request whose lengths disagree (400), and closes a connection
// whose request has not fully arrived by its deadline, however much trickles in meanwhile. A
// handler's answer can be held back for a while without holding up other connections; it is
// dropped when its client goes away meanwhile.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

struct MHD_Connection;
struct MHD_Daemon;

namespace vantrel::tools {

struct ServerLimits {
    std::size_t maxBodyBytes = 64 * 1024;
    // Per connection; the request head must fit in it, or it is answered 431 (414 when the
    // request line alone is too long).
    std::size_t connectionMemoryBytes = 16 * 1024;
    // Whole seconds are all the library knows; shorter times are rounded up.
    std::chrono::milliseconds idleTimeout{10000};
    // A request's whole head must be in this long after the connection opened or the previous
    // answer was sent; its body then gets the time it needs at the lowest rate below.
    std::chrono::milliseconds headTimeout{5000};
    std::size_t minBodyBytesPerSecond = 16 * 1024;
    unsigned maxConnections = 256;
    unsigned maxConnectionsPerAddress = 16;
    // Kept free for newcomers: once fewer are free, the connections that have waited longest
    // for their next request (kept alive, or opened and silent) are closed to make room.
    // Whoever holds connections open between requests, from as many addresses as they like,
    // then cannot keep a client that asks at once from being answered.
    unsigned reservedConnections = 16;
};

struct HttpRequest {
    QByteArray method;
    QString path;  // percent-decoded, without the query
    QHostAddress peer;
    QList<std::pair<QByteArray, QByteArray>> headers;  // names in lower case, in order
    QByteArray body;

    // The first value of the named header (lower case), empty when absent.
    QByteArray header(QByteArrayView name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType{};  // no Content-Type header when empty
    QByteArray body{};
    std::chrono::milliseconds delay{0};  // sent only this long after the request
};

class HttpServer {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    HttpServer(Handler handler, const ServerLimits& limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts listening; the port listened on, 0 on failure. Nothing is served before run().
    quint16 listen(const QHostAddress& address, quint16 port);
    // Serves until the process ends.
    [[noreturn]] void run();

  private:
    struct Exchange;   // one request and what is known of its answer
    struct Callbacks;  // the library's entry points
    struct DaemonStop {
        void operator()(MHD_Daemon* daemon) const;
    };
    using Clock = std::chrono::steady_clock;

    // Each returns false when the connection is to be closed.
    bool begin(MHD_Connection* connection, const char* url, const char* method, void** slot);
    bool receive(MHD_Connection* connection, Exchange& exchange, QByteArrayView data);
    bool complete(MHD_Connection* connection, Exchange& exchange);
    bool holdBack(MHD_Connection* connection, Exchange& exchange, HttpResponse response);

    // The request deadlines of open connections, by the library's notifications.
    void opened(MHD_Connection* connection);
    void answered(MHD_Connection* connection);
    void closed(MHD_Connection* connection);
    void closeOverdue();

    int milliSecondsToNextWake() const;
    void resumeDue();

    Handler handler_;
    ServerLimits limits_;
    std::unique_ptr<MHD_Daemon, DaemonStop> daemon_;
    struct Open {
        int socket = -1;
        std::optional<Clock::time_point> deadline;  // none while the answer is this side's
        Clock::time_point waitingSince{};           // opened, or its last answer sent
        bool inRequest = false;  // a request's head is in, its answer not yet sent
        bool closing = false;    // closed to make room; the library has yet to see it
    };
    void makeRoom(MHD_Connection* newcomer);
    std::unordered_map<MHD_Connection*, Open> open_;
    // Suspended connections by the time their answer is due. The library frees no suspended
    // connection, so each stays valid until it is resumed here.
    std::multimap<Clock::time_point, std::pair<MHD_Connection*, Exchange*>> held_;
    Clock::time_point nextHeldCheck_{};  // when held answers' clients are next checked
};

}  // namespace vantrel::tools
