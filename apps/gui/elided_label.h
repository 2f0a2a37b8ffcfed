// ElidedLabel: a one-line label that never needs more room than it has. A text wider than the
// label is drawn with its middle left out ("…"), and the whole text becomes the label's tooltip
// and accessible description. text() always returns the whole text.
//
// A screen reader reads the label through the Text interface (the whole text, whatever is
// drawn), and hears of each change; the accessible name stays what the dialog set (e.g.
// "Status"), or is the text itself where none was set.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr,
                         Qt::TextElideMode mode = Qt::ElideMiddle);

    // Replaces QLabel::setText, which is not virtual: call it through an ElidedLabel (or
    // ElidedLabel_SetText for a QLabel that may be one).
    void setText(const QString& text);

    Qt::TextElideMode elideMode() const { return mode_; }
    // The text as it is drawn now: the whole text, or the elided one.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateFullTextHints();

    Qt::TextElideMode mode_;
    bool hintsSet_ = false;  // the tooltip and description are this class's own
};

// Sets the text of `label` through ElidedLabel::setText where it is one.
void ElidedLabel_SetText(QLabel* label, const QString& text);
