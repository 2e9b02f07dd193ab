// The persistent device identifier the account service keys device sessions on.
#pragma once

#include <QSettings>
#include <QString>
#include <optional>

namespace vantrel::app {

// The identifier stored under "device_id", created (32 lower-case hex digits from a secure
// random source) and stored when absent or empty. Nothing when the store cannot be written.
std::optional<QString> loadOrCreateDeviceId(QSettings& settings);

}  // namespace vantrel::app
