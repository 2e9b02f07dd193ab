/*
 * Holds one theme flag in a single object shared by C++ and QML. Changes pass through setDark(),
 * which signals only a real change; restoring and toggling add the preference store around it.
 */
#include "app/ui/theme_mode_notifier.h"

#include <QQmlEngine>

#include "app/client/language_change.h"
#include "app/client/preference_store.h"

namespace vantrel::app {
namespace {
const QString kDarkModeKey = QStringLiteral("darkMode");
}

ThemeModeNotifier::ThemeModeNotifier() {
    // The tooltip depends on both theme and language, so either change has to announce it.
    connect(this, &ThemeModeNotifier::darkChanged, this, &ThemeModeNotifier::toggleTooltipChanged);
    onLanguageChange(this, [this] { emit toggleTooltipChanged(); });
}

ThemeModeNotifier& ThemeModeNotifier::instance() {
    static ThemeModeNotifier notifier;
    return notifier;
}

ThemeModeNotifier* ThemeModeNotifier::create(QQmlEngine*, QJSEngine*) {
    auto* notifier = &instance();
    // The object is a function-local static; an engine that took ownership would try to delete it.
    QQmlEngine::setObjectOwnership(notifier, QQmlEngine::CppOwnership);
    return notifier;
}

void ThemeModeNotifier::setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    emit darkChanged();
}

void ThemeModeNotifier::restoreFromPreferences() {
    const auto store = openPreferenceStore();
    // Without a store the mode becomes light, even if it was dark before.
    setDark(store && store->value(kDarkModeKey, false).toBool());
}

void ThemeModeNotifier::toggleTheme() {
    const auto store = openPreferenceStore();
    if (!store) return;
    const bool dark = !dark_;
    // Switched before the write, so screens follow at once.
    setDark(dark);
    store->setValue(kDarkModeKey, dark);
    store->sync();
}

QString ThemeModeNotifier::toggleTooltip() const {
    return dark_ ? tr("切换浅色主题") : tr("切换深色主题");
}

QString ThemeModeNotifier::toggleGlyph() const {
    return dark_ ? QStringLiteral("dark_mode") : QStringLiteral("light_mode");
}

}  // namespace vantrel::app
