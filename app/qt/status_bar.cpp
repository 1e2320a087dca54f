#include "status_bar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace quenby::app {

QString ElideInTheMiddle(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const qsizetype first = text.indexOf(u'/');
    const qsizetype last = text.lastIndexOf(u'/');
    if (first >= 0 && last > first) {
        const QString words = text.left(first);
        const QString name = text.mid(last);
        // A pixel to spare at each joint: the parts are measured apart, and a kerned pair may join them.
        const int room = width - metrics.horizontalAdvance(words) - metrics.horizontalAdvance(name) - 2;
        if (room >= metrics.horizontalAdvance(QChar(0x2026))) {
            return words + metrics.elidedText(text.mid(first, last - first), Qt::ElideMiddle, room) + name;
        }
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent)
{
    // A new message is drawn in full, whatever part of the bar the old one covered.
    connect(this, &QStatusBar::messageChanged, this, qOverload<>(&QWidget::update));
}

QRect TStatusBar::MessageRect() const
{
    // The margins QStatusBar leaves around its message when it holds no widgets.
    constexpr int kLeft = 6;
    constexpr int kRight = 12;
    return {kLeft, 0, std::max(0, width() - kLeft - kRight), height()};
}

QString TStatusBar::ShownText() const
{
    return ElideInTheMiddle(currentMessage(), fontMetrics(), MessageRect().width());
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    const QString shown = ShownText();
    if (!shown.isEmpty()) {
        painter.setPen(palette().windowText().color());
        painter.drawText(MessageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

} // namespace quenby::app
