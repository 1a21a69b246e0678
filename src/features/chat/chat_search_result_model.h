#pragma once

// The rows of the in-chat search: one per hit, in the order of the visible messages. A row holds
// only its hit's index among the chat's visible messages; what it shows (the sender, the
// preview, the time) is read from that message when the row is painted or read out, so a query
// that finds a million messages costs no more than its indexes, and only the rows in view make
// their texts (kept for as long as the hits stay the same). The view is given the rows a batch at
// a time (the first batch at once, the next when it scrolls to the end of those it has), so what
// it lays out grows with what the user scrolls through, not with the hits.

#include "core/json/json.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>

#include <vector>

namespace taliro {
class ChatController;
}

namespace taliro::chat {

class ChatSearchResultModel : public QAbstractListModel
{
public:
    explicit ChatSearchResultModel(const ChatController* chat, QObject* parent = nullptr);

    // The hits as indexes into the chat's visible messages. The same hits as before keep the rows
    // (their texts are read again); others replace them.
    void setHits(std::vector<int> hits);
    std::size_t hitCount() const { return m_hits.size(); }
    // Rows handed to the view at a time.
    static constexpr int kRowBatch = 256;
    // The message of a row, or null for a row that does not exist.
    const JsonObject* message(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Row
    {
        QString sender;  // the sender's name, or "未知发送人"
        QString preview;  // one line
        QString time;
    };
    const Row* row(int row) const;

    const ChatController* m_chat;
    std::vector<int> m_hits;
    int m_shown = 0;  // rows the view has (the first of the hits)
    mutable QHash<int, Row> m_rows;
};

}  // namespace taliro::chat
