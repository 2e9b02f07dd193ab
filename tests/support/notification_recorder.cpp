// A desktop notification service that records: it owns org.freedesktop.Notifications on the
// session bus, prints "ready" once it does, then one JSON line per Notify call (id, app,
// replaces, icon, summary, body, actions). A line "click ID" on stdin invokes that
// notification's default action, as a click on it would, and closes it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QVariantMap>
#include <cstdio>
#include <string>

#include <unistd.h>

// Turns D-Bus calls into lines on stdout, and lines on stdin into D-Bus signals. The public slots
// are what callers on the bus can invoke; click() is not a slot, so it is reached from main's
// stdin handler alone.
class NotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    void click(uint id) {
        // The action goes out before the close, so a client that forgets a notification once it is
        // closed still knows the id. Reason 2 is the protocol's "dismissed by the user".
        emit ActionInvoked(id, QStringLiteral("default"));
        emit NotificationClosed(id, 2);
    }

  public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int) {
        // Counting starts at 1, since 0 is not a valid id in the protocol.
        const uint id = ++lastId_;
        const QJsonObject line{{"id", qint64(id)},
                               {"app", app},
                               {"replaces", qint64(replaces)},
                               {"icon", icon},
                               {"summary", summary},
                               {"body", body},
                               {"actions", QJsonArray::fromStringList(actions)}};
        // Compact JSON escapes line breaks inside strings, so a body of two lines still makes one
        // output line. The flush is needed because stdout to a pipe is block-buffered.
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

  signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

  private:
    uint lastId_ = 0;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    NotificationRecorder recorder;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so whoever sees the name appear finds the object
    // already there.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification_recorder: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    QSocketNotifier input(0, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        // End of input or a read error ends the program, so closing its stdin stops it.
        if (n <= 0) return QCoreApplication::quit();
        pending.append(buffer, static_cast<std::size_t>(n));
        // A read may bring half a line or several: "cli" stays in pending until "ck 3\n" completes
        // it, and then click(3) runs.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("click ", 0) == 0) recorder.click(std::stoul(line.substr(6)));
        }
    });
    return QCoreApplication::exec();
}

#include "notification_recorder.moc"
