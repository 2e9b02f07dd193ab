#include "host/program_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "app/ui/app_root.h"
#include "host/host_window.h"
#include "host/single_instance.h"

namespace vantrel::host {

bool ProgramLifecycle::CloseWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) onClose();
    return QObject::eventFilter(watched, event);
}

ProgramLifecycle::ProgramLifecycle(HostWindow& window, app::AppRoot& root, SingleInstance& instance,
                                   TerminationSignals& terminationSignals,
                                   std::chrono::milliseconds sessionBound)
    : stop_([&root](auto done) { root.endDeviceSession(std::move(done)); }, sessionBound) {
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &HostWindow::bringToFront);

    // The event loop ends when the stop has finished, not when the window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    closeWatcher_.onClose = [this] { stop_.begin(); };
    window.installEventFilter(&closeWatcher_);
    QObject::connect(&terminationSignals, &TerminationSignals::received, &stop_,
                     &OrderlyStop::begin);
    QObject::connect(&stop_, &OrderlyStop::started, &window, &HostWindow::leaveDesktop);
    // A start during the stop would only see the window vanish again: it waits to be first.
    QObject::connect(&stop_, &OrderlyStop::started, &instance, &SingleInstance::stopAnswering);
    QObject::connect(&stop_, &OrderlyStop::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit);
}

}  // namespace vantrel::host
