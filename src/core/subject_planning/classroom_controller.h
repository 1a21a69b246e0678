#pragma once

// The state of the online classroom without widgets: the shown tab, the plan of the assignment
// and feedback tabs, the busy flag that serialises the writes, what the user may do and the cards
// of the shown plan. Every write runs one way: busy is set, files are read and encoded, the
// request is sent, the root's refresh is awaited, a notice is raised, busy is cleared.

#include "core/api/page_writer.h"
#include "core/subject_planning/classroom_rules.h"
#include "core/subject_planning/subject_planning_snapshot.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace taliro::subject_planning {

class ClassroomController : public QObject
{
    Q_OBJECT
public:
    enum Tab { meetingTab = 0, assignmentsTab = 1, feedbackTab = 2 };

    struct Inputs
    {
        WorkspaceDocument document;
        PostOp post;
        PutOp put;
        RefreshOp refresh;
        // The POST of assignments and submissions that carry files, with its progress.
        UploadOp upload;
    };

    explicit ClassroomController(QObject* parent = nullptr);

    // New inputs from the root; tab, selection and busy are kept.
    void setInputs(Inputs inputs);

    const SubjectPlanningSnapshot& snapshot() const { return m_snapshot; }
    const ClassroomDecisions& decisions() const { return m_decisions; }
    int tab() const { return m_tab; }
    void setTab(int tab);
    const QString& selectedPlanId() const { return m_selectedPlanId; }
    void select(const QString& planId);
    // The plan of tabs 1 and 2, or null (no plans, or the selected plan is gone).
    const SubjectPlanningPlan* shownPlan() const;
    bool isBusy() const { return m_writer.isBusy(); }
    // How far the running upload of files is.
    UploadProgress* uploadProgress() { return &m_upload; }

    // The cards of the shown plan (none without one).
    const std::vector<ClassroomCard>& assignmentCards() const { return m_assignmentCards; }
    const std::vector<ClassroomCard>& lessonCards() const { return m_lessonCards; }
    std::vector<LibraryResource> resources() const;
    // The shown plan's assignment or feedback record behind a card (null when gone).
    const JsonObject* assignment(const QString& assignmentId) const;
    const JsonObject* feedbackRecord(const QString& lessonId) const;

    // The writes. None starts while another runs. An assignment or a lesson the current
    // document no longer holds (its dialog was open across a refresh) sends nothing and gives
    // the notice "该记录已不存在".
    QCoro::Task<void> publishAssignment(QString planId, AssignmentPayload payload);
    QCoro::Task<void> submitAssignment(QString planId, QString assignmentId,
                                       SubmissionPayload payload);
    // An empty text sends nothing.
    QCoro::Task<void> reviewAssignment(QString planId, QString assignmentId, QString text);
    QCoro::Task<void> saveFeedback(QString planId, QString lessonId,
                                   QHash<QString, QString> fields);
    QCoro::Task<void> sendFeedback(QString recordId, QString aiDraft);

Q_SIGNALS:
    void snapshotChanged();
    void tabChanged(int tab);
    void selectionChanged();
    void busyChanged(bool busy);
    void notice(const QString& text);

private:
    void rebuildCards();
    // Whether plan `planId` still holds the lesson (`lesson`) or the assignment `id`; if not,
    // the notice "该记录已不存在".
    bool stillListed(const QString& planId, const QString& id, bool lesson);
    // The path of assignment `assignmentId` of plan `planId` while the plan still lists it;
    // nothing otherwise, with the notice why (`prefix` and the missing id, or "该记录已不存在").
    std::optional<QString> listedAssignmentPath(const QString& planId, const QString& assignmentId,
                                                const QString& prefix);
    // Takes the writer's flag for the write of `files` and reads them within the upload limits;
    // nothing when one fails (the notice is raised and the flag given back).
    std::optional<JsonArray> encodeFiles(const QList<PickedAttachment>& files,
                                         const QString& prefix);
    // The request carries `files`: its progress is reported (nothing when there are none).
    void trackFiles(PageWriteRequest& request, const QList<PickedAttachment>& files);

    SubjectPlanningSnapshot m_snapshot;
    ClassroomDecisions m_decisions;
    PageWriter m_writer;
    UploadProgress m_upload;
    int m_tab = meetingTab;
    QString m_selectedPlanId;
    std::vector<ClassroomCard> m_assignmentCards;
    std::vector<ClassroomCard> m_lessonCards;
};

}  // namespace taliro::subject_planning
