#include "tunnel/os/socket_waiter.h"

namespace vantrel::tunnel::os {

// Winsock has no registration to keep: every wait is one select over both sockets.
SocketWaiter::SocketWaiter(NativeSocket first) : first_(first) {}
SocketWaiter::~SocketWaiter() = default;

bool SocketWaiter::Valid() const {
    return true;
}

bool SocketWaiter::WatchSecond(NativeSocket second) {
    second_ = second;
    return true;
}

void SocketWaiter::UnwatchSecond() {
    second_ = kInvalidSocket;
}

Readiness SocketWaiter::Wait(std::chrono::milliseconds timeout) {
    return WaitReadable(first_, second_, timeout);
}

}  // namespace vantrel::tunnel::os
