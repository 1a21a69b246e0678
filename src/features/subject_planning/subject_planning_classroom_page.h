#pragma once

// The page of "subject_planning.classroom": the meeting console, the assignments and the
// after-lesson feedback of one student's plan under one switcher. The console is built by the
// root once, with the page, and handed over then (setMeetingConsole); the page places it in its
// first tab and never rebuilds it; the root feeds it itself. One long-lived page; setInputs(...)
// updates it in place, keeping the tab, the selected plan and the scroll positions. The state and
// the writes live in ClassroomController.

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/clock.h"
#include "core/subject_planning/classroom_controller.h"
#include "features/subject_planning/workbench_form_parts.h"
#include "ui/ui_forward.h"

#include <QPointer>
#include <QWidget>

namespace taliro {

class AttachmentPicker;

// "subject_planning.classroom": the controller's part and the page's own.
struct SubjectPlanningClassroomInputs : subject_planning::ClassroomController::Inputs
{
    // The files of an assignment and of a submission.
    std::shared_ptr<AttachmentPicker> picker;
};

}  // namespace taliro

namespace taliro::subject_planning {

class ClassroomCardView;
class ClassroomPlanModel;

class SubjectPlanningClassroomPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPlanListWidth = 280;

    explicit SubjectPlanningClassroomPage(ui::ToastHost* toast, QWidget* parent = nullptr);

    void setInputs(SubjectPlanningClassroomInputs inputs);
    // Places the meeting console in the first tab, once, when the page is made.
    void setMeetingConsole(QWidget* console);
    // "Now" for the due date picker (tests fix it).
    void setClock(Clock now) { m_now = std::move(now); }

    ClassroomController* controller() const { return m_controller; }
    QWidget* meetingConsole() const { return m_console; }
    // Where the console is best made: made here it enters the first tab without Qt styling each
    // of its widgets again.
    QWidget* meetingConsoleParent() const;
    QStackedWidget* tabs() const { return m_tabs; }
    QPushButton* tabButton(int tab) const;
    // The plans and their assignments and feedback live in the second tab, which is built the
    // first time it is shown or one of its parts is asked for.
    bool surfaceBuilt() const { return m_surface != nullptr; }
    ui::ChoiceListView* planList() const { return surface(), m_planList; }
    ClassroomPlanModel* planModel() const { return surface(), m_planModel; }
    ClassroomCardView* assignmentList() const { return surface(), m_assignmentList; }
    ClassroomCardView* lessonList() const { return surface(), m_lessonList; }
    QScrollArea* assignmentArea() const { return surface(), m_assignmentArea; }
    QScrollArea* feedbackArea() const { return surface(), m_feedbackArea; }
    QPushButton* publishButton() const { return surface(), m_publish; }
    QLabel* assignmentTitle() const { return surface(), m_assignmentTitle; }
    QLabel* feedbackTitle() const { return surface(), m_feedbackTitle; }

    // What the buttons start. A card is named by its assignment's or lesson's id and looked up
    // when the action runs: a card gone by then, or one that no longer offers the action, opens
    // nothing.
    void openPublish();
    void openCardAction(int tab, const QString& cardId, CardAction action);

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Builds the second tab once (and renders it).
    QStackedWidget* surface() const;
    void buildSurface();
    QScrollArea* buildContent(QLabel** title, QLabel** empty, ClassroomCardView** list,
                              const QString& emptyText, QVBoxLayout** layout);
    void render();
    void renderSurface();
    void renderBusy();
    void showDialog(QDialog* dialog);
    QDateTime now() const;

    ui::ToastHost* m_toast;
    ClassroomController* m_controller;
    Clock m_now;
    QPointer<QWidget> m_console;
    std::shared_ptr<AttachmentPicker> m_picker;  // the files of the assignment dialogs

    QButtonGroup* m_switcher = nullptr;
    QStackedWidget* m_tabs = nullptr;
    QVBoxLayout* m_consoleLayout = nullptr;
    QVBoxLayout* m_surfaceLayout = nullptr;  // the second tab, where the surface is built
    QStackedWidget* m_surface = nullptr;  // "暂无可访问的学生课程", or the plans and the content
    ui::ChoiceListView* m_planList = nullptr;
    ClassroomPlanModel* m_planModel = nullptr;
    QStackedWidget* m_content = nullptr;  // nothing shown, assignments, feedback
    QScrollArea* m_assignmentArea = nullptr;
    QScrollArea* m_feedbackArea = nullptr;
    QLabel* m_assignmentTitle = nullptr;
    QLabel* m_assignmentEmpty = nullptr;
    QPushButton* m_publish = nullptr;
    ClassroomCardView* m_assignmentList = nullptr;
    QLabel* m_feedbackTitle = nullptr;
    QLabel* m_feedbackEmpty = nullptr;
    ClassroomCardView* m_lessonList = nullptr;
};

}  // namespace taliro::subject_planning
