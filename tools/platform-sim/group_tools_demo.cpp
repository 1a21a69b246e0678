/*
 * Answers the writes of the chat's group tools against one JSON document and seeds that document
 * with demo entries for them. groupToolsWrite is the way in: it splits the path, finds the group
 * or feedback record and hands it to one helper, which checks the input, changes the document and
 * builds the reply. The helpers reach the rest of the simulator through GroupToolsHooks and
 * announce a change after storing it. An empty optional means the request belongs to another
 * handler, while a refusal is a final answer.
 */
#include "group_tools_demo.h"

#include "core/json/lenient.h"

#include <QUrl>

#include <algorithm>

namespace taliro::platformsim {

using testing::FakeResponse;
using testing::RecordedRequest;

namespace {

FakeResponse refuse(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

// Puts an empty list under `key` when the key is missing or holds another type, so callers can
// search and insert without a check. A mere lookup can therefore add the key to the document.
JsonArray& listIn(JsonObject& document, const char* key)
{
    JsonValue& value = document[key];
    if (!value.is_array())
        value = JsonArray();
    return value.as_array();
}

// Skips entries that are not objects, and the first match wins if an id occurs twice. The result
// points into the list: changes made through it land in the document, and it must not be used
// after entries are added to or removed from that list.
JsonObject* byId(JsonArray& list, const QString& id)
{
    for (JsonValue& entry : list) {
        if (JsonObject* object = entry.if_object(); object && textValue(field(*object, "id")) == id)
            return object;
    }
    return nullptr;
}

QString isoAt(const QDateTime& time)
{
    // Qt::ISODate writes a UTC offset only for times that carry one explicitly; a plain local time
    // would come out without it. The conversion keeps the clock time and yields, for example,
    // 2026-12-15T09:30:00+08:00.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// Both administrator roles may review for any group. An advisor must also be listed in this
// group's memberUserIds, so a group without that list can be reviewed by administrators only.
bool mayReview(const JsonObject& user, const JsonObject& group)
{
    const QString role = textValue(field(user, "role"));
    if (role == QLatin1String("tenant_admin") || role == QLatin1String("admin"))
        return true;
    if (role != QLatin1String("advisor"))
        return false;
    const QString id = textValue(field(user, "id"));
    if (const JsonArray* members = field(group, "memberUserIds").if_array())
        return std::any_of(members->begin(), members->end(),
                           [&](const JsonValue& member) { return textValue(member) == id; });
    return false;
}

// Builds a group message of kind "meeting". A null `person` is replaced by u-1002 with the admin
// role, so the demo cards still have a sender when the users list lacks the expected ids.
JsonObject meetingCard(const QString& id, const char* groupId, const JsonObject* person,
                       const JsonValue& room, const QString& entryId, const QString& meetingId,
                       const QString& readiness, const QDateTime& at)
{
    JsonObject card;
    card["id"] = fromQString(id);
    card["groupId"] = groupId;
    card["userId"] = person ? field(*person, "id") : JsonValue("u-1002");
    card["by"] = fromQString(person ? displayName(*person) : QStringLiteral("周敏"));
    card["role"] = person ? field(*person, "role") : JsonValue("admin");
    card["kind"] = "meeting";
    card["meetingRoomId"] = room;
    // The two ids are left out rather than stored as empty text, so a card for a meeting without
    // them has no such keys at all.
    if (!meetingId.isEmpty())
        card["meetingId"] = fromQString(meetingId);
    if (!entryId.isEmpty())
        card["meetingEntryId"] = fromQString(entryId);
    card["text"]
        = fromQString(QStringLiteral("发起了视频会议 · 房间 ") + textValue(room) + readiness);
    card["createdAt"] = fromQString(isoAt(at));
    card["at"] = fromQString(at.toString(QStringLiteral("HH:mm")));
    return card;
}

QString draftFromForm(const JsonObject& form, const JsonObject* plan)
{
    const auto part = [&](const char* key) { return textValue(field(form, key)); };
    const QString student = plan ? textValue(field(*plan, "studentName")) : QString();
    QStringList lines;
    // The three-argument arg() replaces its markers in one pass, so a "%2" typed into the form's
    // lesson number is not taken for a marker. Without a plan the student name is simply empty.
    lines << QStringLiteral("【第%1次%2课后反馈】%3")
                 .arg(part("lessonNo"), part("lessonType"), student);
    lines << QStringLiteral("本节重点：") + part("focusPoint");
    // Performance, gains and training get a line only when filled in. The heading, focus, score
    // and encouragement lines are written in any case, even with empty values.
    if (!part("performance").isEmpty())
        lines << QStringLiteral("课堂表现：") + part("performance");
    if (!part("gains").isEmpty())
        lines << QStringLiteral("本次收获：") + part("gains");
    if (!part("training").isEmpty())
        lines << QStringLiteral("课后训练：") + part("training");
    lines << QStringLiteral("掌握度：%1；进度：%2").arg(part("scoreValue"), part("progress"));
    lines << part("encouragement");
    return lines.join(u'\n');
}

// The service group of a plan, and whether it is a trial group (the platform's AI is not set up
// for trial lessons, so their drafts are the fallback).
const JsonObject* groupOfPlan(const JsonObject& document, const QString& planId)
{
    if (const JsonArray* groups = field(document, "serviceGroups").if_array()) {
        for (const JsonValue& entry : *groups) {
            const JsonObject* group = entry.if_object();
            // The test for an empty planId keeps a feedback without a plan from matching a group
            // that has no plan either. With several groups on one plan the first is used.
            if (group && !planId.isEmpty() && textValue(field(*group, "planId")) == planId)
                return group;
        }
    }
    return nullptr;
}

FakeResponse createMemberRequest(JsonObject& document, JsonObject& group, const JsonObject& body,
                                 const JsonObject& user, const GroupToolsHooks& hooks)
{
    const QString invited = textValue(field(body, "invitedUserId"));
    if (invited.isEmpty())
        return refuse(400, QStringLiteral("请选择要邀请的成员"));
    const JsonObject* person = byId(listIn(document, "users"), invited);
    if (!person)
        person = byId(listIn(document, "contactUsers"), invited);
    if (!person)
        return refuse(404, QStringLiteral("成员不存在"));
    const QString groupId = textValue(field(group, "id"));
    JsonArray& requests = listIn(document, "groupMemberRequests");
    // Only a pending invitation of the same person to the same group blocks a new one. After a
    // rejection the person can be invited again, and the old entry stays in the list.
    for (const JsonValue& entry : requests) {
        const JsonObject request = asMap(entry);
        if (textValue(field(request, "groupId")) == groupId
            && textValue(field(request, "invitedUserId")) == invited
            && textValue(field(request, "status")) == QLatin1String("pending"))
            return refuse(409, QStringLiteral("该成员已有待确认的邀请"));
    }
    JsonObject request;
    // The number comes from the list's length: with just mq-11 and mq-12 in it the next id is
    // mq-102. This gives new ids as long as requests are only added, so removing entries would
    // need another scheme.
    request["id"] = fromQString(QStringLiteral("mq-%1").arg(requests.size() + 100));
    request["groupId"] = fromQString(groupId);
    request["invitedUserId"] = field(body, "invitedUserId");
    request["invitedUserName"] = fromQString(displayName(*person));
    request["invitedUserRole"] = field(*person, "role");
    request["invitedByUserId"] = field(user, "id");
    request["invitedByName"] = fromQString(displayName(user));
    request["note"] = fromQString(textValue(field(body, "note")));
    request["status"] = "pending";
    request["createdAt"] = fromQString(isoAt(QDateTime::currentDateTime()));
    requests.insert(requests.begin(), request);
    hooks.announce(QStringLiteral("service_group"), QStringLiteral("member_request.created"),
                   groupId, {QStringLiteral("groupMemberRequests")});
    return FakeResponse::json(200, request);
}

FakeResponse reviewMemberRequest(JsonObject& document, JsonObject& group, const QString& requestId,
                                 const JsonObject& body, const JsonObject& user,
                                 const GroupToolsHooks& hooks)
{
    if (!mayReview(user, group))
        return refuse(403, QStringLiteral("只有班主任或企业管理员可以审核入群邀请"));
    JsonObject* request = byId(listIn(document, "groupMemberRequests"), requestId);
    const QString groupId = textValue(field(group, "id"));
    if (!request || textValue(field(*request, "groupId")) != groupId)
        return refuse(404, QStringLiteral("邀请不存在"));
    if (textValue(field(*request, "status")) != QLatin1String("pending"))
        return refuse(409, QStringLiteral("该邀请已处理"));
    const QString action = textValue(field(body, "action"));
    // Each branch changes the request only after its action is recognised, so an unknown action
    // returns 400 with the request still pending. Once approved or rejected, a second review stops
    // at the 409 above.
    if (action == QLatin1String("approve")) {
        (*request)["status"] = "approved";
        JsonArray& members = listIn(group, "memberUserIds");
        const QString invited = textValue(field(*request, "invitedUserId"));
        // The person may have joined since the invitation was written, so the id is added only if
        // absent. memberCount is then taken from the list itself and cannot drift from it.
        if (std::none_of(members.begin(), members.end(),
                         [&](const JsonValue& id) { return textValue(id) == invited; }))
            members.emplace_back(fromQString(invited));
        group["memberCount"] = members.size();
    } else if (action == QLatin1String("reject")) {
        (*request)["status"] = "rejected";
    } else {
        return refuse(400, QStringLiteral("未知的审核操作"));
    }
    (*request)["reviewedByName"] = fromQString(displayName(user));
    (*request)["reviewedAt"] = fromQString(isoAt(QDateTime::currentDateTime()));
    // The event type ends in the action, not the status: approving gives "member_request.approve"
    // while the request reads "approved". The groups are in the refresh scopes because an approval
    // changes their members.
    hooks.announce(QStringLiteral("service_group"), QStringLiteral("member_request.") + action,
                   groupId,
                   {QStringLiteral("groupMemberRequests"), QStringLiteral("serviceGroups")});
    return FakeResponse::json(200, *request);
}

FakeResponse createFeedback(JsonObject& document, const JsonObject& body,
                            const GroupToolsHooks& hooks)
{
    const QString planId = textValue(field(body, "planId"));
    const JsonObject* plan = byId(listIn(document, "plans"), planId);
    if (!plan)
        return refuse(404, QStringLiteral("学生档案不存在：") + planId);
    const JsonObject* group = groupOfPlan(document, planId);
    const bool trial = group && textValue(field(*group, "type")).startsWith(QLatin1String("trial"));
    JsonArray& records = listIn(document, "lessonFeedbacks");
    JsonObject record;
    record["id"] = fromQString(QStringLiteral("lf-chat-%1").arg(records.size() + 1));
    // The whole form is copied into the record first. The fields assigned after the loop win over
    // equal keys in the form, so a client cannot hand in its own source, draft or sent flag. The
    // "chat" source is what later lets groupToolsWrite recognise the record.
    for (const auto& entry : body)
        record[entry.key()] = entry.value();
    record["source"] = "chat";
    record["aiDraft"] = fromQString(draftFromForm(body, plan));
    record["aiGenerated"] = !trial;
    record["sent"] = false;
    record["createdAt"] = fromQString(isoAt(QDateTime::currentDateTime()));
    records.emplace_back(record);
    hooks.announce(QStringLiteral("lesson_feedback"), QStringLiteral("lesson_feedback.saved"),
                   planId, {QStringLiteral("lessonFeedbacks")});
    return FakeResponse::json(200, record);
}

FakeResponse sendFeedback(JsonObject& document, JsonObject& record, const JsonObject& body,
                          const JsonObject& user, const GroupToolsHooks& hooks)
{
    const QString draft = textValue(field(body, "aiDraft"));
    if (draft.isEmpty())
        return refuse(400, QStringLiteral("反馈内容不能为空"));
    const QString planId = textValue(field(record, "planId"));
    const JsonObject* group = groupOfPlan(document, planId);
    if (!group)
        return refuse(409, QStringLiteral("该学生档案没有关联服务群"));
    JsonObject message;
    message["groupId"] = field(*group, "id");
    message["kind"] = "lesson_feedback";
    message["text"] = fromQString(draft);
    const QString groupId = textValue(field(*group, "id"));
    record["aiDraft"] = fromQString(draft);
    record["sent"] = true;
    record["sentAt"] = fromQString(isoAt(QDateTime::currentDateTime()));
    // The answer is copied before the hook runs, because posting writes to the same document that
    // holds `record`. For the same reason groupId is read out beforehand and `group` is not
    // touched afterwards.
    const JsonObject copy = record;
    // The text goes into the group as the teacher who sent it.
    const FakeResponse posted = hooks.postGroupMessage(textValue(field(user, "id")), message);
    if (posted.status < 200 || posted.status >= 300)
        return posted;
    hooks.announce(QStringLiteral("lesson_feedback"), QStringLiteral("lesson_feedback.sent"),
                   groupId, {QStringLiteral("lessonFeedbacks"), QStringLiteral("plans")});
    return FakeResponse::json(200, copy);
}

}  // namespace

void addGroupToolsDemoData(JsonObject& document, const QDateTime& now)
{
    JsonArray& users = listIn(document, "users");
    const JsonObject* admin = byId(users, QStringLiteral("u-1002"));
    const JsonObject* advisor = byId(users, QStringLiteral("u-1011"));
    JsonArray& messages = listIn(document, "groupMessages");
    // In the student's service group: the meeting running now, one that has ended, and an old
    // card from before meeting entries existed.
    const JsonObject cards[] = {
        meetingCard(QStringLiteral("gm-meet-live"), "g-1001", admin, JsonValue(100207),
                    QStringLiteral("me-7"), QStringLiteral("ms-0107"),
                    QStringLiteral(" · 录制已就绪"), now.addSecs(-20 * 60)),
        meetingCard(QStringLiteral("gm-meet-ended"), "g-1001", advisor, JsonValue(100209),
                    QStringLiteral("me-9"), QString(), QStringLiteral(" · 会议可用"),
                    now.addDays(-1)),
        meetingCard(QStringLiteral("gm-meet-old"), "g-1001", advisor, JsonValue(100199), QString(),
                    QString(), QString(), now.addDays(-3)),
    };
    for (const JsonObject& card : cards)
        messages.emplace_back(card);
    // The message list is kept newest first, so the appended cards have to be sorted in. Times are
    // compared as parsed instants, since texts with different offsets do not sort by time. Entries
    // without a readable time count as 0 and end up behind the dated ones, and equal times keep
    // their order.
    std::stable_sort(messages.begin(), messages.end(), [](const JsonValue& a, const JsonValue& b) {
        const auto at = parseAppDateTime(field(asMap(a), "createdAt"));
        const auto bt = parseAppDateTime(field(asMap(b), "createdAt"));
        return (at ? at->microsecondsSinceEpoch : 0) > (bt ? bt->microsecondsSinceEpoch : 0);
    });

    // Invitations waiting for the advisor of the group.
    JsonArray& requests = listIn(document, "groupMemberRequests");
    struct Pending
    {
        const char* id;
        const char* groupId;
        const char* userId;
    };
    constexpr Pending kPending[] = {{"mq-11", "g-1001", "u-1009"}, {"mq-12", "g-1001", "u-1006"}};
    for (const Pending& pending : kPending) {
        // An invitation is seeded only if its user exists, because the name and role shown with it
        // come from that entry. A workspace without u-1009 gets mq-12 alone.
        const JsonObject* person = byId(users, QString::fromLatin1(pending.userId));
        if (!person)
            continue;
        JsonObject request;
        request["id"] = pending.id;
        request["groupId"] = pending.groupId;
        request["invitedUserId"] = field(*person, "id");
        request["invitedUserName"] = fromQString(displayName(*person));
        request["invitedUserRole"] = field(*person, "role");
        request["invitedByName"] = "孙浩然";
        request["status"] = "pending";
        request["createdAt"] = fromQString(isoAt(now.addSecs(-3 * 3600)));
        requests.emplace_back(std::move(request));
    }
}

std::optional<FakeResponse> groupToolsWrite(JsonObject& document, const RecordedRequest& request,
                                            const JsonObject& user, const GroupToolsHooks& hooks)
{
    // Split on the raw path first, then decode each segment: an id may hold an encoded "/".
    QStringList segments = request.path.split(u'/');
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    // The leading slash makes the first segment empty:
    // "/api/service-groups/g-1001/member-requests" gives five segments with the group id at index
    // 3. A review adds the request id as a sixth, at index 5.
    if (segments.size() < 3 || !segments[0].isEmpty() || segments[1] != QLatin1String("api"))
        return std::nullopt;
    const JsonObject body = request.json();
    if (segments[2] == QLatin1String("service-groups") && segments.size() >= 5
        && segments[4] == QLatin1String("member-requests")) {
        JsonObject* group = byId(listIn(document, "serviceGroups"), segments[3]);
        // The group is looked up before the method is checked, so an unknown group answers 404 for
        // any method. From here on the path belongs to the group tools, and other methods get 405
        // instead of passing to the next handler.
        if (!group)
            return refuse(404, QStringLiteral("服务群不存在"));
        if (request.method == "POST" && segments.size() == 5)
            return createMemberRequest(document, *group, body, user, hooks);
        if (request.method == "PUT" && segments.size() == 6)
            return reviewMemberRequest(document, *group, segments[5], body, user, hooks);
        return refuse(405, QStringLiteral("不支持的请求方法"));
    }
    if (segments[2] != QLatin1String("lesson-feedbacks"))
        return std::nullopt;
    // The chat's form carries the lesson number; the classroom's feedback is answered elsewhere.
    if (request.method == "POST" && segments.size() == 3 && body.contains("lessonNo"))
        return createFeedback(document, body, hooks);
    // Only records written from the chat are sent here. Another source or an unknown id falls
    // through to the empty result, which leaves the request to the classroom's handler.
    if (request.method == "PUT" && segments.size() == 4) {
        JsonObject* record = byId(listIn(document, "lessonFeedbacks"), segments[3]);
        if (record && textValue(field(*record, "source")) == QLatin1String("chat"))
            return sendFeedback(document, *record, body, user, hooks);
    }
    return std::nullopt;
}

}  // namespace taliro::platformsim
