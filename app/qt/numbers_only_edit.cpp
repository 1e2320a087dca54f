#include "numbers_only_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <limits>

namespace quenby::app {

TNumbersOnlyEdit::TNumbersOnlyEdit(QWidget* parent) : QLineEdit(parent)
{
    // Cut at the default 32767 characters, a long text could read as another number.
    setMaxLength(std::numeric_limits<int>::max());
}

void TNumbersOnlyEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (printable && !shortcut) {
        for (const QChar c : text) {
            if (c < u'0' || c > u'9') {
                event->ignore();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TNumbersOnlyEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        emit Exit();
    }
}

} // namespace quenby::app
