#pragma once

// The plan cards on the left of the workbench page, model/view; a refresh updates the model in
// place, its rows keyed by the plan's id.

#include "core/models/keyed_row_model.h"
#include "core/subject_planning/subject_planning_snapshot.h"
#include "ui/choice_card_delegate.h"

#include <optional>

namespace taliro::subject_planning {

class PlanListModel : public KeyedRowModel<KeyOnlyRow>
{
    Q_OBJECT
public:
    // Painted by ui::ChoiceCardDelegate.
    enum Role {
        SelectedRole = ui::ChoiceCardDelegate::SelectedRole,
        SubtitleRole = ui::ChoiceCardDelegate::SubtitleRole
    };
    using KeyedRowModel<KeyOnlyRow>::KeyedRowModel;

    // The plans of `snapshot` (which must outlive the next call), with `selectedId` highlighted.
    void setPlans(const SubjectPlanningSnapshot* snapshot,
                  const std::optional<QString>& selectedId);
    void setSelected(const std::optional<QString>& selectedId);

    QVariant data(const QModelIndex& index, int role) const override;
    const SubjectPlanningPlan* planAt(int row) const;
    // How often data() was asked, for tests of lazy painting.
    qint64 dataCalls() const { return m_dataCalls; }

private:
    const SubjectPlanningSnapshot* m_snapshot = nullptr;
    std::optional<QString> m_selected;
    mutable qint64 m_dataCalls = 0;
};

}  // namespace taliro::subject_planning
