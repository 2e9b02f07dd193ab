#include "http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace vantrel::tools {
namespace {

using namespace std::chrono_literals;

constexpr auto kHeldClientCheck = 250ms;

MHD_Result result(bool ok) {
    return ok ? MHD_YES : MHD_NO;
}

HttpResponse refusal(int status, const QString& message) {
    return {.status = status,
            .contentType = "application/json",
            .body = QJsonDocument(QJsonObject{{"error", message}}).toJson(QJsonDocument::Compact)};
}

// A length given in digits that is over `limit`; anything not digits is left to the library,
// which refuses it.
bool lengthOver(const QByteArray& digits, std::size_t limit) {
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    bool fits = false;
    const qulonglong length = digits.toULongLong(&fits);
    return !fits || length > limit;
}

// Refuses, before any of it is read, a body that could not be bounded up front or that is over
// the limit, and a request whose lengths disagree: the library frames by the first one, and
// something in between might frame by another.
std::optional<HttpResponse> framingRefusal(const HttpRequest& request, std::size_t maxBody) {
    std::optional<QByteArray> length;
    for (const auto& [name, value] : request.headers) {
        if (name == "transfer-encoding") {
            return refusal(411, QStringLiteral("a body needs a Content-Length"));
        }
        if (name != "content-length") continue;
        if (length && *length != value.trimmed()) {
            return refusal(400, QStringLiteral("invalid Content-Length"));
        }
        length = value.trimmed();
    }
    if (length && lengthOver(*length, maxBody)) {
        return refusal(413, QStringLiteral("request body too large"));
    }
    return std::nullopt;
}

MHD_Result collectHeader(void* headers, MHD_ValueKind, const char* name, const char* value) {
    static_cast<QList<std::pair<QByteArray, QByteArray>>*>(headers)->append(
        {QByteArray(name).toLower(), QByteArray(value ? value : "")});
    return MHD_YES;
}

// An IPv4 client of a dual-stack socket arrives as ::ffff:a.b.c.d; it is shown as a.b.c.d.
QHostAddress peerOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return {};
    const QHostAddress peer(info->client_addr);
    bool mapped = false;
    const quint32 ipv4 = peer.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4) : peer;
}

bool queue(MHD_Connection* connection, const HttpResponse& response) {
    struct Release {
        void operator()(MHD_Response* r) const { MHD_destroy_response(r); }
    };
    const std::unique_ptr<MHD_Response, Release> answer(MHD_create_response_from_buffer(
        static_cast<std::size_t>(response.body.size()),
        const_cast<char*>(response.body.constData()), MHD_RESPMEM_MUST_COPY));
    if (!answer) return false;
    if (!response.contentType.isEmpty()) {
        MHD_add_response_header(answer.get(), MHD_HTTP_HEADER_CONTENT_TYPE,
                                response.contentType.constData());
    }
    return MHD_queue_response(connection, static_cast<unsigned>(response.status), answer.get()) ==
           MHD_YES;
}

// The listening address as the library takes it.
struct SocketAddress {
    sockaddr_storage storage{};
    bool ipv6 = false;
};

std::optional<SocketAddress> socketAddress(const QHostAddress& address, quint16 port) {
    SocketAddress result;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&result.storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port);
        ipv4->sin_addr.s_addr = htonl(address.toIPv4Address());
        return result;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&ipv6->sin6_addr, bytes.c, sizeof bytes.c);
        result.ipv6 = true;
        return result;
    }
    return std::nullopt;
}

// The body length a request announces, when it is one the server will read.
std::optional<std::size_t> announcedLength(const HttpRequest& request) {
    bool valid = false;
    const qulonglong length = request.header("content-length").trimmed().toULongLong(&valid);
    return valid ? std::optional<std::size_t>(length) : std::nullopt;
}

int socketOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

// The peer has closed or reset the connection. A suspended connection is not watched by the
// library, so this asks the socket itself, without taking anything from it.
bool peerGone(int socket) {
    char byte = 0;
    const ssize_t peeked = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

unsigned wholeSeconds(std::chrono::milliseconds duration) {
    return static_cast<unsigned>(std::max<qint64>(1, (duration.count() + 999) / 1000));
}

}  // namespace

