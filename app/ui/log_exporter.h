// What the log page's "导出日志" decides: whether there is anything to export, the file the
// save dialog proposes, and the writing of the chosen file with the text that reports it.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWindow>

#include "app/client/log_model.h"
#include "app/ui/save_file_dialog.h"

namespace vantrel::app {

class LogExporter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantrel::app::LogModel* log READ log WRITE setLog NOTIFY logChanged)
    // False while the log is empty.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

  public:
    using QObject::QObject;

    LogModel* log() const { return log_; }
    void setLog(LogModel* log);
    bool available() const { return log_ && log_->count() > 0; }

    // A dated name in the user's documents folder.
    Q_INVOKABLE QUrl suggestedFile() const;
    // Opens the save dialog over `window`; the outcome comes as saved() or failed().
    Q_INVOKABLE void chooseFileAndSave(QWindow* window);
    // Writes the whole log to `file` (a local file); the outcome comes as saved() or failed().
    Q_INVOKABLE void save(const QUrl& file);

  signals:
    void logChanged();
    void availableChanged();
    // "日志已导出"
    void saved(const QString& text);
    // Why nothing was written, in the user's words ("没有写入权限").
    void failed(const QString& reason);

  private:
    QPointer<LogModel> log_;
    QMetaObject::Connection countWatch_;
    SaveFileDialog dialog_;
};

}  // namespace vantrel::app
