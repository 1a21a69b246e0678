#pragma once

// Paints a result row of the in-chat search: the sender's avatar, the sender as a bold title,
// the search preview below it and the message's time in small grey text at the end, where it
// always stays whole (the title and preview are cut first).

#include <QStyledItemDelegate>

namespace taliro::chat {

class ChatSearchResultDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    static constexpr int kAvatarSize = 44;
    // The rows' data: Qt::DisplayRole the title, these two the preview and the time.
    enum Role { PreviewRole = Qt::UserRole + 1, TimeRole };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::chat
