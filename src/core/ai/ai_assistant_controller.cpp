/*
 * Holds the state of an AI chat: agents, models, conversations, the open conversation, pending
 * attachments and one streamed reply. connectService fills it and opens the first conversation. A
 * message goes through sendTask, which shows it locally before startReply opens the stream;
 * applyStreamEvent then writes the events into both the open conversation and its list entry, and
 * endReply reloads the stored version. m_sending blocks conflicting changes meanwhile. Coroutines
 * hold their own service pointer and, before touching members after a wait, check directly or
 * through changedConversation that the controller still exists.
 */
#include "core/ai/ai_assistant_controller.h"

#include "core/app_exception.h"
#include "core/net/upload_progress.h"
#include "core/text/text_cut.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace taliro {

namespace {

// Upper bound of the balance in applyStreamEvent, 2,147,483,648; it matters when a negative usage
// figure would raise the credits.
constexpr qint64 kCreditsCeiling = qint64(1) << 31;
constexpr int kTitleCharacters = 24;

// The whole part of a JSON number, or nothing for any other value.
std::optional<double> wholeNumber(const JsonValue& value)
{
    if (value.is_int64())
        return double(value.get_int64());
    if (value.is_uint64())
        return double(value.get_uint64());
    // Truncation goes towards zero: 2.9 gives 2 and -2.9 gives -2. Infinity and NaN fall through
    // to nothing, so they never reach the credit arithmetic.
    if (value.is_double() && std::isfinite(value.get_double()))
        return std::trunc(value.get_double());
    return std::nullopt;
}

}  // namespace

