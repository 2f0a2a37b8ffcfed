#include "apps/gui/program_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "apps/gui/dialog_templates.h"

namespace {

// A card with its magnetic stripe and an arrow into it: bringing ID records in.
QPixmap DrawMainIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 96), 1));
    p.setBrush(QColor(40, 90, 200));
    p.drawRoundedRect(QRectF(6.5, 4.5, 24, 17), 2, 2);
    p.fillRect(QRectF(7, 8, 23, 4), QColor(20, 20, 20));
    p.fillRect(QRectF(10, 15, 10, 2), Qt::white);
    QPainterPath arrow;
    arrow.moveTo(1, 24);
    arrow.lineTo(12, 24);
    arrow.lineTo(12, 20);
    arrow.lineTo(19, 26.5);
    arrow.lineTo(12, 33);
    arrow.lineTo(12, 29);
    arrow.lineTo(1, 29);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0, 80, 0), 1));
    p.setBrush(QColor(40, 170, 60));
    p.drawPath(arrow);
    return pixmap;
}

// An open door with a question mark: leaving the system.
QPixmap DrawExitIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 50, 10), 1));
    p.setBrush(QColor(230, 230, 230));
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
        return QIcon(DrawMainIcon());
    }
    if (id == kIconExit) {
        return QIcon(DrawExitIcon());
    }
    return QIcon();
}
