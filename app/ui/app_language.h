// The language of the program's texts: Chinese (the texts as written) or English, chosen from
// the system's first interface language or by the user's switch, which persists as "language".
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace vantrel::app {

enum class Language { Chinese, English };

// Chinese for a "zh" first language, English for an "en" one, Chinese for anything else.
Language languageForUiLanguages(const QStringList& uiLanguages);

class AppLanguage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppLanguage)
    QML_SINGLETON
    Q_PROPERTY(bool english READ english NOTIFY languageChanged)
    // The switch names the other language in that language, as language pickers do.
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY languageChanged)
    Q_PROPERTY(QString toggleName READ toggleName NOTIFY languageChanged)

  public:
    static AppLanguage& instance();
    static AppLanguage* create(QQmlEngine*, QJSEngine*);

    Language language() const { return language_; }
    bool english() const { return language_ == Language::English; }

    // The saved choice when there is one, else the system's; installs its catalogues.
    void restoreFromPreferences();

    // Installs the catalogues of `language` (the app's and the toolkit's) in place of the
    // current ones; the running screens follow at once.
    void use(Language language);

    // Switches to the other language and writes "language". A failed write keeps the new
    // language for this run only.
    Q_INVOKABLE void toggleLanguage();

    QString toggleLabel() const;
    QString toggleName() const;

  signals:
    void languageChanged();

  private:
    AppLanguage() = default;
    void replaceTranslator(std::unique_ptr<QTranslator>& slot, std::unique_ptr<QTranslator> next);

    Language language_ = Language::Chinese;
    bool applied_ = false;
    std::unique_ptr<QTranslator> appCatalogue_;
    std::unique_ptr<QTranslator> toolkitCatalogue_;
};

}  // namespace vantrel::app