// The picker may be null, in which case pickFiles does nothing. The upload progress is a child of
// the controller and is deleted with it.
AiAssistantController::AiAssistantController(std::shared_ptr<AiService> service,
                                             std::shared_ptr<AttachmentPicker> picker, Clock clock,
                                             QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_picker(std::move(picker)),
      m_clock(clockOrSystem(std::move(clock))), m_upload(new UploadProgress(this))
{ }

AiAssistantController::~AiAssistantController()
{
    // Cancels a reply still running; the owning pointer then deletes the stream along with the
    // other members.
    if (m_reply)
        m_reply->cancel();
}

// Calls already under way finish on the service they started with, because they hold their own
// pointer to it. State loaded from the earlier service stays until connectService runs again.
void AiAssistantController::setService(std::shared_ptr<AiService> service)
{
    m_service = std::move(service);
}

// ---- helpers ----------------------------------------------------------------------------------

std::vector<AiConversation>
AiAssistantController::replaceConversation(const std::vector<AiConversation>& list,
                                           const AiConversation& conversation)
{
    // Puts the conversation first and drops the older entry with its id, so it also serves as an
    // insert when there is none. For a list A, B, C, a new B gives B, A, C.
    std::vector<AiConversation> result;
    result.reserve(list.size() + 1);
    result.push_back(conversation);
    for (const AiConversation& entry : list) {
        if (entry.id != conversation.id)
            result.push_back(entry);
    }
    return result;
}

QString AiAssistantController::conversationTitle(const QString& text)
{
    // Line breaks and runs of spaces become single spaces before the cut, so a message of several
    // lines still gives a title on one line.
    return cutText(text.simplified(), kTitleCharacters, u"…");
}

void AiAssistantController::sortPinnedFirst(std::vector<AiConversation>& list)
{
    // Pinned entries come first, then the most recently updated; entries equal in both keep their
    // order. togglePin needs this after replaceConversation, which has put the changed entry at
    // the front whatever its pin or time.
    std::stable_sort(list.begin(), list.end(),
                     [](const AiConversation& a, const AiConversation& b) {
                         if (a.pinned != b.pinned)
                             return a.pinned;
                         return a.updatedAt > b.updatedAt;
                     });
}

bool AiAssistantController::isVisible(const AiConversation& conversation) const
{
    // The list shows either the archived conversations or the others, not a mix. A search narrows
    // the current view and does not reach into the other one.
    if (conversation.archived != m_showArchived)
        return false;
    const QString query = m_searchText.trimmed();
    return query.isEmpty() || conversation.title.contains(query, Qt::CaseInsensitive);
}

std::vector<AiConversation> AiAssistantController::visibleConversations() const
{
    std::vector<AiConversation> result;
    for (const AiConversation& conversation : m_conversations) {
        if (isVisible(conversation))
            result.push_back(conversation);
    }
    return result;
}

const AiAgent* AiAssistantController::agentById(const QString& id) const
{
    // The pointer leads into m_agents and goes stale when connectService replaces that list.
    for (const AiAgent& agent : m_agents) {
        if (agent.id == id)
            return &agent;
    }
    return nullptr;
}

const AiConversation* AiAssistantController::conversationById(const QString& id) const
{
    // The open copy is preferred because selectTask loads a fresh version into it without updating
    // the list entry. The pointer must not be kept across a co_await, since either copy may be
    // replaced meanwhile.
    if (m_selected && m_selected->id == id)
        return &*m_selected;
    for (const AiConversation& conversation : m_conversations) {
        if (conversation.id == id)
            return &conversation;
    }
    return nullptr;
}

void AiAssistantController::setError(const QString& text)
{
    // An empty text means no error. Setting the same text again emits nothing, so clearError can
    // be called freely.
    if (m_error == text)
        return;
    m_error = text;
    Q_EMIT errorChanged();
}

void AiAssistantController::clearError()
{
    setError(QString());
}

void AiAssistantController::setSelected(std::optional<AiConversation> conversation)
{
    // Changes the open copy alone and signals even when the id is unchanged, since the contents
    // may differ. Callers that also changed the list emit conversationsChanged themselves.
    m_selected = std::move(conversation);
    Q_EMIT selectionChanged();
}

void AiAssistantController::takeAgentAndModel(const AiConversation& conversation)
{
    // An empty id leaves the current choice alone, so a conversation without an agent keeps the
    // one chosen before.
    if (!conversation.agentId.isEmpty())
        m_agentId = conversation.agentId;
    if (!conversation.modelId.isEmpty())
        m_modelId = conversation.modelId;
}

bool AiAssistantController::mayEditMessage(const QString& messageId) const
{
    // Editing is refused while a reply runs, and for ids that are not in the open conversation or
    // belong to a message that is not the user's.
    if (m_sending || !m_selected)
        return false;
    for (const AiMessage& message : m_selected->messages) {
        if (message.id == messageId)
            return message.isUser();
    }
    return false;
}

// ---- direct changes ---------------------------------------------------------------------------

void AiAssistantController::chooseAgent(const QString& agentId)
{
    // The choice is fixed while a reply runs. Otherwise it changes m_agentId alone; the open
    // conversation takes it over at the next send.
    if (m_sending || m_agentId == agentId)
        return;
    m_agentId = agentId;
    Q_EMIT stateChanged();
}

void AiAssistantController::setToolsEnabled(bool enabled)
{
    // With no tools the switch cannot be turned on, which matches the condition connectService
    // sets it by.
    if (m_sending || m_tools.isEmpty() || m_toolsEnabled == enabled)
        return;
    m_toolsEnabled = enabled;
    Q_EMIT stateChanged();
}

void AiAssistantController::toggleArchivedView()
{
    m_showArchived = !m_showArchived;
    Q_EMIT stateChanged();
    Q_EMIT conversationsChanged();
    // The open conversation belongs to the view being left, so nothing stays selected after the
    // switch.
    setSelected(std::nullopt);
}

void AiAssistantController::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT conversationsChanged();
}

void AiAssistantController::removePendingAttachment(const QString& attachmentId)
{
    if (m_sending)
        return;
    // Comparing the sizes tells whether the id was found; an unknown id causes no signal.
    const auto before = m_pendingAttachments.size();
    std::erase_if(m_pendingAttachments,
                  [&](const AiAttachment& a) { return a.id == attachmentId; });
    if (m_pendingAttachments.size() != before)
        Q_EMIT pendingAttachmentsChanged();
}

// ---- connection and selection -----------------------------------------------------------------

