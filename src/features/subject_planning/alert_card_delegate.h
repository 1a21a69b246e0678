#pragma once

#include <QStyledItemDelegate>

namespace taliro::subject_planning {

class AlertCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr QRgb kHighBackground = 0xFFFFEBEE;
    static constexpr QRgb kHighText = 0xFFD32F2F;
    static constexpr QRgb kOtherBackground = 0xFFFFF3E0;
    static constexpr QRgb kOtherText = 0xFFEF6C00;
    static constexpr int kHeight = 104;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::subject_planning
