/*
 * Gives tests both ends of loopback traffic with bounded waits, plus probes into the state of
 * sockets and threads. Listeners and UDP peers bind to port 0 and read back the port the system
 * chose; an accepted socket moves into a TcpConnection. Reads wait for readability first and
 * report a timeout as an empty optional or false. The probes take raw handles, such as the one
 * FindOtherEnd returns, and differ by platform.
 */
#include "loopback_peers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vantrel::testing {

namespace os = tunnel::os;
using Clock = std::chrono::steady_clock;

namespace {

// Clamped at zero, so a deadline already passed becomes a poll without waiting, not a negative
// timeout.
std::chrono::milliseconds Remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : 0ms;
}

std::uint16_t BoundPort(const os::Socket& socket) {
    const auto local = os::LocalEndpoint(socket.Get());
    return local ? os::EndpointPort(*local) : 0;
}

}  // namespace

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The length is big-endian: 300 bytes of payload give the header 01 2C. Two bytes hold at most
// 65535, so a longer payload would get a header that doesn't match it.
Bytes Frame(std::string_view payload) {
    Bytes frame(payload.size() + 2);
    frame[0] = static_cast<std::uint8_t>(payload.size() >> 8);
    frame[1] = static_cast<std::uint8_t>(payload.size() & 0xff);
    std::copy(payload.begin(), payload.end(), frame.begin() + 2);
    return frame;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

bool TcpConnection::Write(std::span<const std::uint8_t> bytes) {
    return os::SendAll(socket_.Get(), bytes);
}

// One deadline covers all the reads, so data trickling in does not extend the timeout. On timeout,
// close or error the bytes already read are dropped.
std::optional<Bytes> TcpConnection::ReadExactly(std::size_t count,
                                                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    Bytes bytes(count);
    std::size_t have = 0;
    while (have < count) {
        const auto ready = os::WaitReadable(socket_.Get(), os::kInvalidSocket, Remaining(deadline));
        if (!ready.first) return std::nullopt;
        // The span covers just the missing part, so bytes beyond count stay in the socket for the
        // next call.
        const long got = os::Receive(socket_.Get(), std::span(bytes).subspan(have));
        if (got <= 0) return std::nullopt;
        have += static_cast<std::size_t>(got);
    }
    return bytes;
}

// Data that arrives before the close is read and thrown away; a receive error counts as closed
// too.
bool TcpConnection::ClosedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::uint8_t scratch[4096];
    for (;;) {
        const auto ready = os::WaitReadable(socket_.Get(), os::kInvalidSocket, Remaining(deadline));
        if (!ready.first) return false;
        if (os::Receive(socket_.Get(), scratch) <= 0) return true;
    }
}

void TcpConnection::ShutdownWrite() {
#ifdef _WIN32
    ::shutdown(socket_.Get(), SD_SEND);
#else
    ::shutdown(socket_.Get(), SHUT_WR);
#endif
}

namespace {

// Two missing endpoints do not match, which keeps descriptors that are no connected socket out of
// the search below.
bool BothSame(const std::optional<os::Endpoint>& a, const std::optional<os::Endpoint>& b) {
    return a && b && os::SameEndpoint(*a, *b);
}

}  // namespace

// Tries this process's own handles for the one with mirrored addresses: if this end is port 50000
// talking to 6000, the match is local 6000 with peer 50000. The result is a bare handle still
// owned by whatever opened it, so the caller must not close it.
os::NativeSocket FindOtherEnd(const TcpConnection& connection) {
    const auto this_end = os::LocalEndpoint(connection.Get());
    const auto other_end = os::PeerEndpoint(connection.Get());
    // Descriptors are small numbers on POSIX; Winsock handles are small multiples of 4.
#ifdef _WIN32
    constexpr os::NativeSocket kFirst = 4, kLast = 1 << 16, kStep = 4;
#else
    constexpr os::NativeSocket kFirst = 0, kLast = 1 << 12, kStep = 1;
#endif
    for (os::NativeSocket candidate = kFirst; candidate < kLast; candidate += kStep) {
        if (candidate == connection.Get()) continue;
        if (BothSame(os::LocalEndpoint(candidate), other_end) &&
            BothSame(os::PeerEndpoint(candidate), this_end)) {
            return candidate;
        }
    }
    return os::kInvalidSocket;
}

