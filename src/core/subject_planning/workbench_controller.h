#pragma once

// The state of one workbench page (workbench, delivery or progress view) without widgets: the
// snapshot of the current document, the selected plan, the busy flag and the writes (payment
// batch, finance confirmation, order scheduling, lesson rescheduling). Each write runs the same
// way: busy is set, the request is sent, the root's refresh is awaited, a notice is raised, busy
// is cleared.

#include "core/api/page_writer.h"
#include "core/clock.h"
#include "core/subject_planning/subject_planning_snapshot.h"
#include "core/subject_planning/subject_planning_view.h"
#include "core/subject_planning/workbench_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace taliro::subject_planning {

class WorkbenchController : public QObject
{
    Q_OBJECT
public:
    struct Inputs
    {
        WorkspaceDocument document;
        PostOp post;
        PutOp put;
        RefreshOp refresh;
        // The plan the delivery view opens on; selected at start and whenever a new id arrives.
        std::optional<QString> focusedPlanId;
        // The POST of a payment batch, with its progress.
        UploadOp upload;
    };

    explicit WorkbenchController(SubjectPlanningView view, QObject* parent = nullptr);

    // New inputs from the root. The focused id is taken at the first call, later only when it is
    // set and differs from the previous one.
    void setInputs(Inputs inputs);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    SubjectPlanningView view() const { return m_view; }
    const SubjectPlanningSnapshot& snapshot() const { return m_snapshot; }
    const std::optional<QString>& selectedPlanId() const { return m_selectedPlanId; }
    // The plan shown on the right, or null (no plans, or the selected id is gone).
    const SubjectPlanningPlan* selectedPlan() const;
    void select(const QString& planId);
    bool isBusy() const { return m_writer.isBusy(); }
    // How far the running upload of files is.
    UploadProgress* uploadProgress() { return &m_upload; }

    // The writes. Each one needs a plan with a usable id; otherwise only the notice
    // (prefix + "学生档案缺少有效编号") is raised and nothing is sent. An order or a lesson the
    // current document no longer holds (its dialog was open across a refresh) sends nothing and
    // gives the notice "该记录已不存在".
    QCoro::Task<void> submitPaymentBatch(QString planId, PaymentBatchPayload payload);
    QCoro::Task<void> confirmFinance(QString planId, QString orderId);
    QCoro::Task<void> scheduleOrder(QString planId, QString orderId, QString subjectName,
                                    OrderSchedulePayload payload);
    // Sends nothing and raises "请选择老师和上课时间" when the teacher or the time is blank.
    QCoro::Task<void> rescheduleLesson(QString planId, SubjectLesson lesson, QString teacherId,
                                       QString time, bool removePreviousTeacher);

    qint64 nowMicroseconds() const;

Q_SIGNALS:
    // A new document was read (the snapshot changed).
    void snapshotChanged();
    void selectionChanged();
    void busyChanged(bool busy);
    // A message for the snack bar.
    void notice(const QString& text);

private:
    void ensureSelection();
    // The payment orders path of `planId` while no other write runs; nothing otherwise, and for a
    // plan without an id the notice `prefix` + the missing id text.
    std::optional<QString> paymentOrdersTarget(const QString& planId, const QString& prefix);
    // Whether plan `planId` of the current document still holds the payment order (`order`) or
    // the lesson `id`; if not, the notice "该记录已不存在".
    bool stillListed(const QString& planId, const QString& id, bool order);

    SubjectPlanningView m_view;
    SubjectPlanningSnapshot m_snapshot;
    PageWriter m_writer;
    UploadProgress m_upload;
    Clock m_clock;
    std::optional<QString> m_selectedPlanId;
    std::optional<QString> m_lastFocusedPlanId;
    bool m_started = false;
};

}  // namespace taliro::subject_planning
