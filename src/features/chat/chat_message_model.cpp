/*
 * Presents the controller's message list as rows, with an optional row for older messages on top.
 * The texts are read from the controller on demand; the model itself keeps only a message count
 * and whether the top row exists. The controller changes its list first and signals afterwards,
 * and each handler then updates the count between the begin and end calls, so that views see a row
 * count matching the announcement. All conversions between rows and message indices depend on the
 * flag of the top row.
 */
#include "features/chat/chat_message_model.h"

#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/json/lenient.h"
#include "ui/row_list_view.h"

namespace taliro::chat {

ChatMessageModel::ChatMessageModel(ChatController* chat, QObject* parent)
    : QAbstractListModel(parent), m_chat(chat)
{
    m_count = int(chat->messages().size());
    m_olderRow = chat->isLoadingMessages() || chat->hasOlderMessages();
    connect(chat, &ChatController::messagesReset, this, &ChatMessageModel::onReset);
    connect(chat, &ChatController::messagesInsertedAtTop, this, &ChatMessageModel::onInsertedAtTop);
    connect(chat, &ChatController::messagesInsertedAtEnd, this, &ChatMessageModel::onInsertedAtEnd);
    connect(chat, &ChatController::messagesChanged, this, &ChatMessageModel::onChanged);
    connect(chat, &ChatController::messageLoadingChanged, this, &ChatMessageModel::syncOlderRow);
    connect(chat, &ChatController::selectionChanged, this, &ChatMessageModel::syncOlderRow);
}

const JsonObject* ChatMessageModel::message(int row) const
{
    // With the top row present, row 3 is message 2 and row 0 becomes -1, which yields null.
    const int i = row - (m_olderRow ? 1 : 0);
    const MessageList& list = m_chat->messages();
    // Both limits are needed: the list may already have changed while the signal that updates
    // m_count is still to come.
    if (i < 0 || i >= m_count || std::size_t(i) >= list.size())
        return nullptr;
    return &list[std::size_t(i)];
}

const PendingMessage* ChatMessageModel::pendingMessage(int row) const
{
    const JsonObject* m = message(row);
    return m ? m_chat->pendingMessageOf(*m) : nullptr;
}

bool ChatMessageModel::isOlderRowLoading() const
{
    return m_olderRow && m_chat->isLoadingMessages();
}

int ChatMessageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count + (m_olderRow ? 1 : 0);
}

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::ToolTipRole) {
        // The failed marker's tooltip: the server's error, escaped (tooltips render rich text).
        const PendingMessage* pending = pendingMessage(index.row());
        if (!pending || !pending->isFailed())
            return {};
        const QString& error = pending->error;
        return (error.isEmpty() ? kRetryFailedSendText : error).toHtmlEscaped();
    }
    if (role == ui::RowControlsRole) {
        // The failed marker, pressed as a tap on it sends the text again.
        const PendingMessage* pending = pendingMessage(index.row());
        if (!pending || !pending->isFailed())
            return QStringList();
        return QStringList{kRetryFailedSendText};
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    // Counts only requests for a row's text, not those for tooltips or controls.
    ++dataCalls;
    if (isOlderRow(index.row())) {
        return m_chat->isLoadingMessages() ? QStringLiteral("加载中…")
                                           : QStringLiteral("查看更早消息");
    }
    const JsonObject* m = message(index.row());
    if (!m)
        return {};
    // The preview is cut to 500 characters; text from the function handed in is returned whole.
    return m_rowText ? m_rowText(*m, m_chat->pendingMessageOf(*m))
                     : chatMessagePreview(*m).left(500);
}

void ChatMessageModel::syncOlderRow()
{
    const bool wanted = m_chat->isLoadingMessages() || m_chat->hasOlderMessages();
    if (wanted == m_olderRow) {
        // The row stays but its wording may have switched between loading and the offer to load
        // more, so it is announced as changed.
        if (m_olderRow)
            Q_EMIT dataChanged(index(0), index(0));
        return;
    }
    if (wanted) {
        beginInsertRows({}, 0, 0);
        // The flag has to flip between the begin and end calls, because rowCount() depends on it.
        m_olderRow = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, 0, 0);
        m_olderRow = false;
        endRemoveRows();
    }
}

void ChatMessageModel::onReset()
{
    beginResetModel();
    m_count = int(m_chat->messages().size());
    m_olderRow = m_chat->isLoadingMessages() || m_chat->hasOlderMessages();
    endResetModel();
}

void ChatMessageModel::onInsertedAtTop(int count)
{
    // New messages go below the top row: 20 older ones become rows 1 to 20 when it exists,
    // otherwise 0 to 19.
    const int first = m_olderRow ? 1 : 0;
    beginInsertRows({}, first, first + count - 1);
    m_count += count;
    endInsertRows();
}

void ChatMessageModel::onInsertedAtEnd(int count)
{
    // rowCount() already includes the top row, so 30 messages with it put the first new one at row
    // 31.
    const int first = rowCount();
    beginInsertRows({}, first, first + count - 1);
    m_count += count;
    endInsertRows();
}

void ChatMessageModel::onChanged(int first, int last)
{
    if (last < first)
        return;
    Q_EMIT dataChanged(index(rowOfMessage(first)), index(rowOfMessage(last)));
}

}  // namespace taliro::chat
