#include "app/ui/save_file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>

namespace vantrel::app {
namespace {

// Completes the typed name before Qt's own checks run, so that the question before replacing a
// file names the file that would really be replaced. Qt takes any dot in a name for a suffix
// ("v1.2 日志") and then adds none of its own.
class CompletingFileDialog : public QFileDialog {
  public:
    CompletingFileDialog(const QString& title, std::function<QString(const QString&)> complete)
        : QFileDialog(nullptr, title), complete_(std::move(complete)) {}

    void accept() override {
        const QString typed = selectedFiles().value(0);
        // The name field of Qt's own dialog, where the checks read the name (also when Enter
        // was pressed in it, where selectFile() would leave it as it is).
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (field && !typed.isEmpty() && !QFileInfo(typed).isDir() && complete_(typed) != typed)
            field->setText(complete_(field->text()));
        QFileDialog::accept();
    }

  private:
    std::function<QString(const QString&)> complete_;
};

}  // namespace

SaveFileDialog::~SaveFileDialog() {
    delete dialog_.data();
}

bool SaveFileDialog::ask(QWindow* over, const QString& title, const QString& proposedPath,
                         const QStringList& nameFilters, const QString& defaultSuffix,
                         std::function<QString(const QString&)> complete,
                         std::function<void(const QString&)> chosen) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // A closed dialog waits for its deletion; a new ask gets a new one.
    if (dialog_ && dialog_->isVisible()) {
        dialog_->raise();
        dialog_->activateWindow();
        return true;
    }
    // Owned here, not by a widget: the app's window is a Qt Quick window.
    auto* dialog = new CompletingFileDialog(title, complete);
    dialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters);
    dialog->setDefaultSuffix(defaultSuffix);
    const QFileInfo proposed(proposedPath);
    dialog->setDirectory(proposed.absolutePath());
    dialog->selectFile(proposed.fileName());
    dialog->setLabelText(QFileDialog::LookIn, tr("位置："));
    dialog->setLabelText(QFileDialog::FileName, tr("文件名："));
    dialog->setLabelText(QFileDialog::FileType, tr("保存类型："));
    dialog->setLabelText(QFileDialog::Accept, tr("保存"));
    dialog->setLabelText(QFileDialog::Reject, tr("取消"));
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
    // A desktop's own dialog has closed before the name can be completed in it: completed here.
    connect(dialog, &QFileDialog::fileSelected, this,
            [complete = std::move(complete), chosen = std::move(chosen)](const QString& file) {
                if (!file.isEmpty()) chosen(complete(QFileInfo(file).absoluteFilePath()));
            });
    dialog->show();
    return true;
}

}  // namespace vantrel::app
