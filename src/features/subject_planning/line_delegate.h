#pragma once

// Paints the lines of a LineListModel with their action buttons and tells where the buttons are.

#include <QStyledItemDelegate>

namespace taliro::subject_planning {

struct LineRow;

class LineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the action button of `row` sits inside `rect`; empty without an action.
    static QRect actionRect(const QRect& rect, const LineRow& row);
    static int rowHeight(const LineRow& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::subject_planning
