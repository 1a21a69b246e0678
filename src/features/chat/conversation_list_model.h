#pragma once

// The sidebar's conversations as list rows, updated in place: the same conversations in the
// same order only announce the rows whose values changed.

#include <QAbstractListModel>
#include <QString>

#include <vector>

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

class ConversationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TileRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setTiles(std::vector<ConversationTile> tiles);
    const ConversationTile* tile(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ConversationTile> m_tiles;
};

}  // namespace taliro::chat
