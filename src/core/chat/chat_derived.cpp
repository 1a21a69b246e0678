/*
 * Turns the chat's JSON maps into the lists, labels, previews and flags its views show, keeping
 * nothing between calls but constants. Sidebar lists travel as pointers: chatConversationEntries
 * collects them, filterChatGroups or filterChatContacts narrows them, and both end in
 * sortChatConversations; the overloads on whole maps wrap these and copy the result. The pointers
 * reach into the caller's JSON, which has to outlive them unchanged. A conversation key built from
 * kind and id ties an entry to its directory record, pin, read mark and indexed messages. Where a
 * separately loaded context exists, the group lookups take it over the document.
 */
#include "core/chat/chat_derived.h"

#include "core/attachments/file_types.h"
#include "core/json/lenient.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace taliro {

namespace {

// The field reader for nearly all code below, whose callers treat an empty result as "no value"
// and go on to their next source or fallback label.
QString text(const JsonObject& map, const char* key)
{
    return textValue(field(map, key));
}

// The last sort key of a conversation: groups compare by their raw "name", contacts by the display
// name.
QString conversationName(const JsonObject& entry, const QString& kind)
{
    return kind == QLatin1String(chatkind::kGroup) ? text(entry, "name") : displayName(entry);
}

// kUserId wins over kFromUserId; the result may be empty when neither holds text, and the person
// lookup then runs with an empty id.
QString senderId(const JsonObject& message)
{
    const QString user = text(message, messagekey::kUserId);
    return user.isEmpty() ? text(message, messagekey::kFromUserId) : user;
}

}  // namespace

// The label is more than decoration: filterChatGroups searches it too, so rewording one changes
// which queries find a group. An unknown or empty type takes the last label.
QString chatGroupType(const JsonObject& group)
{
    const QString type = text(group, "type");
    if (type == QLatin1String("trial_reception"))
        return QStringLiteral("体验课接待群");
    if (type == QLatin1String("trial_service"))
        return QStringLiteral("体验课服务群");
    if (type == QLatin1String("formal_service"))
        return QStringLiteral("正式专属群");
    if (type == QLatin1String("trial_big_class"))
        return QStringLiteral("体验课大课群");
    return QStringLiteral("班级群");
}

// Only the order of the numbers counts. The three sales roles share rank 3 and so mix by name
// among themselves; an unknown role gets 9 and lands behind student (5).
int chatRoleOrder(const QString& role)
{
    if (role == QLatin1String("advisor"))
        return 0;
    if (role == QLatin1String("planner"))
        return 1;
    if (role == QLatin1String("teacher"))
        return 2;
    if (role == QLatin1String("sales") || role == QLatin1String("sales_b")
        || role == QLatin1String("sales_c"))
        return 3;
    if (role == QLatin1String("parent"))
        return 4;
    if (role == QLatin1String("student"))
        return 5;
    return 9;
}

// The order of the checks is the priority when a message fits several: a payment order with a
// meeting room shows the payment line, and a voice message with a file never reaches the file
// branch.
QString chatSidebarPreview(const JsonObject* message)
{
    if (!message)
        return QStringLiteral("暂无消息");
    if (text(*message, messagekey::kKind) == QLatin1String("payment_order"))
        return QStringLiteral("课程收费待处理");
    if (!text(*message, messagekey::kMeetingRoomId).isEmpty())
        return QStringLiteral("发起了视频会议");
    if (isVoiceMessage(*message)) {
        const QString transcript = text(*message, messagekey::kTranscription);
        if (!transcript.isEmpty())
            return QStringLiteral("语音转文字：") + transcript;
        const QString body = text(*message, messagekey::kText);
        return body.isEmpty() ? QStringLiteral("语音消息") : body;
    }
    // Direction controls such as U+202E can make a file name read with another ending than it has,
    // so they are taken out before the name is shown.
    const QString file = text(*message, messagekey::kFileOriginalName);
    if (!file.isEmpty())
        return QStringLiteral("上传了 ") + withoutBidiControls(file);
    // No file is attached at this point, so chatShownText would give this same raw text.
    const QString body = text(*message, messagekey::kText);
    return body.isEmpty() ? QStringLiteral("新消息") : body;
}

