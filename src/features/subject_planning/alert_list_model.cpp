/*
 * Answers the view's and the screen reader's questions about an alert card.
 */
#include "features/subject_planning/alert_list_model.h"

namespace taliro::subject_planning {

QVariant AlertListModel::data(const QModelIndex& index, int role) const
{
    const AlertCard* card = rowAt(index.row());
    // The list is flat, so an index under a parent has no data.
    if (!card || index.parent().isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return card->title;
    case Qt::AccessibleTextRole:
        // Joins all four painted texts, since the card has no child widgets to be read.
        return card->level + QStringLiteral(" · ") + card->title + QStringLiteral(" · ")
            + card->subtitle + QStringLiteral(" · ") + card->action;
    case KeyRole:
        return card->key;
    case NeverOpensRole:
        return false;
    default:
        return {};
    }
}

}  // namespace taliro::subject_planning
