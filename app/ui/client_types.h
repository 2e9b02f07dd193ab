// Makes the controller's types known to QML by name, so that the pages can be typed and
// checked by qmllint. The controller library itself stays free of QML.
#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/client/windows_client_shell_state.h"
#include "app/client/windows_log_model.h"
#include "app/client/windows_log_page_state.h"

namespace vantrel::app {

struct WindowsClientShellStateForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::WindowsClientShellState)
    QML_NAMED_ELEMENT(WindowsClientShellState)
    QML_UNCREATABLE("made by the application root after sign-in")
};

struct WindowsLogModelForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::WindowsLogModel)
    QML_NAMED_ELEMENT(WindowsLogModel)
    QML_UNCREATABLE("owned by the controller")
};

struct WindowsLogPageStateForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::WindowsLogPageState)
    QML_NAMED_ELEMENT(WindowsLogPageState)
    QML_UNCREATABLE("owned by the controller")
};

}  // namespace vantrel::app
