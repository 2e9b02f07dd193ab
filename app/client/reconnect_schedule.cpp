/*
 * Works out how long to wait before a reconnect attempt and, separately, whether the core has
 * ended often enough lately to count as held back. The caller carries that answer from recordEnd
 * into pauseBefore.
 */
#include "reconnect_schedule.h"

#include <algorithm>

namespace vantrel::app {

std::chrono::milliseconds pauseBefore(int attempt, bool heldBack, const ReconnectPauses& pauses) {
    if (heldBack) return pauses.heldBack;
    if (attempt <= 0) return std::chrono::milliseconds(0);
    std::chrono::milliseconds pause = pauses.first;
    // With the default pauses, attempts 1 to 5 wait 1, 2, 4, 8 and 10 seconds. Stopping at the
    // longest pause also keeps a high attempt number from overflowing the doubling.
    for (int i = 1; i < attempt && pause < pauses.longest; ++i)
        pause *= 2;
    return std::min(pause, pauses.longest);
}

bool CoreEndHistory::recordEnd(std::chrono::steady_clock::time_point now) {
    ends_.push_back(now);
    // Ends are noted in time order, so the expired ones are at the front; one exactly as old as
    // the window still counts.
    while (!ends_.empty() && now - ends_.front() > window_)
        ends_.pop_front();
    return static_cast<int>(ends_.size()) >= kEndsThatHoldBack;
}

}  // namespace vantrel::app
