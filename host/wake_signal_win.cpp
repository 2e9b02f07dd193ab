// Windows sends every top-level window WM_POWERBROADCAST with PBT_APMRESUMEAUTOMATIC when the
// machine resumes, whether a user is present or not; the application's native event filter
// sees it on the program's own windows.
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include "host/wake_signal.h"

namespace vantrel::host {

struct WakeSignal::Source : QAbstractNativeEventFilter {
    explicit Source(WakeSignal& owner) : owner(owner) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Source() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMRESUMEAUTOMATIC)
            QMetaObject::invokeMethod(&owner, "sleepChanged", Qt::QueuedConnection,
                                      Q_ARG(bool, false));
        return false;
    }

    WakeSignal& owner;
};

WakeSignal::WakeSignal(QObject* parent)
    : QObject(parent), source_(std::make_unique<Source>(*this)), listening_(true) {}

// There is no system bus to replace here: the window system's broadcast is the only source.
WakeSignal::WakeSignal(const QDBusConnection&, QObject* parent) : WakeSignal(parent) {}

WakeSignal::~WakeSignal() = default;

void WakeSignal::sleepChanged(bool goingToSleep) {
    if (!goingToSleep) emit woke();
}

}  // namespace vantrel::host
