// The system's word that the machine woke is heard from logind's name only, and only for the
// resume: the test's private session bus stands in for the system bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

#include "host/wake_signal.h"

namespace vantrel::host {
namespace {

void announceSleep(QDBusConnection& from, bool goingToSleep) {
    QDBusMessage message = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    message << goingToSleep;
    ASSERT_TRUE(from.send(message));
    // A call answered by the bus: what was sent before it has been routed.
    from.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
}

TEST(WakeSignalTest, OnlyLogindsResumeIsAWake) {
    WakeSignal wake(QDBusConnection::sessionBus());
    ASSERT_TRUE(wake.listening());
    int wakes = 0;
    QObject::connect(&wake, &WakeSignal::woke, [&] { ++wakes; });

    // Any program on the bus can send the same signal; it is not logind.
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    announceSleep(stranger, false);
    QDBusConnection logind =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    announceSleep(logind, true);
    announceSleep(logind, false);

    ASSERT_TRUE(QTest::qWaitFor([&] { return wakes > 0; }, 5000));
    // The resume came last on the bus: whatever else was to be heard has been by now.
    QCoreApplication::processEvents();
    EXPECT_EQ(wakes, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
}

}  // namespace
}  // namespace vantrel::host