QCoro::Task<void> AiAssistantController::connectService()
{
    QPointer<AiAssistantController> self(this);
    std::shared_ptr<AiService> service = m_service;
    m_loading = true;
    clearError();
    Q_EMIT stateChanged();
    std::optional<AiWorkspaceSnapshot> snapshot;
    try {
        snapshot = co_await service->connect();
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (!self)
            co_return;
        // A failed connection leaves the agents, conversations and credits as they were; the error
        // and the loading flag are what change.
        m_loading = false;
        setError(text);
        Q_EMIT stateChanged();
        co_return;
    }
    if (!self)
        co_return;
    m_agents = std::move(snapshot->agents);
    m_models = std::move(snapshot->models);
    m_conversations = std::move(snapshot->conversations);
    m_tools = snapshot->tools;
    // The first agent is the default until a conversation names another. The model starts empty
    // and is filled by takeAgentAndModel when the opened conversation has one.
    m_agentId = m_agents.empty() ? QString() : m_agents.front().id;
    m_modelId.clear();
    // Both conditions are needed: the scope alone, or a list of tools without the scope, leaves
    // tools off.
    m_toolsEnabled = snapshot->scopes.contains(QStringLiteral("tools")) && !m_tools.isEmpty();
    m_credits = snapshot->remainingCredits;
    m_auditNotice = snapshot->conversationAuditNotice;
    m_scopes = snapshot->scopes;
    m_loading = false;
    Q_EMIT stateChanged();
    Q_EMIT conversationsChanged();
    // Loading has already been reported as over here, so the lists are usable while the first
    // conversation is fetched. It is passed by value because the list may change during that wait.
    if (!m_conversations.empty())
        co_await selectTask(m_conversations.front());
}

QCoro::Task<void> AiAssistantController::selectConversation(QString conversationId)
{
    for (const AiConversation& conversation : m_conversations) {
        if (conversation.id == conversationId) {
            // selectTask gets its own copy, as the loop variable refers into m_conversations,
            // which other calls may change while it waits. An unknown id ends the loop without
            // effect.
            AiConversation copy = conversation;
            co_await selectTask(std::move(copy));
            co_return;
        }
    }
}

QCoro::Task<void> AiAssistantController::selectTask(AiConversation conversation)
{
    if (m_sending)
        co_return;
    QPointer<AiAssistantController> self(this);
    std::shared_ptr<AiService> service = m_service;
    // The id is copied first because the conversation is moved into m_selected below, and it is
    // needed again to match the answer.
    const QString id = conversation.id;
    takeAgentAndModel(conversation);
    // The copy at hand is shown at once and replaced when the full one arrives. If loading fails,
    // this copy stays open with the error beside it.
    setSelected(std::move(conversation));
    clearError();
    Q_EMIT stateChanged();
    try {
        AiConversation loaded = co_await service->getConversation(id);
        if (!self)
            co_return;
        // The user may have opened another conversation during the wait; a late answer must not
        // replace it, so it is dropped.
        if (m_selected && m_selected->id == id) {
            takeAgentAndModel(loaded);
            setSelected(std::move(loaded));
            Q_EMIT stateChanged();
            Q_EMIT scrollToBottomRequested();
        }
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (self)
            setError(text);
    }
}

QCoro::Task<AiConversation>
AiAssistantController::ensureConversation(std::shared_ptr<AiService> service)
{
    // Returns a copy of the open conversation, or creates one and opens it, so that sendTask and
    // pickFiles work with nothing selected.
    if (m_selected) {
        AiConversation copy = *m_selected;
        co_return copy;
    }
    QPointer<AiAssistantController> self(this);
    const QString agentId = m_agentId;
    const QString modelId = m_modelId;
    AiConversation created
        = co_await service->createConversation(agentId, modelId, QStringLiteral("新会话"));
    // A conversation has to be returned, so a deleted controller is reported by throwing. The
    // callers check for the controller before showing an error, so this text is not displayed.
    if (!self)
        throw TextException(QStringLiteral("closed"));
    m_conversations.insert(m_conversations.begin(), created);
    Q_EMIT conversationsChanged();
    setSelected(created);
    co_return created;
}

