/*
 * Carries out the socket layer with Linux and POSIX system calls. A Socket takes the descriptor
 * that socket() or accept4() returns, while the free functions work on the raw number without
 * owning it, so the caller must keep the Socket alive around them. Interrupted calls are treated
 * case by case: Receive and SendAll try again, while WaitReadable returns early with nothing
 * ready. Multi-part sends fill fixed arrays on the stack, once per round.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tunnel/os/socket.h"
#include "tunnel/os/socket_address.h"
#include "tunnel/os/socket_common.h"

namespace vantrel::tunnel::os {

using detail::AsAddress;

namespace {

// Writes as many iovecs at once as one call may take.
constexpr std::size_t kMaxPieces = 64;
// Datagrams per recvmmsg/sendmmsg call.
constexpr std::size_t kMaxBatch = 64;

}  // namespace

SocketLibrary::SocketLibrary() : started_(true) {}
SocketLibrary::~SocketLibrary() = default;

void Socket::Close() {
    // Release() marks the object invalid before the close, so a second Close() does nothing and
    // cannot hit a descriptor number that has been reused.
    if (Valid()) ::close(Release());
}

Socket OpenUdpSocket() {
    // A failed socket() returns -1, which is kInvalidSocket, so callers only need to test Valid().
    // SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
    return Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
}
Socket OpenTcpSocket() {
    return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}

bool Bind(NativeSocket socket, const Endpoint& endpoint) {
    return ::bind(socket, AsAddress(endpoint), endpoint.length) == 0;
}

bool Connect(NativeSocket socket, const Endpoint& endpoint) {
    int result;
    do {
        result = ::connect(socket, AsAddress(endpoint), endpoint.length);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool Listen(NativeSocket socket) {
    return ::listen(socket, SOMAXCONN) == 0;
}

Socket Accept(NativeSocket listener) {
    // The peer's address is not asked for here; PeerEndpoint can supply it. An interrupted accept
    // also gives an invalid Socket.
    return Socket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

void SetExclusiveAddressUse(NativeSocket) {}

// Results are ignored, so a refused option leaves the connection working with its defaults.
// TCP_NODELAY sends small writes at once instead of holding them back to be merged.
void EnableKeepAliveAndNoDelay(NativeSocket socket) {
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool SetNonBlocking(NativeSocket socket) {
    // The current flags are read first because F_SETFL replaces the whole set.
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

void SetBufferSizes(NativeSocket socket, int bytes) {
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void ShutdownBoth(NativeSocket socket) {
    ::shutdown(socket, SHUT_RDWR);
}

// poll rather than select: select cannot watch descriptors numbered 1024 or above.
Readiness WaitReadable(NativeSocket first, NativeSocket second, std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    // Leaves the second entry out of the poll when there is no second socket.
    const nfds_t count = second == kInvalidSocket ? 1 : 2;
    // A negative timeout would make poll wait without limit.
    const int result = ::poll(fds, count, static_cast<int>(timeout.count()));
    Readiness readiness;
    if (result < 0) {
        // A signal is not a failure: the caller sees nothing ready, just as after a timeout.
        readiness.failed = errno != EINTR;
        return readiness;
    }
    // Errors and hang-ups count as readable: the next receive reports them.
    constexpr short kReadable = POLLIN | POLLERR | POLLHUP;
    readiness.first = (fds[0].revents & kReadable) != 0;
    readiness.second = count == 2 && (fds[1].revents & kReadable) != 0;
    // POLLNVAL means the descriptor is not open, so no later receive could succeed on it.
    readiness.failed = ((fds[0].revents | (count == 2 ? fds[1].revents : 0)) & POLLNVAL) != 0;
    return readiness;
}

// Zero is a valid result here, an empty datagram. One longer than the buffer is cut to fit, with
// no sign of it in the result.
long ReceiveFrom(NativeSocket socket, std::span<std::uint8_t> buffer, Endpoint& source) {
    socklen_t length = sizeof source.storage;
    const ssize_t received =
        ::recvfrom(socket, buffer.data(), buffer.size(), 0, AsAddress(source), &length);
    source.length = static_cast<int>(length);
    return static_cast<long>(received);
}

long Receive(NativeSocket socket, std::span<std::uint8_t> buffer) {
    ssize_t received;
    do {
        received = ::recv(socket, buffer.data(), buffer.size(), 0);
    } while (received < 0 && errno == EINTR);
    return static_cast<long>(received);
}

long SendTo(NativeSocket socket, std::span<const std::uint8_t> data, const Endpoint& target) {
    return static_cast<long>(
        ::sendto(socket, data.data(), data.size(), 0, AsAddress(target), target.length));
}

void SendDatagrams(NativeSocket socket, std::span<const std::span<const std::uint8_t>> payloads,
                   const Endpoint& target) {
    if (payloads.size() == 1) {  // the common case, without the batch call's set-up
        SendTo(socket, payloads[0], target);
        return;
    }
    // Each message points into vectors and at target, so these must stay in place until sendmmsg
    // returns. With 130 payloads the rounds take 64, 64 and 2.
    mmsghdr messages[kMaxBatch];
    iovec vectors[kMaxBatch];
    while (!payloads.empty()) {
        const std::size_t count = std::min(payloads.size(), kMaxBatch);
        for (std::size_t i = 0; i < count; ++i) {
            vectors[i] = iovec{const_cast<std::uint8_t*>(payloads[i].data()), payloads[i].size()};
            messages[i] = mmsghdr{};
            messages[i].msg_hdr.msg_name = const_cast<sockaddr*>(AsAddress(target));
            messages[i].msg_hdr.msg_namelen = static_cast<socklen_t>(target.length);
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // If the third of five datagrams fails, this call returns 2, the next one starts at the
        // failing datagram and returns -1, that one is dropped, and a last call sends the
        // remaining two.
        const int sent = ::sendmmsg(socket, messages, static_cast<unsigned>(count), 0);
        // sendmmsg stops at the first datagram that fails; that one is skipped.
        payloads = payloads.subspan(sent > 0 ? static_cast<std::size_t>(sent) : 1);
    }
}

bool SendAll(NativeSocket socket, std::span<const std::span<const std::uint8_t>> pieces) {
    detail::GatherCursor cursor(pieces);
    while (!cursor.Done()) {
        iovec vectors[kMaxPieces];
        const std::size_t count = cursor.Collect(
            kMaxPieces,
            [&, i = std::size_t{0}](const std::uint8_t* data, std::size_t size) mutable {
                vectors[i++] = iovec{const_cast<std::uint8_t*>(data), size};
            });
        msghdr message{};
        message.msg_iov = vectors;
        message.msg_iovlen = count;
        // MSG_NOSIGNAL: a peer that went away must fail the write, not kill the process.
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        // After a partial write of 15 bytes from pieces of 10 and 20, the cursor stands 5 bytes
        // into the second piece, and the next round sends its last 15.
        cursor.Advance(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace vantrel::tunnel::os
