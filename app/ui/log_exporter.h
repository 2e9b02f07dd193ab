// What the log page's "导出日志" decides: whether there is anything to export, the file the
// save dialog proposes, and the writing of the chosen file with the text that reports it.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app/client/windows_log_model.h"

namespace vantrel::app {

class LogExporter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantrel::app::WindowsLogModel* log READ log WRITE setLog NOTIFY logChanged)
    // False while the log is empty.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

  public:
    using QObject::QObject;

    WindowsLogModel* log() const { return log_; }
    void setLog(WindowsLogModel* log);
    bool available() const { return log_ && log_->count() > 0; }

    // A dated name in the user's documents folder.
    Q_INVOKABLE QUrl suggestedFile() const;
    // Writes the whole log to `file` (a local file); the text that tells the user how it went.
    Q_INVOKABLE QString save(const QUrl& file) const;

  signals:
    void logChanged();
    void availableChanged();

  private:
    QPointer<WindowsLogModel> log_;
    QMetaObject::Connection countWatch_;
};

}  // namespace vantrel::app