struct HttpServer::Exchange {
    HttpRequest request;
    std::optional<HttpResponse> held;  // the answer, while its connection is suspended
    bool abandoned = false;            // its client went away while the answer was held
};

struct HttpServer::Callbacks {
    static MHD_Result onRequest(void* server, MHD_Connection* connection, const char* url,
                                const char* method, const char*, const char* upload,
                                std::size_t* uploadSize, void** slot) {
        auto* self = static_cast<HttpServer*>(server);
        if (!*slot) return result(self->begin(connection, url, method, slot));
        auto& exchange = *static_cast<Exchange*>(*slot);
        if (*uploadSize > 0) {
            const QByteArrayView data(upload, static_cast<qsizetype>(*uploadSize));
            *uploadSize = 0;
            return result(self->receive(connection, exchange, data));
        }
        return result(self->complete(connection, exchange));
    }

    static void onCompleted(void* server, MHD_Connection* connection, void** slot,
                            MHD_RequestTerminationCode) {
        std::unique_ptr<Exchange> finished(static_cast<Exchange*>(*slot));
        *slot = nullptr;
        static_cast<HttpServer*>(server)->answered(connection);
    }

    static void onConnection(void* server, MHD_Connection* connection, void**,
                             MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<HttpServer*>(server);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) self->opened(connection);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) self->closed(connection);
    }
};

void HttpServer::DaemonStop::operator()(MHD_Daemon* daemon) const {
    MHD_stop_daemon(daemon);
}

HttpServer::HttpServer(Handler handler, const ServerLimits& limits)
    : handler_(std::move(handler)), limits_(limits) {}

HttpServer::~HttpServer() {
    // The library must not be stopped with connections suspended.
    for (const auto& [due, held] : held_) {
        MHD_resume_connection(held.first);
    }
}

quint16 HttpServer::listen(const QHostAddress& address, quint16 port) {
    const auto where = socketAddress(address, port);
    if (!where || daemon_) return 0;
    unsigned flags = MHD_USE_AUTO | MHD_ALLOW_SUSPEND_RESUME;
    if (where->ipv6) flags |= MHD_USE_DUAL_STACK;
    // One option and its value a line.
    // clang-format off
    daemon_.reset(MHD_start_daemon(
        flags, port, nullptr, nullptr, &Callbacks::onRequest, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&where->storage),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.connectionMemoryBytes,
        MHD_OPTION_CONNECTION_TIMEOUT, wholeSeconds(limits_.idleTimeout),
        MHD_OPTION_CONNECTION_LIMIT, limits_.maxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.maxConnectionsPerAddress,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::onCompleted, this,
        MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::onConnection, this,
        MHD_OPTION_END));
    // clang-format on
    if (!daemon_) return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_.get(), MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

void HttpServer::run() {
    for (;;) {
        MHD_run_wait(daemon_.get(), milliSecondsToNextWake());
        resumeDue();
        closeOverdue();
    }
}

bool HttpServer::begin(MHD_Connection* connection, const char* url, const char* method,
                       void** slot) {
    auto exchange = std::make_unique<Exchange>();
    HttpRequest& request = exchange->request;
    request.method = method;
    request.path = QString::fromUtf8(url);
    request.peer = peerOf(connection);
    open_[connection].inRequest = true;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &request.headers);
    const auto refused = framingRefusal(request, limits_.maxBodyBytes);
    if (const auto length = announcedLength(request); length && !refused) {
        // The body's time is added to what was left of the head's.
        auto& deadline = open_[connection].deadline;
        if (deadline)
            *deadline += std::chrono::milliseconds(*length * 1000 / limits_.minBodyBytesPerSecond);
    }
    *slot = exchange.release();  // let go of when the request completes
    // Answered before the body is read, the connection is closed after the answer.
    return refused ? queue(connection, *refused) : true;
}

bool HttpServer::receive(MHD_Connection* connection, Exchange& exchange, QByteArrayView data) {
    QByteArray& body = exchange.request.body;
    if (static_cast<std::size_t>(body.size() + data.size()) > limits_.maxBodyBytes) {
        body.clear();
        return queue(connection, refusal(413, QStringLiteral("request body too large")));
    }
    body.append(data);
    return true;
}