QCoro::Task<void> AiAssistantController::newConversation()
{
    if (m_sending)
        co_return;
    QPointer<AiAssistantController> self(this);
    std::shared_ptr<AiService> service = m_service;
    const QString agentId = m_agentId;
    const QString modelId = m_modelId;
    try {
        AiConversation created
            = co_await service->createConversation(agentId, modelId, QStringLiteral("新会话"));
        if (!self)
            co_return;
        // The list and selection change only after the service has answered, so a failure leaves
        // the former conversation open and its pending attachments in place.
        m_conversations.insert(m_conversations.begin(), created);
        Q_EMIT conversationsChanged();
        setSelected(std::move(created));
        // pickFiles uploads attachments to a particular conversation, so those waiting for the
        // former one are not carried into the new one.
        if (!m_pendingAttachments.empty()) {
            m_pendingAttachments.clear();
            Q_EMIT pendingAttachmentsChanged();
        }
        clearError();
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (self)
            setError(text);
    }
}

// ---- sending and the reply --------------------------------------------------------------------

QCoro::Task<void> AiAssistantController::send(std::optional<QString> text)
{
    // No argument means the composer's text, and only then is the composer cleared; a text passed
    // in leaves a draft there untouched.
    const bool fromComposer = !text.has_value();
    QString value = fromComposer ? m_composerText : *text;
    co_await sendTask(std::move(value), fromComposer);
}

QCoro::Task<void> AiAssistantController::sendTask(QString text, bool clearComposer)
{
    if (m_sending)
        co_return;
    const QString trimmed = text.trimmed();
    // Blank text is accepted when attachments are waiting, so files can be sent on their own.
    if (trimmed.isEmpty() && m_pendingAttachments.empty())
        co_return;
    QPointer<AiAssistantController> self(this);
    std::shared_ptr<AiService> service = m_service;
    AiConversation conversation;
    try {
        // The composer and the attachments are cleared further down, so when creating the
        // conversation fails the user still has both and can send again.
        conversation = co_await ensureConversation(service);
    } catch (...) {
        const QString failure = failureText(std::current_exception());
        if (!self)
            co_return;
        setError(failure);
        m_sending = false;
        Q_EMIT stateChanged();
        co_return;
    }
    if (!self)
        co_return;

    // One clock reading dates both messages and builds their ids. With a reading of 42 they are
    // local-user-42 and local-assistant-42, and the request carries windows-42.
    const qint64 micros = m_clock();
    const QString stamp = QString::number(micros);
    const QDateTime now = localDateTimeOf(micros);
    // Copied because the pending list is emptied below, before the ids for the request are
    // gathered.
    std::vector<AiAttachment> attachments = m_pendingAttachments;

    AiMessage user;
    user.id = QStringLiteral("local-user-") + stamp;
    user.role = QStringLiteral("user");
    user.content = trimmed;
    user.createdAt = now;
    user.attachments = attachments;
    user.agentId = m_agentId;
    user.modelId = m_modelId;

    // An empty reply is added after the user's message. It must be the last message and have the
    // assistant role, because applyStreamEvent writes into the last message and ignores events
    // when that role is different.
    AiMessage placeholder;
    placeholder.id = QStringLiteral("local-assistant-") + stamp;
    placeholder.role = QStringLiteral("assistant");
    placeholder.createdAt = now;
    placeholder.agentId = m_agentId;
    placeholder.modelId = m_modelId;

    // The first message with text names the conversation. Later messages, or a first one made of
    // attachments alone, keep the title it has.
    const QString title = conversation.messages.empty() && !trimmed.isEmpty()
        ? conversationTitle(trimmed)
        : conversation.title;
    std::vector<AiMessage> messages = conversation.messages;
    messages.push_back(std::move(user));
    messages.push_back(std::move(placeholder));
    AiConversation updated
        = conversation.copyWith(std::move(messages), now, title, m_agentId, m_modelId);

    // The list and the open conversation get the same contents, including the id of the empty
    // reply. With the entry at the front, applyStreamEvent can update both in place. The list
    // comes first because the next line moves the value away.
    m_conversations = replaceConversation(m_conversations, updated);
    setSelected(std::move(updated));
    // Set before the signals below, so that whoever handles them already sees the controller as
    // busy.
    m_sending = true;
    clearError();
    if (!m_pendingAttachments.empty()) {
        m_pendingAttachments.clear();
        Q_EMIT pendingAttachmentsChanged();
    }
    if (clearComposer) {
        m_composerText.clear();
        Q_EMIT composerCleared();
    }
    Q_EMIT conversationsChanged();
    Q_EMIT stateChanged();
    Q_EMIT scrollToBottomRequested();

    QStringList attachmentIds;
    for (const AiAttachment& attachment : attachments) {
        if (!attachment.id.isEmpty())
            attachmentIds.push_back(attachment.id);
    }
    try {
        std::unique_ptr<AiReplyStream> stream = service->sendMessage(
            m_agentId, trimmed, conversation.id, m_modelId, QStringLiteral("windows-") + stamp,
            m_toolsEnabled, attachmentIds);
        startReply(std::move(stream), service, conversation.id);
    } catch (...) {
        // The stream is let go before the state is reset, so no later signal from it can end or
        // change a following send. The user's message and the empty reply stay in the
        // conversation.
        releaseReply();
        setError(failureText(std::current_exception()));
        m_sending = false;
        Q_EMIT stateChanged();
    }
}

