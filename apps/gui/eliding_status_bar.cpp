/*
 * Draws the status message itself, so that a long one is cut in the middle. messageRect() supplies
 * the width for shownMessage(), which serves both painting and the tooltip; updateHints() runs on
 * each change of message and each resize.
 */
#include "apps/gui/eliding_status_bar.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
// The space left and right of the message, as QStatusBar leaves it.
constexpr int kMessageMargin = 6;
}  // namespace

ElidingStatusBar::ElidingStatusBar(QWidget* parent) : QStatusBar(parent) {
    connect(this, &QStatusBar::messageChanged, this, [this] { updateHints(); });
}

// With a width of 300 and a grip of 16, right is 300 - 6 - 16 = 278 and the message gets 272. In a
// very narrow bar the width stops at 0.
QRect ElidingStatusBar::messageRect() const {
    int right = width() - kMessageMargin;
    if (isSizeGripEnabled()) {
        right -= style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    }
    return QRect(kMessageMargin, 0, std::max(0, right - kMessageMargin), height());
}

QString ElidingStatusBar::shownMessage() const {
    const QString message = currentMessage();
    return fontMetrics().elidedText(message, Qt::ElideMiddle, messageRect().width());
}

void ElidingStatusBar::paintEvent(QPaintEvent* event) {
    // Without a message the base class paints as usual; with one it is bypassed, so the panel is
    // drawn here first.
    if (currentMessage().isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    painter.setPen(palette().windowText().color());
    painter.drawText(messageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownMessage());
}

void ElidingStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    updateHints();
}

void ElidingStatusBar::updateHints() {
    const QString message = currentMessage();
    setToolTip(shownMessage() != message ? message : QString());
    setAccessibleDescription(message);
}
