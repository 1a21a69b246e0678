#include "features/subject_planning/plan_list_model.h"

#include "core/subject_planning/workbench_rules.h"

namespace taliro::subject_planning {

void PlanListModel::setPlans(const SubjectPlanningSnapshot* snapshot, const std::optional<QString>& selectedId)
{
    const int rows = snapshot ? int(snapshot->plans().size()) : 0;
    m_selected = selectedId;
    if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_snapshot = snapshot;
        m_rows = rows;
        endRemoveRows();
    } else if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_snapshot = snapshot;
        const int old = m_rows;
        m_rows = rows;
        endInsertRows();
        if (old > 0)
            Q_EMIT dataChanged(index(0), index(old - 1));
        return;
    }
    m_snapshot = snapshot;
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0), index(m_rows - 1));
}

void PlanListModel::setSelected(const std::optional<QString>& selectedId)
{
    if (m_selected == selectedId)
        return;
    m_selected = selectedId;
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0), index(m_rows - 1), {SelectedRole});
}

int PlanListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

const SubjectPlanningPlan* PlanListModel::planAt(int row) const
{
    if (!m_snapshot || row < 0 || row >= m_rows || row >= int(m_snapshot->plans().size()))
        return nullptr;
    return &m_snapshot->plans()[size_t(row)];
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
