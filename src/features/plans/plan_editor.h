#pragma once

// The editor of one student plan: a scrolling column of the header (title, sync chip, save
// button), the card "基础档案", the archive card, the card "学生资料与目标分解" (profile, the nine
// scores, the metrics panel and the target rows) and the card "方案正文". One editor serves one
// plan id; a new plan object for that id (after a save, an upload or a refresh) updates only the
// metrics panel and the archive card, while the fields keep what the user typed.
//
// The archive card is the editor's second card. It is handed in with setArchiveCard(), finds
// the plan through controller() (plan(), planChanged()), the post through operations(), and hands a
// plan the server returned for its upload to controller()->applyServerPlan(), which puts it into
// the page's document the same way a save does. Its chips of chosen files go at the top of the
// profile card through setProfileChips().

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/plans/plan_editor_controller.h"
#include "ui/ui_forward.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace taliro::plans {

class AutomaticMetricsPanel;
class TargetRowEditor;

class PlanEditor : public QWidget
{
    Q_OBJECT
public:
    // Saves through the put of `operations`; the archive card uploads through its post.
    PlanEditor(JsonObject plan, WorkspaceDocument document, PageOperations operations,
               ui::ToastHost* toast, QWidget* parent = nullptr);

    PlanEditorController* controller() const { return m_controller; }
    const QString& planId() const { return m_controller->planId(); }
    const PageOperations& operations() const { return m_operations; }
    const WorkspaceDocument& document() const { return m_document; }
    // A new plan object for this editor's id.
    void setPlan(JsonObject plan, WorkspaceDocument document);

    // The second card, between "基础档案" and "学生资料与目标分解"; the editor takes ownership and
    // replaces a card set before.
    void setArchiveCard(QWidget* card);
    QWidget* archiveCard() const { return m_archiveCard; }
    // Shown under the profile card's note (the archive's chosen files).
    void setProfileChips(QWidget* chips);
    // Where the archive card and the chips are best made: made there they take their places
    // without Qt styling each of their widgets again.
    QWidget* archiveCardParent() const;
    QWidget* profileChipsParent() const;

    // What tests and the page drive.
    QLabel* titleLabel() const { return m_title; }
    QLabel* syncChip() const { return m_syncChip; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLineEdit* nameField() const { return m_name; }
    QComboBox* bandBox() const { return m_band; }
    QComboBox* gradeBox() const { return m_grade; }
    QComboBox* stageBox() const { return m_stage; }
    QComboBox* subjectBox() const { return m_subject; }
    QWidget* examTrackCell() const { return m_examTrackCell; }
    QPushButton* addRowButton() const { return m_addRow; }
    const std::vector<TargetRowEditor*>& targetRowEditors() const { return m_rowEditors; }
    AutomaticMetricsPanel* metricsPanel() const { return m_metrics; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QFrame* profileCard() const { return m_profileCard; }
    QWidget* scoresHeading() const { return m_scoresHeading; }
    QWidget* targetsHeading() const { return m_targetsHeading; }

    void save();

private:
    QWidget* buildBasicCard(QWidget* parent);
    QWidget* buildProfileCard(QWidget* parent);
    QWidget* buildSolutionCard(QWidget* parent);
    QLineEdit* textField(QString* text, QWidget* parent);
    void refreshTitle();
    void refreshSync();
    void refreshStage();
    void refreshGrades();
    void rebuildTargetRows();

    PlanEditorController* m_controller;
    WorkspaceDocument m_document;
    PageOperations m_operations;
    ui::ToastHost* m_toast;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_syncChip = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_band = nullptr;
    QComboBox* m_grade = nullptr;
    QComboBox* m_examTrack = nullptr;
    QWidget* m_examTrackCell = nullptr;
    QComboBox* m_stage = nullptr;
    QWidget* m_trialSubjectsCell = nullptr;
    QWidget* m_subjectCell = nullptr;
    QComboBox* m_subject = nullptr;
    QVBoxLayout* m_archiveSlot = nullptr;
    QPointer<QWidget> m_archiveCard;
    QVBoxLayout* m_chipsSlot = nullptr;
    QPointer<QWidget> m_chips;
    QFrame* m_profileCard = nullptr;
    QWidget* m_scoresHeading = nullptr;
    QWidget* m_targetsHeading = nullptr;
    AutomaticMetricsPanel* m_metrics = nullptr;
    QPushButton* m_addRow = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<TargetRowEditor*> m_rowEditors;
    bool m_updatingSubjects = false;
};

}  // namespace taliro::plans
