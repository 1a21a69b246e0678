/*
 * Runs starting, joining and closing a meeting as coroutines on top of the chat controller. A
 * public method checks that a flow may run, then the coroutine brackets its work with beginFlow()
 * and endFlow(), and the requests, the status line, the reload and the room follow one another in
 * between. m_running holds off further flows, and m_active is the meeting that the bar's actions
 * work on. Since the object may be deleted during a wait, the flows hold a QPointer to it and test
 * it before they go on.
 */
#include "core/chat/chat_meeting_flow.h"

#include "core/api/api_client.h"
#include "core/app_exception.h"
#include "core/chat/chat_controller.h"
#include "core/json/lenient.h"
#include "core/meetings/meeting_entry.h"

namespace taliro {

namespace {

const QString kGroup = QStringLiteral("group");

QString roomText(const JsonObject& token)
{
    return textValue(field(token, "roomId"));
}

// The whole token reply is kept and the three keys are added on top, because visibleMeeting() and
// the closing flows later read the conversation, room and meeting ids from it.
JsonObject activeCopy(const JsonObject& token, bool createdByMe, const QString& readiness)
{
    JsonObject meeting = token;
    meeting["status"] = "joined";
    meeting["createdByMe"] = createdByMe;
    meeting["readyText"] = jsonText(readiness);
    return meeting;
}

// Throws instead of returning an empty result, so a missing client takes the same catch path in
// the flows as a failed request. Call it inside their try block.
PageOperations requireOperations(ChatController* chat)
{
    PageOperations ops = chat->inputs().ops;
    if (!ops.post || !ops.put)
        throw TextException(QStringLiteral("no server client"));
    return ops;
}

}  // namespace

bool isJsonTrue(const JsonObject& object, std::string_view key)
{
    const JsonValue& value = field(object, key);
    // The type is tested first, so get_bool() is reached only for a boolean.
    return value.is_bool() && value.get_bool();
}

// Readiness is asked first and wins when both keys are true.
QString meetingReadyText(const JsonObject& token)
{
    if (isJsonTrue(token, "recordingReady"))
        return QStringLiteral("录制已就绪");
    if (isJsonTrue(token, "recordingEnabled"))
        return QStringLiteral("会议可用，录制待配置");
    return QStringLiteral("会议可用");
}

QString meetingCardText(const JsonObject& token, const QString& readiness)
{
    return QStringLiteral("发起了视频会议 · 房间 ") + roomText(token) + QStringLiteral(" · ")
        + readiness;
}

ChatMeetingFlow::ChatMeetingFlow(ChatController* chat, QObject* parent)
    : QObject(parent), m_chat(chat)
{ }

// Kind and id must both match, so a direct conversation with the same id as the meeting's group
// does not show it.
std::optional<JsonObject> ChatMeetingFlow::visibleMeeting() const
{
    if (!m_active || !m_chat->selectedId())
        return std::nullopt;
    if (textValue(field(*m_active, "conversationKind")) != m_chat->selectedKind()
        || textValue(field(*m_active, "conversationId")) != *m_chat->selectedId())
        return std::nullopt;
    return m_active;
}

bool ChatMeetingFlow::mayStartFlow() const
{
    if (m_running > 0)
        return false;
    // An unset roomOpen counts as no room being open.
    return !(m_room.roomOpen && m_room.roomOpen());
}

// Pairs with endFlow(): each call raises m_running and begins a send on the chat, and both have to
// be taken back.
void ChatMeetingFlow::beginFlow()
{
    ++m_running;
    m_chat->sends().beginSend();
    m_chat->sends().setStatusText(QString());
    Q_EMIT meetingChanged();
}

// The flows leave early, without coming here, only when the object is gone; failures are caught
// and do pass through here, or m_running would stay raised and block later flows.
void ChatMeetingFlow::endFlow(QPointer<ChatMeetingFlow> self)
{
    if (!self)
        return;
    m_running = std::max(0, m_running - 1);
    m_chat->sends().endSend();
    Q_EMIT meetingChanged();
}

void ChatMeetingFlow::snack(const QString& text)
{
    if (m_snack)
        m_snack(text);
}

void ChatMeetingFlow::fail(const QString& text)
{
    m_chat->sends().setStatusText(text);
    snack(text);
}

void ChatMeetingFlow::setActive(std::optional<JsonObject> meeting)
{
    m_active = std::move(meeting);
    Q_EMIT meetingChanged();
}

// The selection is checked first, so the notice about it appears even while another flow runs.
// Being busy gives no notice.
std::optional<QString> ChatMeetingFlow::flowTarget()
{
    const std::optional<QString> id = m_chat->selectedId();
    if (!id) {
        snack(QStringLiteral("请先选择一个会话"));
        return std::nullopt;
    }
    if (!mayStartFlow())
        return std::nullopt;
    return id;
}

void ChatMeetingFlow::startMeeting()
{
    // Kind and id are taken now and passed by value, so selecting another conversation during the
    // flow does not redirect it.
    if (const std::optional<QString> id = flowTarget())
        runStart(m_chat->selectedKind(), *id);
}

void ChatMeetingFlow::joinMeetingFromCard(const JsonObject& message)
{
    const MeetingEntryRef ref = MeetingEntryRef::fromMessage(message);
    if (!ref.canJoin()) {
        snack(
            QStringLiteral("这是一张旧版会议卡片，缺少会议入口，不能加入。请发起人重新创建会议。"));
        return;
    }
    if (const std::optional<QString> id = flowTarget())
        runJoin(m_chat->selectedKind(), *id, ref.entryId, ref.roomId);
}

// The count stays above zero while a flow waits for its room, so this does nothing until
// openRoom() completes. It serves a meeting that is still active afterwards.
void ChatMeetingFlow::leaveMeeting()
{
    if (!m_active || m_running > 0)
        return;
    runClose(*m_active, QStringLiteral("left"), QStringLiteral("已离开 TRTC 房间 "));
}

void ChatMeetingFlow::endMeeting()
{
    if (!m_active || m_running > 0)
        return;
    if (!meetingSessionPath(field(*m_active, "meetingId"))) {
        // Nothing could mark the meeting ended: say so instead of reporting an end that did not
        // happen.
        fail(QStringLiteral("当前会议缺少 meetingId，不能结束会议"));
        return;
    }
    QPointer<ChatMeetingFlow> self(this);
    // The answer may come much later, so the object, the active meeting and the running count are
    // checked again. The lambda captures the QPointer rather than this, as it may outlive the
    // object.
    const auto answer = [self](bool end) {
        if (!self || !end || !self->m_active || self->m_running > 0)
            return;
        self->runClose(*self->m_active, QStringLiteral("ended"),
                       QStringLiteral("已结束 TRTC 房间 "));
    };
    // Without a confirmation handler the meeting is not ended.
    if (m_confirmEnd)
        m_confirmEnd(answer);
}

QCoro::Task<void> ChatMeetingFlow::runStart(QString kind, QString id)
{
    QPointer<ChatMeetingFlow> self(this);
    beginFlow();
    try {
        m_chat->sends().setStatusText(QStringLiteral("正在创建 TRTC 视频会议..."));
        const PageOperations ops = requireOperations(m_chat);
        const JsonObject request = buildCreateMeetingTokenRequest(id, kind);
        const JsonObject token = co_await ops.post(QString::fromLatin1(kMeetingTokenPath), request);
        if (!self)
            co_return;
        const QString readiness = meetingReadyText(token);
        bool cardPosted = false;
        // A try block of its own keeps a failed card from ending the flow; cardPosted picks the
        // status line further down.
        try {
            co_await publishMeetingCard(ops.post, kind, id, token, readiness);
            cardPosted = true;
        } catch (...) {
            // The meeting goes on without its card; the status line says so.
        }
        if (!self)
            co_return;
        // Set before the session is marked: if that request fails, the room does not open but the
        // meeting stays active and can be left or ended from the bar.
        setActive(activeCopy(token, true, readiness));
        co_await markMeetingStatus(ops.put, token, QStringLiteral("joined"));
        if (!self)
            co_return;
        m_chat->sends().setStatusText(
            cardPosted ? QStringLiteral("TRTC 房间 ") + roomText(token)
                    + QStringLiteral(" 已创建，群成员可从会议卡片加入")
                       : QStringLiteral("TRTC 房间 ") + roomText(token)
                    + QStringLiteral(" 已创建，会议卡片发送失败，可复制邀请或直接邀请成员"));
        // Waits until the room is done, so meetingBusy() stays true for as long as the room is
        // awaited.
        co_await reloadAndOpen(token, kind, id);
    } catch (...) {
        if (self)
            fail(failureText(std::current_exception(), FailureWording::readable));
    }
    endFlow(self);
}

// The card's room id only feeds the first status line. The request is built from the entry id, and
// the later line shows the room id of the reply.
QCoro::Task<void> ChatMeetingFlow::runJoin(QString kind, QString id, QString entryId,
                                           QString roomId)
{
    QPointer<ChatMeetingFlow> self(this);
    beginFlow();
    try {
        m_chat->sends().setStatusText(QStringLiteral("正在加入 TRTC 房间 ") + roomId
                                      + QStringLiteral("..."));
        const PageOperations ops = requireOperations(m_chat);
        const JsonObject request = buildJoinMeetingTokenRequest(id, kind, entryId);
        const JsonObject token = co_await ops.post(QString::fromLatin1(kMeetingTokenPath), request);
        if (!self)
            co_return;
        setActive(activeCopy(token, false, meetingReadyText(token)));
        co_await markMeetingStatus(ops.put, token, QStringLiteral("joined"));
        if (!self)
            co_return;
        m_chat->sends().setStatusText(QStringLiteral("已加入 TRTC 房间 ") + roomText(token));
        co_await reloadAndOpen(token, kind, id);
    } catch (...) {
        if (self)
            fail(failureText(std::current_exception(), FailureWording::readable));
    }
    endFlow(self);
}

// Leaving and ending differ only in the session status sent and the line shown afterwards.
QCoro::Task<void> ChatMeetingFlow::runClose(JsonObject meeting, QString status, QString donePrefix)
{
    QPointer<ChatMeetingFlow> self(this);
    beginFlow();
    try {
        const PageOperations ops = requireOperations(m_chat);
        // Marked before the meeting is forgotten: a failed request throws past setActive(), so the
        // meeting stays and closing it can be tried again.
        co_await markMeetingStatus(ops.put, meeting, status);
        if (!self)
            co_return;
        // The coroutine has its own copy of the meeting, which stays valid when m_active is
        // emptied next.
        m_chat->sends().setStatusText(donePrefix + roomText(meeting));
        setActive(std::nullopt);
        co_await m_chat->reload(false);
    } catch (...) {
        if (self)
            fail(failureText(std::current_exception(), FailureWording::readable));
    }
    endFlow(self);
}

// Throwing here surfaces at the co_await in runStart(), which swallows it and only changes its
// status line, so these texts are not shown.
QCoro::Task<void> ChatMeetingFlow::publishMeetingCard(PostOp post, QString kind, QString id,
                                                      JsonObject token, QString readiness)
{
    const QString entry = textValue(field(token, "meetingEntryId"));
    if (entry.isEmpty())
        throw TextException(QStringLiteral("服务器没有返回 meetingEntryId，会议卡片未发布。"));
    JsonObject body;
    QString path;
    // A kind other than "group" is treated as direct, with the id as the receiving user.
    if (kind == kGroup) {
        path = QString::fromLatin1(kGroupMessagesPath);
        body["groupId"] = jsonText(id);
    } else {
        path = QString::fromLatin1(kDirectMessagesPath);
        body["toUserId"] = jsonText(id);
    }
    body["kind"] = "meeting";
    body["meetingRoomId"] = field(token, "roomId");
    body["meetingId"] = jsonText(textValue(field(token, "meetingId")));
    body["meetingEntryId"] = jsonText(entry);
    body["text"] = jsonText(meetingCardText(token, readiness));
    if (!post)
        throw TextException(QStringLiteral("no server client"));
    co_await post(path, body);
}

QCoro::Task<void> ChatMeetingFlow::markMeetingStatus(PutOp put, JsonObject token, QString status)
{
    const std::optional<QString> path = meetingSessionPath(field(token, "meetingId"));
    // A token without a usable meeting id is skipped without an error, so starting, joining and
    // leaving carry on. endMeeting() therefore tests the path itself beforehand.
    if (!path)
        co_return;
    if (!put)
        throw TextException(QStringLiteral("no server client"));
    JsonObject body;
    body["status"] = jsonText(status);
    co_await put(*path, body);
}

QCoro::Task<void> ChatMeetingFlow::reloadAndOpen(JsonObject token, QString kind, QString id)
{
    QPointer<ChatMeetingFlow> self(this);
    // Reloads first, so the contacts and groups handed to the room are read after the reload.
    co_await m_chat->reload(true);
    if (!self)
        co_return;
    co_await openNativeMeeting(token, kind, id);
}

QCoro::Task<void> ChatMeetingFlow::openNativeMeeting(JsonObject token, QString kind, QString id)
{
    // Without a room port the flow simply ends here and the meeting stays active.
    if (!m_room.openRoom)
        co_return;
    QPointer<ChatMeetingFlow> self(this);
    MeetingRoomInputs inputs;
    inputs.credentials = token;
    inputs.conversationKind = kind;
    inputs.conversationId = id;
    inputs.contacts = m_chat->contacts();
    inputs.groups = m_chat->groups();
    const bool closed = co_await m_room.openRoom(std::move(inputs));
    // On false the meeting stays active, so the bar can still leave or end it; on true it is
    // forgotten and the chat reloaded.
    if (!self || !closed)
        co_return;
    setActive(std::nullopt);
    co_await m_chat->reload(false);
}

}  // namespace taliro
