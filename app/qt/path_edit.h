// A single-line path field with a folder button at its right-hand end. What it holds is a path as
// bytes, shown as text: a path given as bytes (the command line, the settings) is kept as it was
// given, so a file name that is not valid UTF-8 survives; an edit of the text makes the path the
// text's encoding.
#pragma once

#include <QLineEdit>

#include <string>

class QAction;

namespace quenby::app {

class TPathEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TPathEdit(QWidget* parent = nullptr);

    const std::string& PathBytes() const { return FPath; }
    void SetPathBytes(const std::string& bytes);

    QAction* RightButton() const { return FRightButton; }

signals:
    void RightButtonClick();
    // Focus has left the field (not merely the window).
    void Exit();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QAction* FRightButton;
    std::string FPath;
    bool FShowingPath = false; // SetPathBytes is setting the text
};

} // namespace quenby::app
