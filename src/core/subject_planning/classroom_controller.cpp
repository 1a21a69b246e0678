#include "core/subject_planning/classroom_controller.h"

#include "core/api/page_write.h"
#include "core/api/path_segment.h"
#include "core/app_exception.h"
#include "core/attachments/upload_file_reader.h"
#include "core/subject_planning/workbench_controller.h"
#include "core/subject_planning/workbench_rules.h"

#include <QPointer>

namespace taliro::subject_planning {

ClassroomController::ClassroomController(QObject* parent)
    : QObject(parent), m_snapshot(SubjectPlanningSnapshot::fromBootstrap(nullptr))
{
}

void ClassroomController::setInputs(WorkspaceDocument document, PostOp post, PutOp put, RefreshOp refresh)
{
    m_post = std::move(post);
    m_put = std::move(put);
    m_refresh = std::move(refresh);
    if (document && document == m_snapshot.document())
        return;
    const QString previous = m_selectedPlanId;
    m_snapshot = SubjectPlanningSnapshot::fromBootstrap(std::move(document));
    m_decisions = m_snapshot.document() ? ClassroomDecisions::of(*m_snapshot.document()) : ClassroomDecisions();
    if (m_selectedPlanId.isEmpty() && !m_snapshot.plans().empty())
        m_selectedPlanId = m_snapshot.plans().front().id;
    rebuildCards();
    Q_EMIT snapshotChanged();
    if (m_selectedPlanId != previous)
        Q_EMIT selectionChanged();
}

void ClassroomController::setTab(int tab)
{
    if (tab < meetingTab || tab > feedbackTab || tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged(tab);
}

void ClassroomController::select(const QString& planId)
{
    if (planId == m_selectedPlanId)
        return;
    m_selectedPlanId = planId;
    rebuildCards();
    Q_EMIT selectionChanged();
}

const SubjectPlanningPlan* ClassroomController::shownPlan() const
{
    return m_snapshot.planById(m_selectedPlanId);
}

std::vector<LibraryResource> ClassroomController::resources() const
{
    return m_snapshot.document() ? libraryResources(*m_snapshot.document()) : std::vector<LibraryResource>();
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

const JsonObject* ClassroomController::feedbackRecord(const QString& lessonId) const
{
    const SubjectPlanningPlan* plan = shownPlan();
    return plan ? lessonFeedbackRecord(m_snapshot, plan->id, lessonId) : nullptr;
}

void ClassroomController::rebuildCards()
{
    const SubjectPlanningPlan* plan = shownPlan();
    m_assignmentCards = plan ? subject_planning::assignmentCards(*plan, m_decisions) : std::vector<ClassroomCard>();
    m_lessonCards = plan ? subject_planning::lessonCards(m_snapshot, *plan, m_decisions) : std::vector<ClassroomCard>();
}

void ClassroomController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

std::optional<JsonArray> ClassroomController::encodeFiles(const QList<PickedAttachment>& files, const QString& prefix)
{
    QList<UploadSource> sources;
    for (const PickedAttachment& file : files)
        sources.append(UploadSource{file.name, file.path});
    try {
        const QList<QByteArray> contents = readUploadFiles(sources);
        JsonArray encoded;
        for (qsizetype i = 0; i < files.size(); ++i)
            encoded.push_back(encodedFile(files[i].name, dataUrl(mimeFor(files[i].name), contents[i])));
        return encoded;
    } catch (...) {
        Q_EMIT notice(prefix + failureText(std::current_exception()));
        return std::nullopt;
    }
}

QCoro::Task<void> ClassroomController::run(QString path, JsonObject body, bool usePut, QString success,
                                           QString failurePrefix)
{
    QPointer<ClassroomController> self(this);
    PageWrite write;
    if (const auto send = usePut ? m_put : m_post)
        write = [send, path, body]() { return send(path, body); };
    const std::optional<QString> failure = co_await writeThenRefresh(QPointer<QObject>(self.data()), write, m_refresh);
    if (!self)
        co_return;
    Q_EMIT notice(failure ? failurePrefix + *failure : success);
    setBusy(false);
}

QCoro::Task<void> ClassroomController::publishAssignment(QString planId, AssignmentPayload payload)
{
    const QString prefix = QStringLiteral("发布失败：");
    if (m_busy)
        co_return;
    const auto path = assignmentsPath(planId);
    if (!path) {
        Q_EMIT notice(prefix + kMissingPlanIdText);
        co_return;
    }
    setBusy(true);
    auto files = encodeFiles(payload.files, prefix);
    if (!files) {
        setBusy(false);
        co_return;
    }
    const QString success =
        QStringLiteral("作业已发布，共 ") + QString::number(payload.files.size()) + QStringLiteral(" 个本地附件");
    const JsonObject body = assignmentBody(payload, std::move(*files));
    co_await run(*path, body, false, success, prefix);
}

QCoro::Task<void> ClassroomController::submitAssignment(QString planId, QString assignmentId, SubmissionPayload payload)
{
    const QString prefix = QStringLiteral("提交失败：");
    if (m_busy)
        co_return;
    const auto path = assignmentPath(planId, assignmentId);
    if (!path) {
        Q_EMIT notice(prefix + (encodePathSegment(planId) ? kMissingRecordIdText : kMissingPlanIdText));
        co_return;
    }
    setBusy(true);
    auto files = encodeFiles(payload.files, prefix);
    if (!files) {
        setBusy(false);
        co_return;
    }
    const QString success =
        QStringLiteral("作业已提交，共 ") + QString::number(payload.files.size()) + QStringLiteral(" 个附件");
    const JsonObject body = submissionBody(payload.text, std::move(*files));
    co_await run(*path, body, true, success, prefix);
}

QCoro::Task<void> ClassroomController::reviewAssignment(QString planId, QString assignmentId, QString text)
{
    const QString prefix = QStringLiteral("批改失败：");
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_busy)
        co_return;
    const auto path = assignmentPath(planId, assignmentId);
    if (!path) {
        Q_EMIT notice(prefix + (encodePathSegment(planId) ? kMissingRecordIdText : kMissingPlanIdText));
        co_return;
    }
    setBusy(true);
    const JsonObject body = reviewBody(trimmed);
    co_await run(*path, body, true, QStringLiteral("批改已保存"), prefix);
}

QCoro::Task<void> ClassroomController::saveFeedback(QString planId, QString lessonId, QHash<QString, QString> fields)
{
    if (m_busy)
        co_return;
    setBusy(true);
    const JsonObject body = feedbackDraftBody(planId, lessonId, fields);
    co_await run(QStringLiteral("/api/lesson-feedbacks"), body, false, QStringLiteral("反馈草稿已保存到成长档案"),
                 QStringLiteral("保存失败："));
}

QCoro::Task<void> ClassroomController::sendFeedback(QString recordId, QString aiDraft)
{
    const QString prefix = QStringLiteral("发送失败：");
    if (m_busy)
        co_return;
    const auto path = lessonFeedbackPath(recordId);
    if (!path) {
        Q_EMIT notice(prefix + kMissingRecordIdText);
        co_return;
    }
    setBusy(true);
    JsonObject record;
    record["aiDraft"] = fromQString(aiDraft);
    const JsonObject body = sendFeedbackBody(record);
    co_await run(*path, body, true, QStringLiteral("课后反馈已发送到服务群"), prefix);
}

}  // namespace taliro::subject_planning
