// The help window: the command-line usage, shown modally.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace quenby::app {

// The usage lines the help window shows (also printed by --help).
QString UsageText();

class TFrmHelp : public QDialog {
    Q_OBJECT
public:
    explicit TFrmHelp(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QPushButton* BtnOK;

    void BtnOKClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quenby::app
