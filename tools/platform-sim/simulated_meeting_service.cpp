/*
 * Answers the meeting requests of the simulator from two places: the "meetingRecords" of the JSON
 * document, which clients see, and entries and sessions held in memory, which decide who may join
 * or end. A client first asks for a token, which finds or opens an entry and creates a session for
 * that member; later status updates name that session and are carried over to the entry's record.
 * Recordings live in the same list under their own type and have no entry. Each change of a record
 * goes through putFirst, which reorders the list and announces it, so pointers to records do not
 * outlive that call.
 */
#include "simulated_meeting_service.h"

#include "core/json/lenient.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

#include <array>

namespace taliro::platformsim {

using testing::FakeResponse;
using testing::RecordedRequest;

namespace {

// The shape of each refusal here: the HTTP status and a single "error" text for the user.
FakeResponse errorAnswer(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

// Local time of the machine, cut to the minute, so two changes within one minute carry the same
// text.
QString displayNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A signature-like random text (the simulator signs nothing).
QString randomSignature()
{
    // Twelve 32-bit words are 48 bytes, which Base64 turns into 64 characters. As 48 divides by
    // three there is no padding to omit; the option matters once the size changes.
    std::array<quint32, 12> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words))
            .toBase64(QByteArray::OmitTrailingEquals));
}

// Room ids go out as integers, as the service keeps them.
JsonValue roomValue(const JsonValue& value)
{
    // Integers pass through untouched. Anything else is replaced by what intValue reads from it,
    // provided that is above zero; otherwise the original value is kept, so an odd room id is
    // still shown as it was given.
    if (value.is_int64() || value.is_uint64())
        return value;
    const qint64 number = intValue(value);
    return number > 0 ? JsonValue(number) : value;
}

// The comparison is exact and case-sensitive; a user without a role is an ordinary member.
bool isAdmin(const JsonObject& user)
{
    const QString role = textValue(field(user, "role"));
    return role == QLatin1String("admin") || role == QLatin1String("tenant_admin");
}

}  // namespace

// Entries are rebuilt from the records, as the document holds no separate list of them. Neither
// the starter nor a session can be recovered this way: starterId stays empty, so a member who did
// not open the meeting here needs an admin role to end it.
SimulatedMeetingService::SimulatedMeetingService(JsonObject& document, Hooks hooks)
    : m_document(document), m_hooks(std::move(hooks))
{
    // Records stand newest first, so when several share one meetingEntryId the first one met wins
    // and the later ones are skipped. Recordings are passed over, since they are not something to
    // join.
    for (const JsonObject& record : listOfMaps(field(m_document, "meetingRecords"))) {
        const QString entryId = textValue(field(record, "meetingEntryId"));
        if (entryId.isEmpty()
            || textValue(field(record, "type")) == QLatin1String("cloud_recording")
            || entryById(entryId))
            continue;
        Entry entry;
        entry.id = entryId;
        entry.recordId = textValue(field(record, "id"));
        entry.roomId = roomValue(field(record, "roomId"));
        entry.planId = textValue(field(record, "planId"));
        const QString conversation = textValue(field(record, "conversationId"));
        // Without a conversation the key stays empty instead of becoming a bare ":", which would
        // make unrelated meetings look like the same conversation in token.
        if (!conversation.isEmpty())
            entry.conversationKey
                = textValue(field(record, "conversationKind")) + u':' + conversation;
        const QString status = textValue(field(record, "status"));
        entry.ended = status == QLatin1String("ended") || status == QLatin1String("已结束");
        m_entries.push_back(entry);
    }
}

// An empty result means the path belongs to someone else and the caller may go on looking. Once
// the path is under "/api/trtc/" or is the share path, an answer is given in any case: an unknown
// action or a wrong method ends in the 404 at the bottom.
std::optional<FakeResponse> SimulatedMeetingService::handle(const RecordedRequest& request,
                                                            const JsonObject& user)
{
    const QString& path = request.path;
    if (!path.startsWith(QLatin1String("/api/trtc/"))
        && path != QLatin1String("/api/group-meeting-share"))
        return std::nullopt;
    const JsonObject body = request.json();
    const bool post = request.method == "POST";

    if (path == QLatin1String("/api/trtc/token") && post)
        return token(body, user);
    static const QString kSession = QStringLiteral("/api/trtc/session/");
    if (path.startsWith(kSession) && request.method == "PUT") {
        // The id is one segment, decoded alone: an encoded "/" stays part of it.
        const QString segment = path.mid(kSession.size());
        // Checked before decoding, so a raw "/" means a longer path and is refused, while "%2F"
        // passes and is decoded into the id.
        if (segment.isEmpty() || segment.contains(u'/'))
            return errorAnswer(404, QStringLiteral("会议记录不存在"));
        return updateSession(QUrl::fromPercentEncoding(segment.toUtf8()), body, user);
    }
    if (path == QLatin1String("/api/trtc/recording/start") && post)
        return startRecording(body, user);
    if (path == QLatin1String("/api/trtc/recording/stop") && post)
        return stopRecording(body);
    if (path == QLatin1String("/api/group-meeting-share") && post)
        return share(body, user);
    return errorAnswer(404, QStringLiteral("接口不存在：") + path);
}

