/*
 * Draws a label's text shortened to the room it has, while keeping the whole text within reach.
 * shownText() decides what fits; painting, isElided() and the hints all go through it, so they
 * agree at any width. setText() and resizeEvent() bring the hints up to date through
 * updateFullTextHints(). For screen readers, a factory installed with the first label hands out an
 * interface that reads the whole text.
 */
#include "apps/gui/elided_label.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>

namespace {

// The label as a screen reader sees it: static text with a Text interface over the whole text.
class ElidedLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ElidedLabelAccessible(ElidedLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    // The object has two base classes and Qt receives a plain void pointer, so the cast must yield
    // the address of the text interface part. Returning this unadjusted would point to the wrong
    // base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // A name set by the dialog wins; only without one does the label's text serve as its name.
    // setText() sends NameChanged under the same condition, so the two must change together.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && label()->accessibleName().isEmpty()) {
            return label()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    // QAccessibleTextInterface: read-only, without a selection or cursor of its own.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // A negative end means the end of the text, and an end before start gives an empty string.
    // With the six letters of "Status", (2, -1) yields "atus" and (4, 2) yields nothing. start is
    // clamped first because it is the lower bound for end.
    QString text(int start, int end) const override {
        const QString whole = label()->text();
        start = std::clamp(start, 0, int(whole.size()));
        end = end < 0 ? int(whole.size()) : std::clamp(end, start, int(whole.size()));
        return whole.mid(start, end - start);
    }
    int characterCount() const override { return int(label()->text().size()); }
    // Gives the whole contents area in screen coordinates for any offset, since a character in the
    // elided part has no place on the screen.
    QRect characterRect(int) const override {
        return QRect(label()->mapToGlobal(label()->contentsRect().topLeft()),
                     label()->contentsRect().size());
    }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

  private:
    // The cast needs no check, as the constructor accepts nothing but an ElidedLabel.
    ElidedLabel* label() const { return static_cast<ElidedLabel*>(widget()); }
};

// Returns null for other classes, so that Qt goes on to its other factories.
QAccessibleInterface* ElidedLabelAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ElidedLabel")) {
        if (auto* label = qobject_cast<ElidedLabel*>(object)) {
            return new ElidedLabelAccessible(label);
        }
    }
    return nullptr;
}

}  // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : QLabel(text, parent), mode_(mode) {
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first label and not again with later ones.
    static const bool installed = [] {
        QAccessible::installFactory(ElidedLabelAccessibleFactory);
        return true;
    }();
    (void)installed;
    // The width is measured on the plain characters of a single line. Rich text or word wrap would
    // make the drawn text differ from the measured one.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

// An unchanged text returns early, so setting the same status repeatedly does not make a screen
// reader repeat it.
void ElidedLabel::setText(const QString& text) {
    if (text == QLabel::text()) {
        return;
    }
    // Taken before the change, because the update event carries both the old and the new text.
    const QString before = QLabel::text();
    QLabel::setText(text);
    updateFullTextHints();
    // A screen reader hears of the new text (Qt passes the event on only while one listens).
    QAccessibleTextUpdateEvent update(this, 0, before, text);
    QAccessible::updateAccessibility(&update);
    if (accessibleName().isEmpty()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

QString ElidedLabel::shownText() const {
    const QFontMetrics metrics(font());
    // With a contents width of 100 and a margin of 2 the room is 96: a text 96 wide is shown
    // whole, one of 97 is elided. A very narrow label can make this negative, hence the max below.
    const int room = contentsRect().width() - 2 * margin();
    if (metrics.horizontalAdvance(text()) <= room) {
        return text();
    }
    return metrics.elidedText(text(), mode_, std::max(room, 0));
}

// A text that fits is left to QLabel, alignment included. For an elided one QLabel is bypassed, so
// the frame has to be drawn here as well.
void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Elided text is aligned to the left whatever the label's alignment: it fills the room.
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    style()->drawItemText(&painter, room, int(Qt::AlignLeft | vertical), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateFullTextHints();
}

// hintsSet_ records that the hints came from here, so a label whose text fits loses only those and
// keeps a tooltip set by others. While the text is elided, both hints are overwritten.
void ElidedLabel::updateFullTextHints() {
    if (isElided()) {
        setToolTip(text());
        setAccessibleDescription(text());
        hintsSet_ = true;
    } else if (hintsSet_) {
        setToolTip(QString());
        setAccessibleDescription(QString());
        hintsSet_ = false;
    }
}

// A null label is ignored.
void ElidedLabel_SetText(QLabel* label, const QString& text) {
    if (auto* elided = qobject_cast<ElidedLabel*>(label)) {
        elided->setText(text);
    } else if (label) {
        label->setText(text);
    }
}
