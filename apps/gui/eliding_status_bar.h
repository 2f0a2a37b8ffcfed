// ElidingStatusBar: a status bar whose message, where it is wider than the bar, is drawn with its
// middle left out ("…"); the whole message is then the bar's tooltip. The bar's accessible
// description is always the whole message, so a screen reader can read what is cut.
#pragma once

#include <QStatusBar>

class ElidingStatusBar : public QStatusBar {
    Q_OBJECT

  public:
    explicit ElidingStatusBar(QWidget* parent = nullptr);

    // The message as it is drawn at the bar's present width.
    QString shownMessage() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRect messageRect() const;
    void updateHints();
};
