/*
 * Opens the per-user settings in the platform's native format and gives the caller sole ownership,
 * or null if QSettings reports an error.
 */
#include "app/client/preference_store.h"

namespace vantrel::app {

std::unique_ptr<QSettings> openPreferenceStore() {
    auto store =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("Vantrel"), QStringLiteral("Vantrel Connect"));
    if (store->status() != QSettings::NoError) return nullptr;
    return store;
}

}  // namespace vantrel::app
