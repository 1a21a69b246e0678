/*
 * Takes a user's request from prompt to AI reply, parsed and validated plan, proposed document,
 * server draft and ghost preview, which is then confirmed or discarded. The preview, the draft id
 * and the summary form one state: they are set together after a successful generation and reset
 * together by clearPreview(). The coroutines can outlive the controller, so after a suspension
 * they check a QPointer before touching members again. setOperations() has to supply the server
 * and agent callbacks before a generation or confirmation can run.
 */
#include "core/enterprise_canvas/architecture_ai_controller.h"

#include "core/ai/ai_reply_stream.h"
#include "core/app_exception.h"
#include "core/clock.h"
#include "core/enterprise_architect/enterprise_architecture_plan_validator.h"
#include "core/enterprise_canvas/architecture_ai_rules.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"

#include <QCoro/QCoroSignal>
#include <QSet>

#include <exception>

namespace taliro {

using namespace canvas;

// Gathers one reply stream: the content texts in order, the first failure, and the end. `ended`
// is emitted once, also when the controller that waits goes away (queued, so the waiting
// coroutine resumes after it is gone and sees that).
class ArchitectReplyCollector : public QObject
{
    Q_OBJECT
public:
    QString reply;
    QString failure;  // what ended it, when it failed
    bool failed = false;
    bool done = false;

    // Has to be called before the stream starts, so that no event is missed. The stream can end in
    // three ways: an error event, finished or failed; whichever comes first settles the outcome.
    void watch(AiReplyStream* stream)
    {
        connect(stream, &AiReplyStream::eventReceived, this,
                [this, stream](const AiStreamEvent& event) {
                    // Text that still arrives after the end is dropped, so the reply stays as it
                    // was when the waiter was told.
                    if (done)
                        return;
                    if (event.type == AiStreamEventType::content) {
                        if (!event.text.isEmpty())
                            reply += event.text;
                    } else if (event.type == AiStreamEventType::error) {
                        stream->cancel();
                        fail(event.text);
                    }
                });
        connect(stream, &AiReplyStream::finished, this, [this] { end(); });
        connect(stream, &AiReplyStream::failed, this,
                [this](std::shared_ptr<const AppException> error) {
                    // The failure may come without an exception object; a general text stands in
                    // for it then.
                    fail(error ? error->message() : QStringLiteral("生成失败"));
                });
    }

    void abandon() { fail(QStringLiteral("页面已关闭")); }

Q_SIGNALS:
    void ended();

private:
    // A plain text and a flag rather than an optional text handed along: GCC's flow analysis
    // takes a moved-from empty optional for uninitialised memory under the sanitizers.
    void fail(QString error)
    {
        // Only the first outcome counts. A failure reported after a normal end does not turn the
        // reply into an error.
        if (done)
            return;
        // Text and flag are set before end() emits, because a waiter may read them as soon as the
        // signal arrives.
        failure = std::move(error);
        failed = true;
        end();
    }