void AiAssistantController::startReply(std::unique_ptr<AiReplyStream> stream,
                                       std::shared_ptr<AiService> service, QString conversationId)
{
    releaseReply();
    m_reply = std::move(stream);
    // The service and the conversation id are kept for the reload in endReply, which must ask the
    // service that took the message even if setService has been called since.
    m_replyService = std::move(service);
    m_replyConversationId = std::move(conversationId);
    AiReplyStream* reply = m_reply.get();
    // The signals are connected before start, so an event emitted during start itself is not lost.
    connect(reply, &AiReplyStream::eventReceived, this, &AiAssistantController::applyStreamEvent);
    connect(reply, &AiReplyStream::finished, this, [this] { endReply(true); });
    connect(reply, &AiReplyStream::failed, this,
            [this](std::shared_ptr<const AppException> failure) {
                // The text is set before endReply, so handlers of its stateChanged already find
                // the error. A failure also reloads, since the service may have stored part of the
                // exchange.
                setError(failure ? failure->message() : QString());
                endReply(true);
            });
    reply->start();
}

void AiAssistantController::releaseReply()
{
    if (!m_reply)
        return;
    // Disconnecting comes before cancel: a finished or failed signal raised by cancelling would
    // otherwise call endReply again from within this call.
    m_reply->disconnect(this);
    m_reply->cancel();
    // The stream may be inside its own signal: let it return first.
    m_reply.release()->deleteLater();
}

void AiAssistantController::endReply(bool reload)
{
    // Both are taken out first because a handler of stateChanged below may start another send,
    // which fills these members anew. The locals still belong to the reply that has ended.
    std::shared_ptr<AiService> service = std::move(m_replyService);
    const QString conversationId = std::exchange(m_replyConversationId, QString());
    releaseReply();
    m_sending = false;
    Q_EMIT stateChanged();
    // Nobody waits for this coroutine, so it takes its arguments by value, checks the controller
    // itself and swallows its exceptions.
    if (reload && service)
        reloadAfterReply(QPointer<AiAssistantController>(this), std::move(service), conversationId);
}

QCoro::Task<void> AiAssistantController::reloadAfterReply(QPointer<AiAssistantController> self,
                                                          std::shared_ptr<AiService> service,
                                                          QString conversationId)
{
    try {
        AiConversation loaded = co_await service->getConversation(conversationId);
        // The reloaded version replaces the locally built one only while that conversation is
        // still open. When the reload fails, the streamed text simply stays.
        if (!self || !self->m_selected || self->m_selected->id != conversationId)
            co_return;
        self->m_conversations = replaceConversation(self->m_conversations, loaded);
        self->setSelected(std::move(loaded));
        Q_EMIT self->conversationsChanged();
    } catch (...) { }
}

void AiAssistantController::stop()
{
    if (!m_reply && !m_sending)
        return;
    // Unlike endReply, stopping asks for no reload: the text received so far stays as the reply.
    // Dropping the service and the id leaves nothing of this reply for a later one.
    m_replyService.reset();
    m_replyConversationId.clear();
    releaseReply();
    m_sending = false;
    Q_EMIT stateChanged();
}

