// Turns a response body into text following its Content-Type: UTF-8 for application/json
// without a charset, the named charset when one is given, ISO-8859-1 otherwise.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vantrel::app {

// Nothing when the named charset is unknown or the bytes are not valid in it.
std::optional<QString> decodeResponseText(const QByteArray& contentType, const QByteArray& body);

}  // namespace vantrel::app