    void end()
    {
        if (done)
            return;
        // Set before the signal, so a handler that leads back here finds the collector closed and
        // `ended` is not emitted twice.
        done = true;
        Q_EMIT ended();
    }
};

namespace {

QCoro::Task<void> untilEnded(ArchitectReplyCollector* collector)
{
    // The stream may already have ended while it was being started. Waiting for a signal that has
    // already been emitted would never resume, so the flag is checked first.
    if (!collector->done)
        co_await qCoro(collector, &ArchitectReplyCollector::ended);
}

JsonObjectList listOf(const Records& records)
{
    return JsonObjectList(records.begin(), records.end());
}

Records joined(const Records& first, const Records& second)
{
    Records out = first;
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

}  // namespace

ArchitectureAiController::ArchitectureAiController(EnterpriseCanvasController* canvas,
                                                   QObject* parent)
    : QObject(parent), m_canvas(canvas)
{ }

ArchitectureAiController::~ArchitectureAiController() = default;

void ArchitectureAiController::setOperations(PostOp post, RefreshOp refresh,
                                             AgentClientFactory makeAgentClient)
{
    m_post = std::move(post);
    m_refresh = std::move(refresh);
    m_makeAgentClient = std::move(makeAgentClient);
}

void ArchitectureAiController::setMode(const QString& mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

QString ArchitectureAiController::industryPackId() const
{
    return m_canvas ? m_canvas->industryPackId() : QString();
}

void ArchitectureAiController::setIndustryPackId(const QString& id)
{
    if (m_canvas)
        m_canvas->setIndustryPackId(id);
}

QString ArchitectureAiController::draftCardText() const
{
    // The plan's own summary wins. Without one the text is made from the ghost counts, for example
    // "已生成 3 个岗位、2 条通道" for three nodes and two edges; a closed canvas counts as zero.
    if (!m_summary.isEmpty())
        return m_summary;
    const std::size_t nodes = m_canvas ? m_canvas->ghostNodes().size() : 0;
    const std::size_t edges = m_canvas ? m_canvas->ghostEdges().size() : 0;
    return QStringLiteral("已生成 ") + QString::number(nodes) + QStringLiteral(" 个岗位、")
        + QString::number(edges) + QStringLiteral(" 条通道");
}

void ArchitectureAiController::append(const QString& text)
{
    m_log.push_back(text);
    Q_EMIT logAppended(text);
}

void ArchitectureAiController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ArchitectureAiController::notify(const QString& text) const
{
    if (m_notify)
        m_notify(text);
}

void ArchitectureAiController::clearPreview()
{
    // The state is emptied before previewChanged is emitted, so listeners that read it back see no
    // draft. The canvas gets three empty lists, which removes its ghosts.
    m_preview.reset();
    m_draftPlanId.reset();
    m_summary.clear();
    if (m_canvas)
        m_canvas->setPreview({}, {}, {});
    Q_EMIT previewChanged();
}

// ---- generation ----------------------------------------------------------------------------

QCoro::Task<void> ArchitectureAiController::sendPrompt(std::optional<QString> text)
{
    // A text passed in takes precedence even if it is blank; the stored prompt is used only when
    // no text was given.
    const QString request = (text ? *text : m_promptText).trimmed();
    if (request.isEmpty()) {
        notify(QStringLiteral("请先描述你要设计的企业架构"));
        co_return;
    }
    // One generation at a time: a second request during a running one is dropped without a log
    // entry.
    if (m_busy)
        co_return;
    QPointer<ArchitectureAiController> self(this);
    setBusy(true);
    append(QStringLiteral("你：") + request);
    // A copy in the coroutine's frame, so the callable stays valid across the wait even if the
    // controller is destroyed or given new operations.
    const PostOp post = m_post;
    // Exceptions are kept until after the block, so that the check for a destroyed controller
    // comes before anything is logged.
    std::exception_ptr failure;
    try {
        if (!m_canvas || !m_canvas->catalog())
            throw TextException(QStringLiteral("企业架构词典尚未加载"));
        // Copied because the canvas may change or go away during the waits. Prompt, validation and
        // execution thus all use the same catalog.
        const EnterpriseCatalogSnapshot catalog = *m_canvas->catalog();
        const QString prompt = architect::architecturePrompt(
            request, m_mode, m_canvas->industryPackId(), m_canvas->departments(), m_canvas->nodes(),
            m_canvas->edges(), catalog);
        const QString reply = co_await generateWithKestrova(prompt);
        if (!self)
            co_return;
        const std::optional<EnterpriseArchitecturePlan> plan
            = architect::parseArchitecturePlan(reply);
        // An unreadable reply is not an exception: the raw answer is logged for the user and any
        // earlier preview stays.
        if (!plan) {
            append(QStringLiteral("AI：") + reply.trimmed());
            append(QStringLiteral("返回内容不符合 ArchitecturePlan 1.0，已阻止应用。"));
        } else {
            if (!m_canvas)
                throw TextException(QStringLiteral("画布已关闭"));
            EnterpriseCanvasController& canvas = *m_canvas;
            // Collected after the reply has arrived, so the plan is checked against the canvas as
            // it is now, not as it was when the prompt was built. Nothing suspends between here
            // and the post, so ids, records and version belong to the same state.
            QSet<QString> existing;
            for (const JsonObject& department : canvas.departments())
                existing.insert(idOf(department));
            for (const JsonObject& node : canvas.nodes())
                existing.insert(idOf(node));
            const EnterprisePlanValidationResult result
                = EnterpriseArchitecturePlanValidator(catalog).validate(*plan, existing);
            if (!result.isValid()) {
                append(architect::validationLogText(result.issues));
            } else {
                EnterpriseArchitectureSnapshot current;
                current.version = canvas.version();
                current.departments = listOf(canvas.departments());
                current.nodes = listOf(canvas.nodes());
                current.edges = listOf(canvas.edges());
                current.auditTrail = listOf(canvas.auditTrail());
                const EnterpriseArchitecturePlanExecutor executor(catalog, nextClientId, systemNow);
                // Works on copies and throws if the plan cannot be built; the handler below turns
                // that into a log entry. The canvas is not touched up to this point.
                EnterpriseArchitectureExecutionPreview preview = executor.preview(*plan, current);
                if (!post)
                    throw TextException(QStringLiteral("页面尚未连接服务器"));
                const JsonObject body = architect::draftBody(
                    current.version, canvas.industryPackId(), *plan, preview);
                const QString path = QStringLiteral("/api/architecture-plans");
                const JsonObject answer = co_await post(path, body);
                if (!self)
                    co_return;
                const QString draftId = textOf(answer, "id").trimmed();
                if (draftId.isEmpty())
                    throw TextException(QStringLiteral("服务器未返回草案编号"));
                // The id goes into the confirm and discard paths as one segment.
                if (!architect::draftPath(draftId, QStringLiteral("confirm")))
                    throw TextException(QStringLiteral("服务器返回的草案编号无效"));
                Records departments = architect::ghostCopies(preview.createdDepartments);
                Records nodes = architect::ghostCopies(preview.createdNodes);
                Records edges = architect::ghostCopies(preview.createdEdges);
                if (nodes.empty())
                    throw TextException(QStringLiteral("草案中没有岗位"));
                if (!m_canvas)
                    throw TextException(QStringLiteral("画布已关闭"));
                // Copied before the lists are moved into the canvas below; built afterwards, it
                // would find them emptied.
                Records focus = joined(departments, nodes);
                // The checks that can reject the draft lie above, so a generation that fails on
                // one of them leaves the previous preview, draft id and summary as they were.
                m_preview = std::move(preview);
                m_draftPlanId = draftId;
                m_summary = plan->summary;
                m_canvas->setPreview(std::move(departments), std::move(nodes), std::move(edges));
                Q_EMIT previewChanged();
                append(QStringLiteral("AI：计划 ") + plan->plan_id
                       + QStringLiteral(
                           " 已通过本地词典与动作校验，草案已放到画布，请检查后确认应用。"));
                Q_EMIT focusRequested(focus);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        append(QStringLiteral("生成失败：") + failureText(failure));
    // Reached after success, a rejected plan and an exception alike. Only a destroyed controller
    // skips it, and then there is no flag left to reset.
    setBusy(false);
}

// Runs one exchange in a fixed order: connect, choose an agent, open a conversation, send the
// prompt, collect the stream. Problems surface as exceptions that sendPrompt() logs. The prompt is
// taken by value so that the coroutine owns it across its suspensions.
QCoro::Task<QString> ArchitectureAiController::generateWithKestrova(QString prompt)
{
    if (!m_makeAgentClient)
        throw TextException(QStringLiteral("NuviAI服务尚未启动。"));
    // This generation's own client: released with its network manager when the generation ends.
    std::shared_ptr<AiService> client = m_makeAgentClient();
    if (!client)
        throw TextException(QStringLiteral("NuviAI服务尚未启动。"));
    QPointer<ArchitectureAiController> self(this);
    const AiWorkspaceSnapshot workspace = co_await client->connect();
    const std::optional<AiAgent> agent = architect::chooseArchitectureAgent(workspace.agents);
    if (!agent)
        throw TextException(QStringLiteral("当前企业尚未授权可用的 AI 智能体"));
    const AiConversation conversation
        = co_await client->createConversation(agent->id, QString(), QStringLiteral("企业架构设计"));
    // The controller is used again below, as the sender of destroyed. The function has to deliver
    // a text, so it throws here rather than returning early.
    if (!self)
        throw TextException(QStringLiteral("页面已关闭"));
    const QString requestId = QStringLiteral("architecture_") + QString::number(systemNow());
    // Creates the stream without starting it, which leaves time to connect the collector and the
    // destruction signal before start().
    std::unique_ptr<AiReplyStream> stream
        = client->sendMessage(agent->id, prompt, conversation.id, QString(), requestId, false);
    ArchitectReplyCollector collector;
    collector.watch(stream.get());
    // Without this link, closing the page would leave the coroutine waiting until the stream ended
    // by itself. The queued call is delivered by the event loop, once the destructor has finished.
    connect(this, &QObject::destroyed, &collector, &ArchitectReplyCollector::abandon,
            Qt::QueuedConnection);
    stream->start();
    co_await untilEnded(&collector);
    // Ended, failed or abandoned: the reading stops in every case.
    stream->cancel();
    // The stream is released before the client that created it. From here on only the collector's
    // own fields are needed.
    stream.reset();
    client.reset();
    // A failure outweighs text already received: a partial reply is thrown away and never reaches
    // the plan parser.
    if (collector.failed)
        throw TextException(collector.failure);
    if (collector.reply.trimmed().isEmpty())
        throw TextException(QStringLiteral("AI 没有返回架构草案"));
    QString reply = collector.reply;
    co_return reply;
}

// ---- confirm and discard -------------------------------------------------------------------

QCoro::Task<void> ArchitectureAiController::applyGhostPlan()
{
    // Returns silently unless there is a draft, an open canvas with no save in progress and a
    // server callback.
    if (!m_preview || !m_draftPlanId || !m_canvas || m_canvas->isSaving() || !m_post)
        co_return;
    // The application keeps its own preview and draft id: a discard meanwhile cannot pull them
    // away.
    const EnterpriseArchitectureExecutionPreview preview = *m_preview;
    const std::optional<QString> path
        = architect::draftPath(*m_draftPlanId, QStringLiteral("confirm"));
    // The path is tested first, so an unusable draft id does not start a server write that would
    // then have to be ended. If the canvas refuses the write, nothing has changed yet.
    if (!path || !m_canvas->beginServerWrite())
        co_return;
    QPointer<ArchitectureAiController> self(this);
    QPointer<EnterpriseCanvasController> canvas = m_canvas;
    const PostOp post = m_post;
    const RefreshOp refresh = m_refresh;
    std::exception_ptr failure;
    try {
        JsonObject body;
        // The version the preview was built on, not the canvas's present one. A draft made on
        // version 7 sends 7 even if the canvas has since moved to 8.
        body["expectedVersion"] = preview.baseVersion;
        const JsonObject reply = co_await post(*path, body);
        if (!self || !canvas)
            co_return;
        // A reply without the stored document is a failure: the working copy stays.
        EnterpriseArchitectureSnapshot stored
            = EnterpriseArchitectureSnapshot::fromReply(field(reply, "architecture"));
        // The stored document is adopted before the ghosts are cleared, so the created records do
        // not vanish from the canvas in between.
        canvas->adoptArchitecture(std::move(stored));
        clearPreview();
        append(QStringLiteral("AI 草案已通过事务写入服务器，并记录审计。"));
        if (refresh)
            co_await refresh();
        if (!self || !canvas)
            co_return;
        // Taken from the local copy, since clearPreview() has already reset the member.
        Records focus(preview.createdDepartments.begin(), preview.createdDepartments.end());
        focus.insert(focus.end(), preview.createdNodes.begin(), preview.createdNodes.end());
        Q_EMIT focusRequested(focus);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !canvas)
        co_return;
    if (failure)
        append(QStringLiteral("应用失败，正式画布未改变：") + failureText(failure));
    // Ends the write begun above, after success as well as after a caught failure.
    canvas->endServerWrite();
}

QCoro::Task<void> ArchitectureAiController::discardGhostPlan()
{
    // Copied so that it can be compared with the member after the wait. Without a draft id there
    // is nothing to discard on the server, and only the local preview is cleared.
    const std::optional<QString> draftId = m_draftPlanId;
    if (draftId) {
        const std::optional<QString> path
            = architect::draftPath(*draftId, QStringLiteral("discard"));
        if (path && m_post) {
            QPointer<ArchitectureAiController> self(this);
            const PostOp post = m_post;
            std::exception_ptr failure;
            try {
                const JsonObject body;
                co_await post(*path, body);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                // The preview and its id stay after a failed discard, so the user can try again or
                // still apply the draft.
                notify(QStringLiteral("放弃服务器草案失败：") + failureText(failure));
                co_return;
            }
            // A new generation replaced the preview meanwhile: its draft was not discarded.
            if (m_draftPlanId != draftId)
                co_return;
        }
    }
    clearPreview();
    append(QStringLiteral("已放弃本次 AI 草案。"));
}

}  // namespace taliro

#include "architecture_ai_controller.moc"
