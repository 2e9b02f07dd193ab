// SIGTERM, SIGINT and SIGHUP reach the event loop as a report instead of ending the process.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <csignal>

#include "host/termination_signals.h"

namespace vantrel::host {
namespace {

TEST(TerminationSignals, EachSignalIsReportedOnTheEventLoopAndTheProcessLivesOn) {
    TerminationSignals watch;
    QSignalSpy received(&watch, &TerminationSignals::received);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        received.clear();
        ASSERT_EQ(std::raise(signalNumber), 0);
        ASSERT_TRUE(received.count() > 0 || received.wait(5000)) << signalNumber;
        EXPECT_EQ(received.count(), 1) << signalNumber;
        EXPECT_EQ(received.first().first().toInt(), signalNumber);
    }
    // Two at once before the loop runs: both are reported, none is lost or doubled.
    received.clear();
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() >= 2; }, 5000));
    EXPECT_EQ(received.count(), 2);
}

}  // namespace
}  // namespace vantrel::host
