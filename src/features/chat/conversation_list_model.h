#pragma once

// The sidebar's conversations as list rows. A row holds only its conversation's id; what its
// tile shows (title, tag, latest line, unread count, pin, selection) is read from the chat when
// the row is painted or read out, so only the rows in view cost anything. A new list of the same
// kind is taken by id: conversations that came, left or moved (a pin) are inserted, removed or
// moved, and of the kept rows only those read since whose tile now reads differently repaint; a
// list of the other kind replaces the rows.

#include "core/models/keyed_row_model.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace taliro {
class ChatController;
}

namespace taliro::chat {

struct ConversationTile
{
    QString kind;  // "group" / "direct"
    QString id;
    QString title;
    QString tag;
    QString latest;
    qint64 unread = 0;
    bool pinned = false;
    bool selected = false;

    friend bool operator==(const ConversationTile&, const ConversationTile&) = default;
};

class ConversationListModel : public KeyedRowModel<KeyOnlyRow>
{
    Q_OBJECT
public:
    explicit ConversationListModel(const ChatController* chat, QObject* parent = nullptr);

    // The rows of `kind` ("group" / "direct"), top to bottom.
    void setRows(const QString& kind, std::vector<QString> ids);
    // Repaints the rows of these conversation ids (those not listed are ignored).
    void refreshIds(const QStringList& ids);
    const QString& kind() const { return m_kind; }
    // The row of the conversation, or -1.
    int rowOf(const QString& id) const;

    // What the row's tile shows, read now; nothing for a row that does not exist.
    std::optional<ConversationTile> tile(int row) const;

    QVariant data(const QModelIndex& index, int role) const override;

private:
    void indexRows();
    std::optional<ConversationTile> read(int row) const;
    // Tells the rows whose tile reads differently from when it was last read.
    void refreshReadRows();

    QPointer<const ChatController> m_chat;
    QString m_kind;
    QHash<QString, int> m_rowOf;  // id -> row
    // The tiles as last read (painted or read out), by id; only complete while m_readComplete
    // (else a new list of the same rows repaints them all, as they may have been read unseen).
    mutable QHash<QString, ConversationTile> m_read;
    mutable bool m_readComplete = false;
};

}  // namespace taliro::chat
