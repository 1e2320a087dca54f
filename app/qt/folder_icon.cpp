/*
 * Paints a folder symbol at two pixel sizes and hands both out as one shared icon.
 */
#include "folder_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quenby::app {

namespace {

QPixmap DrawFolder(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes use a 16 by 16 grid; at size 32 the factor is 2, so the point 6.0, 3.5 lands on
    // 12, 7.
    painter.scale(size / 16.0, size / 16.0);
    const QColor edge(0x9c, 0x6b, 0x10);
    painter.setPen(QPen(edge, 1));
    // The back with its tab, then the front, a little lighter.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.0, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    painter.setBrush(QColor(0xe8, 0xb5, 0x3a));
    painter.drawPath(back);
    painter.setBrush(QColor(0xf6, 0xd0, 0x5c));
    painter.drawRect(QRectF(1.5, 6.5, 13.0, 7.0));
    return pixmap;
}

} // namespace

QIcon FolderIcon()
{
    // Built at the first call, since a QPixmap needs the GUI application to exist already.
    static const QIcon icon = [] {
        QIcon folder;
        folder.addPixmap(DrawFolder(16));
        folder.addPixmap(DrawFolder(32));
        return folder;
    }();
    return icon;
}

} // namespace quenby::app
