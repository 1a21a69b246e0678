/*
 * Presents the dialog model's member directory as a flat, checkable list that grows in batches.
 * m_rows counts the directory entries shown so far, and row count, lookup and fetching are all
 * measured against it. Check states are not kept here: they are read from the shared dialog model,
 * and ticks are written straight back to it.
 */
#include "features/enterprise/architecture_member_picker_model.h"

namespace taliro::enterprise {

using namespace canvas;

ArchitectureMemberPickerModel::ArchitectureMemberPickerModel(
    std::shared_ptr<PositionDialogModel> model, QObject* parent)
    : QAbstractListModel(parent), m_model(std::move(model))
{
    // The first batch at once, so the list has its rows before any view asks for more.
    m_rows = static_cast<int>(m_model->directory().reach(kBatch));
}

int ArchitectureMemberPickerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

const JsonObject* ArchitectureMemberPickerModel::memberAt(const QModelIndex& index) const
{
    // The limit is m_rows, not what the directory has already reached: canFetchMore may have read
    // one entry further, and a row must not be served before fetchMore has announced it.
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows)
        return nullptr;
    return &m_model->directory().member(static_cast<std::size_t>(index.row()));
}

QVariant ArchitectureMemberPickerModel::data(const QModelIndex& index, int role) const
{
    const JsonObject* member = memberAt(index);
    if (!member)
        return {};
    const QString id = idOf(*member);
    switch (role) {
    case Qt::DisplayRole:
        return m_model->directory().name(id) + QStringLiteral("\n")
            + PositionDialogModel::memberSubtitle(*member);
    case Qt::AccessibleTextRole:
        return m_model->directory().name(id) + QStringLiteral("，")
            + PositionDialogModel::memberSubtitle(*member);
    case Qt::CheckStateRole:
        return m_model->hasMember(id) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool ArchitectureMemberPickerModel::setData(const QModelIndex& index, const QVariant& value,
                                            int role)
{
    const JsonObject* member = memberAt(index);
    if (role != Qt::CheckStateRole || !member)
        return false;
    // A partly checked value is not equal to Qt::Checked, so it takes the member off.
    m_model->setMember(idOf(*member), value.toInt() == Qt::Checked);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ArchitectureMemberPickerModel::flags(const QModelIndex& index) const
{
    if (!memberAt(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool ArchitectureMemberPickerModel::canFetchMore(const QModelIndex& parent) const
{
    // Asks for one entry past those shown: with 200 rows it calls reach(201), and a result above
    // 200 means another batch can follow.
    return !parent.isValid()
        && m_model->directory().reach(static_cast<std::size_t>(m_rows) + 1) > std::size_t(m_rows);
}

void ArchitectureMemberPickerModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    const int found
        = static_cast<int>(m_model->directory().reach(static_cast<std::size_t>(m_rows) + kBatch));
    if (found <= m_rows)
        return;
    // The range is inclusive: growing from 200 to 350 rows announces 200 to 349. m_rows has to
    // change between the begin and end calls.
    beginInsertRows({}, m_rows, found - 1);
    m_rows = found;
    endInsertRows();
}

}  // namespace taliro::enterprise
