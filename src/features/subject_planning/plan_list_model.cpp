#include "features/subject_planning/plan_list_model.h"

#include "core/subject_planning/workbench_rules.h"

namespace taliro::subject_planning {

void PlanListModel::setPlans(const SubjectPlanningSnapshot* snapshot,
                             const std::optional<QString>& selectedId)
{
    m_snapshot = snapshot;
    m_selected = selectedId;
    std::vector<KeyOnlyRow> rows;
    if (snapshot) {
        rows.reserve(snapshot->plans().size());
        for (const SubjectPlanningPlan& plan : snapshot->plans())
            rows.push_back({plan.id});
    }
    // The cards read the plans of the new snapshot: every kept card may show something new.
    replaceRows(std::move(rows), true);
}

void PlanListModel::setSelected(const std::optional<QString>& selectedId)
{
    if (m_selected == selectedId)
        return;
    m_selected = selectedId;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

const SubjectPlanningPlan* PlanListModel::planAt(int row) const
{
    const KeyOnlyRow* shown = rowAt(row);
    if (!m_snapshot || !shown)
        return nullptr;
    // Once the rows are taken each stands where its plan does; while they are being taken a
    // row finds its plan by id.
    const auto& plans = m_snapshot->plans();
    if (row < int(plans.size()) && plans[size_t(row)].id == shown->key)
        return &plans[size_t(row)];
    return shown->key.isEmpty() ? nullptr : m_snapshot->planById(shown->key);
}

QVariant PlanListModel::data(const QModelIndex& index, int role) const
{
    ++m_dataCalls;
    const SubjectPlanningPlan* plan = planAt(index.row());
    if (!plan)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return plan->studentName;
    case SubtitleRole:
        return planCardSubtitle(*plan);
    case Qt::AccessibleTextRole:
        return plan->studentName + u'，' + planCardSubtitle(*plan).replace(u'\n', u'，');
    case SelectedRole:
        return m_selected && *m_selected == plan->id;
    default:
        return {};
    }
}

}  // namespace taliro::subject_planning
