// Draws list lines that hold tab characters with their parts lined up at tab stops (pixels), as
// a list box with tab stops does.
#pragma once

#include <QStyledItemDelegate>
#include <QVector>

class TabStopDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    TabStopDelegate(QVector<int> stops, int defaultStep, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the text after the n-th tab begins, given where the text before it ended.
    int nextStop(int x) const;

  private:
    QVector<int> stops_;
    int defaultStep_;
};
