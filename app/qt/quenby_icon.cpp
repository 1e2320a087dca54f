#include "quenby_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The resource sits in a static library; naming it keeps the linker from dropping it. Its
// initialiser lives outside every namespace.
static void InitIconResource()
{
    Q_INIT_RESOURCE(quenby_icon);
}

namespace quenby::app {

QIcon QuenbyIcon()
{
    static const QIcon icon = [] {
        InitIconResource();
        QIcon drawn;
        QSvgRenderer renderer(QStringLiteral(":/quenby/quenby.svg"));
        if (!renderer.isValid()) {
            return drawn;
        }
        for (const int size : {16, 24, 32, 48, 64, 128}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            renderer.render(&painter);
            painter.end();
            drawn.addPixmap(pixmap);
        }
        return drawn;
    }();
    return icon;
}

} // namespace quenby::app
