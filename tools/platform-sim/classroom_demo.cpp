/*
 * Answers the classroom's write requests by editing a JSON document in place. classroomWrite
 * splits the path, finds the plan or record it names and passes the body to publish,
 * updateAssignment or saveFeedback; marking a feedback as sent it does itself. Attachments are
 * decoded into the shared files table, and the JSON keeps the path that serves as their key there.
 * A successful answer carries the record as stored, and the caller's change is filled in just for
 * a 2xx status.
 */
#include "classroom_demo.h"

#include "core/json/lenient.h"

#include <QDateTime>
#include <QUrl>

namespace taliro::platformsim {

using testing::FakeResponse;
using testing::RecordedRequest;

namespace {

FakeResponse refuse(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

// Returns a reference into the object, so a push edits the document itself. A missing key is
// created and a value of another type is replaced by an empty array, even when the caller just
// wants to search.
JsonArray& arrayIn(JsonObject& object, std::string_view key)
{
    JsonValue& value = object[key];
    if (!value.is_array())
        value = JsonArray();
    return value.as_array();
}

// The pointer refers to the list's own element, so use it before the list grows. The first match
// wins, and entries that aren't objects are skipped.
JsonObject* findIn(JsonArray& list, std::string_view key, const QString& id)
{
    for (JsonValue& entry : list) {
        if (auto* object = entry.if_object(); object && textValue(field(*object, key)) == id)
            return object;
    }
    return nullptr;
}

// The counter lasts for the whole process, so two ids made in the same millisecond still differ:
// as-1700000000000-1, then as-1700000000000-2.
QString newId(const char* prefix)
{
    static qint64 next = 0;
    return QLatin1String(prefix) + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'-'
        + QString::number(++next);
}

// The offset is fixed at eight hours whatever the machine's zone is: 04:00 UTC is written as
// 12:00:00+08:00.
QString nowText()
{
    return QDateTime::currentDateTime().toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
}

// The encoded files of a body kept as downloads: {"name", "url", "size"} each, or an error text.
std::variant<JsonArray, QString> keepFiles(QHash<QString, DemoFile>& files, const JsonValue& list)
{
    JsonArray kept;
    for (const JsonObject& file : listOfMaps(list)) {
        const QString data = textValue(field(file, "data"));
        const qsizetype comma = data.indexOf(u',');
        if (!data.startsWith(QLatin1String("data:")) || comma < 0
            || !data.left(comma).endsWith(QLatin1String(";base64")))
            return QStringLiteral("附件格式不正确");
        // Without the abort flag Qt skips characters outside the Base64 alphabet, and damaged
        // input would be stored as wrong bytes instead of failing here.
        const auto bytes = QByteArray::fromBase64Encoding(data.mid(comma + 1).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return QStringLiteral("附件无法解析");
        const QString path = QStringLiteral("/uploads/") + newId("homework-");
        // The media type sits between "data:" (5 characters) and ";base64" (7). In
        // "data:image/png;base64,..." the comma is at 21, so 21 - 5 - 7 = 9 characters from
        // position 5 give image/png.
        files.insert(path, DemoFile{data.mid(5, comma - 5 - 7).toUtf8(), *bytes});
        JsonObject entry;
        entry["name"] = field(file, "name");
        entry["url"] = fromQString(path);
        entry["size"] = std::int64_t((*bytes).size());
        kept.push_back(std::move(entry));
    }
    return kept;
}

// What the demo's assistant writes from a teacher's fields.
QString draftFrom(const JsonObject& record)
{
    QStringList parts;
    const std::pair<const char*, const char*> labels[]
        = {{"focusPoint", "本节重点"},   {"scoreValue", "课堂表现等级"}, {"progress", "课程进度"},
           {"performance", "课堂表现"},  {"gains", "本次收获"},          {"training", "课后训练"},
           {"encouragement", "老师寄语"}};
    // The table sets the order of the text, and blank fields drop out. With just progress 第3课 and
    // gains 函数 it reads 课程进度：第3课；本次收获：函数.
    for (const auto& [key, label] : labels) {
        const QString value = textValue(field(record, key)).trimmed();
        if (!value.isEmpty())
            parts.append(QString::fromUtf8(label) + QStringLiteral("：") + value);
    }
    return parts.isEmpty() ? QStringLiteral("本节课已完成，详细反馈待老师补充。")
                           : parts.join(QStringLiteral("；"));
}

// Title and attachments are checked before the plan is touched, so a 400 leaves its assignments as
// they were.
FakeResponse publish(QHash<QString, DemoFile>& files, JsonObject& plan, const JsonObject& body)
{
    const QString title = textValue(field(body, "title")).trimmed();
    if (title.isEmpty())
        return refuse(400, QStringLiteral("请填写作业名称"));
    auto kept = keepFiles(files, field(body, "files"));
    if (const auto* error = std::get_if<QString>(&kept))
        return refuse(400, *error);
    JsonObject assignment;
    assignment["id"] = fromQString(newId("as-"));
    assignment["title"] = fromQString(title);
    assignment["description"] = field(body, "description");
    assignment["due"] = field(body, "due");
    assignment["status"] = "待提交";
    assignment["resourceIds"] = field(body, "resourceIds").is_array() ? field(body, "resourceIds")
                                                                      : JsonValue(JsonArray());
    assignment["attachments"] = std::move(std::get<JsonArray>(kept));
    assignment["submissionFiles"] = JsonArray();
    assignment["createdAt"] = fromQString(nowText());
    arrayIn(plan, "assignments").push_back(assignment);
    return FakeResponse::json(200, assignment);
}

// One PUT serves both sides: a body with the teacherFeedback key, even a blank one, is a review
// and its files are not read; any other body is a submission. Submitting after a review sets the
// status back to 已提交 but leaves the teacher's feedback in place.
FakeResponse updateAssignment(QHash<QString, DemoFile>& files, JsonObject& assignment,
                              const JsonObject& body)
{
    if (body.contains("teacherFeedback")) {
        assignment["teacherFeedback"]
            = fromQString(textValue(field(body, "teacherFeedback")).trimmed());
        const QString status = textValue(field(body, "status"));
        assignment["status"] = fromQString(status.isEmpty() ? QStringLiteral("已批改") : status);
        assignment["reviewedAt"] = fromQString(nowText());
        return FakeResponse::json(200, assignment);
    }
    // Decoded first, so a bad attachment leaves the text, status and earlier files alone. Good
    // ones are added after the earlier files, while the text is overwritten.
    auto kept = keepFiles(files, field(body, "files"));
    if (const auto* error = std::get_if<QString>(&kept))
        return refuse(400, *error);
    JsonArray& submitted = arrayIn(assignment, "submissionFiles");
    for (JsonValue& file : std::get<JsonArray>(kept))
        submitted.push_back(std::move(file));
    assignment["submissionText"] = fromQString(textValue(field(body, "submissionText")));
    assignment["status"] = "已提交";
    assignment["submittedAt"] = fromQString(nowText());
    return FakeResponse::json(200, assignment);
}

FakeResponse saveFeedback(JsonObject& document, const JsonObject& body)
{
    const QString planId = textValue(field(body, "planId"));
    if (!findIn(arrayIn(document, "plans"), "id", planId))
        return refuse(404, QStringLiteral("学生档案不存在：") + planId);
    const QString lessonId = textValue(field(body, "lessonId")).trimmed();
    JsonArray& records = arrayIn(document, "lessonFeedbacks");
    JsonObject* record = nullptr;
    // Saving the same lesson of a plan again rewrites its record. Without a lesson id there is
    // nothing to match on, so each such save adds a new one.
    if (!lessonId.isEmpty()) {
        for (JsonValue& entry : records) {
            auto* object = entry.if_object();
            if (object && textValue(field(*object, "planId")) == planId
                && textValue(field(*object, "lessonId")) == lessonId) {
                record = object;
                break;
            }
        }
    }
    if (!record) {
        JsonObject fresh;
        fresh["id"] = fromQString(newId("lf-"));
        fresh["planId"] = fromQString(planId);
        fresh["lessonId"] = fromQString(lessonId);
        fresh["createdAt"] = fromQString(nowText());
        records.push_back(std::move(fresh));
        // fresh has been moved from, so the writes below must go to the stored element. The
        // pointer is taken after push_back because growth can move the elements.
        record = &records.back().as_object();
    }
    // draftFrom reads these same seven keys, so they are set before it runs, and a new field must
    // be added in both places to reach the draft. Saving also puts a sent record back to unsent.
    for (const char* key : {"focusPoint", "scoreValue", "progress", "performance", "gains",
                            "training", "encouragement"})
        (*record)[key] = fromQString(textValue(field(body, key)).trimmed());
    (*record)["aiDraft"] = fromQString(draftFrom(*record));
    (*record)["sent"] = false;
    (*record)["updatedAt"] = fromQString(nowText());
    return FakeResponse::json(200, *record);
}

}  // namespace

std::optional<FakeResponse> classroomWrite(JsonObject& document, QHash<QString, DemoFile>& files,
                                           const RecordedRequest& request,
                                           std::optional<SubjectPlanningChange>* change)
{
    // Splitting before decoding keeps an encoded slash (%2F) inside its id.
    // "/api/assignments/p1/as-1?x=1" loses its query and gives five segments, the first one empty.
    QStringList segments = request.path.section(u'?', 0, 0).split(u'/');
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    if (segments.size() < 3 || !segments[0].isEmpty() || segments[1] != QLatin1String("api"))
        return std::nullopt;
    const JsonObject body = request.json();
    const bool assignments = segments[2] == QLatin1String("assignments");
    const bool feedbacks = segments[2] == QLatin1String("lesson-feedbacks");
    FakeResponse answer;
    SubjectPlanningChange what;
    if (assignments && (segments.size() == 4 || segments.size() == 5)) {
        JsonObject* plan = findIn(arrayIn(document, "plans"), "id", segments[3]);
        if (!plan)
            return refuse(404, QStringLiteral("学生档案不存在：") + segments[3]);
        if (request.method == "POST" && segments.size() == 4) {
            answer = publish(files, *plan, body);
            what
                = {QStringLiteral("assignment"), QStringLiteral("assignment.created"), segments[3]};
        } else if (request.method == "PUT" && segments.size() == 5) {
            JsonObject* assignment = findIn(arrayIn(*plan, "assignments"), "id", segments[4]);
            if (!assignment)
                return refuse(404, QStringLiteral("作业不存在：") + segments[4]);
            // updateAssignment makes the same test on the body; the two must agree, or the event
            // would not fit what was stored.
            const bool review = body.contains("teacherFeedback");
            answer = updateAssignment(files, *assignment, body);
            what = {QStringLiteral("assignment"),
                    review ? QStringLiteral("assignment.reviewed")
                           : QStringLiteral("assignment.submitted"),
                    segments[4]};
        } else {
            return std::nullopt;
        }
    } else if (feedbacks && request.method == "POST" && segments.size() == 3) {
        answer = saveFeedback(document, body);
        what = {QStringLiteral("lesson_feedback"), QStringLiteral("lesson_feedback.saved"),
                textValue(field(body, "planId"))};
    } else if (feedbacks && request.method == "PUT" && segments.size() == 4) {
        JsonObject* record = findIn(arrayIn(document, "lessonFeedbacks"), "id", segments[3]);
        if (!record)
            return refuse(404, QStringLiteral("反馈记录不存在：") + segments[3]);
        // A blank aiDraft keeps the stored draft, so a feedback can be sent without editing it.
        if (const QString draft = textValue(field(body, "aiDraft")).trimmed(); !draft.isEmpty())
            (*record)["aiDraft"] = fromQString(draft);
        (*record)["sent"] = true;
        (*record)["sentAt"] = fromQString(nowText());
        answer = FakeResponse::json(200, *record);
        what = {QStringLiteral("lesson_feedback"), QStringLiteral("lesson_feedback.sent"),
                segments[3]};
    } else {
        return std::nullopt;
    }
    // The helpers can still refuse with 400 or 404 after what has been prepared, so the status
    // decides whether it is passed on. The early returns above leave change untouched.
    if (answer.status >= 200 && answer.status < 300)
        *change = what;
    return answer;
}

}  // namespace taliro::platformsim
