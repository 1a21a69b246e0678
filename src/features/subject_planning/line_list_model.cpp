#include "features/subject_planning/line_list_model.h"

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
        QStringList parts{row.title};
        for (const QString& part : {row.subtitle, row.trailing, row.actionText}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        return parts.join(u'，');
    }
    case RowRole:
        return QVariant::fromValue(static_cast<const void*>(&row));
    default:
        return {};
    }
}

}  // namespace taliro::subject_planning
