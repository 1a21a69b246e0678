#include "features/chat/conversation_list_model.h"

#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/json/lenient.h"

#include <algorithm>

namespace taliro::chat {

namespace {

// Where a single row moved from and to when `next` is `previous` with one row taken out and put
// back elsewhere.
std::optional<std::pair<std::size_t, std::size_t>> singleMove(const std::vector<QString>& previous,
                                                              const std::vector<QString>& next)
{
    if (previous.size() != next.size())
        return std::nullopt;
    std::size_t first = 0;
    while (first < next.size() && previous[first] == next[first])
        ++first;
    if (first == next.size())
        return std::nullopt;
    std::size_t last = next.size() - 1;
    while (previous[last] == next[last])
        --last;
    // Either previous[last] went up to `first`, or previous[first] went down to `last`.
    const auto shifted = [&](std::size_t from, std::size_t to, std::ptrdiff_t by) {
        for (std::size_t i = from; i <= to; ++i) {
            if (next[i] != previous[std::size_t(std::ptrdiff_t(i) + by)])
                return false;
        }
        return true;
    };
    if (next[first] == previous[last] && shifted(first + 1, last, -1))
        return std::pair{last, first};
    if (next[last] == previous[first] && shifted(first, last - 1, 1))
        return std::pair{first, last};
    return std::nullopt;
}

}  // namespace

ConversationListModel::ConversationListModel(const ChatController* chat, QObject* parent)
    : QAbstractListModel(parent), m_chat(chat)
{
}

void ConversationListModel::setRows(const QString& kind, std::vector<QString> ids)
{
    if (kind == m_kind && ids == m_ids) {
        refreshReadRows();
        return;
    }
    if (kind == m_kind) {
        if (const auto move = singleMove(m_ids, ids)) {
            const auto [from, to] = *move;
            // Qt names the destination as the row the moved one goes before, in the old order.
            beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(to > from ? to + 1 : to));
            m_ids = std::move(ids);
            indexRows();
            endMoveRows();
            // Its values (the pin) changed too.
            Q_EMIT dataChanged(index(int(to)), index(int(to)));
            return;
        }
    }
    beginResetModel();
    m_kind = kind;
    m_ids = std::move(ids);
    indexRows();
    m_read.clear();
    m_readComplete = true;
    endResetModel();
}

void ConversationListModel::refreshReadRows()
{
    if (!m_readComplete) {
        m_read.clear();
        m_readComplete = true;
        if (!m_ids.empty())
            Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
        return;
    }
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
    m_rows.clear();
    m_rows.reserve(qsizetype(m_ids.size()));
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        if (!m_rows.contains(m_ids[i]))
            m_rows.insert(m_ids[i], int(i));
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
    return m_rows.value(id, -1);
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
        if (m_read.size() >= kReadTileLimit && !m_read.contains(now->id)) {
            m_read.clear();
            m_readComplete = false;
        }
        m_read.insert(now->id, *now);
    }
    return now;
}

std::optional<ConversationTile> ConversationListModel::read(int row) const
{
    if (row < 0 || std::size_t(row) >= m_ids.size() || !m_chat)
        return std::nullopt;
    static const JsonObject kVanished;
    const bool group = m_kind == QLatin1String(chatkind::kGroup);
    ConversationTile tile;
    tile.kind = m_kind;
    tile.id = m_ids[std::size_t(row)];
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

int ConversationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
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
