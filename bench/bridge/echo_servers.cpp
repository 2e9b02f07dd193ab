/*
 * Both servers bind a loopback socket to a port the kernel picks and echo from one thread of their
 * own, which the constructor starts last, once the sockets and the port are set. The TCP server
 * watches its connections with poll and queues what a peer cannot take yet; a byte in a pipe tells
 * it to stop. The UDP server blocks in a receive and looks at a flag between datagrams. Both
 * destructors signal and join before they close the descriptors the thread works on.
 */
#include "echo_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

namespace vantrel::bench {
namespace {

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The sockets are bound to port 0, so the number the kernel chose has to be read back.
std::uint16_t BoundPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

int BindLoopback(int type) {
    const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(0);
    ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return socket;
}

// One accepted connection and the bytes it has not been able to take back yet.
struct Connection {
    int socket;
    // Received but not yet echoed, oldest first: Run appends at the end and Flush sends from the
    // front, which keeps the order.
    std::vector<char> backlog;
};

// Writes what the connection can take now; false when it failed.
bool Flush(Connection& connection) {
    while (!connection.backlog.empty()) {
        const ssize_t sent = ::send(connection.socket, connection.backlog.data(),
                                    connection.backlog.size(), MSG_NOSIGNAL);
        // A full send buffer is no failure: the rest stays queued until poll reports the socket
        // writable.
        if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        // send may take only a part: of 100 queued bytes with 60 sent, the last 40 move to the
        // front.
        connection.backlog.erase(connection.backlog.begin(), connection.backlog.begin() + sent);
    }
    return true;
}

}  // namespace

FrameEchoServer::FrameEchoServer() : listener_(BindLoopback(SOCK_STREAM)) {
    ::listen(listener_, 16);
    ::fcntl(listener_, F_SETFL, O_NONBLOCK);
    ::pipe2(wake_, O_CLOEXEC);
    port_ = BoundPort(listener_);
    thread_ = std::thread([this] { Run(); });
}

FrameEchoServer::~FrameEchoServer() {
    ::write(wake_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void FrameEchoServer::Run() {
    std::map<int, Connection> connections;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& [socket, connection] : connections) {
            // POLLOUT is asked for only while bytes are queued; an idle socket is nearly always
            // writable, and poll would return at once and spin.
            fds.push_back({socket,
                           static_cast<short>(POLLIN | (connection.backlog.empty() ? 0 : POLLOUT)),
                           0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        // Any event on the pipe means stop, so its byte need not be read.
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int accepted =
                ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (accepted >= 0) {
                // Without this, small frames could wait for earlier ones to be acknowledged, and
                // the wait would show in the round trips.
                const int on = 1;
                ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                connections[accepted] = Connection{accepted, {}};
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            Connection& connection = connections[fds[i].fd];
            bool open = true;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(connection.socket, buffer.data(), buffer.size(), 0);
                if (got > 0) {
                    connection.backlog.insert(connection.backlog.end(), buffer.data(),
                                              buffer.data() + got);
                } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    open = false;
                }
            }
            if (open) open = Flush(connection);
            if (!open) {
                ::close(connection.socket);
                connections.erase(fds[i].fd);
            }
        }
    }
    for (const auto& [socket, connection] : connections)
        ::close(socket);
}

UdpEchoServer::UdpEchoServer() : socket_(BindLoopback(SOCK_DGRAM)) {
    port_ = BoundPort(socket_);
    // A receive time-out lets the loop notice the stop without a wait call per datagram.
    const timeval timeout{0, 100'000};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    thread_ = std::thread([this] { Run(); });
}

UdpEchoServer::~UdpEchoServer() {
    // Run sees the flag after its current receive, so with no traffic the join takes up to about
    // 100 ms.
    running_ = false;
    thread_.join();
    ::close(socket_);
}

void UdpEchoServer::Run() {
    // 64 KiB is more than the largest UDP payload over IPv4, so no datagram is cut.
    std::vector<char> buffer(1 << 16);
    while (running_) {
        sockaddr_in source{};
        socklen_t length = sizeof source;
        const ssize_t got = ::recvfrom(socket_, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&source), &length);
        if (got < 0) continue;
        ::sendto(socket_, buffer.data(), got, 0, reinterpret_cast<sockaddr*>(&source), length);
    }
}

}  // namespace vantrel::bench
