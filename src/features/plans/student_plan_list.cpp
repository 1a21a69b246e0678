#include "features/plans/student_plan_list.h"

#include "core/json/lenient.h"
#include "core/plans/plans_controller.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace taliro::plans {

StudentPlanListModel::StudentPlanListModel(PlansController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller)
{
}

void StudentPlanListModel::update()
{
    const int now = m_controller ? int(m_controller->shownRows().size()) : 0;
    const int old = m_rows;
    if (now < old) {
        beginRemoveRows({}, now, old - 1);
        m_rows = now;
        endRemoveRows();
    }
    // Kept rows may show another plan or another selection: the view repaints only what it shows.
    if (std::min(old, now) > 0)
        Q_EMIT dataChanged(index(0), index(std::min(old, now) - 1));
    if (now > old) {
        beginInsertRows({}, old, now - 1);
        m_rows = now;
        endInsertRows();
    }
}

QString StudentPlanListModel::planIdAt(int row) const
{
    if (!m_controller || row < 0 || row >= m_rows || row >= int(m_controller->shownRows().size()))
        return {};
    return textValue(field(*m_controller->plans()[size_t(m_controller->shownRows()[size_t(row)])], "id"));
}

int StudentPlanListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant StudentPlanListModel::data(const QModelIndex& index, int role) const
{
    ++m_dataCalls;
    if (!m_controller || !index.isValid() || index.row() >= m_rows ||
        index.row() >= int(m_controller->shownRows().size()))
        return {};
    const JsonObject& plan = *m_controller->plans()[size_t(m_controller->shownRows()[size_t(index.row())])];
    const auto titleOf = [&] {
        const QString name = textValue(field(plan, "studentName"));
        return name.isEmpty() ? QStringLiteral("未命名学生") : name;
    };
    const auto subtitleOf = [&] {
        const QString grade = textValue(field(plan, "grade"));
        const QString status = textValue(field(plan, "status"));
        return (grade.isEmpty() ? QStringLiteral("待设置") : grade) + QStringLiteral(" · ") +
               (status.isEmpty() ? QStringLiteral("进行中") : status);
    };
    const auto selected = [&] {
        const auto& id = m_controller->selectedPlanId();
        return id && *id == textValue(field(plan, "id"));
    };
    switch (role) {
    case Qt::DisplayRole:
        return titleOf();
    case SubtitleRole:
        return subtitleOf();
    case SelectedRole:
        return selected();
    case PlanIdRole:
        return textValue(field(plan, "id"));
    case Qt::AccessibleTextRole:
        return titleOf() + QStringLiteral(" · ") + subtitleOf() + (selected() ? QStringLiteral(" · 已选中") : QString());
    default:
        return {};
    }
}

void StudentPlanDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    ChoiceCardDelegate::paint(painter, option, index);
    if (!index.data(StudentPlanListModel::SelectedRole).toBool())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ui::theme::color(ui::theme::kSeed), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF centre(option.rect.right() - 26, option.rect.center().y());
    QPainterPath chevron;
    chevron.moveTo(centre + QPointF(-3, -6));
    chevron.lineTo(centre + QPointF(3, 0));
    chevron.lineTo(centre + QPointF(-3, 6));
    painter->drawPath(chevron);
    painter->restore();
}

QSize StudentPlanDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    return {option.rect.width(), 72};
}

}  // namespace taliro::plans
