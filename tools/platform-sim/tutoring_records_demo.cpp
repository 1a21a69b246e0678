/*
 * Loads teacher reports, training records and announcements into a workspace's document and
 * answers the requests that edit the latter two. The router matches path and method, and one
 * handler then validates the body before it writes to the document and answers with the resulting
 * record. Creating and editing an announcement share one form routine, so derived fields such as
 * title and improvement follow the same rules in both. New ids and event types travel back through
 * output parameters, and the router turns them into a change record only for a successful answer.
 * Training records refer to users and subjects that must already be in the document.
 */
#include "tutoring_records_demo.h"

#include "core/json/lenient.h"
#include "core/json/numbers.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

namespace taliro::platformsim {

using testing::FakeResponse;
using testing::RecordedRequest;

namespace {

// Puts the message under "error". Every status passed here is 400 or above, so the router reports
// no change for it.
FakeResponse refuse(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

// Creates the array when the key is missing or holds another type, which means that reading a list
// can add an empty one to the document.
JsonArray& arrayIn(JsonObject& object, std::string_view key)
{
    JsonValue& value = object[key];
    if (!value.is_array())
        value = JsonArray();
    return value.as_array();
}

// Gives enable a place to put its list even when the document has no settings or authorisation
// object yet.
JsonObject& objectIn(JsonObject& object, std::string_view key)
{
    JsonValue& value = object[key];
    if (!value.is_object())
        value = JsonObject();
    return value.as_object();
}

// Returns a pointer into the list, or null when no object has the id. Use it before anything is
// appended, since growth can move the elements.
JsonObject* findIn(JsonArray& list, const QString& id)
{
    for (JsonValue& entry : list) {
        if (auto* object = entry.if_object(); object && textValue(field(*object, "id")) == id)
            return object;
    }
    return nullptr;
}

// Appends the module only if it is not listed, so running the merge again creates no duplicates
// and the order of the existing modules is kept.
void enable(JsonObject& object, std::string_view key, const char* module)
{
    JsonArray& list = arrayIn(object, key);
    for (const JsonValue& entry : list)
        if (textValue(entry) == QLatin1String(module))
            return;
    list.push_back(JsonValue(module));
}

// Combines the time in milliseconds with a counter, so two records created within the same
// millisecond still get different ids.
QString newId(const char* prefix)
{
    static qint64 next = 0;
    return QLatin1String(prefix) + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'-'
        + QString::number(++next);
}

// An unknown id and an entry without a name both give an empty string, so callers can treat the
// two alike.
QString nameOf(JsonObject& document, std::string_view listKey, const QString& id)
{
    if (JsonObject* entry = findIn(arrayIn(document, listKey), id))
        return textValue(field(*entry, "name"));
    return {};
}

// Writes `id` only after all checks have passed; a refused request leaves the caller's value
// alone. The subject is optional, but one that is given must exist.
FakeResponse createTraining(JsonObject& document, const JsonObject& body, QString* id)
{
    const QString userId = textValue(field(body, "userId"));
    if (userId.isEmpty() || !findIn(arrayIn(document, "users"), userId))
        return refuse(400, QStringLiteral("请选择老师"));
    const QString subjectId = textValue(field(body, "intendedSubjectId"));
    if (!subjectId.isEmpty() && !findIn(arrayIn(document, "subjects"), subjectId))
        return refuse(400, QStringLiteral("学科不存在：") + subjectId);
    // Keeps at most one training record per user, whatever state the existing record is in.
    for (const JsonValue& entry : arrayIn(document, "trainingRecords"))
        if (const auto* record = entry.if_object();
            record && textValue(field(*record, "userId")) == userId)
            return refuse(409, QStringLiteral("该老师已有培训记录"));
    *id = newId("tr-");
    JsonObject record{{"id", fromQString(*id)},
                      {"userId", fromQString(userId)},
                      {"intendedSubjectId", fromQString(subjectId)},
                      {"stage", "人事报备"},
                      {"status", "培训中"},
                      {"day1", "待确认"},
                      {"day2", "待确认"},
                      {"day3", "待确认"},
                      {"writtenExam", "待考核"},
                      {"demoLesson", "待考核"},
                      {"teachingHours", 0}};
    // Appends a copy, because the same record is needed for the answer below.
    arrayIn(document, "trainingRecords").push_back(record);
    return FakeResponse::json(201, JsonObject{{"record", record}});
}

// Saves the form over an existing record. The user and the intended subject are not among the
// fields it can change.
FakeResponse updateTraining(JsonObject& document, const QString& id, const JsonObject& body)
{
    JsonObject* record = findIn(arrayIn(document, "trainingRecords"), id);
    if (!record)
        return refuse(404, QStringLiteral("培训记录不存在：") + id);
    // Checked before the first assignment, so refused hours leave the whole record as it was.
    const auto hours = parseWholeNumber(field(body, "teachingHours"));
    if (!hours || *hours < 0)
        return refuse(400, QStringLiteral("累计课时请填写整数"));
    // A key absent from the body keeps its stored value, while one sent empty overwrites it.
    for (const char* key : {"day1", "day2", "day3", "writtenExam", "demoLesson", "status"})
        if (body.contains(key))
            (*record)[key] = jsonText(textValue(field(body, key)));
    (*record)["teachingHours"] = *hours;
    // The stage is worked out from the record after the merge, so a stage sent by the client has
    // no effect. Status comes first: "已入职" gives "入职" whatever the exam says. Otherwise a written
    // exam of "通过" gives "试讲", and anything else "三天培训". A record with status "培训中" and a passed
    // exam is thus at "试讲".
    const QString status = textValue(field(*record, "status"));
    (*record)["stage"] = status == QStringLiteral("已入职")                  ? "入职"
        : textValue(field(*record, "writtenExam")) == QStringLiteral("通过") ? "试讲"
                                                                             : "三天培训";
    return FakeResponse::json(200, JsonObject{{"record", *record}});
}

// The fields the announcement dialog sends, with the title, the subject's name and the
// improvement the server works out.
std::optional<QString> applyAnnouncementForm(JsonObject& document, JsonObject& announcement,
                                             const JsonObject& body)
{
    const QString student = textValue(field(body, "studentName"));
    if (student.isEmpty())
        return QStringLiteral("请填写学生姓名");
    const QString subjectId = textValue(field(body, "subjectId"));
    // The name is copied into the announcement, so renaming the subject later does not alter it
    // until the form is saved again.
    const QString subjectName = nameOf(document, "subjects", subjectId);
    if (subjectName.isEmpty())
        return QStringLiteral("学科不存在：") + subjectId;
    const QString original = textValue(field(body, "originalScore"));
    const QString current = textValue(field(body, "newScore"));
    const auto originalNumber = parseDecimalNumber(QStringView(original));
    const auto currentNumber = parseDecimalNumber(QStringView(current));
    // An empty score is allowed and means not given; only text that does not parse as a number is
    // refused. This is the last check, so an error returned from this function means the
    // announcement is unchanged.
    if ((!original.isEmpty() && !originalNumber) || (!current.isEmpty() && !currentNumber))
        return QStringLiteral("成绩必须是数字");
    announcement["studentName"] = jsonText(student);
    announcement["subjectId"] = jsonText(subjectId);
    announcement["subjectName"] = jsonText(subjectName);
    // On an edit the old scores are still present. Without the erasures, clearing a score in the
    // form would leave its former value and an outdated improvement behind.
    announcement.erase("originalScore");
    announcement.erase("newScore");
    announcement.erase("improvement");
    if (originalNumber)
        announcement["originalScore"] = *originalNumber;
    if (currentNumber)
        announcement["newScore"] = *currentNumber;
    // Needs both scores and may be zero or negative: 62 and 80 give 18, 80 and 75 give -5.
    if (originalNumber && currentNumber)
        announcement["improvement"] = *currentNumber - *originalNumber;
    const QString description = textValue(field(body, "description"));
    announcement["description"] = jsonText(description);
    announcement["date"] = jsonText(textValue(field(body, "date")));
    // Points are named only for a real gain. From 62 to 80 the title states the improvement of 18;
    // from 80 to 75, or with a score missing, it speaks of progress without a number. The single
    // arg call fills all places in one pass, so a "%1" inside a student's name is not replaced.
    announcement["title"]
        = jsonText(originalNumber && currentNumber && *currentNumber > *originalNumber
                       ? QStringLiteral("%1%2提高 %3 分")
                             .arg(student, subjectName, textOf(announcement["improvement"]))
                       : QStringLiteral("%1%2进步").arg(student, subjectName));
    // "description" keeps what was typed, even if empty, while "text" falls back to a stock
    // sentence so that there is something to display.
    announcement["text"] = jsonText(
        description.isEmpty() ? QStringLiteral("取得阶段进步，继续保持！") : description);
    return std::nullopt;
}

// The announcement is built on its own and appended only once the form is accepted, so a refused
// form leaves no draft in the list.
FakeResponse createAnnouncement(JsonObject& document, const JsonObject& body, QString* id)
{
    JsonObject announcement{{"id", fromQString(newId("an-"))}, {"status", "draft"}};
    if (const auto error = applyAnnouncementForm(document, announcement, body))
        return refuse(400, *error);
    *id = textValue(field(announcement, "id"));
    arrayIn(document, "globalAnnouncements").push_back(announcement);
    return FakeResponse::json(201, JsonObject{{"announcement", announcement}});
}

// An "action" in the body switches the status and ignores other form fields; without one the body
// is saved as a form and the status stays as it is. `eventType` is set only on the paths that
// succeed.
FakeResponse changeAnnouncement(JsonObject& document, const QString& id, const JsonObject& body,
                                QString* eventType)
{
    JsonObject* announcement = findIn(arrayIn(document, "globalAnnouncements"), id);
    if (!announcement)
        return refuse(404, QStringLiteral("喜报不存在：") + id);
    const QString action = textValue(field(body, "action"));
    const QString status = textValue(field(*announcement, "status"));
    if (action == QLatin1String("publish")) {
        // Drafts and retracted announcements can both be published. Publishing again after a
        // retraction overwrites "at" with the new time.
        if (status == QLatin1String("published"))
            return refuse(409, QStringLiteral("喜报已发布"));
        (*announcement)["status"] = "published";
        (*announcement)["at"] = jsonText(
            QDateTime::currentDateTime().toOffsetFromUtc(8 * 3600).toString(Qt::ISODate));
        *eventType = QStringLiteral("announcement.published");
    } else if (action == QLatin1String("retract")) {
        // Only "published" can be retracted, so a draft, or an announcement already retracted,
        // gets 409.
        if (status != QLatin1String("published"))
            return refuse(409, QStringLiteral("只有已发布的喜报可以撤回"));
        (*announcement)["status"] = "retracted";
        *eventType = QStringLiteral("announcement.withdrawn");
    } else if (!action.isEmpty()) {
        return refuse(400, QStringLiteral("不支持的操作：") + action);
    } else {
        if (const auto error = applyAnnouncementForm(document, *announcement, body))
            return refuse(400, *error);
        *eventType = QStringLiteral("announcement.updated");
    }
    return FakeResponse::json(200, JsonObject{{"announcement", *announcement}});
}

FakeResponse deleteAnnouncement(JsonObject& document, const QString& id)
{
    JsonArray& list = arrayIn(document, "globalAnnouncements");
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (const auto* object = it->if_object(); object && textValue(field(*object, "id")) == id) {
            // Erasing invalidates the iterator, so the function has to return here and not
            // continue the loop.
            list.erase(it);
            return FakeResponse::json(200, JsonObject{{"ok", true}});
        }
    }
    return refuse(404, QStringLiteral("喜报不存在：") + id);
}

}  // namespace

// Reads and parses the file completely before touching the workspace, so on false the document is
// unchanged.
bool mergeTutoringRecordsDemo(const QString& path, DemoWorkspace* workspace, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    auto parsed = tryParseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!parsed || !parsed->is_object()) {
        *error = QStringLiteral("%1 does not hold a JSON object").arg(path);
        return false;
    }
    JsonObject& demo = parsed->as_object();
    JsonObject& document = workspace->document;
    // Replaces the lists instead of adding to them; entries the document had under these keys are
    // lost.
    for (const char* key : {"teacherReports", "trainingRecords", "globalAnnouncements"})
        document[key] = demo[key];
    // Hand-overs name the plan whose customer they took over (the finance report shows the owner).
    for (JsonValue& entry : arrayIn(document, "customerInvitationHandoffs")) {
        auto* handoff = entry.if_object();
        // A hand-over that already names a plan is kept, so the match by name only fills gaps.
        if (!handoff || !textValue(field(*handoff, "planId")).isEmpty())
            continue;
        for (const JsonValue& plan : arrayIn(document, "plans")) {
            const auto* object = plan.if_object();
            // Matches by student name against the plans present now, so plans have to be merged
            // before this runs. The first match wins.
            if (object
                && textValue(field(*object, "studentName"))
                    == textValue(field(*handoff, "studentName"))) {
                (*handoff)["planId"] = field(*object, "id");
                break;
            }
        }
    }
    // Settings and authorisation each hold their own list, so a module added to only one of them
    // would leave the two disagreeing.
    for (const char* module : {"finance", "teacher-training"}) {
        enable(objectIn(document, "tenantSettings"), "enabledModules", module);
        enable(objectIn(document, "workspaceAuthorization"), "moduleIds", module);
    }
    return true;
}

