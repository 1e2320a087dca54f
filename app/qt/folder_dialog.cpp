/*
 * Asks the user for a folder, either through an installed hook or through Qt's own dialog. A hook,
 * once set, replaces the dialog completely, and its answer goes back to the caller unchanged.
 */
#include "folder_dialog.h"

#include <QDir>
#include <QFileDialog>

namespace quenby::app {

namespace {

FolderDialogHook gHook;

} // namespace

bool SelectDirectory(const TFolderDialogOptions& options, QWidget* owner, QString& folder)
{
    if (gHook) {
        return gHook(options, folder);
    }
    // Qt's own dialog: the desktop's may ignore the no-new-folder wish.
    QFileDialog dialog(owner, options.Caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::ReadOnly, !options.NewFolderButton);
    dialog.setLabelText(QFileDialog::LookIn, options.Caption);
    if (QDir(options.StartFolder).exists()) {
        dialog.setDirectory(options.StartFolder);
    }
    dialog.setWindowModality(Qt::ApplicationModal);
    // Without a confirmed choice the caller's folder keeps its old value, as it is written only
    // below.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    folder = dialog.selectedFiles().constFirst();
    return true;
}

void SetFolderDialogHook(FolderDialogHook hook)
{
    gHook = std::move(hook);
}

} // namespace quenby::app
