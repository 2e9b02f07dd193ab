// Makes the controller's types known to QML by name, so that the pages can be typed and
// checked by qmllint. The controller library itself stays free of QML.
#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/client/client_controller.h"
#include "app/client/connection_controller.h"
#include "app/client/log_model.h"
#include "app/client/log_page_state.h"

namespace vantrel::app {

// Never instantiated: each struct here only carries registration macros for the type named in
// QML_FOREIGN, which therefore needs no QML macros of its own. Q_GADGET is required because the
// macros are stored as class information that the meta-object tools read. Pages can use the name
// as a property type, but creating one in QML fails with the given message.
struct ClientControllerForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::ClientController)
    QML_NAMED_ELEMENT(ClientController)
    QML_UNCREATABLE("made by the application root after sign-in")
};

// Registering ClientController does not register the types of the objects it hands out, so each
// gets its own entry; a type without one could not be named in a page.
struct ConnectionControllerForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::ConnectionController)
    QML_NAMED_ELEMENT(ConnectionController)
    QML_UNCREATABLE("owned by the controller")
};

struct DeviceSessionForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::DeviceSession)
    QML_NAMED_ELEMENT(DeviceSession)
    QML_UNCREATABLE("owned by the controller")
};

struct AccountStatusForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::AccountStatus)
    QML_NAMED_ELEMENT(AccountStatus)
    QML_UNCREATABLE("owned by the controller")
};

struct ConnectionFiguresForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::ConnectionFigures)
    QML_NAMED_ELEMENT(ConnectionFigures)
    QML_UNCREATABLE("owned by the controller")
};

struct ActivityLogForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::ActivityLog)
    QML_NAMED_ELEMENT(ActivityLog)
    QML_UNCREATABLE("owned by the controller")
};

struct LogModelForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::LogModel)
    QML_NAMED_ELEMENT(LogModel)
    QML_UNCREATABLE("owned by the controller")
};

struct LogPageStateForeign {
    Q_GADGET
    QML_FOREIGN(vantrel::app::LogPageState)
    QML_NAMED_ELEMENT(LogPageState)
    QML_UNCREATABLE("owned by the controller")
};

}  // namespace vantrel::app