QString unreadPillText(qint64 count)
{
    if (count <= 0)
        return QString();
    // 99 still shows as "99"; 100 is the first count to turn into "99+".
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

const JsonObject* chatPersonById(const ChatPeople& people, const QString& id)
{
    return people.byId(id);
}

QString chatSidebarQuery(const QString& conversationSearch, const QString& listFilter)
{
    // Two blank inputs trim to an empty query, which the filters read as "keep everything". Two
    // filled ones become a single phrase: "Li" and "Math" give "li math", which has to occur in
    // that order and spacing.
    return (conversationSearch + u' ' + listFilter).trimmed().toLower();
}

std::vector<const JsonObject*> chatConversationEntries(const JsonValue& list,
                                                       const std::optional<QString>& excludedId)
{
    // Static because pointers to it are handed out and have to stay valid after the return;
    // several non-map entries share this one address.
    static const JsonObject kEmpty;
    std::vector<const JsonObject*> out;
    // A value that is not an array gives an empty list.
    if (const JsonArray* array = list.if_array()) {
        out.reserve(array->size());
        for (const JsonValue& value : *array) {
            const JsonObject* entry = value.if_object();
            if (!entry)
                entry = &kEmpty;
            if (!excludedId || text(*entry, "id") != *excludedId)
                out.push_back(entry);
        }
    }
    return out;
}

void sortChatConversations(std::vector<const JsonObject*>& list, const QString& kind,
                           const ChatListMarks& marks)
{
    // The sort keys are worked out once per entry, so the comparisons need no directory lookups or
    // name building of their own. The pointers in the list must not be null.
    struct Keyed
    {
        bool pinned;
        std::optional<qint64> time;
        QString name;
        const JsonObject* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(list.size());
    // One key text, its id part written anew for each entry (no text made per entry for it).
    QString key = conversationKey(kind, QString());
    // Relies on a key being the kind's prefix followed by the bare id at the very end. If
    // conversationKey ever puts something after the id, this shortcut builds wrong keys and the
    // pins and times are missed.
    const qsizetype prefix = key.size();
    for (const JsonObject* entry : list) {
        key.truncate(prefix);
        key.append(text(*entry, "id"));
        std::optional<qint64> time;
        // A directory entry without a time leaves `time` unset, just like a conversation the
        // directory does not know.
        if (const auto found = marks.directory.constFind(key);
            found != marks.directory.cend() && found->updatedAt())
            time = found->updatedAt()->microsecondsSinceEpoch;
        keyed.push_back(
            Keyed{marks.pinned.contains(key), time, conversationName(*entry, kind), entry});
    }
    // A pinned chat without a time comes before an unpinned one updated just now, as the pin is
    // compared first. Entries equal in pin, time and name keep their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        if (a.time.has_value() != b.time.has_value())
            return a.time.has_value();
        // Either both times are set or neither is, since the check above has returned otherwise;
        // testing a.time therefore covers reading b.time. Two untimed entries fall through to the
        // name.
        if (a.time && *a.time != *b.time)
            return *a.time > *b.time;
        // QString's operator< compares code units, not by locale, so Chinese names follow their
        // Unicode values rather than their pronunciation.
        return a.name < b.name;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].entry;
}

std::vector<const JsonObject*> filterChatGroups(std::vector<const JsonObject*> groups,
                                                const QString& query, const ChatListMarks& marks)
{
    // The haystack is lower-cased here but the query is not: a query with capitals, such as
    // "Math", would match nothing. An empty query skips the filter, yet the list is still sorted.
    if (!query.isEmpty()) {
        std::erase_if(groups, [&](const JsonObject* group) {
            return !(text(*group, "name") + u' ' + chatGroupType(*group)).toLower().contains(query);
        });
    }
    sortChatConversations(groups, QString::fromLatin1(chatkind::kGroup), marks);
    return groups;
}

std::vector<const JsonObject*> filterChatContacts(std::vector<const JsonObject*> contacts,
                                                  const QString& query, const ChatListMarks& marks)
{
    if (!query.isEmpty()) {
        // Contacts are also found by account and by the label of their role. The name searched is
        // the raw "name", whereas the sort uses the display name.
        std::erase_if(contacts, [&](const JsonObject* contact) {
            const QString hay = text(*contact, "name") + u' ' + text(*contact, "account") + u' '
                + roleName(text(*contact, "role"));
            return !hay.toLower().contains(query);
        });
    }
    sortChatConversations(contacts, QString::fromLatin1(chatkind::kDirect), marks);
    return contacts;
}

namespace {

// The pointers hold only while the vector is neither resized nor destroyed.
std::vector<const JsonObject*> pointersTo(const std::vector<JsonObject>& list)
{
    std::vector<const JsonObject*> out;
    out.reserve(list.size());
    for (const JsonObject& entry : list)
        out.push_back(&entry);
    return out;
}

std::vector<JsonObject> copiesOf(const std::vector<const JsonObject*>& list)
{
    std::vector<JsonObject> out;
    out.reserve(list.size());
    for (const JsonObject* entry : list)
        out.push_back(*entry);
    return out;
}

}  // namespace

void sortChatConversations(std::vector<JsonObject>& list, const QString& kind,
                           const ChatListMarks& marks)
{
    std::vector<const JsonObject*> order = pointersTo(list);
    sortChatConversations(order, kind, marks);
    // copiesOf builds the complete new vector before the assignment replaces the old elements,
    // which `order` still points into.
    list = copiesOf(order);
}

std::vector<JsonObject> filterChatGroups(std::vector<JsonObject> groups, const QString& query,
                                         const ChatListMarks& marks)
{
    // `groups` is this call's own copy and lives until the result is built, so the pointers into
    // it stay valid through filter, sort and copy.
    return copiesOf(filterChatGroups(pointersTo(groups), query, marks));
}

std::vector<JsonObject> filterChatContacts(std::vector<JsonObject> contacts, const QString& query,
                                           const ChatListMarks& marks)
{
    return copiesOf(filterChatContacts(pointersTo(contacts), query, marks));
}

bool isChatUnreadAfterRead(const QString& readMark, const JsonObject& message)
{
    const auto mark = parseAppDateTime(jsonText(readMark));
    // A time that cannot be parsed, on either side, leaves the message unread, so bad data shows a
    // message as new rather than hiding it.
    const auto created = parseAppDateTime(field(message, messagekey::kCreatedAt));
    if (!mark || !created)
        return true;
    // Strictly later: a message created at the very microsecond of the mark counts as read.
    return created->microsecondsSinceEpoch > mark->microsecondsSinceEpoch;
}

QString chatLatestText(const ChatConversationFacts& facts, const QString& kind, const QString& id)
{
    const QString key = conversationKey(kind, id);
    // An entry with an empty text does not settle the matter; the index is asked then.
    // chatUnreadCount differs, where the mere presence of an entry decides.
    if (const auto found = facts.directory.constFind(key);
        found != facts.directory.cend() && !found->lastMessageText().isEmpty())
        return found->lastMessageText();
    return facts.messages.latestPreview(key);
}

qint64 chatUnreadCount(const ChatConversationFacts& facts, const QString& kind, const QString& id)
{
    const QString key = conversationKey(kind, id);
    // A directory count of 0 is final, even if the indexed messages would give more.
    if (const auto found = facts.directory.constFind(key); found != facts.directory.cend())
        return found->unreadCount();
    return facts.messages.unreadAfter(key,
                                      textValue(field(facts.locallyReadAt, key.toStdString())));
}

std::vector<JsonObject> chatGroupMembers(const JsonObject& group, const ChatPeople& people,
                                         const JsonObject* memberContext, const QString& query)
{
    std::vector<JsonObject> members;
    // A loaded context decides even when its member list is empty; "memberUserIds" is not
    // consulted then.
    if (memberContext) {
        members = listOfMaps(field(*memberContext, "members"));
    } else if (const JsonArray* ids = arrayOrNull(field(group, "memberUserIds"))) {
        // Walking the people against a set keeps their order, lets an id listed twice add nobody
        // twice, and leaves out ids without a known person.
        QSet<QString> wanted;
        for (const JsonValue& id : *ids)
            wanted.insert(textValue(id));
        for (std::size_t i = 0; i < people.size(); ++i) {
            if (wanted.contains(people.idAt(i)))
                members.push_back(people[i]);
        }
    }
    const QString needle = query.trimmed().toLower();
    if (!needle.isEmpty()) {
        std::erase_if(members, [&](const JsonObject& member) {
            return !(text(member, "name") + u' ' + roleName(text(member, "role")))
                        .toLower()
                        .contains(needle);
        });
    }
    // Sorted after filtering, by rank and then display name: an advisor comes before a teacher
    // whatever their names, and two teachers go by name.
    std::stable_sort(members.begin(), members.end(), [](const JsonObject& a, const JsonObject& b) {
        const int ra = chatRoleOrder(text(a, "role"));
        const int rb = chatRoleOrder(text(b, "role"));
        if (ra != rb)
            return ra < rb;
        return displayName(a) < displayName(b);
    });
    return members;
}

bool canManageChatGroup(const JsonObject& user, const JsonObject& group)
{
    // The two admin roles may manage every group, an advisor only one whose "memberUserIds" holds
    // their own id, other roles none. The ids come from the map passed in, so membership from a
    // member context counts only if the caller has merged it with chatGroupWithMemberContext.
    const QString role = text(user, "role");
    if (role == QLatin1String("tenant_admin") || role == QLatin1String("admin"))
        return true;
    if (role != QLatin1String("advisor"))
        return false;
    const QString me = text(user, "id");
    if (const JsonArray* ids = arrayOrNull(field(group, "memberUserIds"))) {
        return std::any_of(ids->begin(), ids->end(),
                           [&](const JsonValue& id) { return textValue(id) == me; });
    }
    return false;
}

bool canUseAiFeedback(const JsonObject& user)
{
    // Not the same set as in canManageChatGroup: advisor is missing here, while teacher and
    // planner are included.
    const QString role = text(user, "role");
    return role == QLatin1String("tenant_admin") || role == QLatin1String("admin")
        || role == QLatin1String("teacher") || role == QLatin1String("planner");
}

JsonObject chatGroupWithMemberContext(const JsonObject& group, const JsonObject* memberContext)
{
    if (!memberContext)
        return group;
    const JsonObject* over = objectOrNull(field(*memberContext, "group"));
    if (!over || over->empty())
        return group;
    // The overlay is shallow: a key in `over` replaces the group's value whole. {name: A,
    // memberUserIds: [1, 2]} under {memberUserIds: [3]} gives {name: A, memberUserIds: [3]}.
    JsonObject out = group;
    for (const auto& entry : *over)
        out[entry.key()] = entry.value();
    return out;
}

QString chatSearchHaystack(const JsonObject& message, const ChatPeople& people)
{
    const JsonObject* person = chatPersonById(people, senderId(message));
    // The role written on the message wins; the sender's present role only fills in when that
    // gives no label.
    QString role = roleName(text(message, messagekey::kRole));
    if (role.isEmpty() && person)
        role = roleName(text(*person, "role"));
    // The voice words let a search for "voice" or "audio" find messages whose text holds neither.
    // Parts are joined with blanks, so a query containing a blank can match across two
    // neighbouring fields.
    const QStringList parts{
        chatShownText(message),
        withoutBidiControls(text(message, messagekey::kFileOriginalName)),
        text(message, messagekey::kFileMimeType),
        text(message, messagekey::kMeetingRoomId),
        text(message, messagekey::kKind) == QLatin1String("voice")
            ? QStringLiteral("语音 音频 voice audio")
            : QString(),
        text(message, messagekey::kBy),
        person ? displayName(*person) : QStringLiteral("用户"),
        role,
    };
    return parts.join(u' ').toLower();
}

QString chatSearchSenderName(const JsonObject& message, const ChatPeople& people)
{
    // The name stored on the message goes first, so a message whose sender is not among the people
    // can still show one.
    const QString by = text(message, messagekey::kBy);
    if (!by.isEmpty())
        return by;
    const JsonObject* person = chatPersonById(people, senderId(message));
    return person ? displayName(*person) : displayName(JsonObject());
}

QString chatSearchPreview(const JsonObject& message)
{
    QStringList parts{chatShownText(message)};
    if (isVoiceMessage(message))
        parts << QStringLiteral("语音消息");
    const QString file = text(message, messagekey::kFileOriginalName);
    if (!file.isEmpty())
        parts << QStringLiteral("附件：") + withoutBidiControls(file);
    const QString room = text(message, messagekey::kMeetingRoomId);
    if (!room.isEmpty())
        parts << QStringLiteral("会议房间：") + room;
    // The shown text is added even when empty and would leave a leading separator. A voice message
    // without text but with a.m4a becomes "语音消息 · 附件：a.m4a".
    parts.removeIf([](const QString& part) { return part.trimmed().isEmpty(); });
    return parts.isEmpty() ? QStringLiteral("聊天记录") : parts.join(QStringLiteral(" · "));
}

QString chatMessagePreview(const JsonObject& message)
{
    // Voice is settled first, so its file name or meeting room does not appear. Unlike
    // chatSidebarPreview, a missing transcript does not fall back to the message's text.
    if (isVoiceMessage(message)) {
        const QString transcript = text(message, messagekey::kTranscription);
        return transcript.isEmpty() ? QStringLiteral("语音消息")
                                    : QStringLiteral("语音转文字：") + transcript;
    }
    const QString room = text(message, messagekey::kMeetingRoomId);
    if (!room.isEmpty())
        return QStringLiteral("TRTC 视频会议 · 房间 ") + room;
    const QString body = chatShownText(message);
    const QString file = withoutBidiControls(text(message, messagekey::kFileOriginalName));
    // Text "hi" with a.pdf gives "hi · a.pdf"; the prefix "附件：" is used only when there is no
    // text.
    if (!file.isEmpty())
        return body.isEmpty() ? QStringLiteral("附件：") + file
                              : body + QStringLiteral(" · ") + file;
    return body.isEmpty() ? QStringLiteral("聊天消息") : body;
}

QString chatShownText(const JsonObject& message)
{
    // Search, previews and display share this form, so a query is matched against the text as it
    // is shown. Without a file the text passes unchanged.
    const QString body = text(message, messagekey::kText);
    return text(message, messagekey::kFileOriginalName).isEmpty() ? body
                                                                  : withoutBidiControls(body);
}

QString chatSearchSummary(std::size_t count)
{
    return count == 0
        ? QStringLiteral("未找到相关聊天记录")
        : QStringLiteral("找到 ") + QString::number(count) + QStringLiteral(" 条聊天记录");
}

QString chatHeaderTitle(const JsonObject* group, const JsonObject* contact)
{
    // The group wins if both are given. The placeholder depends on the chosen name being empty, as
    // with a group that has no name, and not on the pointers.
    const QString title
        = group ? text(*group, "name") : displayName(contact ? *contact : JsonObject());
    return title.isEmpty() ? QStringLiteral("选择一个会话") : title;
}

QString chatHeaderSubtitle(const JsonObject* group, const JsonObject* contact,
                           std::size_t memberCount)
{
    if (group) {
        return QStringLiteral("群成员 ") + QString::number(memberCount) + QStringLiteral(" 人 | ")
            + chatGroupType(*group);
    }
    const QString role = contact ? text(*contact, "role") : QString();
    return roleName(role) + QStringLiteral(" · 私聊");
}

QString chatSourceKind(const JsonObject& message)
{
    return text(message, messagekey::kGroupId).isEmpty() ? QString::fromLatin1(chatkind::kDirect)
                                                         : QString::fromLatin1(chatkind::kGroup);
}

bool isChatMessageFavorited(const JsonObject& user, const JsonObject& message)
{
    const JsonArray* favorites = arrayOrNull(field(user, "favorites"));
    if (!favorites)
        return false;
    // The kind is part of the key, so message 42 of a group ("chat:group:42") and a direct message
    // 42 ("chat:direct:42") are separate favourites. Changing this form would lose the match with
    // entries already stored.
    const QString key
        = QStringLiteral("chat:") + chatSourceKind(message) + u':' + text(message, messagekey::kId);
    return std::any_of(favorites->begin(), favorites->end(),
                       [&](const JsonValue& entry) { return textValue(entry) == key; });
}

MessageContentPlan messageContentPlan(const JsonObject& user, const JsonObject& message)
{
    // The flags are set independently and several may hold at once: a payment order with text and
    // a file gets the card and the file chip but no text. The voice chip and the file chip exclude
    // each other.
    MessageContentPlan plan;
    const bool voice = isVoiceMessage(message);
    const bool hasFile = !text(message, messagekey::kFileOriginalName).isEmpty();
    plan.favorite = isChatMessageFavorited(user, message);
    plan.meeting = !text(message, messagekey::kMeetingRoomId).isEmpty();
    plan.payment = text(message, messagekey::kKind) == QLatin1String("payment_order");
    plan.voiceChip = voice && hasFile;
    plan.transcript = voice && !text(message, messagekey::kTranscription).isEmpty();
    plan.fileChip = !voice && hasFile;
    plan.text = !voice && !plan.payment && !text(message, messagekey::kText).isEmpty();
    return plan;
}

QString voiceDurationLabel(const JsonObject& message)
{
    // Compiled once, on first use. "语音 12 秒" and "12秒" both give 12''; the digits are kept as
    // text, without conversion to a number.
    static const QRegularExpression kSeconds(QStringLiteral("(\\d+)\\s*秒"));
    const QRegularExpressionMatch match = kSeconds.match(text(message, messagekey::kText));
    return (match.hasMatch() ? match.captured(1) : QStringLiteral("1")) + QStringLiteral("''");
}

ComposerEnablement composerEnablement(const ComposerState& state)
{
    ComposerEnablement out;
    // Idle enables all three controls; plain sending disables them. Starting leaves only the
    // primary one enabled, recording the microphone and the primary one, finishing none.
    out.voiceMode = state.voiceStarting || state.voiceRecording || state.voiceFinishing;
    out.attach = !state.sending && !out.voiceMode;
    // `sending` blocks the microphone only outside voice mode, so a recording under way keeps it
    // even while something is being sent.
    out.microphone
        = !state.voiceFinishing && !state.voiceStarting && !(state.sending && !out.voiceMode);
    out.primary = out.voiceMode ? !state.voiceFinishing : !state.sending;
    return out;
}

// ---- message actions ----

std::vector<ChatForwardTarget> chatForwardTargets(const std::vector<JsonObject>& groups,
                                                  const std::vector<JsonObject>& contacts)
{
    // Nothing is sorted here; within groups and contacts the targets keep the order the caller
    // passed.
    std::vector<ChatForwardTarget> out;
    out.reserve(groups.size() + contacts.size());
    for (const JsonObject& group : groups) {
        const QString id = text(group, "id");
        if (!id.isEmpty())
            out.push_back({QString::fromLatin1(chatkind::kGroup), id, text(group, "name"),
                           chatGroupType(group)});
    }
    for (const JsonObject& contact : contacts) {
        const QString id = text(contact, "id");
        if (!id.isEmpty())
            out.push_back({QString::fromLatin1(chatkind::kDirect), id, displayName(contact),
                           roleName(text(contact, "role"))});
    }
    return out;
}

JsonArray chatFavoritesOfReply(const JsonObject& reply)
{
    // A reply without the list and one with an empty list both give an empty array; the caller
    // cannot tell them apart from the result.
    JsonArray out;
    if (const JsonArray* list = arrayOrNull(field(reply, "favorites"))) {
        out.reserve(list->size());
        for (const JsonValue& entry : *list)
            out.emplace_back(fromQString(textValue(entry)));
    }
    return out;
}

// ---- group context lookups ----

std::vector<JsonObject> chatGroupMemberRequests(const JsonObject& group,
                                                const SectionedDocument& document,
                                                const JsonObject* memberContext)
{
    // A loaded context is final here too: an empty request list in it does not lead back to the
    // document.
    if (memberContext)
        return listOfMaps(field(*memberContext, "memberRequests"));
    const QString id = text(group, "id");
    std::vector<JsonObject> out;
    // Matches are moved out of the list being walked, which is right only as long as listOfMaps
    // hands back a list of its own.
    for (JsonObject& request : listOfMaps(field(document, "groupMemberRequests"))) {
        if (text(request, "groupId") == id)
            out.push_back(std::move(request));
    }
    return out;
}

std::optional<JsonObject> chatPlanForGroup(const JsonObject& group,
                                           const SectionedDocument& document,
                                           const JsonObject* studentContext)
{
    if (studentContext) {
        JsonObject plan = asMap(field(*studentContext, "plan"));
        // An empty plan in a loaded context means "no plan"; the group's "planId" is not tried
        // afterwards.
        if (plan.empty())
            return std::nullopt;
        return plan;
    }
    const QString planId = text(group, "planId");
    // Without this return, an empty id would match a plan whose own id reads as empty.
    if (planId.isEmpty())
        return std::nullopt;
    // The first match wins. `plan` is a reference, so without std::move the return would copy the
    // map.
    for (JsonObject& plan : listOfMaps(field(document, "plans"))) {
        if (text(plan, "id") == planId)
            return std::move(plan);
    }
    return std::nullopt;
}

std::vector<JsonObject> chatFeedbacksForPlan(const JsonObject* plan,
                                             const SectionedDocument& document,
                                             const std::vector<const JsonObject*>& studentContexts)
{
    const QString planId = plan ? text(*plan, "id") : QString();
    if (planId.isEmpty())
        return {};
    // Null contexts are skipped, so the caller may pass ones not loaded yet. The first context
    // with the plan's id ends the search even if its feedback list is empty.
    for (const JsonObject* context : studentContexts) {
        if (context && textValue(field(asMap(field(*context, "plan")), "id")) == planId)
            return listOfMaps(field(*context, "feedbacks"));
    }
    std::vector<JsonObject> out;
    for (JsonObject& feedback : listOfMaps(field(document, "lessonFeedbacks"))) {
        if (text(feedback, "planId") == planId)
            out.push_back(std::move(feedback));
    }
    return out;
}

}  // namespace taliro
