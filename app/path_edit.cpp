#include "path_edit.h"

#include "folder_icon.h"

#include <QAction>
#include <QFile>
#include <QFocusEvent>

#include <limits>

namespace quenby::app {

std::string EncodePath(const QString& text)
{
    const QByteArray bytes = QFile::encodeName(text);
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString DecodePath(const std::string& bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

TPathEdit::TPathEdit(QWidget* parent) : QLineEdit(parent)
{
    // A field cut at its default of 32767 characters would silently name another folder.
    setMaxLength(std::numeric_limits<int>::max());
    FRightButton = addAction(FolderIcon(), QLineEdit::TrailingPosition);
    connect(FRightButton, &QAction::triggered, this, &TPathEdit::RightButtonClick);
}

std::string TPathEdit::PathBytes() const
{
    if (!FBytes.empty() && text() == FBytesText) {
        return FBytes;
    }
    return EncodePath(text());
}

void TPathEdit::SetPathBytes(const std::string& bytes)
{
    FBytes = bytes;
    FBytesText = DecodePath(bytes);
    setText(FBytesText);
}

void TPathEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        emit Exit();
    }
}

} // namespace quenby::app
