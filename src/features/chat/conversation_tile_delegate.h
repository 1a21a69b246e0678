#pragma once

// Paints a sidebar conversation: the icon box, the title with its tag and the "置顶" chip, the
// latest line and the red unread pill.

#include <QStyledItemDelegate>

namespace taliro::chat {

class ConversationTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::chat
