/*
 * Turns the three signals into Qt signals by way of a non-blocking socket pair. The handler writes
 * one byte to one end; the notifier on the other wakes the event loop, and readPending emits
 * received for each byte. The handler knows the pair only through handlerEnd, so that is set
 * before the handlers go in and cleared after they come out.
 */
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>

#include "host/termination_signals.h"

namespace vantrel::host {
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// The end the handler writes to; -1 while nobody watches.
volatile sig_atomic_t handlerEnd = -1;

extern "C" void onSignal(int signalNumber) {
    // The write can change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char number = static_cast<char>(signalNumber);
    // A full pipe already holds a stop request; dropping this one changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(handlerEnd, &number, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals)
        sigaction(signalNumber, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        qWarning("termination signals: no socket pair; signals end the program at once");
        return;
    }
    writeEnd_ = tunnel::os::Socket(ends[0]);
    readEnd_ = tunnel::os::Socket(ends[1]);
    handlerEnd = writeEnd_.Get();
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.Get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    setHandler(onSignal);
}

TerminationSignals::~TerminationSignals() {
    // Without a socket pair no handler was installed, so there is none to take back.
    if (!notifier_) return;
    setHandler(SIG_DFL);
    handlerEnd = -1;
    notifier_.reset();
}

void TerminationSignals::readPending() {
    char number = 0;
    // The reading end does not block, so the loop ends once the pair is empty.
    while (::read(readEnd_.Get(), &number, 1) == 1)
        emit received(number);
}

}  // namespace vantrel::host
