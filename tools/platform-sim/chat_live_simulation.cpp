// The simulator's live chat: scripted replies a few seconds after the signed-in user writes to a
// contact or a group, the contact who has left (direct messages refused), and the message
// actions (favourite, speech-to-text, forward). Every change is announced on the event stream.

#include "platform_simulator.h"

#include "core/chat/workspace_conversation.h"
#include "core/json/lenient.h"

#include <QRandomGenerator>

#include <array>

namespace taliro::platformsim {

using testing::FakeResponse;

namespace {

FakeResponse chatError(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

// Takes the clock's current time, unlike the sample data, which is dated from a given moment. The
// explicit offset keeps both in the same text form.
QString chatIsoNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

QString chatClock()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
}

// Works on any list of maps with an "id", and is used for groups, contacts and users as well as
// messages. The pointer leads into the document, so writing through it changes the stored entry,
// and it must not be used after the list has been altered. The result is null when the value is no
// list or nothing matches.
JsonObject* messageIn(JsonValue& list, const QString& id)
{
    if (JsonArray* array = list.if_array()) {
        for (JsonValue& entry : *array) {
            if (JsonObject* map = entry.if_object(); map && textValue(field(*map, "id")) == id)
                return map;
        }
    }
    return nullptr;
}

// Chosen by the running counter modulo 10, so the answers come in a fixed rotation and not at
// random.
constexpr std::array<const char*, 10> kDirectReplies{{
    "收到，我这边马上确认一下。",
    "好的，没问题，稍后给您回复。",
    "明白了，我今天下班前整理好发您。",
    "谢谢提醒！我会跟进这件事。",
    "可以的，时间就按您说的安排。",
    "这个我需要和家长再沟通一下，晚点答复您。",
    "好嘞，资料我已经上传到群文件了。",
    "了解，下节课我会重点讲这一部分。",
    "辛苦了！有需要随时找我。",
    "没问题，我先记下来，明天一早处理。",
}};

constexpr std::array<const char*, 10> kGroupReplies{{
    "收到，谢谢老师！",
    "好的，孩子今晚会按时完成。",
    "明白，我们在家也会督促。",
    "这个安排很好，辛苦各位老师了。",
    "老师，这部分能再发一份讲义吗？",
    "已经看到了，周末一起复习。",
    "收到，我整理好后发到群里。",
    "好的，准时参加。",
    "谢谢分享，对孩子帮助很大！",
    "了解，有问题我再在群里问。",
}};

constexpr const char* kTranscriptions[] = {
    "老师您好，孩子今天的作业已经完成了，麻烦您有空看一下。",
    "我们周六上午有时间，课程可以安排在十点。",
    "这次测评的错题我已经整理好了，明天课上一起讲。",
};

}  // namespace

// Negative values become 0 and a maximum below the minimum is raised to it, so 500 and 200 both
// end up as 500. scheduleChatReply relies on this order when it draws a delay.
void PlatformSimulator::setChatReplyDelay(int minimumMs, int maximumMs)
{
    m_chatReplyMinMs = std::max(0, minimumMs);
    m_chatReplyMaxMs = std::max(m_chatReplyMinMs, maximumMs);
}

// Gives the 403 answer for a departed contact and nothing otherwise. An id that is not among the
// contacts is let through. Just "toUserId" is read from the body.
std::optional<FakeResponse> PlatformSimulator::refuseDepartedContact(const JsonObject& body) const
{
    const QString target = textValue(field(body, "toUserId"));
    for (const JsonObject& contact : listOfMaps(field(m_document, "contactUsers"))) {
        if (textValue(field(contact, "id")) == target
            && textValue(field(contact, "status")) == QLatin1String("departed"))
            return chatError(403, QStringLiteral("对方已离职，消息未送达"));
    }
    return std::nullopt;
}

void PlatformSimulator::scheduleChatReply(const QString& userId, bool group, const QString& target)
{
    // The upper bound of the draw is exclusive, hence the + 1 that makes the maximum reachable.
    // Equal limits skip the draw and give a fixed delay.
    const int delay = m_chatReplyMinMs == m_chatReplyMaxMs
        ? m_chatReplyMinMs
        : int(QRandomGenerator::global()->bounded(m_chatReplyMinMs, m_chatReplyMaxMs + 1));
    // The arguments are captured by value because the references are gone by the time the timer
    // fires. Passing `this` as context drops the call if the simulator is destroyed first.
    QTimer::singleShot(delay, this,
                       [this, userId, group, target] { postChatReply(userId, group, target); });
}

void PlatformSimulator::postChatReply(const QString& userId, bool group, const QString& target)
{
    // The counter is shared with chatMessageAction, which keeps the generated ids apart. It also
    // picks the sender and the text, and it moves on even when no reply is posted.
    const qint64 n = ++m_generated;
    JsonObject message;
    message["id"] = fromQString(QStringLiteral("sim-reply-%1").arg(n));
    if (group) {
        // Looked up when the timer fires, not when the reply was scheduled; if the group is gone
        // by then, nothing is posted.
        const JsonObject* found = messageIn(m_document["serviceGroups"], target);
        if (!found)
            return;
        // A member other than the writer, in turn.
        QStringList others;
        if (const JsonArray* members = field(*found, "memberUserIds").if_array()) {
            for (const JsonValue& member : *members) {
                if (const QString id = textValue(member); !id.isEmpty() && id != userId)
                    others << id;
            }
        }
        if (others.isEmpty())
            return;
        // With six other members and n = 8 the one at index 2 answers. Empty ids were left out
        // above, so each candidate has an id to look up.
        const JsonObject sender = userById(others[int(n % others.size())]);
        message["groupId"] = fromQString(target);
        message["userId"] = field(sender, "id");
        message["by"] = fromQString(displayName(sender));
        message["role"] = fromQString(textValue(field(sender, "role")));
        message["kind"] = "message";
        message["text"] = kGroupReplies[std::size_t(n) % kGroupReplies.size()];
    } else {
        const JsonObject* contact = messageIn(m_document["contactUsers"], target);
        // The entry in the contact list is preferred, and the user directory is asked just when
        // the target is not a contact.
        const JsonObject sender = contact ? *contact : userById(target);
        message["fromUserId"] = fromQString(target);
        message["toUserId"] = fromQString(userId);
        message["fromName"] = fromQString(displayName(sender));
        message["by"] = fromQString(displayName(sender));
        message["role"] = fromQString(textValue(field(sender, "role")));
        message["kind"] = "message";
        message["text"] = kDirectReplies[std::size_t(n) % kDirectReplies.size()];
    }
    message["createdAt"] = fromQString(chatIsoNow());
    message["at"] = fromQString(chatClock());
    const char* key = group ? "groupMessages" : "directMessages";
    JsonArray& list = listIn(key);
    // Put at the front because the message lists are kept newest first.
    list.insert(list.begin(), std::move(message));
    keepGenerated(key);
    documentChanged();
    // The event names the group for a group reply, but for a direct one the user who receives it,
    // not the contact who sent it.
    publishEvent(group ? QStringLiteral("group-messages") : QStringLiteral("direct-messages"),
                 QStringLiteral("message.created"), group ? target : userId,
                 {QStringLiteral("chat")});
}

// Checks the request first, then finds the message, and only then looks at the action, so an
// unknown action on a missing message is answered with 404. Each branch changes the document,
// reports the change, publishes an event and returns the new state.
FakeResponse PlatformSimulator::chatMessageAction(const QString& userId, const JsonObject& body)
{
    const QString action = textValue(field(body, "action"));
    const QString sourceKind = textValue(field(body, "sourceKind"));
    const QString messageId = textValue(field(body, "messageId"));
    if (messageId.isEmpty()
        || (sourceKind != QLatin1String("group") && sourceKind != QLatin1String("direct")))
        return chatError(400, QStringLiteral("缺少消息"));
    const bool group = sourceKind == QLatin1String("group");
    const char* key = group ? "groupMessages" : "directMessages";
    JsonObject* message = messageIn(m_document[key], messageId);
    if (!message)
        return chatError(404, QStringLiteral("消息不存在"));
    const QString eventType
        = group ? QStringLiteral("group-messages") : QStringLiteral("direct-messages");

    if (action == QLatin1String("favorite")) {
        // For a group message this gives text such as "chat:group:gm-1002-voice-1", so equal ids
        // in the two kinds of chat stay distinct.
        const QString favoriteKey = QStringLiteral("chat:") + sourceKind + u':' + messageId;
        const JsonObject user = userById(userId);
        JsonArray favorites;
        if (const JsonArray* old = field(user, "favorites").if_array())
            favorites = *old;
        const auto found
            = std::find_if(favorites.begin(), favorites.end(),
                           [&](const JsonValue& entry) { return textValue(entry) == favoriteKey; });
        // The action is a toggle: a key that is not in the list is added, one that is there is
        // removed. The flag is taken before the list changes, as `found` may not be valid
        // afterwards, and it tells the client the new state.
        const bool favorite = found == favorites.end();
        if (favorite)
            favorites.emplace_back(fromQString(favoriteKey));
        else
            favorites.erase(found);
        // The user map in the directory and, for the demo's own user, the document's "currentUser".
        if (JsonObject* user = messageIn(m_document["users"], userId))
            (*user)["favorites"] = favorites;
        // The signed-in user is stored twice, so this copy has to be updated too or the two would
        // disagree.
        if (JsonValue& current = m_document["currentUser"];
            current.is_object() && textValue(field(current.get_object(), "id")) == userId)
            current.get_object()["favorites"] = favorites;
        documentChanged();
        publishEvent(QStringLiteral("favorites"), QStringLiteral("favorite.updated"), favoriteKey,
                     {QStringLiteral("user")});
        return FakeResponse::json(200,
                                  JsonObject{{"favorite", favorite}, {"favorites", favorites}});
    }
    if (action == QLatin1String("transcribe")) {
        // Other messages are refused with 400. A voice message that already has a transcript gets
        // a new one, the next of the three in rotation.
        if (!isVoiceMessage(*message))
            return chatError(400, QStringLiteral("只能转写语音消息"));
        (*message)["transcription"]
            = kTranscriptions[std::size_t(++m_generated) % std::size(kTranscriptions)];
        documentChanged();
        publishEvent(eventType, QStringLiteral("message.updated"), messageId,
                     {QStringLiteral("chat")});
        return FakeResponse::json(200, JsonObject{{"ok", true}, {"message", *message}});
    }
    if (action == QLatin1String("forward")) {
        const QString targetKind = textValue(field(body, "targetKind"));
        const QString targetId = textValue(field(body, "targetId"));
        const bool toGroup = targetKind == QLatin1String("group");
        if (targetId.isEmpty() || (!toGroup && targetKind != QLatin1String("direct")))
            return chatError(400, QStringLiteral("请选择转发目标"));
        if (toGroup && !messageIn(m_document["serviceGroups"], targetId))
            return chatError(404, QStringLiteral("服务群不存在"));
        if (!toGroup) {
            // The check needs no more than the target id, so a map with that single key is enough.
            // This applies the same refusal to forwarded messages.
            if (auto refused
                = refuseDepartedContact(JsonObject{{"toUserId", fromQString(targetId)}}))
                return *refused;
        }
        const JsonObject me = userById(userId);
        JsonObject copy;
        copy["id"] = fromQString(QStringLiteral("sim-fw-%1").arg(++m_generated));
        // Just the content is taken over, and keys the source lacks are skipped. Sender, target,
        // id and times are set anew below, and payment details are not carried along. An
        // attachment is passed on by its names; no bytes are copied here.
        for (const char* kept : {"kind", "text", "fileOriginalName", "fileMimeType",
                                 "fileStorageName", "transcription"}) {
            if (const JsonValue& value = field(*message, kept); !value.is_null())
                copy[kept] = value;
        }
        if (toGroup) {
            copy["groupId"] = fromQString(targetId);
            copy["userId"] = fromQString(userId);
        } else {
            copy["fromUserId"] = fromQString(userId);
            copy["toUserId"] = fromQString(targetId);
            copy["fromName"] = fromQString(displayName(me));
        }
        copy["by"] = fromQString(displayName(me));
        copy["role"] = fromQString(textValue(field(me, "role")));
        // Names the message that was forwarded directly, so a copy of a copy points to the first
        // copy and not to the start of the chain.
        copy["forwardedFrom"] = fromQString(messageId);
        copy["createdAt"] = fromQString(chatIsoNow());
        copy["at"] = fromQString(chatClock());
        const char* targetKey = toGroup ? "groupMessages" : "directMessages";
        JsonArray& list = listIn(targetKey);
        // The source may be in this same list, where an insert can move its entry. `message` is
        // therefore not used from here on, and the answer is built from `copy`.
        list.insert(list.begin(), copy);
        keepGenerated(targetKey);
        documentChanged();
        publishEvent(toGroup ? QStringLiteral("group-messages") : QStringLiteral("direct-messages"),
                     QStringLiteral("message.created"), targetId, {QStringLiteral("chat")});
        return FakeResponse::json(200, JsonObject{{"ok", true}, {"message", copy}});
    }
    // Reached for an action other than the three above, once the message itself has been found.
    return chatError(400, QStringLiteral("不支持的消息操作"));
}

}  // namespace taliro::platformsim
