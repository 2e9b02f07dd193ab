// The rule that keeps late answers from acting on the wrong connection: a counter that moves
// whenever a connection begins or a path decides to end it, and tickets that remember the value
// their work started under.
#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

namespace vantrel::app {

class ConnectionGeneration : public QObject {
  public:
    // What a piece of asynchronous work checks after every wait.
    class Ticket {
      public:
        explicit Ticket(const ConnectionGeneration& generation)
            : generation_(&generation), value_(generation.value_) {}
        // The controller is still there to act on (not gone, not being taken down).
        explicit operator bool() const { return generation_ && !generation_->tornDown_; }
        // ... and nothing has begun or ended a connection since the work started.
        bool current() const { return *this && generation_->value_ == value_; }

      private:
        QPointer<const ConnectionGeneration> generation_;
        quint64 value_;
    };

    using QObject::QObject;

    Ticket ticket() const { return Ticket(*this); }

    // Whatever still waits for the previous state must not act on the next one.
    quint64 advance() { return ++value_; }
    // A connection is up from now on.
    void beginConnection() { liveSince_ = advance(); }
    // A stop that failed: the connection goes on as it was.
    void resumeConnection() { liveSince_ = value_; }
    // The tunnel was lost and is being brought back: what waited for it is stale, but what
    // belongs to the user's connection as a whole (the heartbeats) goes on.
    void loseConnection() { reconnectingSince_ = advance(); }
    // Connected, and no path has decided to end the connection yet.
    bool live() const { return liveSince_ == value_; }
    // Connected or being brought back, and nothing has ended it.
    bool held() const { return live() || reconnectingSince_ == value_; }
    bool isCurrent(quint64 value) const { return value == value_; }

    // From here on every ticket reads as gone: the owner is being destroyed.
    void tearDown() { tornDown_ = true; }
    bool tornDown() const { return tornDown_; }

  private:
    quint64 value_ = 0;
    std::optional<quint64> liveSince_;
    std::optional<quint64> reconnectingSince_;
    bool tornDown_ = false;
};

}  // namespace vantrel::app
