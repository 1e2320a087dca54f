// The folder chooser of the two folder fields. Tests answer it through a hook instead of a window.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quenby::app {

struct TFolderDialogOptions {
    QString Caption;     // the text above the folder list
    QString StartFolder; // preselected when it exists
    bool NewFolderButton = false;
};

// Shows the chooser modally (folders only, a typed name allowed). True when the user confirmed a
// folder, whose path is then in folder.
bool SelectDirectory(const TFolderDialogOptions& options, QWidget* owner, QString& folder);

using FolderDialogHook = std::function<bool(const TFolderDialogOptions& options, QString& folder)>;
// An empty hook restores the real dialog.
void SetFolderDialogHook(FolderDialogHook hook);

} // namespace quenby::app
