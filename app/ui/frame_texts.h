// Fixed texts and items of the window frame: the sidebar's three entries, the version and the
// footer.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantList>

class QQmlEngine;
class QJSEngine;

namespace vantrel::app {

class FrameTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Maps with icon, activeIcon and page (the main window's page value), top to bottom. Their
    // labels come apart, so that a change of language renames the entries without making them
    // anew (which would take the keyboard's focus with them).
    Q_PROPERTY(QVariantList sidebarItems READ sidebarItems CONSTANT)
    Q_PROPERTY(QStringList sidebarLabels READ sidebarLabels NOTIFY textsChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY textsChanged)
    Q_PROPERTY(QString rightsNotice READ rightsNotice NOTIFY textsChanged)
    Q_PROPERTY(QString supportLine READ supportLine NOTIFY textsChanged)

  public:
    static FrameTexts* create(QQmlEngine*, QJSEngine*);

    static QVariantList sidebarItems();
    static QStringList sidebarLabels();
    static QString versionText();
    static QString rightsNotice();
    static QString supportLine();

  signals:
    // The program's language changed.
    void textsChanged();

  private:
    FrameTexts() = default;
};

}  // namespace vantrel::app
