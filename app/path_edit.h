// A single-line path field with a folder button at its right-hand end. It keeps the bytes of a
// path it was given, so a file name that is not valid UTF-8 survives the trip through the field.
#pragma once

#include <QLineEdit>

#include <string>

class QAction;

namespace quenby::app {

class TPathEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TPathEdit(QWidget* parent = nullptr);

    // The path as bytes: the ones given to SetPathBytes while the text is unchanged, otherwise
    // the text encoded as a file name.
    std::string PathBytes() const;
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
    std::string FBytes;
    QString FBytesText;
};

// Text to file-name bytes and back, as the program shows paths.
std::string EncodePath(const QString& text);
QString DecodePath(const std::string& bytes);

} // namespace quenby::app
