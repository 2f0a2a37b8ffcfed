/*
 * Paints and measures list lines whose text contains tabs. Both paint() and sizeHint() split the
 * text at its tabs and walk the parts with a running x, which nextStop() moves on at each tab, so
 * the measured width follows the drawn layout. Here x counts from the left edge of the text area,
 * in pixels.
 */
#include "apps/gui/tab_stop_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

TabStopDelegate::TabStopDelegate(QVector<int> stops, int defaultStep, QObject* parent)
    : QStyledItemDelegate(parent), stops_(std::move(stops)), defaultStep_(defaultStep) {}

// Takes the first stop beyond x, so stops_ has to be in ascending order. With stops 40 and 100, x
// = 120 continues in steps of 60 and gives 160.
int TabStopDelegate::nextStop(int x) const {
    for (int stop : stops_) {
        if (stop > x) {
            return stop;
        }
    }
    // Past the last stop, the stops go on at the distance of the last two (or the default step).
    int last = stops_.isEmpty() ? 0 : stops_.back();
    const int step = stops_.size() >= 2   ? stops_.back() - stops_[stops_.size() - 2]
                     : stops_.size() == 1 ? stops_.back()
                                          : defaultStep_;
    // Without a positive step the loop below would not end; x + 1 still moves forward.
    if (step <= 0) {
        return x + 1;
    }
    while (last <= x) {
        last += step;
    }
    return last;
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // With the text removed, the style draws the rest of the item and the parts are drawn
    // separately below.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
        opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(area);
    const QStringList parts = text.split(QLatin1Char('\t'));
    int x = 0;
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            x = nextStop(x);
        }
        // The rectangle keeps its full width when shifted, so the clip set above cuts what passes
        // the area.
        painter->drawText(QRect(area.left() + x, area.top(), area.width(), area.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
        x += opt.fontMetrics.horizontalAdvance(parts[i]);
    }
    painter->restore();
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStringList parts = opt.text.split(QLatin1Char('\t'));
    int x = 0;
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            x = nextStop(x);
        }
        x += opt.fontMetrics.horizontalAdvance(parts[i]);
    }
    return QSize(x + 8, opt.fontMetrics.height() + 2);
}
