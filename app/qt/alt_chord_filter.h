// Keeps an Alt chord that is no shortcut of the window out of a text field. Qt's line edits type
// the letter of Alt+S once no shortcut claims the chord (as during a run, when the button's
// shortcut is Alt+T), so a mistyped shortcut would change a path unseen; a Windows edit control
// types nothing for it. Shortcuts are matched before a key reaches the field and keep working.
#pragma once

class QWidget;

namespace quenby::app {

// From now on the field (and the line edit inside it, for a picker) takes no Alt or Meta chord
// that would type a character.
void KeepAltChordsFromTyping(QWidget& field);

} // namespace quenby::app
