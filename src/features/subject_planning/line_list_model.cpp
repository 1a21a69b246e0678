#include "features/subject_planning/line_list_model.h"

#include "ui/row_list_view.h"

namespace taliro::subject_planning {

QVariant LineListModel::data(const QModelIndex& index, int role) const
{
    const LineRow* shown = rowAt(index.row());
    if (!shown)
        return {};
    const LineRow& row = *shown;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // A chip's state is part of what the line says; a button is a control of its own.
        QStringList parts{row.title};
        for (const QString& part :
             {row.subtitle, row.trailing, row.hasButton() ? QString() : row.actionText}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        return parts.join(u'，');
    }
    case ui::RowControlsRole:
        return row.hasButton() ? QStringList{row.actionText} : QStringList{};
    case ButtonEnabledRole:
        return row.hasButton() && row.actionEnabled;
    case RowRole:
        return QVariant::fromValue(static_cast<const void*>(&row));
    default:
        return {};
    }
}

}  // namespace taliro::subject_planning