// Two ways in: with startNew the caller gets the open meeting of the plan or conversation, or a
// new one if there is none; without it the caller must name an existing entry. Both end in a new
// session, even for a member who already has one.
FakeResponse SimulatedMeetingService::token(const JsonObject& body, const JsonObject& user)
{
    // Only a JSON true counts; a text "true" or a number is taken as joining an existing entry.
    const bool startNew = field(body, "startNew").is_bool() && field(body, "startNew").get_bool();
    const QString kind = textValue(field(body, "conversationKind"));
    const QString conversationId = textValue(field(body, "conversationId"));
    const QString conversationKey
        = conversationId.isEmpty() ? QString() : kind + u':' + conversationId;
    const QString planId = textValue(field(body, "planId"));
    const QString userId = textValue(field(user, "id"));

    Entry* entry = nullptr;
    if (startNew) {
        // The open meeting of the same plan or conversation: everyone gets the same room.
        for (Entry& candidate : m_entries) {
            // Empty ids are ruled out first, otherwise two meetings without a plan would match
            // each other. One match is enough: a request with another plan but the same
            // conversation still lands in the open meeting.
            if (!candidate.ended
                && ((!planId.isEmpty() && candidate.planId == planId)
                    || (!conversationKey.isEmpty()
                        && candidate.conversationKey == conversationKey))) {
                entry = &candidate;
                break;
            }
        }
        if (!entry) {
            Entry created;
            // The room number also forms both ids: room 8801 gives entry "me-8801" and record
            // "mr-8801".
            const qint64 room = nextRoom();
            created.id = QStringLiteral("me-%1").arg(room);
            created.recordId = QStringLiteral("mr-%1").arg(room);
            created.roomId = room;
            created.planId = planId;
            created.conversationKey = conversationKey;
            created.starterId = userId;
            m_entries.push_back(created);
            // Taken after push_back, because growing the vector may move the entries. Nothing
            // below adds another, so the pointer holds until the end of the call.
            entry = &m_entries.back();
            JsonObject record;
            record["id"] = fromQString(created.recordId);
            record["type"] = "meeting";
            record["title"] = "视频会议";
            record["roomId"] = room;
            record["meetingEntryId"] = fromQString(created.id);
            record["status"] = "active";
            record["startedByName"] = fromQString(displayName(user));
            record["startedAt"] = fromQString(displayNow());
            record["planId"] = fromQString(planId);
            record["conversationKind"] = fromQString(kind);
            record["conversationId"] = fromQString(conversationId);
            putFirst(created.recordId, std::move(record), QStringLiteral("meeting.created"));
        }
    } else {
        const QString entryId = textValue(field(body, "meetingEntryId"));
        entry = entryById(entryId);
        if (!entry)
            return errorAnswer(404, QStringLiteral("会议入口不存在"));
        // Ended entries stay in the list, so a late join gets this 409 and not the 404 of an
        // unknown id.
        if (entry->ended)
            return errorAnswer(409, QStringLiteral("会议已结束，请重新发起会议"));
    }

    // The counter is shared with the recordings: a first token gives "ms-0001" and a recording
    // started next "rec-0002". Four digits are a minimum width, not a limit.
    const QString sessionId = QStringLiteral("ms-%1").arg(++m_counter, 4, 10, QLatin1Char('0'));
    // Settled once per session and kept there, so that updateSession can check it without looking
    // up the starter again.
    const bool canEnd = entry->starterId == userId || isAdmin(user);
    m_sessions.insert(sessionId, Session{entry->id, userId, canEnd, {}});

    JsonObject answer;
    answer["sdkAppId"] = kSdkAppId;
    answer["userId"] = fromQString(userId);
    answer["userSig"] = fromQString(randomSignature());
    answer["roomId"] = entry->roomId;
    answer["meetingId"] = fromQString(sessionId);
    answer["meetingEntryId"] = fromQString(entry->id);
    answer["canEnd"] = canEnd;
    answer["recordingReady"] = m_recordingReady;
    answer["recordingEnabled"] = true;
    // The entry's own plan wins; the requested one fills in when the meeting was opened from a
    // conversation without a plan. The conversation fields below echo the request instead.
    answer["planId"] = fromQString(entry->planId.isEmpty() ? planId : entry->planId);
    answer["conversationKind"] = fromQString(kind);
    answer["conversationId"] = fromQString(conversationId);
    return FakeResponse::json(200, answer);
}

