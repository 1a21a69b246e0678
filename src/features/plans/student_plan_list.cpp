/*
 * Turns the controller's shown plans into list rows and paints them. update() stores only the plan
 * ids as row keys; title, subtitle and selection are looked up in the controller whenever data()
 * is asked. So update() has to follow a change of the shown rows or of the selection, or the view
 * keeps showing the old state. The delegate draws its chevron from the model's SelectedRole.
 */
#include "features/plans/student_plan_list.h"

#include "core/json/lenient.h"
#include "core/plans/plans_controller.h"
#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace taliro::plans {

StudentPlanListModel::StudentPlanListModel(PlansController* controller, QObject* parent)
    : KeyedRowModel<KeyOnlyRow>(parent), m_controller(controller)
{ }

void StudentPlanListModel::update()
{
    // shownRows() holds positions in plans(): with {2, 0} the first row is keyed by the id of
    // plans()[2] and the second by that of plans()[0]. If the controller is gone, the list becomes
    // empty.
    std::vector<KeyOnlyRow> rows;
    if (m_controller) {
        rows.reserve(m_controller->shownRows().size());
        for (int shown : m_controller->shownRows())
            rows.push_back({textValue(field(*m_controller->plans()[size_t(shown)], "id"))});
    }
    // Kept rows may show another text or another selection: the view repaints only what it shows.
    replaceRows(std::move(rows), true);
}

const JsonObject* StudentPlanListModel::planAt(int row) const
{
    const KeyOnlyRow* shown = rowAt(row);
    if (!m_controller || !shown)
        return nullptr;
    // Once the rows are taken each stands where its plan does; while they are being taken a row
    // finds its plan by id.
    const auto& plans = m_controller->plans();
    const auto& rows = m_controller->shownRows();
    // The position counts only if the plan found there has this row's key. The size is checked
    // first, since the controller's list may already be shorter than the rows still held here.
    if (row < int(rows.size())
        && textValue(field(*plans[size_t(rows[size_t(row)])], "id")) == shown->key)
        return plans[size_t(rows[size_t(row)])];
    // Searches all plans, shown or not. An empty key is left out, because it would match the first
    // plan without an id.
    for (const JsonObject* plan : plans) {
        if (!shown->key.isEmpty() && textValue(field(*plan, "id")) == shown->key)
            return plan;
    }
    return nullptr;
}

QString StudentPlanListModel::planIdAt(int row) const
{
    const JsonObject* plan = planAt(row);
    return plan ? textValue(field(*plan, "id")) : QString();
}

QVariant StudentPlanListModel::data(const QModelIndex& index, int role) const
{
    ++m_dataCalls;
    // An invalid index or a plan that is no longer found gives an empty QVariant for every role.
    // Past this check m_controller is not null, because planAt() returned a plan.
    const JsonObject* shown = index.isValid() ? planAt(index.row()) : nullptr;
    if (!shown)
        return {};
    const JsonObject& plan = *shown;
    const auto titleOf = [&] {
        const QString name = textValue(field(plan, "studentName"));
        return name.isEmpty() ? QStringLiteral("未命名学生") : name;
    };
    const auto subtitleOf = [&] {
        const QString grade = textValue(field(plan, "grade"));
        const QString status = textValue(field(plan, "status"));
        return (grade.isEmpty() ? QStringLiteral("待设置") : grade) + QStringLiteral(" · ")
            + (status.isEmpty() ? QStringLiteral("进行中") : status);
    };
    // With nothing selected the id is unset and no row is marked.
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
    // A selected plan with none of the three fields filled reads "未命名学生 · 待设置 · 进行中 · 已选中".
    case Qt::AccessibleTextRole:
        return titleOf() + QStringLiteral(" · ") + subtitleOf()
            + (selected() ? QStringLiteral(" · 已选中") : QString());
    default:
        return {};
    }
}

void StudentPlanDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    ChoiceCardDelegate::paint(painter, option, index);
    if (!index.data(StudentPlanListModel::SelectedRole).toBool())
        return;
    // The view uses the same painter for other rows, so the pen and the hint must be put back.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(
        QPen(ui::theme::color(ui::theme::kSeed), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The chevron's line runs from 29 to 23 pixels before the right edge and is 12 high, centred
    // on the row.
    const QPointF centre(option.rect.right() - 26, option.rect.center().y());
    QPainterPath chevron;
    chevron.moveTo(centre + QPointF(-3, -6));
    chevron.lineTo(centre + QPointF(3, 0));
    chevron.lineTo(centre + QPointF(-3, 6));
    painter->drawPath(chevron);
    painter->restore();
}

QSize StudentPlanDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return ui::listRowSize(72);
}

}  // namespace taliro::plans