bool HttpServer::complete(MHD_Connection* connection, Exchange& exchange) {
    if (exchange.abandoned) return false;
    if (exchange.held) {  // resumed: its time has come
        const HttpResponse response = std::move(*exchange.held);
        exchange.held.reset();
        return queue(connection, response);
    }
    // The request is all in: from here on any wait is this side's, bounded by the idle time-out.
    open_[connection].deadline.reset();
    HttpResponse response = handler_(exchange.request);
    if (response.delay > 0ms) return holdBack(connection, exchange, std::move(response));
    return queue(connection, response);
}

bool HttpServer::holdBack(MHD_Connection* connection, Exchange& exchange, HttpResponse response) {
    const Clock::time_point due = Clock::now() + response.delay;
    exchange.held = std::move(response);
    MHD_suspend_connection(connection);
    held_.emplace(due, std::pair(connection, &exchange));
    return true;
}

void HttpServer::opened(MHD_Connection* connection) {
    const Clock::time_point now = Clock::now();
    open_[connection] = {
        .socket = socketOf(connection), .deadline = now + limits_.headTimeout, .waitingSince = now};
    makeRoom(connection);
}

void HttpServer::makeRoom(MHD_Connection* newcomer) {
    const std::size_t room = limits_.maxConnections > limits_.reservedConnections
                                 ? limits_.maxConnections - limits_.reservedConnections
                                 : 1;
    std::vector<std::pair<Clock::time_point, Open*>> waiting;
    std::size_t live = 0;
    for (auto& [connection, open] : open_) {
        if (open.closing) continue;
        ++live;
        if (connection != newcomer && !open.inRequest)
            waiting.emplace_back(open.waitingSince, &open);
    }
    if (live <= room) return;
    const std::size_t excess = std::min(live - room, waiting.size());
    std::partial_sort(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(excess),
                      waiting.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < excess; ++i) {
        Open& open = *waiting[i].second;
        // The library then reads the end of the stream and closes the connection as usual.
        ::shutdown(open.socket, SHUT_RDWR);
        open.closing = true;
        open.deadline.reset();
    }
}

void HttpServer::answered(MHD_Connection* connection) {
    // A kept-alive connection gets the same time for its next request.
    if (const auto it = open_.find(connection); it != open_.end()) {
        it->second.deadline = Clock::now() + limits_.headTimeout;
        it->second.waitingSince = Clock::now();
        it->second.inRequest = false;
    }
}

void HttpServer::closed(MHD_Connection* connection) {
    open_.erase(connection);
}

void HttpServer::closeOverdue() {
    const Clock::time_point now = Clock::now();
    for (auto& [connection, open] : open_) {
        if (!open.deadline || *open.deadline > now) continue;
        // The library then reads the end of the stream and closes the connection as usual.
        ::shutdown(open.socket, SHUT_RDWR);
        open.deadline.reset();
    }
}

int HttpServer::milliSecondsToNextWake() const {
    std::optional<Clock::time_point> wake;
    const auto consider = [&wake](Clock::time_point at) { wake = wake ? std::min(*wake, at) : at; };
    if (!held_.empty()) {
        consider(held_.begin()->first);
        // Held answers are checked for clients gone meanwhile.
        consider(nextHeldCheck_);
    }
    for (const auto& [connection, open] : open_) {
        if (open.deadline) consider(*open.deadline);
    }
    if (!wake) return -1;  // until the network or a connection timeout wakes it
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now());
    return static_cast<int>(std::clamp<qint64>(wait.count(), 0, INT32_MAX));
}

void HttpServer::resumeDue() {
    const Clock::time_point now = Clock::now();
    const bool checkClients = now >= nextHeldCheck_;
    if (checkClients) nextHeldCheck_ = now + kHeldClientCheck;
    for (auto it = held_.begin(); it != held_.end();) {
        const auto [connection, exchange] = it->second;
        const bool due = it->first <= now;
        if (!due && checkClients) exchange->abandoned = peerGone(socketOf(connection));
        if (!due && !exchange->abandoned) {
            ++it;
            continue;
        }
        MHD_resume_connection(connection);
        it = held_.erase(it);
    }
}

QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return {};
}

}  // namespace vantrel::tools
