// The three messages a failed sign-in can show, chosen by searching the failure's text.
#pragma once

#include <QString>

namespace vantrel::app {

QString friendlyLoginError(const QString& failureText);

}  // namespace vantrel::app
