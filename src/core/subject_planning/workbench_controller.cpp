/*
 * Keeps the state behind a workbench page and turns user actions into guarded writes. setInputs
 * brings in the root's operations and document, rebuilds the snapshot when the document changed
 * and settles the selection. The selection is held as an id, so selectedPlan looks it up again in
 * whatever snapshot is current. Each write is a coroutine that checks its target against that
 * snapshot, builds a body and awaits the shared writer. A failed check raises a notice, except
 * that a write requested while another runs is dropped silently.
 */
#include "core/subject_planning/workbench_controller.h"

#include "core/app_exception.h"
#include "core/attachments/upload_file_reader.h"

namespace taliro::subject_planning {

// The snapshot is built from a null document so that the accessors have something to return before
// the first setInputs call.
WorkbenchController::WorkbenchController(SubjectPlanningView view, QObject* parent)
    : QObject(parent), m_view(view), m_snapshot(SubjectPlanningSnapshot::fromBootstrap(nullptr))
{
    connect(&m_writer, &PageWriter::busyChanged, this, &WorkbenchController::busyChanged);
    connect(&m_writer, &PageWriter::notice, this, &WorkbenchController::notice);
}

void WorkbenchController::setInputs(Inputs inputs)
{
    m_writer.setOperations(PageOperations{.post = std::move(inputs.post),
                                          .put = std::move(inputs.put),
                                          .upload = std::move(inputs.upload)},
                           std::move(inputs.refresh));

    // Remembered so that selectionChanged is raised at most once per call, and only when the final
    // selection differs, whether the focused id or ensureSelection changed it.
    const std::optional<QString> previousSelection = m_selectedPlanId;
    // A repeated focused id is ignored so that a refresh doesn't undo the user's choice: with "p1"
    // focused and "p2" then selected by hand, another "p1" keeps "p2", while a new "p3" moves the
    // selection.
    if (!m_started) {
        m_started = true;
        m_selectedPlanId = inputs.focusedPlanId;
    } else if (inputs.focusedPlanId && inputs.focusedPlanId != m_lastFocusedPlanId) {
        m_selectedPlanId = inputs.focusedPlanId;
    }
    // Stored even when unset, so an id that is withdrawn and later passed again counts as new.
    m_lastFocusedPlanId = std::move(inputs.focusedPlanId);

    // An unchanged document keeps its snapshot, and with it the plan pointers handed out by
    // selectedPlan; a null document is always read again.
    const bool newDocument = !inputs.document || inputs.document != m_snapshot.document();
    if (newDocument) {
        m_snapshot = SubjectPlanningSnapshot::fromBootstrap(std::move(inputs.document));
    }
    // Must come before both signals, so that listeners find the new snapshot and the settled
    // selection together.
    ensureSelection();
    if (newDocument)
        Q_EMIT snapshotChanged();
    if (m_selectedPlanId != previousSelection)
        Q_EMIT selectionChanged();
}

const SubjectPlanningPlan* WorkbenchController::selectedPlan() const
{
    return m_selectedPlanId ? m_snapshot.planById(*m_selectedPlanId) : nullptr;
}

void WorkbenchController::select(const QString& planId)
{
    if (m_selectedPlanId == planId)
        return;
    m_selectedPlanId = planId;
    Q_EMIT selectionChanged();
}

void WorkbenchController::ensureSelection()
{
    // Fills only an unset selection. An id that vanished from the document is kept, and
    // selectedPlan then gives null instead of jumping to another plan.
    if (!m_selectedPlanId && !m_snapshot.plans().empty())
        m_selectedPlanId = m_snapshot.plans().front().id;
}

qint64 WorkbenchController::nowMicroseconds() const
{
    return m_clock ? m_clock() : systemNow();
}

std::optional<QString> WorkbenchController::paymentOrdersTarget(const QString& planId,
                                                                const QString& prefix)
{
    // The id is checked before the busy flag, so a plan without a usable id is reported even while
    // another write runs.
    const auto path = paymentOrdersPath(planId);
    if (!path) {
        Q_EMIT notice(prefix + kMissingPlanIdText);
        return std::nullopt;
    }
    if (m_writer.isBusy())
        return std::nullopt;
    return path;
}

bool WorkbenchController::stillListed(const QString& planId, const QString& id, bool order)
{
    // The dialog may have been open while a refresh removed the order or the lesson.
    const SubjectPlanningPlan* plan = m_snapshot.planById(planId);
    // A plan that is gone altogether ends in the same notice as a missing record.
    if (plan && (order ? plan->hasOrder(id) : plan->hasLesson(id)))
        return true;
    Q_EMIT notice(QString::fromUtf16(kRecordGoneText));
    return false;
}

// The arguments are taken by value because the coroutine may be suspended in the write long after
// the caller's own objects are gone.
QCoro::Task<void> WorkbenchController::submitPaymentBatch(QString planId,
                                                          PaymentBatchPayload payload)
{
    const QString prefix = QStringLiteral("提交失败：");
    const auto path = paymentOrdersTarget(planId, prefix);
    if (!path)
        co_return;
    QString fileDataUrl;
    try {
        // The proof is read before the write starts, so an unreadable file ends in a notice with
        // nothing sent.
        const QByteArray bytes = readUploadFile(UploadSource{payload.proofName, payload.proofPath});
        fileDataUrl = dataUrl(paymentMime(payload.proofName), bytes);
    } catch (...) {
        Q_EMIT notice(prefix + failureText(std::current_exception()));
        co_return;
    }
    const JsonObject body = paymentBatchBody(payload, fileDataUrl);
    const QString success = QStringLiteral("已一次提交 ") + QString::number(payload.subjects.size())
        + QStringLiteral(" 个学科，等待财务确认");
    const PageWriteRequest request{.path = *path,
                                   .body = body,
                                   .success = success,
                                   .failurePrefix = prefix,
                                   .progress = &m_upload};
    // Started only after the file was read; a failed read therefore leaves the upload progress as
    // it was.
    m_upload.start(QStringList{payload.proofName});
    co_await m_writer.write(request);
}

QCoro::Task<void> WorkbenchController::confirmFinance(QString planId, QString orderId)
{
    const QString prefix = QStringLiteral("确认失败：");
    const auto path = paymentOrdersTarget(planId, prefix);
    // The order of the two tests matters: without a path stillListed is not called, so a missing
    // id raises one notice rather than two.
    if (!path || !stillListed(planId, orderId, true))
        co_return;
    const JsonObject body = financeBody(orderId);
    const PageWriteRequest request{.path = *path,
                                   .body = body,
                                   .success = QStringLiteral("财务已确认，订单已转给大管家排课"),
                                   .failurePrefix = prefix};
    co_await m_writer.write(request);
}

// The subject name serves only the success text; the request identifies the order by its id.
QCoro::Task<void> WorkbenchController::scheduleOrder(QString planId, QString orderId,
                                                     QString subjectName,
                                                     OrderSchedulePayload payload)
{
    const QString prefix = QStringLiteral("排课失败：");
    const auto path = paymentOrdersTarget(planId, prefix);
    if (!path || !stillListed(planId, orderId, true))
        co_return;
    const JsonObject body = orderScheduleBody(orderId, payload);
    const PageWriteRequest request{.path = *path,
                                   .body = body,
                                   .success = subjectName
                                       + QStringLiteral("已排课，老师将通过实时通知收到安排"),
                                   .failurePrefix = prefix};
    co_await m_writer.write(request);
}

QCoro::Task<void> WorkbenchController::rescheduleLesson(QString planId, SubjectLesson lesson,
                                                        QString teacherId, QString time,
                                                        bool removePreviousTeacher)
{
    if (teacherId.isEmpty() || time.trimmed().isEmpty()) {
        Q_EMIT notice(QStringLiteral("请选择老师和上课时间"));
        co_return;
    }
    const QString prefix = QStringLiteral("保存失败：");
    const auto path = planPath(planId);
    // This pointer leads into the current snapshot, which a refresh replaces. It is used up by
    // lessonScheduleBody before the co_await, and must not be used after it.
    const SubjectPlanningPlan* plan = m_snapshot.planById(planId);
    if (!path || !plan) {
        Q_EMIT notice(prefix + kMissingPlanIdText);
        co_return;
    }
    // The busy test stands here because this write goes to the plan's own path and so doesn't pass
    // through paymentOrdersTarget.
    if (m_writer.isBusy() || !stillListed(planId, lesson.id, false))
        co_return;
    const JsonObject body
        = lessonScheduleBody(*plan, lesson, teacherId, time, removePreviousTeacher);
    const PageWriteRequest request{.method = PageWriteMethod::put,
                                   .path = *path,
                                   .body = body,
                                   .success
                                   = QStringLiteral("排课已保存，相关端将通过实时事件同步"),
                                   .failurePrefix = prefix};
    co_await m_writer.write(request);
}

}  // namespace taliro::subject_planning
