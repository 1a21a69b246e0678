/*
 * Declares an item delegate that takes over both painting and sizing of its cards.
 */
#pragma once

#include <QStyledItemDelegate>

namespace taliro::subject_planning {

class PlanCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kHeight = 86;
    // QRgb is laid out as AARRGGBB, so the leading FF makes the colour fully opaque.
    static constexpr QRgb kSelectedBackground = 0xFFEFF6FF;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::subject_planning
