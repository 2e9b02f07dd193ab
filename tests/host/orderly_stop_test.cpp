// The one way the program ends, whoever asks: requests that arrive while the device session is
// being closed, a session that never answers, and one that answers after the bound.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "host/orderly_stop.h"

namespace vantrel::host {
namespace {

using namespace std::chrono_literals;

class OrderlyStopTest : public ::testing::Test {
  protected:
    // The session ends only when the test calls the last `done` it was given.
    OrderlyStop::SessionEnder holdingEnder() {
        return [this](std::function<void()> done) {
            ++sessionEnds_;
            pendingDone_ = std::move(done);
        };
    }

    int sessionEnds_ = 0;
    std::function<void()> pendingDone_;
};

TEST_F(OrderlyStopTest, RequestsWhileTheSessionEndsJoinTheStopUnderWay) {
    OrderlyStop stop(holdingEnder(), 10s);
    QSignalSpy started(&stop, &OrderlyStop::started);
    QSignalSpy finished(&stop, &OrderlyStop::finished);
    stop.begin();
    // A termination signal and the window's close arrive while the session is being closed.
    stop.begin();
    stop.begin();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(sessionEnds_, 1);
    EXPECT_EQ(finished.count(), 0);

    pendingDone_();
    EXPECT_EQ(finished.count(), 1);
    pendingDone_();  // a repeated answer changes nothing
    stop.begin();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(started.count(), 1);
}

TEST_F(OrderlyStopTest, AnUnansweredSessionEndsAtTheBoundAndItsLateAnswerIsDropped) {
    OrderlyStop stop(holdingEnder(), 50ms);
    QSignalSpy finished(&stop, &OrderlyStop::finished);
    stop.begin();
    ASSERT_TRUE(finished.wait(5000));
    pendingDone_();
    QCoreApplication::sendPostedEvents();  // anything the late answer queued
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(OrderlyStopTest, WithoutASessionTheStopFinishesAtOnce) {
    OrderlyStop stop([](std::function<void()> done) { done(); }, 10s);
    QSignalSpy finished(&stop, &OrderlyStop::finished);
    stop.begin();
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(OrderlyStopTest, AnAnswerAfterTheStopIsGoneIsDropped) {
    auto stop = std::make_unique<OrderlyStop>(holdingEnder(), 10s);
    stop->begin();
    stop.reset();
    pendingDone_();  // must not touch the destroyed stop
    SUCCEED();
}

}  // namespace
}  // namespace vantrel::host
