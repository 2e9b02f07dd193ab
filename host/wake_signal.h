// Tells when the machine has just woken from sleep, as the system says it: logind's
// "PrepareForSleep" on the system bus where there is one, the window system's power broadcast
// elsewhere. The connection's own clock comparison stays the fallback where neither speaks.
#pragma once

#include <QObject>
#include <memory>

class QDBusConnection;

namespace vantrel::host {

class WakeSignal : public QObject {
    Q_OBJECT
  public:
    // Listens on the system's own source; `bus` replaces the system bus where there is one (a
    // test's private bus).
    explicit WakeSignal(QObject* parent = nullptr);
    explicit WakeSignal(const QDBusConnection& bus, QObject* parent = nullptr);
    ~WakeSignal() override;

    // Whether a source was found to listen to.
    bool listening() const { return listening_; }

  signals:
    void woke();

  private slots:
    void sleepChanged(bool goingToSleep);

  private:
    struct Source;
    std::unique_ptr<Source> source_;
    bool listening_ = false;
};

}  // namespace vantrel::host
