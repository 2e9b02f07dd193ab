// Asks where to save a file, in the dialog that fits the desktop: Windows' own, the desktop
// portal's or the desktop theme's where Qt has one, otherwise Qt's widget dialog. It speaks the
// app's language ("保存"), resolves a typed name against the folder it shows, completes the
// name as the caller says (a suffix added), and asks before an existing file of the completed
// name is replaced.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWindow;

namespace vantrel::app {

class SaveFileDialog : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    ~SaveFileDialog() override;

    // Shows the dialog over `over` (may be null), proposing `proposedPath`; `chosen` gets the
    // absolute path, as `complete` makes it from the one typed, once the user saves, and is
    // never called when they cancel. While a dialog is open, another ask only raises it. False
    // when no dialog can be shown (an application without widgets).
    bool ask(QWindow* over, const QString& title, const QString& proposedPath,
             const QStringList& nameFilters, const QString& defaultSuffix,
             std::function<QString(const QString&)> complete,
             std::function<void(const QString&)> chosen);

  private:
    QPointer<QFileDialog> dialog_;
};

}  // namespace vantrel::app
