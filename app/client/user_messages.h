// The texts the controller shows the user for failures: never a raw error text, except the
// engine's last log line after a refused connect.
#pragma once

#include <QString>
#include <QStringView>
#include <exception>

namespace vantrel::app {

// The text of a failure, as the services wrote it.
QString errorText(const std::exception& error);

// The message for a failed operation, chosen by searching the error's text.
QString friendlyOperationError(const QString& errorText);

// The message for a connect the engine refused, from the engine's log text read right after.
QString refusedConnectMessage(QStringView engineLog);

}  // namespace vantrel::app