// Bytes waiting in the receive buffer, left there unread; -1 if the query fails.
long UnreadBytes(os::NativeSocket socket) {
#ifdef _WIN32
    u_long count = 0;
    return ::ioctlsocket(socket, FIONREAD, &count) == 0 ? static_cast<long>(count) : -1;
#else
    int count = 0;
    return ::ioctl(socket, FIONREAD, &count) == 0 ? count : -1;
#endif
}

// For a TCP socket, SIOCOUTQ counts bytes in the send queue that the peer has not acknowledged.
// The Windows branch reports 0 whatever the socket holds.
long UnacknowledgedBytes(os::NativeSocket socket) {
#ifdef _WIN32
    (void)socket;
    return 0;
#else
    int count = 0;
    return ::ioctl(socket, SIOCOUTQ, &count) == 0 ? count : -1;
#endif
}

// A snapshot of the kernel's per-thread state: a thread seen asleep may wake before this returns.
// The Windows branch answers true without looking.
bool OtherThreadsAsleep() {
#ifdef _WIN32
    return true;
#else
    const auto self = std::to_string(::gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The calling thread is running while it asks, so counting it would make the answer false.
        if (task.path().filename() == self) continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the command name, which is in parentheses and may hold spaces.
        const auto name_end = line.rfind(')');
        if (name_end == std::string::npos || name_end + 2 >= line.size()) continue;  // gone
        // In "12 (a b) S 1" the last parenthesis is at index 7, so the state is at 9.
        const char state = line[name_end + 2];
        // S is an interruptible sleep and D an uninterruptible one; another state, such as R for
        // running, ends the search.
        if (state != 'S' && state != 'D') return false;
    }
    return true;
#endif
}

// With listen false the port is reserved and known, but connections are not accepted until
// StartListening is called.
TcpListener::TcpListener(bool listen) : socket_(os::OpenTcpSocket()) {
    if (socket_.Valid() && os::Bind(socket_.Get(), os::LoopbackEndpoint(0))) {
        port_ = BoundPort(socket_);
        if (listen) StartListening();
    }
}

bool TcpListener::StartListening() {
    return os::Listen(socket_.Get());
}

std::optional<TcpConnection> TcpListener::Accept(std::chrono::milliseconds timeout) {
    const auto ready = os::WaitReadable(socket_.Get(), os::kInvalidSocket, timeout);
    if (!ready.first) return std::nullopt;
    os::Socket connection = os::Accept(socket_.Get());
    if (!connection.Valid()) return std::nullopt;
    return TcpConnection(std::move(connection));
}

UdpPeer::UdpPeer(std::string_view address) : socket_(os::OpenUdpSocket()) {
    const auto local = os::MakeEndpoint(address, 0);
    if (socket_.Valid() && local && os::Bind(socket_.Get(), *local)) port_ = BoundPort(socket_);
}

std::string UdpPeer::Address() const {
    const auto local = os::LocalEndpoint(socket_.Get());
    return local ? os::EndpointAddress(*local) : std::string();
}

// The destination is on loopback whatever address this peer is bound to; a partial or failed send
// gives false.
bool UdpPeer::SendTo(std::uint16_t port, std::span<const std::uint8_t> bytes) {
    return os::SendTo(socket_.Get(), bytes, os::LoopbackEndpoint(port)) ==
           static_cast<long>(bytes.size());
}

std::optional<Bytes> UdpPeer::Receive(std::chrono::milliseconds timeout) {
    const auto ready = os::WaitReadable(socket_.Get(), os::kInvalidSocket, timeout);
    if (!ready.first) return std::nullopt;
    // Larger than any UDP payload, so a datagram is not cut short.
    Bytes bytes(65536);
    os::Endpoint source;
    const long got = os::ReceiveFrom(socket_.Get(), bytes, source);
    // Zero is not a failure here, unlike on TCP: an empty datagram comes back as empty Bytes.
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace vantrel::testing
