#include "features/chat/conversation_list_model.h"

#include "core/chat/chat_derived.h"

namespace taliro::chat {

void ConversationListModel::setTiles(std::vector<ConversationTile> tiles)
{
    const bool sameRows = tiles.size() == m_tiles.size()
                          && std::equal(tiles.begin(), tiles.end(), m_tiles.begin(), [](const auto& a, const auto& b) {
                                 return a.kind == b.kind && a.id == b.id;
                             });
    if (!sameRows) {
        beginResetModel();
        m_tiles = std::move(tiles);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i] == m_tiles[i])
            continue;
        m_tiles[i] = std::move(tiles[i]);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

const ConversationTile* ConversationListModel::tile(int row) const
{
    return row >= 0 && std::size_t(row) < m_tiles.size() ? &m_tiles[std::size_t(row)] : nullptr;
}

int ConversationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const
{
    const ConversationTile* t = tile(index.row());
    if (!t)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return t->title;
    case Qt::AccessibleTextRole: {
        QStringList parts{t->title, t->tag};
        if (t->pinned)
            parts << QStringLiteral("置顶");
        parts << t->latest;
        if (t->unread > 0)
            parts << unreadPillText(t->unread) + QStringLiteral(" 条未读");
        parts.removeAll(QString());
        return parts.join(QStringLiteral(" · "));
    }
    case Qt::ToolTipRole:
        return t->title.toHtmlEscaped();
    default:
        return {};
    }
}

}  // namespace taliro::chat
