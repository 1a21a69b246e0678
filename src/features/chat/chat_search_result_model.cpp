/*
 * Feeds the search list from a vector of message indexes and makes a row's texts when data first
 * asks for them. setHits replaces or refreshes the rows, and the view then draws on canFetchMore
 * and fetchMore to raise m_shown batch by batch. Every lookup goes through message, which checks
 * both the row and the stored index.
 */
#include "features/chat/chat_search_result_model.h"

#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/json/lenient.h"
#include "features/chat/chat_search_result_delegate.h"

#include <algorithm>

namespace taliro::chat {

namespace {

// Made rows kept at most; more than a few screens of rows start the cache again.
constexpr qsizetype kMadeRowLimit = 512;

}  // namespace

ChatSearchResultModel::ChatSearchResultModel(const ChatController* chat, QObject* parent)
    : QAbstractListModel(parent), m_chat(chat)
{ }

void ChatSearchResultModel::setHits(std::vector<int> hits)
{
    // No model reset here, so the view can keep its selection and scroll position while the texts
    // are made again.
    if (hits == m_hits) {
        // The same rows; their messages or the people naming them may have changed.
        m_rows.clear();
        if (m_shown > 0)
            Q_EMIT dataChanged(index(0), index(m_shown - 1));
        return;
    }
    beginResetModel();
    m_hits = std::move(hits);
    // 600 hits show 256 rows at first, 512 after one fetch and 600 after the next.
    m_shown = int(std::min<std::size_t>(m_hits.size(), kRowBatch));
    m_rows.clear();
    endResetModel();
}

const JsonObject* ChatSearchResultModel::message(int row) const
{
    if (row < 0 || row >= m_shown)
        return nullptr;
    const MessageList& list = m_chat->messages();
    const int i = m_hits[std::size_t(row)];
    // The hits may be older than the message list, so the index is checked against its present
    // size. The result points at the list's element, not at a copy.
    return i >= 0 && std::size_t(i) < list.size() ? &list[std::size_t(i)] : nullptr;
}

const ChatSearchResultModel::Row* ChatSearchResultModel::row(int row) const
{
    if (const auto found = m_rows.constFind(row); found != m_rows.cend())
        return &*found;
    const JsonObject* hit = message(row);
    if (!hit)
        return nullptr;
    // Clearing, like inserting, can invalidate row pointers returned earlier. Use one before
    // asking for the next, as data does.
    if (m_rows.size() >= kMadeRowLimit)
        m_rows.clear();
    Row made;
    const QString name = chatSearchSenderName(*hit, m_chat->people());
    made.sender = name.isEmpty() ? QStringLiteral("未知发送人") : name;
    // Cut before the replacement, so a long message is not scanned whole; swapping one character
    // for one keeps the length.
    made.preview = chatSearchPreview(*hit).left(200).replace(u'\n', u' ');
    made.time = textValue(field(*hit, messagekey::kAt));
    return &*m_rows.insert(row, std::move(made));
}

int ChatSearchResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

bool ChatSearchResultModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && std::size_t(m_shown) < m_hits.size();
}

void ChatSearchResultModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int more = int(std::min<std::size_t>(kRowBatch, m_hits.size() - std::size_t(m_shown)));
    // The last row is inclusive: with 256 shown and 256 more, the range is 256 to 511.
    beginInsertRows(QModelIndex(), m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}

Qt::ItemFlags ChatSearchResultModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant ChatSearchResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid())
        return {};
    const Row* r = row(index.row());
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return r->sender;
    case ChatSearchResultDelegate::PreviewRole:
        return r->preview;
    case ChatSearchResultDelegate::TimeRole:
        return r->time;
    case Qt::AccessibleTextRole:
        return r->sender + QStringLiteral("：") + r->preview
            + (r->time.isEmpty() ? QString() : QStringLiteral(" · ") + r->time);
    case Qt::ToolTipRole:
        // Tool tips render text that looks like HTML, so a message containing tags is escaped to
        // show as written.
        return r->preview.toHtmlEscaped();
    default:
        return {};
    }
}

}  // namespace taliro::chat
