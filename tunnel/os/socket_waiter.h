// Waits until one of the relay's two sockets is readable. The sockets stay registered between
// waits (epoll on Linux), so a wait costs one system call and no per-call set-up.
#pragma once

#include <chrono>

#include "tunnel/os/socket.h"

namespace vantrel::tunnel::os {

class SocketWaiter {
  public:
    // `first` is watched for the waiter's whole life and must outlive it.
    explicit SocketWaiter(NativeSocket first);
    ~SocketWaiter();
    SocketWaiter(const SocketWaiter&) = delete;
    SocketWaiter& operator=(const SocketWaiter&) = delete;

    bool Valid() const;
    // Watches `second` as well, in place of any earlier one. False when it cannot be watched.
    bool WatchSecond(NativeSocket second);
    // Stops watching the second socket; call it before that socket is closed.
    void UnwatchSecond();
    // Waits at most `timeout`; `first` and `second` in the result name the two sockets.
    Readiness Wait(std::chrono::milliseconds timeout);

  private:
    NativeSocket first_;
    NativeSocket second_ = kInvalidSocket;
#ifndef _WIN32
    int epoll_ = -1;
#endif
};

}  // namespace vantrel::tunnel::os
