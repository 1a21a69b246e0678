/*
 * Turns the workspace document into the state the classroom page shows and sends the user's
 * changes back. setInputs rebuilds the snapshot, the decisions and the cards in that order, since
 * the cards need the other two, and then signals the change. The writes are coroutines that check
 * the busy flag and the ids before any file is read, then build a request from the helpers in
 * classroom_rules and await m_writer. Their arguments are taken by value because a coroutine
 * outlives the call that started it.
 */
#include "core/subject_planning/classroom_controller.h"

#include "core/api/path_segment.h"
#include "core/app_exception.h"
#include "core/attachments/upload_file_reader.h"
#include "core/subject_planning/workbench_controller.h"
#include "core/subject_planning/workbench_rules.h"

namespace taliro::subject_planning {

ClassroomController::ClassroomController(QObject* parent)
    : QObject(parent), m_snapshot(SubjectPlanningSnapshot::fromBootstrap(nullptr))
{
    connect(&m_writer, &PageWriter::busyChanged, this, &ClassroomController::busyChanged);
    connect(&m_writer, &PageWriter::notice, this, &ClassroomController::notice);
}

void ClassroomController::setInputs(Inputs inputs)
{
    // Set before the document is compared, so new operations take effect even when the document is
    // unchanged. The moves leave inputs.document untouched for the check below.
    m_writer.setOperations(PageOperations{.post = std::move(inputs.post),
                                          .put = std::move(inputs.put),
                                          .upload = std::move(inputs.upload)},
                           std::move(inputs.refresh));
    // An equal document keeps the cards and raises no signal. A null document does not stop here:
    // it resets the snapshot, the decisions and the cards.
    if (inputs.document && inputs.document == m_snapshot.document())
        return;
    const QString previous = m_selectedPlanId;
    m_snapshot = SubjectPlanningSnapshot::fromBootstrap(std::move(inputs.document));
    // Without a document the default decisions apply, and these allow nothing.
    m_decisions = m_snapshot.document() ? ClassroomDecisions::of(*m_snapshot.document())
                                        : ClassroomDecisions();
    // Fills an empty selection only. A selected plan that has left the document stays selected:
    // shownPlan() is then null and the cards are empty until the plan returns or another is
    // selected.
    if (m_selectedPlanId.isEmpty() && !m_snapshot.plans().empty())
        m_selectedPlanId = m_snapshot.plans().front().id;
    // Must come before the signals, so that a slot reading the cards gets those of the new
    // document.
    rebuildCards();
    Q_EMIT snapshotChanged();
    if (m_selectedPlanId != previous)
        Q_EMIT selectionChanged();
}

void ClassroomController::setTab(int tab)
{
    // Values outside 0 to 2 are ignored, and so is the current tab, which keeps tabChanged for
    // real changes.
    if (tab < meetingTab || tab > feedbackTab || tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged(tab);
}

void ClassroomController::select(const QString& planId)
{
    if (planId == m_selectedPlanId)
        return;
    // The id is not checked against the snapshot. An unknown one leaves shownPlan() null and both
    // card lists empty.
    m_selectedPlanId = planId;
    rebuildCards();
    Q_EMIT selectionChanged();
}

const SubjectPlanningPlan* ClassroomController::shownPlan() const
{
    // Looked up by id on each call, because setInputs replaces the snapshot; callers should not
    // keep the pointer across a refresh.
    return m_snapshot.planById(m_selectedPlanId);
}

std::vector<LibraryResource> ClassroomController::resources() const
{
    return m_snapshot.document() ? libraryResources(*m_snapshot.document())
                                 : std::vector<LibraryResource>();
}

const JsonObject* ClassroomController::assignment(const QString& assignmentId) const
{
    const SubjectPlanningPlan* plan = shownPlan();
    if (!plan)
        return nullptr;
    for (const JsonObject* record : plan->assignments) {
        if (text(field(*record, "id")) == assignmentId)
            return record;
    }
    return nullptr;
}

bool ClassroomController::stillListed(const QString& planId, const QString& id, bool lesson)
{
    // The dialog may have been open while a refresh removed the assignment or the lesson.
    const SubjectPlanningPlan* plan = m_snapshot.planById(planId);
    // Looks in the plan the dialog was opened for, not in the selected one, as the selection may
    // have moved on meanwhile.
    if (plan && (lesson ? plan->hasLesson(id) : plan->hasAssignment(id)))
        return true;
    Q_EMIT notice(QString::fromUtf16(kRecordGoneText));
    return false;
}

std::optional<QString> ClassroomController::listedAssignmentPath(const QString& planId,
                                                                 const QString& assignmentId,
                                                                 const QString& prefix)
{
    const auto path = assignmentPath(planId, assignmentId);
    if (!path) {
        // assignmentPath does not tell which id it refused. If the plan id encodes, the assignment
        // id must be the bad one; if both are bad, the plan id is named.
        Q_EMIT notice(prefix
                      + (encodePathSegment(planId) ? kMissingRecordIdText : kMissingPlanIdText));
        return std::nullopt;
    }
    if (!stillListed(planId, assignmentId, false))
        return std::nullopt;
    return path;
}

const JsonObject* ClassroomController::feedbackRecord(const QString& lessonId) const
{
    const SubjectPlanningPlan* plan = shownPlan();
    return plan ? lessonFeedbackRecord(m_snapshot, plan->id, lessonId) : nullptr;
}

void ClassroomController::rebuildCards()
{
    const SubjectPlanningPlan* plan = shownPlan();
    // The namespace is spelled out because the member functions of the same name hide the free
    // ones.
    m_assignmentCards = plan ? subject_planning::assignmentCards(*plan, m_decisions)
                             : std::vector<ClassroomCard>();
    m_lessonCards = plan ? subject_planning::lessonCards(m_snapshot, *plan, m_decisions)
                         : std::vector<ClassroomCard>();
}

std::optional<JsonArray> ClassroomController::encodeFiles(const QList<PickedAttachment>& files,
                                                          const QString& prefix)
{
    // Taken even when there are no files. On success the flag stays taken, so the caller must go
    // on to m_writer.write().
    m_writer.begin();
    QList<UploadSource> sources;
    for (const PickedAttachment& file : files)
        sources.append(UploadSource{file.name, file.path});
    try {
        const QList<QByteArray> contents = readUploadFiles(sources);
        JsonArray encoded;
        // Pairs names and contents by index, which relies on one content per source in the same
        // order.
        for (qsizetype i = 0; i < files.size(); ++i)
            encoded.push_back(
                encodedFile(files[i].name, dataUrl(mimeFor(files[i].name), contents[i])));
        return encoded;
    } catch (...) {
        // Catches everything, because an exception leaving here would keep the flag taken and
        // block later writes.
        Q_EMIT notice(prefix + failureText(std::current_exception()));
        m_writer.abandon();
        return std::nullopt;
    }
}

void ClassroomController::trackFiles(PageWriteRequest& request,
                                     const QList<PickedAttachment>& files)
{
    if (files.isEmpty())
        return;
    QStringList names;
    for (const PickedAttachment& file : files)
        names.append(file.name);
    // The request keeps a pointer, so the progress object is a member that lives on while the
    // write is suspended.
    request.progress = &m_upload;
    m_upload.start(names);
}

QCoro::Task<void> ClassroomController::publishAssignment(QString planId, AssignmentPayload payload)
{
    const QString prefix = QStringLiteral("发布失败：");
    // Has to precede encodeFiles, which takes the flag without looking whether another write holds
    // it.
    if (m_writer.isBusy())
        co_return;
    const auto path = assignmentsPath(planId);
    if (!path) {
        Q_EMIT notice(prefix + kMissingPlanIdText);
        co_return;
    }
    auto files = encodeFiles(payload.files, prefix);
    if (!files)
        co_return;
    const QString success = QStringLiteral("作业已发布，共 ")
        + QString::number(payload.files.size()) + QStringLiteral(" 个本地附件");
    // The method stays at the request's default here, while the writes to an existing record set
    // put.
    PageWriteRequest request{.path = *path,
                             .body = assignmentBody(payload, std::move(*files)),
                             .success = success,
                             .failurePrefix = prefix};
    trackFiles(request, payload.files);
    co_await m_writer.write(request);
}

QCoro::Task<void> ClassroomController::submitAssignment(QString planId, QString assignmentId,
                                                        SubmissionPayload payload)
{
    const QString prefix = QStringLiteral("提交失败：");
    if (m_writer.isBusy())
        co_return;
    // Checked before the files are read, so a vanished assignment costs no reading and never takes
    // the flag.
    const auto path = listedAssignmentPath(planId, assignmentId, prefix);
    if (!path)
        co_return;
    auto files = encodeFiles(payload.files, prefix);
    if (!files)
        co_return;
    const QString success = QStringLiteral("作业已提交，共 ")
        + QString::number(payload.files.size()) + QStringLiteral(" 个附件");
    PageWriteRequest request{.method = PageWriteMethod::put,
                             .path = *path,
                             .body = submissionBody(payload.text, std::move(*files)),
                             .success = success,
                             .failurePrefix = prefix};
    trackFiles(request, payload.files);
    co_await m_writer.write(request);
}

QCoro::Task<void> ClassroomController::reviewAssignment(QString planId, QString assignmentId,
                                                        QString text)
{
    const QString prefix = QStringLiteral("批改失败：");
    const QString trimmed = text.trimmed();
    // Blank text ends here without a notice. The trimmed text is what gets sent.
    if (trimmed.isEmpty() || m_writer.isBusy())
        co_return;
    const auto path = listedAssignmentPath(planId, assignmentId, prefix);
    if (!path)
        co_return;
    const PageWriteRequest request{.method = PageWriteMethod::put,
                                   .path = *path,
                                   .body = reviewBody(trimmed),
                                   .success = QStringLiteral("批改已保存"),
                                   .failurePrefix = prefix};
    co_await m_writer.write(request);
}

QCoro::Task<void> ClassroomController::saveFeedback(QString planId, QString lessonId,
                                                    QHash<QString, QString> fields)
{
    // Busy is tested first, so a second click during a write does not raise the notice for a
    // missing lesson.
    if (m_writer.isBusy() || !stillListed(planId, lessonId, true))
        co_return;
    // Both ids travel in the body, so this path is fixed and no id has to be encoded.
    const PageWriteRequest request{.path = QStringLiteral("/api/lesson-feedbacks"),
                                   .body = feedbackDraftBody(planId, lessonId, fields),
                                   .success = QStringLiteral("反馈草稿已保存到成长档案"),
                                   .failurePrefix = QStringLiteral("保存失败：")};
    co_await m_writer.write(request);
}

QCoro::Task<void> ClassroomController::sendFeedback(QString recordId, QString aiDraft)
{
    const QString prefix = QStringLiteral("发送失败：");
    if (m_writer.isBusy())
        co_return;
    const auto path = lessonFeedbackPath(recordId);
    if (!path) {
        Q_EMIT notice(prefix + kMissingRecordIdText);
        co_return;
    }
    // sendFeedbackBody reads nothing but "aiDraft", so a record with that one key is enough to
    // send the text passed in.
    JsonObject record;
    record["aiDraft"] = fromQString(aiDraft);
    const PageWriteRequest request{.method = PageWriteMethod::put,
                                   .path = *path,
                                   .body = sendFeedbackBody(record),
                                   .success = QStringLiteral("课后反馈已发送到服务群"),
                                   .failurePrefix = prefix};
    co_await m_writer.write(request);
}

}  // namespace taliro::subject_planning
