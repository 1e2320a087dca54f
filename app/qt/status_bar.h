// The main window's status bar: one message, drawn with its middle left out when it is wider than
// the bar, so that what the text says and the last part of its path (the file being copied, the
// log's name) stay in view. currentMessage() and what a screen reader reads keep the whole text.
#pragma once

#include <QStatusBar>

class QFontMetrics;

namespace quenby::app {

// text as it fits into width: whole when it fits; otherwise the words before its first "/" and
// the part from its last "/" on stay whole, and the middle of the folders between gives way to
// "…"; when even those two parts do not fit, the middle of the whole text does.
QString ElideInTheMiddle(const QString& text, const QFontMetrics& metrics, int width);

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    // Where the message is drawn, and the message as drawn there.
    QRect MessageRect() const;
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quenby::app
