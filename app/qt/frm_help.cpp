/*
 * Shows the command-line usage in a dialog of fixed size that OK or the title bar's close button
 * ends. The constructor fetches the text once, so a window that is kept and shown again repeats
 * the same lines.
 */
#include "frm_help.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "command_line.h"
#include "window_font.h"

namespace quenby::app {

QString UsageText()
{
    // A string view need not end in a null byte, so its length is passed along with the pointer.
    const std::string_view text = CommandLineUsageText();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TFrmHelp::TFrmHelp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmHelp"));
    setWindowTitle(QStringLiteral("Quenby"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    setFixedSize(532, 173);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(25, 16, 481, 109);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text takes no keyboard focus, which leaves the keys to the OK button and the dialog.
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Six lines, the last one empty.
    Memo1->setPlainText(UsageText());

    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(228, 140, 75, 25);
    // Return presses OK; no button cancels, so Escape still does nothing.
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmHelp::BtnOKClick);
}

void TFrmHelp::BtnOKClick()
{
    accept();
}

void TFrmHelp::keyPressEvent(QKeyEvent* event)
{
    // No button of this window cancels it, so Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // QDialog turns Return and Enter into a click on the default button, so the other keys must
    // get there.
    QDialog::keyPressEvent(event);
}

} // namespace quenby::app