void AiAssistantController::applyStreamEvent(const AiStreamEvent& event)
{
    // Events have a place to go only while the last open message is an assistant's. With nothing
    // open, or a different last message, the whole event is ignored, credits and errors included.
    if (!m_selected || m_selected->messages.empty()
        || m_selected->messages.back().role != QLatin1String("assistant"))
        return;
    AiConversation& selected = *m_selected;
    const QString messageId = selected.messages.back().id;
    // The separator is part of the prefix so that names sharing a beginning stay apart: finishing
    // "search" removes "search · 执行中" but not "search2 · 执行中".
    const QString toolPrefix = event.text + QStringLiteral(" ·");

    // One change, made to the open conversation and to its entry in the list alike.
    const auto change = [&](AiMessage& message) {
        switch (event.type) {
        case AiStreamEventType::content:
            message.content += event.text;
            break;
        case AiStreamEventType::toolStarted:
            message.toolStates.push_back(event.text + QStringLiteral(" · 执行中"));
            break;
        case AiStreamEventType::toolFinished:
            // Every entry of that tool is removed, earlier finished ones too, so a tool used twice
            // ends with a single finished line.
            message.toolStates.removeIf(
                [&](const QString& state) { return state.startsWith(toolPrefix); });
            message.toolStates.push_back(event.text + QStringLiteral(" · 已完成"));
            break;
        case AiStreamEventType::taskStatus:
            message.toolStates.push_back(event.text);
            break;
        default:
            break;
        }
    };

    switch (event.type) {
    case AiStreamEventType::started:
    case AiStreamEventType::usage:
        // Each of these events that carries a number lowers the balance. With 100 credits, a usage
        // of 30.7 counts as 30 and leaves 70, and a usage of 150 leaves 0 instead of a negative
        // balance. Without a usable number nothing changes.
        if (const auto used = wholeNumber(field(event.data, "creditsUsed"))) {
            const double next = std::clamp(double(m_credits) - *used, 0.0, double(kCreditsCeiling));
            m_credits = qint64(next);
            Q_EMIT stateChanged();
        }
        break;
    case AiStreamEventType::route:
        m_routedModel = event.text;
        m_routeReason = ai_json::text(field(event.data, "reason"));
        Q_EMIT stateChanged();
        break;
    case AiStreamEventType::error:
        // This shows the text but does not end the reply; m_sending stays set until the stream
        // finishes, fails or is stopped.
        setError(event.text);
        break;
    default:
        break;
    }

    change(selected.messages.back());
    const QDateTime now = localDateTimeOf(m_clock());
    selected.updatedAt = now;

    // sendTask put this conversation at the front, so the entry is normally here with the same
    // last message. If another one has moved there meanwhile, as a rename does, the entry is
    // replaced and goes back to the front. That changes the order, so it is signalled for the
    // whole list instead of one conversation.
    AiConversation* front = m_conversations.empty() ? nullptr : &m_conversations.front();
    if (front && front->id == selected.id && !front->messages.empty()
        && front->messages.back().id == messageId) {
        // Bring the entry up to date in place: the same state as replacing it, without a copy.
        change(front->messages.back());
        front->updatedAt = now;
        Q_EMIT conversationChanged(selected.id);
    } else {
        m_conversations = replaceConversation(m_conversations, selected);
        Q_EMIT conversationsChanged();
    }
    // Content is announced with the new piece alone, so a listener can append it; a changed tool
    // line is announced by message id. Other event types change no message text and send neither
    // signal.
    if (event.type == AiStreamEventType::content)
        Q_EMIT messageAppended(messageId, event.text);
    else if (event.type == AiStreamEventType::toolStarted
             || event.type == AiStreamEventType::toolFinished
             || event.type == AiStreamEventType::taskStatus)
        Q_EMIT messageChanged(messageId);
    Q_EMIT scrollToBottomRequested();
}

QCoro::Task<void> AiAssistantController::refreshConversation(QString conversationId)
{
    QPointer<AiAssistantController> self(this);
    std::shared_ptr<AiService> service = m_service;
    try {
        AiConversation loaded = co_await service->getConversation(conversationId);
        // The answer is used only if the conversation is open when it arrives. Unlike selectTask,
        // this keeps the chosen agent and model, moves the entry to the front of the list and
        // leaves failures unreported.
        if (!self || !m_selected || m_selected->id != conversationId)
            co_return;
        m_conversations = replaceConversation(m_conversations, loaded);
        setSelected(std::move(loaded));
        Q_EMIT conversationsChanged();
    } catch (...) { }
}

