// When a lost connection tries again: the pause before each attempt, growing from a second to
// ten seconds and never giving up, and the rule that a core which keeps ending waits
// longer.
#pragma once

#include <chrono>
#include <deque>

namespace vantrel::app {

struct ReconnectPauses {
    std::chrono::milliseconds first{1000};  // before the second attempt; the first is at once
    // The pauses double up to this: with a redial's few seconds, a server that comes back is
    // reached within a quarter of a minute.
    std::chrono::milliseconds longest{10000};
    std::chrono::milliseconds heldBack{60000};  // each pause while the core keeps ending
};

// The pause before attempt `attempt` (0 for the first) of one reconnection.
std::chrono::milliseconds pauseBefore(int attempt, bool heldBack, const ReconnectPauses& pauses);

// The times the core ended by itself: five within two minutes and the attempts wait longer.
class CoreEndHistory {
  public:
    static constexpr int kEndsThatHoldBack = 5;

    explicit CoreEndHistory(std::chrono::milliseconds window = std::chrono::minutes(2))
        : window_(window) {}

    // Notes an end at `now` (a steady clock's reading); true when the core keeps ending.
    bool recordEnd(std::chrono::steady_clock::time_point now);

  private:
    const std::chrono::milliseconds window_;
    std::deque<std::chrono::steady_clock::time_point> ends_;
};

}  // namespace vantrel::app
