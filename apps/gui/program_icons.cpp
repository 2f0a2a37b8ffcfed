/*
 * Supplies the program's icons by resource number. The main icon is put together from ready-made
 * PNG resources, the Exit icon is painted in code on each request, and any other number gives an
 * empty icon.
 */
#include "apps/gui/program_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "apps/gui/dialog_templates.h"

namespace {

// The sizes at which the program's icon is rendered from its SVG (see CMakeLists.txt).
constexpr int kMainIconSizes[] = {16, 24, 32, 48, 256};

QIcon MainIcon() {
    QIcon icon;
    // One file for each size, from :/icons/zal_16.png to :/icons/zal_256.png, so that Qt can pick
    // the nearest one instead of scaling a single picture.
    for (const int size : kMainIconSizes) {
        icon.addFile(QStringLiteral(":/icons/zal_%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// An open door with a question mark: leaving the system.
QPixmap DrawExitIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 50, 10), 1));
    p.setBrush(QColor(230, 230, 230));
    // The half-pixel coordinates let a line one pixel wide cover whole pixels, which keeps
    // straight edges sharp despite antialiasing.
    p.drawRect(QRectF(4.5, 2.5, 18, 27));
    QPolygonF door;
    door << QPointF(4.5, 2.5) << QPointF(14.5, 6.5) << QPointF(14.5, 31.5) << QPointF(4.5, 29.5);
    p.setBrush(QColor(170, 110, 40));
    p.drawPolygon(door);
    p.setBrush(QColor(250, 220, 0));
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.drawEllipse(QRectF(17.5, 12.5, 14, 14));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(17.5, 12.5, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}

}  // namespace

QIcon Program_Icon(std::uint16_t id) {
    if (id == kIconMain) {
        return MainIcon();
    }
    if (id == kIconExit) {
        return QIcon(DrawExitIcon());
    }
    return QIcon();
}
