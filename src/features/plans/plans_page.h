#pragma once

// The page of "subject_planning.students" and "subject_planning.goal_decomposition": the plans
// of the workspace in a searchable list at the left, the button that creates a trial plan, and
// the editor of the selected plan. The page waits for no refresh after a write: the plan the
// server returns goes into a new "plans" section, which the root puts into its document as it is
// (PlansInputs::onChanged). setInputs(...) updates the list in place; the editor is made anew
// only when another plan is selected.

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/plans/plans_controller.h"
#include "ui/ui_forward.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace taliro {

class AttachmentPicker;

// "subject_planning.students", ".goal_decomposition": the page writes without a refresh and hands
// back a document it built (for example with a new plan put first), which the root keeps as it is
// until the next refresh. The list's part goes to the controller (its post also makes the archive
// uploads); the rest to the editor and its archive card.
struct PlansInputs : plans::PlansController::Inputs
{
    PutOp put;  // saves of the editor
    // The file dialog of the archive card.
    std::shared_ptr<AttachmentPicker> picker;
    // The POST of archive uploads, with its progress.
    UploadOp upload;
};

}  // namespace taliro

namespace taliro::plans {

class PlanEditor;
class StudentPlanListModel;

class PlansPage : public QWidget
{
    Q_OBJECT
public:
    // Makes the second card of each new editor (the plan archive).
    using ArchiveCardFactory = std::function<QWidget*(PlanEditor* editor)>;

    static constexpr int kListWidth = 310;

    explicit PlansPage(ui::ToastHost* toast, QWidget* parent = nullptr);

    void setInputs(PlansInputs inputs);
    void setArchiveCardFactory(ArchiveCardFactory factory)
    {
        m_archiveCardFactory = std::move(factory);
    }

    PlansController* controller() const { return m_controller; }
    PlanEditor* editor() const;
    QPushButton* createButton() const { return m_createButton; }
    QLineEdit* searchField() const { return m_search; }
    ui::RowListView* list() const { return m_list; }
    StudentPlanListModel* model() const { return m_model; }
    QLabel* emptyLabel() const { return m_empty; }

    void createTrialPlan();

private:
    void syncEditor();
    void refreshBusy();

    ui::ToastHost* m_toast;
    PlansController* m_controller;
    PageOperations m_operations;  // post and put
    std::shared_ptr<AttachmentPicker> m_picker;
    ArchiveCardFactory m_archiveCardFactory;
    QPushButton* m_createButton = nullptr;
    QLineEdit* m_search = nullptr;
    ui::RowListView* m_list = nullptr;
    StudentPlanListModel* m_model = nullptr;
    QStackedWidget* m_editorArea = nullptr;
    QLabel* m_empty = nullptr;
    QPointer<PlanEditor> m_editor;
};

}  // namespace taliro::plans
