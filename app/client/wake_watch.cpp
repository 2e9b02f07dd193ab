/*
 * Compares how far a wall clock and a steady clock have moved since the last reading, and emits
 * woke when the wall clock gained more than the allowed jump. start takes the first reading, and
 * each check replaces it.
 */
#include "wake_watch.h"

namespace vantrel::app {
namespace {

std::chrono::milliseconds systemWall() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
}

// Its starting point is arbitrary, so only differences between readings mean anything.
std::chrono::milliseconds systemSteady() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

WakeWatch::WakeWatch(std::chrono::milliseconds period, std::chrono::milliseconds jump, Clock wall,
                     Clock steady, QObject* parent)
    : QObject(parent),
      jump_(jump),
      wall_(wall ? std::move(wall) : Clock(systemWall)),
      steady_(steady ? std::move(steady) : Clock(systemSteady)) {
    timer_.setInterval(period);
    connect(&timer_, &QTimer::timeout, this, &WakeWatch::check);
}

void WakeWatch::start() {
    if (timer_.isActive()) return;
    // A fresh baseline before the timer runs, so that time spent stopped is not taken for a sleep.
    takeReading();
    timer_.start();
}

void WakeWatch::stop() {
    timer_.stop();
}

void WakeWatch::check() {
    // Saved first, because takeReading overwrites both. If the wall clock moved 65 s and the
    // steady clock 5 s, the difference is 60 s, which is then held against jump_.
    const auto wallBefore = lastWall_;
    const auto steadyBefore = lastSteady_;
    takeReading();
    // A frozen program (both clocks ran on) or a wall clock set back is no sleep.
    if ((lastWall_ - wallBefore) - (lastSteady_ - steadyBefore) > jump_) emit woke();
}

void WakeWatch::takeReading() {
    lastWall_ = wall_();
    lastSteady_ = steady_();
}

}  // namespace vantrel::app
