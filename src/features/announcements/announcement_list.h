#pragma once

// The management list of the announcements page: one painted card per announcement of every
// status. Opening a row (click, Return, Enter, Space, a context menu request, or its "⋯"
// control's accessible "Press") opens its action menu. Rows carry the menu's key
// ("announcement-actions-" + id).

#include "core/announcements/announcement_rules.h"

#include "core/models/keyed_row_model.h"

#include <QStyledItemDelegate>

namespace taliro::announcements {

class AnnouncementListModel : public KeyedRowModel<ManagementCard>
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1 };
    using KeyedRowModel<ManagementCard>::KeyedRowModel;

    void setCards(std::vector<ManagementCard> cards);
    const ManagementCard* cardAt(int row) const { return rowAt(row); }

    QVariant data(const QModelIndex& index, int role) const override;
    qint64 dataCalls() const { return m_dataCalls; }

private:
    mutable qint64 m_dataCalls = 0;
};

class AnnouncementCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Where the card's "⋯" (its action menu, "喜报操作") lies in a row at `row`.
    static QRect menuRect(const QRect& row);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::announcements
