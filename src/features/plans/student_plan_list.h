#pragma once

// The plans list of the student plans page: a model that reads the shown plans of the
// PlansController on demand (so only painted rows are read), its rows keyed by the plan's id (a
// refresh or a search reports inserted, removed, moved and changed rows in place), painted as
// cards with a chevron on the selected one.

#include "core/json/json.h"
#include "core/models/keyed_row_model.h"
#include "ui/choice_card_delegate.h"

#include <QPointer>

namespace taliro::plans {

class PlansController;

class StudentPlanListModel : public KeyedRowModel<KeyOnlyRow>
{
    Q_OBJECT
public:
    enum Role {
        SelectedRole = ui::ChoiceCardDelegate::SelectedRole,
        SubtitleRole = ui::ChoiceCardDelegate::SubtitleRole,
        PlanIdRole = Qt::UserRole + 10
    };

    explicit StudentPlanListModel(PlansController* controller, QObject* parent = nullptr);

    // After the controller's shown rows or selection changed.
    void update();
    QString planIdAt(int row) const;

    QVariant data(const QModelIndex& index, int role) const override;
    // How often data() was asked, for tests of lazy painting.
    qint64 dataCalls() const { return m_dataCalls; }

private:
    // The plan shown at `row`, or null.
    const JsonObject* planAt(int row) const;

    QPointer<PlansController> m_controller;
    mutable qint64 m_dataCalls = 0;
};

// The plan card of the workbench's list, with a blue chevron at the end of the selected entry.
class StudentPlanDelegate : public ui::ChoiceCardDelegate
{
    Q_OBJECT
public:
    using ChoiceCardDelegate::ChoiceCardDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::plans
