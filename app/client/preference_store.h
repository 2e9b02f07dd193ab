// The per-user preference store: QSettings under the product's names.
#pragma once

#include <QSettings>
#include <memory>

namespace vantrel::app {

// Null when the store cannot be used (unreadable file, no access).
std::unique_ptr<QSettings> openPreferenceStore();

}  // namespace vantrel::app
