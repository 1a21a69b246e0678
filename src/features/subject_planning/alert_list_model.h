#pragma once

// The supervision alert cards of the operations page. A refresh updates the rows in place; each
// row carries its key as a model role.

#include "core/subject_planning/operations_rules.h"
#include "ui/row_vector_model.h"

namespace taliro::subject_planning {

class AlertListModel : public ui::RowVectorModel<AlertCard>
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, NeverOpensRole };
    using ui::RowVectorModel<AlertCard>::RowVectorModel;
    void setCards(std::vector<AlertCard> cards) { replaceRows(std::move(cards)); }
    QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace taliro::subject_planning
