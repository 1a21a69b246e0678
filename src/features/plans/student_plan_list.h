#pragma once

// The plans list of the student plans page: a model that reads the shown plans of the
// PlansController on demand (so only painted rows are read, and a refresh or a search reports
// changed, inserted and removed rows in place), painted as cards with a chevron on the selected one.

#include "features/subject_planning/plan_card_delegate.h"
#include "features/subject_planning/plan_list_model.h"

#include <QAbstractListModel>
#include <QPointer>

namespace taliro::plans {

class PlansController;

class StudentPlanListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SelectedRole = subject_planning::PlanListModel::SelectedRole,
                SubtitleRole = subject_planning::PlanListModel::SubtitleRole, PlanIdRole = Qt::UserRole + 10 };

    explicit StudentPlanListModel(PlansController* controller, QObject* parent = nullptr);

    // After the controller's shown rows or selection changed.
    void update();
    QString planIdAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // How often data() was asked, for tests of lazy painting.
    qint64 dataCalls() const { return m_dataCalls; }

private:
    QPointer<PlansController> m_controller;
    int m_rows = 0;
    mutable qint64 m_dataCalls = 0;
};

// The workbench's plan card, with a blue chevron at the end of the selected entry.
class StudentPlanDelegate : public subject_planning::PlanCardDelegate
{
    Q_OBJECT
public:
    using PlanCardDelegate::PlanCardDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::plans
