#include "alt_chord_filter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace quenby::app {

namespace {

class TAltChordFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // AltGr is no Alt here: the characters it types stay.
            if ((key->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) != 0 && !text.isEmpty() &&
                text.at(0).isPrint()) {
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void KeepAltChordsFromTyping(QWidget& field)
{
    auto* filter = new TAltChordFilter(&field);
    field.installEventFilter(filter);
    // A picker's keys may reach the line edit it holds.
    for (QLineEdit* inner : field.findChildren<QLineEdit*>()) {
        inner->installEventFilter(filter);
    }
}

} // namespace quenby::app
