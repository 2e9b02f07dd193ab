#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>

#include "tunnel/os/socket_address.h"
#include "tunnel/os/socket_receiver.h"

namespace vantrel::tunnel::os {

using detail::AsAddress;

namespace {

// Datagrams per recvmmsg call.
constexpr std::size_t kMaxBatch = 64;

bool TimedOutOrInterrupted() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

}  // namespace

// The receive itself waits, bounded by SO_RCVTIMEO: no separate wait call per wake-up.
SocketReceiver::SocketReceiver(NativeSocket socket, std::chrono::milliseconds timeout)
    : socket_(socket), timeout_(timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout_);
    const timeval value{static_cast<time_t>(seconds.count()),
                        static_cast<suseconds_t>((timeout_ - seconds).count() * 1000)};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

std::size_t SocketReceiver::ReceiveDatagrams(std::span<DatagramSlot> slots) {
    mmsghdr messages[kMaxBatch];
    iovec vectors[kMaxBatch];
    const std::size_t count = std::min(slots.size(), kMaxBatch);
    for (std::size_t i = 0; i < count; ++i) {
        vectors[i] = iovec{slots[i].buffer.data(), slots[i].buffer.size()};
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = AsAddress(slots[i].source);
        messages[i].msg_hdr.msg_namelen = sizeof slots[i].source.storage;
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    // MSG_WAITFORONE: waits for the first datagram only, then takes what is queued.
    const int received =
        ::recvmmsg(socket_, messages, static_cast<unsigned>(count), MSG_WAITFORONE, nullptr);
    if (received <= 0) return 0;
    for (int i = 0; i < received; ++i) {
        slots[i].size = messages[i].msg_len;
        slots[i].source.length = static_cast<int>(messages[i].msg_hdr.msg_namelen);
    }
    return static_cast<std::size_t>(received);
}

std::optional<long> SocketReceiver::Receive(std::span<std::uint8_t> buffer) {
    const ssize_t received = ::recv(socket_, buffer.data(), buffer.size(), 0);
    if (received < 0 && TimedOutOrInterrupted()) return std::nullopt;
    return static_cast<long>(received);
}

// Shutting down the receive side wakes the waiter, and every later receive returns at once.
// An unconnected UDP socket reports ENOTCONN but is shut down and woken all the same.
void WakeReceiver(NativeSocket socket) {
    ::shutdown(socket, SHUT_RD);
}

}  // namespace vantrel::tunnel::os
