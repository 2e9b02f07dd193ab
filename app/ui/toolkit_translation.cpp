/*
 * Loads Qt's own Chinese texts, such as those of its standard dialogs, from the first folder that
 * has them.
 */
#include "app/ui/toolkit_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vantrel::app {

void installToolkitTranslation() {
    // Runs once per process, and a failed search is not repeated. The application object must
    // exist by the first call: it becomes the translator's parent and keeps it alive while
    // installed.
    static const bool installed = [] {
        auto* translator = new QTranslator(QCoreApplication::instance());
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        // Qt's own folder on Linux; beside the program where a Windows package ships them.
        for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                      QDir(QCoreApplication::applicationDirPath())
                                          .filePath(QStringLiteral("translations"))}) {
            if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
                return QCoreApplication::installTranslator(translator);
        }
        delete translator;
        return false;
    }();
    (void)installed;
}

}  // namespace vantrel::app