// Merges the update into the session, then derives the state of the whole meeting from it: "ended"
// closes the entry, "left" gives "active" or "idle", and any other status gives "active".
FakeResponse SimulatedMeetingService::updateSession(const QString& sessionId,
                                                    const JsonObject& body, const JsonObject& user)
{
    const auto session = m_sessions.find(sessionId);
    if (session == m_sessions.end())
        return errorAnswer(404, QStringLiteral("会议记录不存在"));
    const QString status = textValue(field(body, "status"));
    // Refused before the merge below, so a rejected update leaves the session as it was. The role
    // is read afresh from the caller, in addition to the right stored with the session.
    if (status == QLatin1String("ended") && !session->canEnd && !isAdmin(user))
        return errorAnswer(403, QStringLiteral("只有会议发起人或管理员可以结束会议"));
    // Key by key, so an update that carries only the microphone keeps the status sent earlier. The
    // scan for a "left" update relies on that stored status in the other sessions.
    for (const auto& part : body)
        session->fields[part.key()] = part.value();

    Entry* entry = entryById(session->entryId);
    // An update without a status concerns the member alone: the record is neither moved nor
    // announced.
    if (status.isEmpty() || !entry)
        return FakeResponse::json(200, JsonObject{{"ok", true}});

    QString recordStatus = QStringLiteral("active");
    if (status == QLatin1String("ended")) {
        entry->ended = true;
        recordStatus = QStringLiteral("ended");
    } else if (status == QLatin1String("left")) {
        // The room stays active while another member is in it.
        bool someoneIn = false;
        // The leaving session is left out of the count. With two members joined, the first to
        // leave keeps the record "active" and the second turns it "idle". Idle does not end the
        // entry, so it can still be joined.
        for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
            if (it.key() != sessionId && it->entryId == entry->id
                && textValue(field(it->fields, "status")) == QLatin1String("joined"))
                someoneIn = true;
        }
        recordStatus = someoneIn ? QStringLiteral("active") : QStringLiteral("idle");
    }
    JsonObject* record = recordById(entry->recordId);
    // Copied, because putFirst erases the original from the list and the pointer is void from then
    // on. If the record has gone from the document, a minimal one is built again from the entry.
    JsonObject updated = record ? *record : JsonObject{};
    if (!record) {
        updated["id"] = fromQString(entry->recordId);
        updated["type"] = "meeting";
        updated["roomId"] = entry->roomId;
        updated["meetingEntryId"] = fromQString(entry->id);
    }
    updated["status"] = fromQString(recordStatus);
    updated["meetingId"] = fromQString(sessionId);
    if (recordStatus == QLatin1String("ended"))
        updated["endedAt"] = fromQString(displayNow());
    putFirst(entry->recordId, std::move(updated), QStringLiteral("meeting.updated"));
    return FakeResponse::json(200, JsonObject{{"ok", true}});
}

FakeResponse SimulatedMeetingService::startRecording(const JsonObject& body, const JsonObject& user)
{
    // Follows the switch set by setRecordingReady, the same one token reports as "recordingReady".
    if (!m_recordingReady)
        return errorAnswer(409, QStringLiteral("云端录制未就绪：请检查后台 TRTC 云 API 配置。"));
    const JsonValue& roomId = field(body, "roomId");
    if (textValue(roomId).isEmpty())
        return errorAnswer(400, QStringLiteral("缺少房间号"));
    const QString taskId = QStringLiteral("rec-%1").arg(++m_counter, 4, 10, QLatin1Char('0'));
    JsonObject record;
    record["id"] = fromQString(taskId);
    record["type"] = "cloud_recording";
    record["title"] = "云端录制";
    record["taskId"] = fromQString(taskId);
    // The room is taken as sent and not matched against the open meetings, so a recording can
    // start for any non-empty room id.
    record["roomId"] = roomValue(roomId);
    record["planId"] = fromQString(textValue(field(body, "planId")));
    record["status"] = "recording";
    record["startedByName"] = fromQString(displayName(user));
    record["startedAt"] = fromQString(displayNow());
    putFirst(taskId, std::move(record), QStringLiteral("recording.started"));
    return FakeResponse::json(200, JsonObject{{"taskId", fromQString(taskId)}});
}

