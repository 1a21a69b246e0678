/*
 * Holds the sidebar's rows as bare ids and reads what a tile shows from the ChatController on
 * demand. tile() remembers each tile it hands out in m_read; refreshReadRows later compares those
 * with the current values and signals only the rows that differ. m_rowOf maps ids to rows and must
 * be rebuilt after each change of rows, before anything looks a row up.
 */
#include "features/chat/conversation_list_model.h"

#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/json/lenient.h"

#include <algorithm>

namespace taliro::chat {

ConversationListModel::ConversationListModel(const ChatController* chat, QObject* parent)
    : KeyedRowModel<KeyOnlyRow>(parent), m_chat(chat)
{ }

void ConversationListModel::setRows(const QString& kind, std::vector<QString> ids)
{
    std::vector<KeyOnlyRow> rows;
    rows.reserve(ids.size());
    for (QString& id : ids)
        rows.push_back({std::move(id)});
    if (kind == m_kind) {
        // Conversations that came, left or moved are inserted, removed or moved; what a kept row
        // shows (its latest line, unread count, pin) is compared with what was last read of it.
        replaceRows(std::move(rows));
        // Has to come before refreshReadRows, which finds its rows through this index; an old one
        // would compare tiles with the wrong rows.
        indexRows();
        refreshReadRows();
    } else {
        m_kind = kind;
        // Cleared ahead of the reset, so tiles that a view reads in response to it are kept in the
        // new memory.
        m_read.clear();
        m_readComplete = true;
        resetRows(std::move(rows));
        indexRows();
    }
}

// Rows that were never read need no signal, since their first read fetches current values anyway.
// After an overflow it is unknown which rows were read, so all of them are signalled.
void ConversationListModel::refreshReadRows()
{
    if (!m_readComplete) {
        m_read.clear();
        m_readComplete = true;
        if (!rows().empty())
            Q_EMIT dataChanged(index(0), index(int(rows().size()) - 1));
        return;
    }
    // Signals wait until the loop is over: a slot may call tile(), which inserts into or clears
    // m_read and would break the iterator.
    std::vector<int> changed;
    for (auto it = m_read.begin(); it != m_read.end();) {
        const int row = rowOf(it.key());
        std::optional<ConversationTile> now = row >= 0 ? read(row) : std::nullopt;
        if (!now) {
            it = m_read.erase(it);
            continue;
        }
        if (*now != *it) {
            *it = std::move(*now);
            changed.push_back(row);
        }
        ++it;
    }
    for (const int row : changed)
        Q_EMIT dataChanged(index(row), index(row));
}

void ConversationListModel::indexRows()
{
    m_rowOf.clear();
    m_rowOf.reserve(qsizetype(rows().size()));
    // For a duplicate id the first row wins.
    for (std::size_t i = 0; i < rows().size(); ++i)
        if (!m_rowOf.contains(rows()[i].key))
            m_rowOf.insert(rows()[i].key, int(i));
}

// Signals without comparing and leaves m_read as it is; ids not in the list are skipped.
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

namespace {

// Tiles remembered as read at most; more start the memory again (and the next new list of the
// same rows repaints them all).
constexpr qsizetype kReadTileLimit = 1024;

}  // namespace

std::optional<ConversationTile> ConversationListModel::tile(int row) const
{
    std::optional<ConversationTile> now = read(row);
    if (now) {
        // Only an id not yet remembered can overflow the memory: the 1025th clears it and is then
        // stored alone, while rereading a known one just replaces its entry.
        if (m_read.size() >= kReadTileLimit && !m_read.contains(now->id)) {
            m_read.clear();
            m_readComplete = false;
        }
        m_read.insert(now->id, *now);
    }
    return now;
}

// Leaves m_read untouched, so refreshReadRows can compare old with new. A row whose conversation
// the controller no longer finds still yields a tile, built from an empty object.
std::optional<ConversationTile> ConversationListModel::read(int row) const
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
    const ChatConversationFacts facts = m_chat->sidebarFacts();
    tile.latest = chatLatestText(facts, m_kind, tile.id);
    tile.unread = chatUnreadCount(facts, m_kind, tile.id);
    tile.pinned = m_chat->isPinned(conversationKey(m_kind, tile.id));
    tile.selected = m_chat->selectedKind() == m_kind && m_chat->selectedId() == tile.id;
    return tile;
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const
{
    // Other roles leave before a tile is built, as each one costs several controller lookups and
    // counts as read.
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
        // Drops empty parts, so a missing tag or latest line leaves no doubled separator.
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
