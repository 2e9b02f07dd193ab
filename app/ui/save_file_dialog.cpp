#include "app/ui/save_file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QWindow>

namespace vantrel::app {

SaveFileDialog::~SaveFileDialog() {
    delete dialog_.data();
}

bool SaveFileDialog::ask(QWindow* over, const QString& title, const QString& proposedPath,
                         const QStringList& nameFilters, const QString& defaultSuffix,
                         std::function<void(const QString&)> chosen) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return true;
    }
    // Owned here, not by a widget: the app's window is a Qt Quick window.
    auto* dialog = new QFileDialog(nullptr, title);
    dialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters);
    dialog->setDefaultSuffix(defaultSuffix);
    const QFileInfo proposed(proposedPath);
    dialog->setDirectory(proposed.absolutePath());
    dialog->selectFile(proposed.fileName());
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("保存类型："));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog->setWindowModality(Qt::ApplicationModal);
    // A native dialog takes its owner from the transient parent of the dialog's own window.
    if (over) {
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(over);
    }
    // The keyboard goes back to the app's window as the dialog closes, also where no window
    // manager hands it back.
    connect(dialog, &QDialog::finished, this, [window = QPointer<QWindow>(over)] {
        if (window) window->requestActivate();
    });
    connect(dialog, &QFileDialog::fileSelected, this,
            [chosen = std::move(chosen)](const QString& file) {
                if (!file.isEmpty()) chosen(QFileInfo(file).absoluteFilePath());
            });
    dialog->show();
    return true;
}

}  // namespace vantrel::app
