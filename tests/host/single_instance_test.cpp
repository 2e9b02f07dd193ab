// One program per user: later starts (real child processes) against a first one in this
// process or in another, and a first one that was killed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "host/app_messenger.h"
#include "host/engine_host.h"
#include "host/host_window.h"
#include "host/single_instance.h"

namespace vantrel::host {
namespace {

class SingleInstanceTest : public ::testing::Test {
  protected:
    QString lockPath() const { return dir_.filePath("instance.lock"); }
    QString serverName() const { return dir_.filePath("instance.socket"); }

    // Starts a later start; the event loop of this process runs while it waits.
    void startProbe(QProcess& probe, bool hold = false) {
        QStringList arguments{lockPath(), serverName()};
        if (hold) arguments << "hold";
        probe.start(VANTREL_INSTANCE_PROBE, arguments);
        ASSERT_TRUE(probe.waitForStarted());
    }
    int exitCodeOf(QProcess& probe) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 20000));
        return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    }
    void waitForFirstLine(QProcess& probe) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe.canReadLine(); }, 20000));
        ASSERT_EQ(probe.readLine(), "first\n");
    }

    QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, ALaterStartBringsTheHiddenWindowBackAndEnds) {
    EngineHost engine;
    HostWindow window(engine, QIcon());
    SingleInstance first(lockPath(), serverName());
    ASSERT_EQ(first.claim(), SingleInstance::Role::First);
    QObject::connect(&first, &SingleInstance::showRequested, &window, &HostWindow::bringToFront);
    window.show();
    window.hide();  // as minimising into the tray does

    for (int start = 1; start <= 2; ++start) {
        QProcess later;
        startProbe(later);
        EXPECT_EQ(exitCodeOf(later), 0) << "start " << start;
        EXPECT_TRUE(window.isVisible()) << "start " << start;
        window.hide();
    }
}

TEST_F(SingleInstanceTest, AKilledFirstStartNeverBlocksTheNext) {
    QProcess first;
    startProbe(first, true);
    waitForFirstLine(first);
    {
        QProcess later;
        startProbe(later);
        EXPECT_EQ(exitCodeOf(later), 0) << "the live first start answers";
    }
    first.kill();  // SIGKILL: the lock file and the socket file stay behind
    ASSERT_TRUE(first.waitForFinished());
    ASSERT_TRUE(QFile::exists(lockPath()));

    SingleInstance next(lockPath(), serverName());
    EXPECT_EQ(next.claim(std::chrono::seconds(5)), SingleInstance::Role::First);
    QProcess later;
    startProbe(later);
    EXPECT_EQ(exitCodeOf(later), 0) << "the new first start answers on the same name";
}

TEST_F(SingleInstanceTest, AStartWhileTheProgramEndsWaitsAndThenBecomesFirst) {
    auto ending = std::make_unique<SingleInstance>(lockPath(), serverName());
    ASSERT_EQ(ending->claim(), SingleInstance::Role::First);
    int shown = 0;
    QObject::connect(ending.get(), &SingleInstance::showRequested, [&] { ++shown; });
    ending->stopAnswering();

    QProcess later;
    startProbe(later);
    // The program ends while the later start waits for it.
    QTest::qWait(700);
    EXPECT_EQ(later.state(), QProcess::Running);
    ending.reset();
    EXPECT_EQ(exitCodeOf(later), 3) << "it became the first start itself";
    EXPECT_EQ(shown, 0);
}

TEST_F(SingleInstanceTest, StartsAtOnceSettleOnOneFirst) {
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 4; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        startProbe(*starts.back(), true);
    }
    // Exactly one holds the claim and says so; the others were handed over to it and ended.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(starts.begin(), starts.end(), [](const auto& p) {
                       return p->state() == QProcess::NotRunning;
                   }) == 3;
        },
        20000));
    for (auto& start : starts) {
        if (start->state() == QProcess::NotRunning) {
            EXPECT_EQ(start->exitCode(), 0);
            EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
        } else {
            waitForFirstLine(*start);
            start->kill();
            start->waitForFinished();
        }
    }
}

}  // namespace
}  // namespace vantrel::host
