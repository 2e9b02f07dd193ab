// SIGTERM, SIGINT and SIGHUP end the program in order, like closing its window, instead of
// killing it on the spot. The handler only writes the signal's number into a socket pair; the
// UI thread reads it there and reports it, so nothing but that write runs inside the handler.
// Windows has no such signals for a windowed program: there this watches nothing.
#pragma once

#include <QObject>
#include <memory>

#include "tunnel/os/socket.h"

class QSocketNotifier;

namespace vantrel::host {

class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    // One per process: it takes the three signals over until it is destroyed.
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  signals:
    void received(int signalNumber);

  private:
    void readPending();

    // The socket pair's ends; the notifier watches the reading end and goes first.
    tunnel::os::Socket writeEnd_;
    tunnel::os::Socket readEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantrel::host
