#include "features/chat/conversation_list_model.h"

#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/json/lenient.h"

#include <algorithm>

namespace taliro::chat {

ConversationListModel::ConversationListModel(const ChatController* chat, QObject* parent)
    : KeyedRowModel<KeyOnlyRow>(parent), m_chat(chat)
{
}

void ConversationListModel::setRows(const QString& kind, std::vector<QString> ids)
{
    std::vector<KeyOnlyRow> rows;
    rows.reserve(ids.size());
    for (QString& id : ids)
        rows.push_back({std::move(id)});
    if (kind == m_kind) {
        // What a kept row shows (its latest line, unread count, pin) is read when painted.
        replaceRows(std::move(rows), true);
    } else {
        m_kind = kind;
        resetRows(std::move(rows));
    }
    indexRows();
}

void ConversationListModel::indexRows()
{
    m_rowOf.clear();
    m_rowOf.reserve(qsizetype(rows().size()));
    for (std::size_t i = 0; i < rows().size(); ++i)
        if (!m_rowOf.contains(rows()[i].key))
            m_rowOf.insert(rows()[i].key, int(i));
}

void ConversationListModel::refreshIds(const QStringList& ids)
{
    for (const QString& id : ids) {
        const int row = rowOf(id);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
    }
}

int ConversationListModel::rowOf(const QString& id) const
{
    return m_rowOf.value(id, -1);
}

std::optional<ConversationTile> ConversationListModel::tile(int row) const
{
    const KeyOnlyRow* shown = rowAt(row);
    if (!shown || !m_chat)
        return std::nullopt;
    static const JsonObject kVanished;
    const bool group = m_kind == QLatin1String(chatkind::kGroup);
    ConversationTile tile;
    tile.kind = m_kind;
    tile.id = shown->key;
    const JsonObject* entry = m_chat->conversationEntry(m_kind, tile.id);
    const JsonObject& map = entry ? *entry : kVanished;
    tile.title = group ? textValue(field(map, "name")) : displayName(map);
    tile.tag = group ? chatGroupType(map) : roleName(textValue(field(map, "role")));
    const ChatConversationFacts facts = m_chat->conversationFacts();
    tile.latest = chatLatestText(facts, m_kind, tile.id);
    tile.unread = chatUnreadCount(facts, m_kind, tile.id);
    tile.pinned = m_chat->isPinned(conversationKey(m_kind, tile.id));
    tile.selected = m_chat->selectedKind() == m_kind && m_chat->selectedId() == tile.id;
    return tile;
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    const std::optional<ConversationTile> t = tile(index.row());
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