std::optional<FakeResponse> tutoringRecordsWrite(JsonObject& document,
                                                 const RecordedRequest& request,
                                                 std::optional<TutoringRecordChange>* change)
{
    // Splits first and decodes each segment afterwards, so an encoded "/" within an id does not
    // create an extra segment.
    QStringList segments = request.path.split(u'/');
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    // The leading "/" makes the first segment empty: "/api/announcements" has three segments and
    // "/api/announcements/an-1" has four.
    if (segments.size() < 3 || segments.size() > 4 || !segments[0].isEmpty()
        || segments[1] != QLatin1String("api"))
        return std::nullopt;
    const bool training = segments[2] == QLatin1String("training-records");
    const bool announcements = segments[2] == QLatin1String("announcements");
    if (!training && !announcements)
        return std::nullopt;
    const bool collection = segments.size() == 3;
    const QString id = collection ? QString() : segments[3];
    // A trailing slash, as in "/api/announcements/", gives four segments with an empty id. It is
    // refused here, so it is not mistaken for the collection.
    if (!collection && id.isEmpty())
        return refuse(404, QStringLiteral("记录缺少有效编号"));
    const JsonObject body = request.json();
    FakeResponse answer;
    // Starts as the id from the path, which suits edits and deletions; the create handlers replace
    // it with the id they generate.
    QString changedId = id;
    QString eventType;
    if (training && collection && request.method == "POST") {
        answer = createTraining(document, body, &changedId);
        eventType = QStringLiteral("training.updated");
    } else if (training && !collection && request.method == "PUT") {
        answer = updateTraining(document, id, body);
        eventType = QStringLiteral("training.updated");
    } else if (announcements && collection && request.method == "POST") {
        answer = createAnnouncement(document, body, &changedId);
        eventType = QStringLiteral("announcement.created");
    } else if (announcements && !collection && request.method == "PUT") {
        answer = changeAnnouncement(document, id, body, &eventType);
    } else if (announcements && !collection && request.method == "DELETE") {
        answer = deleteAnnouncement(document, id);
        eventType = QStringLiteral("announcement.deleted");
    } else {
        // Once the path has matched, this handler always answers. Another method, such as GET on
        // "/api/announcements", gets 405 and not the empty result that would pass the request on.
        return refuse(405, QStringLiteral("不支持的请求"));
    }
    // A refusal leaves `change` as the caller passed it. After a deletion the business id names a
    // record that is no longer in the document.
    if (answer.status >= 200 && answer.status < 300)
        *change = TutoringRecordChange{
            training ? QStringLiteral("training") : QStringLiteral("announcement"), eventType,
            changedId,
            training ? QStringLiteral("trainingRecords") : QStringLiteral("globalAnnouncements")};
    return answer;
}

}  // namespace taliro::platformsim