QCoro::Task<void> AiAssistantController::retry()
{
    if (!m_selected)
        co_return;
    const std::vector<AiMessage>& messages = m_selected->messages;
    // The search goes from the newest message back and skips user messages without text, such as
    // those made of attachments alone. What it finds is sent as a new message, and the composer's
    // draft is kept.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->isUser() && !it->content.trimmed().isEmpty()) {
            // Copied because sendTask replaces the open conversation, and with it the message the
            // iterator points to.
            QString content = it->content;
            co_await sendTask(std::move(content), false);
            co_return;
        }
    }
}

QCoro::Task<void> AiAssistantController::editAndResend(QString messageId, QString text)
{
    // The edited text goes out as a new message at the end of the conversation; the message named
    // by the id serves only for this check and is left unchanged.
    if (!mayEditMessage(messageId))
        co_return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    co_await sendTask(trimmed, false);
}

// ---- conversation actions ---------------------------------------------------------------------

QCoro::Task<std::optional<AiConversation>>
AiAssistantController::changedConversation(QCoro::Task<AiConversation> change)
{
    // Common ending of the rename, pin and archive requests. Nothing comes back both when the
    // request failed, with the error already set, and when the controller is gone. A caller must
    // therefore return at once on an empty result without touching a member.
    QPointer<AiAssistantController> self(this);
    try {
        AiConversation answer = co_await std::move(change);
        if (self)
            co_return answer;
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (self)
            setError(text);
    }
    co_return std::nullopt;
}

QCoro::Task<void> AiAssistantController::rename(QString title)
{
    if (!m_selected)
        co_return;
    co_await renameConversation(m_selected->id, std::move(title));
}

QCoro::Task<void> AiAssistantController::renameConversation(QString conversationId, QString title)
{
    const AiConversation* current = conversationById(conversationId);
    if (!current)
        co_return;
    const QString trimmed = title.trimmed();
    // Blank and unchanged titles end here without a request. This is also the last use of the
    // pointer, which may be stale after the wait below.
    if (trimmed.isEmpty() || trimmed == current->title)
        co_return;
    std::shared_ptr<AiService> service = m_service;
    QCoro::Task<AiConversation> change = service->renameConversation(conversationId, trimmed);
    std::optional<AiConversation> answer = co_await changedConversation(std::move(change));
    if (!answer)
        co_return;
    m_conversations = replaceConversation(m_conversations, *answer);
    // Another conversation may have been opened meanwhile: it stays open.
    if (m_selected && m_selected->id == conversationId)
        setSelected(std::move(answer));
    Q_EMIT conversationsChanged();
}

QCoro::Task<void> AiAssistantController::togglePin()
{
    if (!m_selected || m_sending)
        co_return;
    // The id and the new value are fixed before the wait, since m_selected may be another
    // conversation, or none, when the answer comes.
    std::shared_ptr<AiService> service = m_service;
    const QString id = m_selected->id;
    const bool pinned = !m_selected->pinned;
    QCoro::Task<AiConversation> change = service->updateConversationState(id, pinned, std::nullopt);
    std::optional<AiConversation> answer = co_await changedConversation(std::move(change));
    if (!answer)
        co_return;
    m_conversations = replaceConversation(m_conversations, *answer);
    // The replacement has just put the entry first; sorting moves an unpinned one back behind the
    // pinned ones.
    sortPinnedFirst(m_conversations);
    // Another conversation may have been opened meanwhile: it stays open.
    if (m_selected && m_selected->id == id)
        setSelected(std::move(answer));
    Q_EMIT conversationsChanged();
}

