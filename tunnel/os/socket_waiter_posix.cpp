/*
 * Keeps one epoll set for the waiter's life: the constructor adds the first socket, WatchSecond
 * and UnwatchSecond change the optional second one, and Wait turns events into a Readiness. A
 * failed set-up leaves epoll_ at -1, which Valid() reports.
 */
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

#include "tunnel/os/socket_waiter.h"

namespace vantrel::tunnel::os {
namespace {

bool Add(int epoll, NativeSocket socket) {
    epoll_event event{};
    // Level-triggered: a socket with unread data makes the next Wait return at once.
    event.events = EPOLLIN;
    event.data.fd = socket;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &event) == 0;
}

}  // namespace

SocketWaiter::SocketWaiter(NativeSocket first)
    : first_(first), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ >= 0 && !Add(epoll_, first_)) {
        ::close(epoll_);
        epoll_ = -1;
    }
}

SocketWaiter::~SocketWaiter() {
    if (epoll_ >= 0) ::close(epoll_);
}

bool SocketWaiter::Valid() const {
    return epoll_ >= 0;
}

bool SocketWaiter::WatchSecond(NativeSocket second) {
    // Dropping the earlier socket first keeps the set at two at most, the room Wait has for
    // events. If adding then fails, no second socket is watched.
    UnwatchSecond();
    if (!Add(epoll_, second)) return false;
    second_ = second;
    return true;
}

void SocketWaiter::UnwatchSecond() {
    if (second_ == kInvalidSocket) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, second_, nullptr);
    second_ = kInvalidSocket;
}

Readiness SocketWaiter::Wait(std::chrono::milliseconds timeout) {
    epoll_event events[2];
    const int count = ::epoll_wait(epoll_, events, 2, static_cast<int>(timeout.count()));
    Readiness readiness;
    if (count < 0) {
        readiness.failed = errno != EINTR;
        return readiness;
    }
    // Errors and hang-ups count as readable: the next receive reports them.
    for (int i = 0; i < count; ++i) {
        if (events[i].data.fd == first_) readiness.first = true;
        if (events[i].data.fd == second_) readiness.second = true;
    }
    return readiness;
}

}  // namespace vantrel::tunnel::os
