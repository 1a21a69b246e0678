/*
 * Filters the group's loaded JSON for display and builds the bodies and paths of its requests,
 * without keeping state or sending anything. The functions build on one another: inviteCandidates
 * leaves out the people named by pendingMemberRequests, the feedback body takes its number from
 * lessonNumberFromText, and memberRequestPath extends memberRequestsPath. A path function returns
 * nullopt when an id cannot be encoded, which callers must check before sending.
 */
#include "core/chat/group_tools_data.h"

#include "core/api/path_segment.h"
#include "core/json/lenient.h"
#include "core/json/numbers.h"

#include <QSet>

#include <algorithm>

namespace taliro {

std::vector<JsonObject> pendingMemberRequests(const std::vector<JsonObject>& requests)
{
    std::vector<JsonObject> out;
    for (const JsonObject& request : requests) {
        if (textValue(field(request, "status")) == QLatin1String("pending"))
            out.push_back(request);
    }
    return out;
}

std::vector<JsonObject> inviteCandidates(const JsonObject& group, const ChatPeople& people,
                                         const std::vector<JsonObject>& requests)
{
    QSet<QString> excluded;
    // A missing or non-list value excludes nobody by membership; pending requests still count.
    if (const JsonArray* members = field(group, "memberUserIds").if_array()) {
        for (const JsonValue& id : *members)
            excluded.insert(textValue(id));
    }
    // Only pending requests exclude someone, so a person whose request has any other status can be
    // proposed again.
    for (const JsonObject& request : pendingMemberRequests(requests))
        excluded.insert(textValue(field(request, "invitedUserId")));

    struct Keyed
    {
        QString role;
        QString name;
        // Borrowed from people, which stays unchanged during the call; the objects are copied once
        // the order is settled.
        const JsonObject* person;
    };
    std::vector<Keyed> keyed;
    QSet<QString> offered;
    // Goes by index because the id comes from idAt, which belongs to the person at the same
    // position.
    for (std::size_t i = 0; i < people.size(); ++i) {
        const JsonObject& person = people[i];
        const QString& id = people.idAt(i);
        // A person listed both as a user and as a contact is offered once.
        if (id.isEmpty() || excluded.contains(id) || offered.contains(id))
            continue;
        const QString role = textValue(field(person, "role"));
        if (role == QLatin1String("platform_admin"))
            continue;
        offered.insert(id);
        // Both sort texts are worked out once per person here, not on every comparison.
        keyed.push_back(Keyed{roleName(role), displayName(person), &person});
    }
    // Plain code-unit order, role name first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // The name decides only between equal role names, and people equal in both keep their
        // order in the list.
        const int byRole = a.role.compare(b.role);
        return byRole != 0 ? byRole < 0 : a.name.compare(b.name) < 0;
    });
    std::vector<JsonObject> out;
    out.reserve(keyed.size());
    for (const Keyed& entry : keyed)
        out.push_back(*entry.person);
    return out;
}

qint64 lessonNumberFromText(const QString& text)
{
    // " 3 " gives 3, while "abc" gives 1, so the request body always carries a number.
    return parseWholeNumber(QStringView(text).trimmed()).value_or(1);
}

JsonObject lessonFeedbackCreateBody(const QString& planId, const LessonFeedbackFields& fields)
{
    JsonObject body;
    body["planId"] = jsonText(planId);
    body["lessonNo"] = lessonNumberFromText(fields.lessonNo);
    // Goes in as given, whereas the free texts below are trimmed.
    body["lessonType"] = jsonText(fields.lessonType);
    body["focusPoint"] = jsonText(fields.focusPoint.trimmed());
    body["scoreValue"] = jsonText(fields.scoreValue.trimmed());
    body["progress"] = jsonText(fields.progress.trimmed());
    body["performance"] = jsonText(fields.performance.trimmed());
    body["gains"] = jsonText(fields.gains.trimmed());
    body["training"] = jsonText(fields.training.trimmed());
    body["encouragement"] = jsonText(fields.encouragement.trimmed());
    return body;
}

std::optional<QString> memberRequestsPath(const QString& groupId)
{
    const std::optional<QString> group = encodePathSegment(groupId);
    if (!group)
        return std::nullopt;
    return QStringLiteral("/api/service-groups/") + *group + QStringLiteral("/member-requests");
}

std::optional<QString> memberRequestPath(const QString& groupId, const QString& requestId)
{
    const std::optional<QString> base = memberRequestsPath(groupId);
    const std::optional<QString> request = encodePathSegment(requestId);
    // Either id failing voids the whole path, so no request can go to a shortened address. Group
    // "g1" with request "r2" gives "/api/service-groups/g1/member-requests/r2".
    if (!base || !request)
        return std::nullopt;
    return *base + u'/' + *request;
}

std::optional<QString> lessonFeedbackPath(const QString& feedbackId)
{
    const std::optional<QString> id = encodePathSegment(feedbackId);
    if (!id)
        return std::nullopt;
    return QString::fromLatin1(kLessonFeedbacksPath) + u'/' + *id;
}

QString missingRecordIdText()
{
    return QStringLiteral("记录缺少有效编号");
}

}  // namespace taliro