QCoro::Task<void> AiAssistantController::toggleArchive()
{
    if (!m_selected || m_sending)
        co_return;
    std::shared_ptr<AiService> service = m_service;
    const QString id = m_selected->id;
    const bool archived = !m_selected->archived;
    QCoro::Task<AiConversation> change
        = service->updateConversationState(id, std::nullopt, archived);
    std::optional<AiConversation> answer = co_await changedConversation(std::move(change));
    if (!answer)
        co_return;
    m_conversations = replaceConversation(m_conversations, *answer);
    Q_EMIT conversationsChanged();
    // Another conversation may have been opened meanwhile: it stays open.
    if (!m_selected || m_selected->id != id)
        co_return;
    std::optional<AiConversation> next;
    // The conversation stays open if it still belongs to the view shown. Archiving from the normal
    // view gives archived true against m_showArchived false, so the first entry that passes the
    // view and the search opens instead.
    if (answer->archived == m_showArchived) {
        next = std::move(answer);
    } else {
        for (const AiConversation& conversation : m_conversations) {
            if (isVisible(conversation)) {
                next = conversation;
                break;
            }
        }
    }
    // Set even when nothing was found, which closes the conversation that has left the view.
    // selectTask then loads the full version of the next one.
    setSelected(next);
    if (next)
        co_await selectTask(std::move(*next));
}

QCoro::Task<void> AiAssistantController::deleteSelected()
{
    if (!m_selected)
        co_return;
    co_await deleteConversation(m_selected->id);
}

QCoro::Task<void> AiAssistantController::deleteConversation(QString conversationId)
{
    if (!conversationById(conversationId))
        co_return;
    QPointer<AiAssistantController> self(this);
    std::shared_ptr<AiService> service = m_service;
    const QString id = conversationId;
    // Chosen inside the try block but opened after it, because selectTask reports its own
    // failures.
    std::optional<AiConversation> next;
    try {
        co_await service->deleteConversation(id);
        if (!self)
            co_return;
        // The entry is removed only after the service has confirmed, so a failed deletion leaves
        // the list and the selection as they were.
        std::erase_if(m_conversations, [&](const AiConversation& c) { return c.id == id; });
        Q_EMIT conversationsChanged();
        // Another conversation may have been opened meanwhile: it stays open.
        if (m_selected && m_selected->id != id)
            co_return;
        if (!m_conversations.empty())
            next = m_conversations.front();
        setSelected(next);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (self)
            setError(text);
        co_return;
    }
    if (next)
        co_await selectTask(std::move(*next));
}

QCoro::Task<void> AiAssistantController::pickFiles()
{
    if (m_uploading || m_sending || !m_picker)
        co_return;
    QPointer<AiAssistantController> self(this);
    std::shared_ptr<AttachmentPicker> picker = m_picker;
    AttachmentPickOptions options;
    options.allowMultiple = true;
    options.dialogTitle = QStringLiteral("添加到NuviAI");
    const QList<PickedAttachment> picked = co_await picker->pickFiles(options);
    // Cancelling the dialog ends here, before ensureConversation, so it does not leave an empty
    // conversation behind.
    if (!self || picked.isEmpty())
        co_return;
    std::shared_ptr<AiService> service = m_service;
    // Covers creating the conversation as well as the upload, and keeps a second pick from
    // starting. Success and failure both reach the reset at the end; the early returns in between
    // happen only when the controller is gone.
    m_uploading = true;
    Q_EMIT stateChanged();
    try {
        const AiConversation conversation = co_await ensureConversation(service);
        if (!self)
            co_return;
        std::vector<PickedAttachment> files(picked.begin(), picked.end());
        QStringList names;
        for (const PickedAttachment& file : picked)
            names.append(file.name);
        m_upload->start(names);
        const std::vector<AiAttachment> uploaded
            = co_await service->uploadFiles(conversation.id, std::move(files), m_upload);
        if (!self)
            co_return;
        m_upload->finish(true);
        // Added to what is already waiting, so several picks build up until sendTask or
        // newConversation clears the list.
        m_pendingAttachments.insert(m_pendingAttachments.end(), uploaded.begin(), uploaded.end());
        Q_EMIT pendingAttachmentsChanged();
    } catch (...) {
        const QString text = failureText(std::current_exception());
        if (!self)
            co_return;
        m_upload->finish(false);
        setError(text);
    }
    m_uploading = false;
    Q_EMIT stateChanged();
}

}  // namespace taliro
