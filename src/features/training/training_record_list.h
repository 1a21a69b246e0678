#pragma once

// The record cards of the training page: model/view, painted; a refresh updates the rows in
// place. Each row carries the card's key ("training-record-" + id) and its edit key
// ("training-edit-" + id).

#include "core/training/training_records.h"

#include "core/models/keyed_row_model.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

class QListView;

namespace taliro::training {

class TrainingRecordModel : public KeyedRowModel<TrainingCard>
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, EditKeyRole, EditableRole };
    using KeyedRowModel<TrainingCard>::KeyedRowModel;

    void setCards(std::vector<TrainingCard> cards, bool editable);
    // Every card shows whether it can be edited.
    void setEditable(bool editable);
    const TrainingCard* cardAt(int row) const { return rowAt(row); }
    bool editable() const { return m_editable; }

    QVariant data(const QModelIndex& index, int role) const override;
    qint64 dataCalls() const { return m_dataCalls; }

private:
    bool m_editable = false;
    mutable qint64 m_dataCalls = 0;
};

class TrainingCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kTileWidth = 125;
    static constexpr int kTileHeight = 52;

    explicit TrainingCardDelegate(QListView* view);
    // Where the card's edit button ("编辑培训记录") lies in a row at `row`.
    static QRect editRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int tilesPerLine(int width) const;
};

}  // namespace taliro::training