FakeResponse SimulatedMeetingService::stopRecording(const JsonObject& body)
{
    const QString taskId = textValue(field(body, "taskId"));
    JsonObject* record = taskId.isEmpty() ? nullptr : recordById(taskId);
    // Meeting records share the list, so the type is checked too: an id such as "mr-8801" is
    // answered as an unknown task.
    if (!record || textValue(field(*record, "type")) != QLatin1String("cloud_recording"))
        return errorAnswer(404, QStringLiteral("录制任务不存在"));
    JsonObject updated = *record;
    updated["status"] = "stopped";
    updated["endedAt"] = fromQString(displayNow());
    putFirst(taskId, std::move(updated), QStringLiteral("recording.stopped"));
    return FakeResponse::json(200, JsonObject{{"status", "stopped"}});
}

FakeResponse SimulatedMeetingService::share(const JsonObject& body, const JsonObject& user)
{
    const QString entryId = textValue(field(body, "meetingEntryId"));
    if (!entryById(entryId))
        return errorAnswer(404, QStringLiteral("会议入口不存在"));
    const JsonArray* targets = arrayOrNull(field(body, "targetGroupIds"));
    if (!targets || targets->empty())
        return errorAnswer(400, QStringLiteral("请选择要分享的服务群"));
    const QString roomId = textValue(field(body, "roomId"));
    int shared = 0;
    for (const JsonValue& target : *targets) {
        JsonObject card;
        card["groupId"] = fromQString(textValue(target));
        card["kind"] = "meeting";
        card["meetingRoomId"] = fromQString(roomId);
        card["meetingEntryId"] = fromQString(entryId);
        card["text"] = fromQString(QStringLiteral("分享了视频会议 · 房间 ") + roomId);
        // A group that refuses its card does not stop the others; it is merely not counted. Three
        // targets with one refusal answer ok with "shared" 2.
        if (m_hooks.postGroupCard(textValue(field(user, "id")), card).status == 200)
            ++shared;
    }
    return FakeResponse::json(200, JsonObject{{"ok", true}, {"shared", shared}});
}

// A missing or mistyped list is replaced by an empty one, so callers can iterate and insert
// without checks. The reference points into the document itself.
JsonArray& SimulatedMeetingService::records()
{
    JsonValue& value = m_document["meetingRecords"];
    if (!value.is_array())
        value = JsonArray();
    return value.get_array();
}

JsonObject* SimulatedMeetingService::recordById(const QString& id)
{
    for (JsonValue& value : records()) {
        if (JsonObject* record = value.if_object(); record && textValue(field(*record, "id")) == id)
            return record;
    }
    return nullptr;
}

// Takes the record by value, so it may be a changed copy of the one erased here. The announcement
// comes last, when the document already shows the new state; the announce hook may be left empty.
void SimulatedMeetingService::putFirst(const QString& id, JsonObject record,
                                       const QString& eventType)
{
    JsonArray& list = records();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (const JsonObject* existing = it->if_object();
            existing && textValue(field(*existing, "id")) == id) {
            list.erase(it);
            break;
        }
    }
    list.insert(list.begin(), std::move(record));
    if (m_hooks.announce)
        m_hooks.announce(eventType, id);
}

// The pointer is good until token adds the next entry. Null for an unknown id.
SimulatedMeetingService::Entry* SimulatedMeetingService::entryById(const QString& id)
{
    for (Entry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Skips rooms used by known entries, ended ones included. If the document already holds 8801 and
// 8802, the first call gives 8803 and leaves m_room at 8804.
qint64 SimulatedMeetingService::nextRoom()
{
    const auto taken = [this](qint64 room) {
        for (const Entry& entry : m_entries) {
            if (intValue(entry.roomId) == room)
                return true;
        }
        return false;
    };
    while (taken(m_room))
        ++m_room;
    return m_room++;
}

}  // namespace taliro::platformsim
