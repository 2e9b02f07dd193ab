/*
 * Keeps the interface language and the Qt translators that go with it. At start the saved choice
 * is tried first, then the system's list, and the result goes through use(), as does the user's
 * switch. use() swaps both catalogues before it records the language and signals, so whoever hears
 * languageChanged finds the new texts in place. A QCoreApplication must exist by then, because
 * translators are installed on it and its folder is searched.
 */
#include "app/ui/app_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <optional>

#include "app/client/preference_store.h"

Q_LOGGING_CATEGORY(lcLanguage, "vantrel.language")

namespace vantrel::app {
namespace {

const QString kLanguageKey = QStringLiteral("language");

QString preferenceValue(Language language) {
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("zh");
}

// The match is exact, so an empty, unknown or differently cased value ("EN") counts as no choice
// and the system decides.
std::optional<Language> languageFromPreference(const QString& value) {
    if (value == QLatin1String("en")) return Language::English;
    if (value == QLatin1String("zh")) return Language::Chinese;
    return std::nullopt;
}

// Null means that no translator is needed or that the English one did not load; either way tr()
// then returns the Chinese source texts.
std::unique_ptr<QTranslator> appCatalogue(Language language) {
    if (language == Language::Chinese) return nullptr;  // the texts as written
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/vantrel_en.qm"))) return nullptr;
    return translator;
}

// Qt's own texts (the save dialog's buttons and questions): Qt's folder on Linux; beside the
// program where the Windows folder ships them. Without them Qt's English stays.
std::unique_ptr<QTranslator> toolkitCatalogue(Language language) {
    const QLocale locale = language == Language::English
                               ? QLocale(QLocale::English)
                               : QLocale(QLocale::Chinese, QLocale::China);
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))}) {
        // The first folder with a match wins. Given a locale, load() itself tries the more
        // specific file names before the shorter ones.
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
            return translator;
    }
    return nullptr;
}

}  // namespace

Language languageForUiLanguages(const QStringList& uiLanguages) {
    if (uiLanguages.isEmpty()) return Language::Chinese;
    // Only the first entry counts: "en-GB" becomes "en-gb" and gives English, while a list of
    // "de", "en" gives Chinese.
    const QString first = uiLanguages.first().toLower();
    if (first == QLatin1String("en") || first.startsWith(QLatin1String("en-")) ||
        first.startsWith(QLatin1String("en_")))
        return Language::English;
    return Language::Chinese;
}

AppLanguage& AppLanguage::instance() {
    static AppLanguage language;
    return language;
}

AppLanguage* AppLanguage::create(QQmlEngine*, QJSEngine*) {
    auto* language = &instance();
    // The object is a function's static, so the QML engine must not delete it as it would a
    // singleton it owned.
    QQmlEngine::setObjectOwnership(language, QQmlEngine::CppOwnership);
    return language;
}

void AppLanguage::restoreFromPreferences() {
    const auto store = openPreferenceStore();
    const std::optional<Language> saved =
        store ? languageFromPreference(store->value(kLanguageKey).toString()) : std::nullopt;
    // Read even when a choice was saved, since value_or evaluates its argument either way.
    const QStringList system = QLocale::system().uiLanguages();
    use(saved.value_or(languageForUiLanguages(system)));
    // Which language a start chose, and why: the system's word differs by platform and desktop.
    qCInfo(lcLanguage).noquote() << QStringLiteral("interface language: %1, from %2")
                                        .arg(english() ? QStringLiteral("English")
                                                       : QStringLiteral("Chinese"),
                                             saved ? QStringLiteral("the saved choice")
                                                   : QStringLiteral("the system's languages ") +
                                                         system.join(u','));
}

void AppLanguage::use(Language language) {
    // language_ starts as Chinese, so without applied_ a first use(Chinese) would return here and
    // never install Qt's Chinese texts.
    if (applied_ && language == language_) return;
    applied_ = true;
    // Qt searches the latest installed translator first, so the app's catalogue goes in last and
    // takes precedence over the toolkit's.
    replaceTranslator(toolkitCatalogue_, toolkitCatalogue(language));
    replaceTranslator(appCatalogue_, appCatalogue(language));
    if (language == language_) return;
    language_ = language;
    emit languageChanged();
}

void AppLanguage::replaceTranslator(std::unique_ptr<QTranslator>& slot,
                                    std::unique_ptr<QTranslator> next) {
    // The old translator leaves the application before the assignment destroys it. A null next
    // just empties the slot.
    if (slot) QCoreApplication::removeTranslator(slot.get());
    slot = std::move(next);
    if (slot) QCoreApplication::installTranslator(slot.get());
}

void AppLanguage::toggleLanguage() {
    // Worked out before use(), which changes what english() answers; the same value is then saved.
    const Language next = english() ? Language::Chinese : Language::English;
    use(next);
    const auto store = openPreferenceStore();
    if (!store) return;
    store->setValue(kLanguageKey, preferenceValue(next));
    store->sync();
}

QString AppLanguage::toggleLabel() const {
    return english() ? QStringLiteral("中") : QStringLiteral("EN");
}

QString AppLanguage::toggleName() const {
    return english() ? QStringLiteral("中文") : QStringLiteral("English");
}

}  // namespace vantrel::app
