#include "path_edit.h"

#include <QAction>
#include <QFocusEvent>
#include <QScopedValueRollback>

#include <limits>

#include "folder_icon.h"
#include "shown_path.h"

namespace quenby::app {

TPathEdit::TPathEdit(QWidget* parent) : QLineEdit(parent)
{
    // A field cut at its default of 32767 characters would silently name another folder.
    setMaxLength(std::numeric_limits<int>::max());
    FRightButton = addAction(FolderIcon(), QLineEdit::TrailingPosition);
    connect(FRightButton, &QAction::triggered, this, &TPathEdit::RightButtonClick);
    // Connected before anyone else's handler, so that they see the path of the new text.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!FShowingPath) {
            FPath = EncodePath(text);
        }
    });
}

void TPathEdit::SetPathBytes(const std::string& bytes)
{
    FPath = bytes;
    const QScopedValueRollback showing(FShowingPath, true);
    setText(DecodePath(bytes));
}

void TPathEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        emit Exit();
    }
}

} // namespace quenby::app
