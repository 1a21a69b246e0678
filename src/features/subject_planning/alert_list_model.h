#pragma once

// The supervision alert cards of the operations page. A refresh updates the rows in place; each
// row carries its key as a model role.

#include "core/subject_planning/operations_rules.h"
#include "core/models/keyed_row_model.h"

namespace taliro::subject_planning {

class AlertListModel : public KeyedRowModel<AlertCard>
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, NeverOpensRole };
    using KeyedRowModel<AlertCard>::KeyedRowModel;
    void setCards(std::vector<AlertCard> cards) { replaceRows(std::move(cards)); }
    QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace taliro::subject_planning
