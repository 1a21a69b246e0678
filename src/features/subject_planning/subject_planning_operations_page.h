#pragma once

// The page of "subject_planning.resources" (the organisation's resource library: search and
// subject filter, batch upload, edit and delete, the categories) and of
// "subject_planning.supervision" (the server's supervision alerts with three counts). It fetches
// nothing; setInputs(...) updates the lists in place and keeps search, filter and scroll
// position. The state and the writes live in OperationsController.

#include "core/api/page_operations.h"
#include "core/attachments/picked_attachment.h"
#include "core/json/json.h"
#include "core/subject_planning/operations_controller.h"
#include "core/subject_planning/subject_planning_view.h"
#include "ui/ui_forward.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

namespace taliro {

class AttachmentPicker;

// "subject_planning.supervision", ".resources": the controller's part and the page's own.
struct SubjectPlanningOperationsInputs : subject_planning::OperationsController::Inputs
{
    SubjectPlanningOperationsView view = SubjectPlanningOperationsView::supervision;
    // The files of a resource upload.
    std::shared_ptr<AttachmentPicker> picker;
};

}  // namespace taliro

namespace taliro::subject_planning {

class AlertListModel;
class ResourceListView;

class SubjectPlanningOperationsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMetricWidth = 220;
    static constexpr int kSubjectWidth = 220;

    SubjectPlanningOperationsPage(SubjectPlanningOperationsView view, ui::ToastHost* toast,
                                  QWidget* parent = nullptr);

    void setInputs(SubjectPlanningOperationsInputs inputs);

    SubjectPlanningOperationsView view() const { return m_controller->view(); }
    OperationsController* controller() const { return m_controller; }
    // The resources view.
    QPushButton* uploadButton() const { return m_upload; }
    QPushButton* categoryButton() const { return m_categories; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* subjectBox() const { return m_subject; }
    ResourceListView* resourceList() const { return m_resources; }
    // The supervision view.
    ui::RowListView* alertList() const { return m_alerts; }
    AlertListModel* alertModel() const { return m_alertModel; }
    // "label|value" of each count card.
    QStringList metricTexts() const;
    // The centred text shown instead of the list ("没有匹配的资料", the empty alert card's text),
    // or nothing while the list shows.
    QString emptyText() const;

    // The actions, as the buttons run them.
    QCoro::Task<void> startUpload();
    void openCategories();
    void openEdit(int row);
    void confirmDelete(int row);
    void openAddCategory();
    void openRenameCategory(const QString& name);
    void confirmDeleteCategory(const QString& name);

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);

private:
    void buildResources(QWidget* body);
    void buildSupervision(QWidget* body);
    void renderDocument();
    void renderList();
    void renderBusy();
    void showBatchDialog(QList<PickedAttachment> files);
    void openDialog(QDialog* dialog);

    ui::ToastHost* m_toast;
    OperationsController* m_controller;
    std::shared_ptr<AttachmentPicker> m_picker;  // the files of a resource upload
    QPushButton* m_upload = nullptr;
    QPushButton* m_categories = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_subject = nullptr;
    QStackedWidget* m_body = nullptr;
    ResourceListView* m_resources = nullptr;
    ui::RowListView* m_alerts = nullptr;
    AlertListModel* m_alertModel = nullptr;
    QLabel* m_empty = nullptr;
    std::vector<QLabel*> m_metricValues;
    QStringList m_metricLabels;
};

}  // namespace taliro::subject_planning
