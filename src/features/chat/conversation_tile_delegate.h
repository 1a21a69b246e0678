#pragma once

// Paints a sidebar conversation: the icon box, the title with its tag and the "置顶" chip, the
// latest line and the red unread pill. What a tile's texts come to at a width (cut with an
// ellipsis, measured) is kept per conversation and width, and made again when the tile reads
// differently or the width or font changes.

#include "features/chat/conversation_list_model.h"
#include "ui/shaped_line.h"

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

namespace taliro::chat {

class ConversationTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // A tile's texts at a width: the title, tag and latest line as cut (shaped once, so a repaint
    // shapes nothing), and what they measure. The selection changes none of them.
    struct Prepared
    {
        ConversationTile tile;  // as read, its selection aside
        int width = 0;
        QFont font;
        ui::ShapedLine title;
        qreal titleWidth = 0;
        ui::ShapedLine tag;
        qreal tagWidth = 0;
        qreal chipWidth = 0;
        QString pill;
        qreal pillWidth = 0;
        ui::ShapedLine latest;
    };
    const Prepared& prepared(const ConversationTile& tile, int width, const QFont& font) const;

    mutable QHash<QString, Prepared> m_prepared;  // by kind + ":" + id
};

}  // namespace taliro::chat
