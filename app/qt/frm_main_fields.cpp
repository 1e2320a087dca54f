// The folder and log-file fields.
#include "frm_main.h"

#include "app_messages.h"
#include "file_system.h"
#include "folder_dialog.h"
#include "path_edit.h"
#include "path_text.h"
#include "shown_path.h"

namespace quenby::app {

namespace {

// The root of the file system stands in for the system drive's root; the field's text is not used.
const QString kStartFolder = QStringLiteral("/");

void ChooseFolder(TFrmMain& form, TPathEdit& field, const QString& caption, bool newFolderButton)
{
    QString folder;
    // A path of one character or none is no choice.
    if (SelectDirectory({caption, kStartFolder, newFolderButton}, &form, folder) && folder.size() > 1) {
        field.setText(folder);
    }
}

} // namespace

void TFrmMain::BEdtSourcePathRightButtonClick()
{
    ChooseFolder(*this, *BEdtSourcePath, QStringLiteral("Select Tarnwell Folder:"), false);
}

void TFrmMain::BEdtDestinationPathRightButtonClick()
{
    ChooseFolder(*this, *BEdtDestinationPath, QStringLiteral("Select Destination Folder:"), true);
}

void TFrmMain::BEdtLogFileExit()
{
    const std::string folder(ExtractFilePath(BEdtLogFile->PathBytes()));
    if (folder.empty() || DirectoryExists(folder)) {
        return;
    }
    if (!ForceDirectories(folder)) {
        ShowMessage(QStringLiteral("Could not create directory ") + DecodePath(folder));
    }
}

void TFrmMain::BEdtDestinationPathExit() {}

} // namespace quenby::app
