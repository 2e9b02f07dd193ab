#include <winsock2.h>

#include "tunnel/os/socket_receiver.h"

namespace vantrel::tunnel::os {

namespace {

// Winsock has no per-call "don't wait" flag; asking for the queued byte count keeps the
// socket blocking for every other call.
long ReceiveQueuedFrom(NativeSocket socket, std::span<std::uint8_t> buffer, Endpoint& source) {
    u_long queued = 0;
    if (::ioctlsocket(socket, FIONREAD, &queued) != 0 || queued == 0) return -1;
    return ReceiveFrom(socket, buffer, source);
}

}  // namespace

// Winsock leaves a socket whose receive timed out (SO_RCVTIMEO) in an undefined state, so
// every receive waits in select first.
SocketReceiver::SocketReceiver(NativeSocket socket, std::chrono::milliseconds timeout)
    : socket_(socket), timeout_(timeout) {}

// Winsock has no batch calls for datagrams: one call each. The first is a plain receive, so
// that an error which made the socket readable (such as WSAECONNRESET) is consumed.
std::size_t SocketReceiver::ReceiveDatagrams(std::span<DatagramSlot> slots) {
    const Readiness ready = WaitReadable(socket_, kInvalidSocket, timeout_);
    if (ready.failed || !ready.first) return 0;
    std::size_t count = 0;
    for (DatagramSlot& slot : slots) {
        const long size = count == 0 ? ReceiveFrom(socket_, slot.buffer, slot.source)
                                     : ReceiveQueuedFrom(socket_, slot.buffer, slot.source);
        if (size < 0) break;
        slot.size = static_cast<std::size_t>(size);
        ++count;
    }
    return count;
}

std::optional<long> SocketReceiver::Receive(std::span<std::uint8_t> buffer) {
    const Readiness ready = WaitReadable(socket_, kInvalidSocket, timeout_);
    if (ready.failed) return -1;
    if (!ready.first) return std::nullopt;
    return os::Receive(socket_, buffer);
}

// Winsock does not wake a waiting select on shutdown, so an empty datagram does: the receive
// takes it at once, whether it is waiting already or starts later.
void WakeReceiver(NativeSocket socket) {
    const auto target = LocalEndpoint(socket);
    if (!target) return;
    const Socket waker = OpenUdpSocket();
    if (waker.Valid()) SendTo(waker.Get(), {}, *target);
}

}  // namespace vantrel::tunnel::os
