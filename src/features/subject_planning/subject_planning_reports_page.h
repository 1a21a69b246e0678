#pragma once

// The page of "subject_planning.finance" and ".reports": two read-only reports computed from
// the workspace document (payment orders with totals, teachers' lesson counts). It sends no
// request; setInputs(...) recomputes the report and updates the cards and the list in place.

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/subject_planning/subject_planning_view.h"
#include "ui/ui_forward.h"

#include <QWidget>

#include <vector>

namespace taliro {

// "subject_planning.reports", ".finance" (read-only)
struct SubjectPlanningReportsInputs
{
    WorkspaceDocument document;
    SubjectPlanningReportsView view = SubjectPlanningReportsView::reports;
};

}  // namespace taliro

namespace taliro::subject_planning {

class ReportListModel;

class SubjectPlanningReportsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMetricWidth = 215;

    explicit SubjectPlanningReportsPage(SubjectPlanningReportsView view, QWidget* parent = nullptr);

    void setInputs(SubjectPlanningReportsInputs inputs);

    SubjectPlanningReportsView view() const { return m_view; }
    QLabel* titleLabel() const { return m_title; }
    ui::RowListView* list() const { return m_list; }
    ReportListModel* model() const { return m_model; }
    QLabel* emptyLabel() const { return m_empty; }
    // "label|value|caption" of each metric card, in order.
    QStringList metricTexts() const;

private:
    struct Metric
    {
        QLabel* label;
        QLabel* value;
        QLabel* caption;
    };

    SubjectPlanningReportsView m_view;
    WorkspaceDocument m_document;
    QLabel* m_title = nullptr;
    std::vector<Metric> m_metrics;
    QStackedWidget* m_body = nullptr;
    ui::RowListView* m_list = nullptr;
    ReportListModel* m_model = nullptr;
    QLabel* m_empty = nullptr;
};

}  // namespace taliro::subject_planning
