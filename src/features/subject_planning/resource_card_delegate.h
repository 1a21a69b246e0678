#pragma once

// Paints a resource card: avatar, title, subject · category · time, the file line, and the two
// icon buttons "编辑资料" and "删除资料" for managers.

#include <QStyledItemDelegate>

namespace taliro::subject_planning {

class ResourceCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kButtonSize = 36;

    using QStyledItemDelegate::QStyledItemDelegate;
    // Where button `button` of a card painted in `rect` sits.
    static QRect buttonRect(const QRect& rect, int button);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::subject_planning
