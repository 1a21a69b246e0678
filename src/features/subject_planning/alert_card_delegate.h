/*
 * Delegate that draws the alert rows itself, at one fixed height.
 */
#pragma once

#include <QStyledItemDelegate>

namespace taliro::subject_planning {

class AlertCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // In pixels, with the gap that paint leaves below the frame counted in.
    static constexpr int kHeight = 104;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::subject_planning
