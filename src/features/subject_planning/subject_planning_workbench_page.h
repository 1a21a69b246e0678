#pragma once

// The page of "subject_planning.workbench", ".delivery" and ".progress": the organisation's
// student plans on the left, the selected plan on the right in the page's view (the planner's
// overview, payment orders and lesson scheduling, or service progress). One long-lived page per
// module; setInputs(...) updates it in place, keeping the selection and the scroll position.
// The state and the writes live in WorkbenchController.

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/subject_planning/subject_planning_view.h"
#include "core/clock.h"
#include "core/subject_planning/workbench_controller.h"
#include "features/subject_planning/workbench_form_parts.h"
#include "ui/ui_forward.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace taliro {

class AttachmentPicker;
class AuthenticatedFetcher;

// "subject_planning.workbench", ".delivery", ".progress": the controller's part and the page's
// own.
struct SubjectPlanningWorkbenchInputs : subject_planning::WorkbenchController::Inputs
{
    SubjectPlanningView view = SubjectPlanningView::workbench;
    // Loads the payment QR pictures.
    std::shared_ptr<AuthenticatedFetcher> fetcher;
    // The proof file of a payment batch.
    std::shared_ptr<AttachmentPicker> picker;
};

}  // namespace taliro

namespace taliro::subject_planning {

class LineListView;
class PaymentQrImages;
class PlanListModel;
class WrapGrid;

class SubjectPlanningWorkbenchPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPlanListWidth = 292;
    static constexpr int kMetricWidth = 180;
    static constexpr int kMethodCardWidth = 280;
    static constexpr int kQrSize = 72;

    SubjectPlanningWorkbenchPage(SubjectPlanningView view, ui::ToastHost* toast,
                                 QWidget* parent = nullptr);
    ~SubjectPlanningWorkbenchPage() override;

    void setInputs(SubjectPlanningWorkbenchInputs inputs);
    // "Now" for the date pickers and the batch's request id (tests fix it).
    void setClock(Clock now);

    WorkbenchController* controller() const { return m_controller; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countsLabel() const { return m_counts; }
    QToolButton* refreshButton() const { return m_refreshButton; }
    ui::ChoiceListView* planList() const { return m_planList; }
    PlanListModel* planModel() const { return m_planModel; }
    QScrollArea* detailArea() const { return m_detailArea; }
    QWidget* detail() const { return m_detail; }
    QPushButton* batchButton() const { return m_batchButton; }
    LineListView* orderList() const { return m_orderList; }
    LineListView* lessonList() const { return m_lessonList; }
    LineListView* stageList() const { return m_stageList; }
    LineListView* feedbackList() const { return m_feedbackList; }
    QFrame* paymentMethodSection() const { return m_methodSection; }
    // The QR picture boxes of the shown payment method cards.
    std::vector<QLabel*> paymentQrLabels() const;
    // The text lines of a section ("当前业务状态" ...), label and value.
    QString lineValue(const QString& label) const;
    QStringList metricTexts() const;

    // The actions of the delivery view (what its buttons start). An order or a lesson is named by
    // its id and looked up in the shown plan when the action runs; one the plan no longer holds
    // opens nothing.
    void openPaymentBatch();
    void openOrderAction(const QString& orderId);
    void openLessonSchedule(const QString& lessonId);

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);

private:
    struct Metric
    {
        QFrame* card;
        QLabel* value;
        QLabel* label;
    };
    struct Line
    {
        QString label;
        QLabel* value;
    };

    void buildHeader(QVBoxLayout* layout);
    void buildDetail();
    QFrame* addSection(const QString& title, QVBoxLayout** content);
    void addMetric(const QString& label, int glyph);
    void addLine(QVBoxLayout* content, const QString& label);
    void render();
    void renderHeader();
    void renderWorkbench(const SubjectPlanningPlan& plan);
    void renderProgress(const SubjectPlanningPlan& plan);
    void renderDelivery(const SubjectPlanningPlan& plan);
    void renderPaymentMethods();
    void renderQrPictures();
    void setLine(const QString& label, const QString& value);
    QCoro::Task<void> refreshNow();

    SubjectPlanningView m_view;
    ui::ToastHost* m_toast;
    WorkbenchController* m_controller;
    PaymentQrImages* m_images;
    Clock m_now;
    RefreshOp m_refresh;
    std::shared_ptr<AttachmentPicker> m_picker;  // the proof of a payment batch
    WorkspaceDocument m_methodsDocument;  // the document the method cards were built from

    QLabel* m_title = nullptr;
    QLabel* m_counts = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QStackedWidget* m_body = nullptr;
    ui::ChoiceListView* m_planList = nullptr;
    PlanListModel* m_planModel = nullptr;
    QScrollArea* m_detailArea = nullptr;
    QWidget* m_detail = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;

    QLabel* m_avatar = nullptr;
    QLabel* m_studentName = nullptr;
    QLabel* m_studentLine = nullptr;
    WrapGrid* m_metricGrid = nullptr;
    std::vector<Metric> m_metrics;
    std::vector<Line> m_lines;

    LineListView* m_stageList = nullptr;
    QLabel* m_stageEmpty = nullptr;
    LineListView* m_feedbackList = nullptr;
    QLabel* m_feedbackEmpty = nullptr;

    QFrame* m_methodSection = nullptr;
    WrapGrid* m_methodGrid = nullptr;
    struct MethodCard
    {
        QFrame* card;
        QLabel* picture;
        QString imagePath;
    };
    std::vector<MethodCard> m_methodCards;
    QPushButton* m_batchButton = nullptr;
    LineListView* m_orderList = nullptr;
    QLabel* m_orderEmpty = nullptr;
    LineListView* m_lessonList = nullptr;
    QLabel* m_lessonEmpty = nullptr;
};

// Children of a fixed width in rows that wrap with gaps of 12.
class WrapGrid : public QWidget
{
    Q_OBJECT
public:
    WrapGrid(int childWidth, QWidget* parent = nullptr);
    void addChild(QWidget* child);
    void clear();
    const std::vector<QWidget*>& items() const { return m_children; }
    // As narrow as one child; as tall as the rows the current width makes.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout(bool force);
    int m_childWidth;
    int m_columns = 0;
    std::vector<QWidget*> m_children;
};

}  // namespace taliro::subject_planning
