// An edit that takes digit keys only, as the maximum-age field does. Text set by the program (or
// pasted) is not checked here; the run window's conversion judges it.
#pragma once

#include <QLineEdit>

namespace quenby::app {

class TNumbersOnlyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumbersOnlyEdit(QWidget* parent = nullptr);

signals:
    // Focus has left the field (not merely the window).
    void Exit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace quenby::app
