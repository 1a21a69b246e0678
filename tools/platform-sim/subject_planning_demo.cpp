/*
 * Loads a demo file into a workspace's JSON document and answers requests that create payment
 * orders, confirm them, schedule lessons from them and move those lessons. The merge fills the
 * "plans", "subjects", "users" and "paymentMethods" lists that the write handlers later search, so
 * it has to run first for them to find anything. A write is routed by method and path, looks up
 * its plan, and hands that plan to one handler that edits it in place. Orders live inside their
 * plan under "payment", and scheduling one adds an entry to the same plan's "upcomingLessons".
 * Handlers return a response, and the router derives the change record from its status.
 */
#include "subject_planning_demo.h"

#include "core/json/lenient.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

namespace taliro::platformsim {

using testing::FakeResponse;
using testing::RecordedRequest;

namespace {

// Handlers return this before changing the order or lesson they refuse. Its status lies outside
// 200 to 299, which keeps the router from reporting a change.
FakeResponse refuse(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

// Inserts the key when it is absent and replaces a value of another type with an empty array, so
// callers can loop or append without checks. Even a lookup may therefore modify the object. The
// reference points into the object, and a later insert of another key there may move it.
JsonArray& arrayIn(JsonObject& object, std::string_view key)
{
    JsonValue& value = object[key];
    if (!value.is_array())
        value = JsonArray();
    return value.as_array();
}

// Works like arrayIn for nested objects. Chaining the two builds a missing path on demand: a plan
// without "payment" gets an empty "payment" holding an empty "orders".
JsonObject& objectIn(JsonObject& object, std::string_view key)
{
    JsonValue& value = object[key];
    if (!value.is_object())
        value = JsonObject();
    return value.as_object();
}

// A linear search that returns the first match and skips entries that are not objects. The pointer
// refers to the element itself, so edits through it change the document. Appending to the list can
// invalidate it.
JsonObject* findIn(JsonArray& list, std::string_view key, const QString& id)
{
    for (JsonValue& entry : list) {
        if (auto* object = entry.if_object(); object && textValue(field(*object, key)) == id)
            return object;
    }
    return nullptr;
}

// The offset is fixed at eight hours, so the text does not depend on the machine's time zone:
// 02:00 UTC is written as 10:00 with "+08:00".
QString nowText()
{
    return QDateTime::currentDateTime().toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
}

// Falls back to the id when no user has it, so a teacher missing from "users" is still shown as
// something. The document is not const because arrayIn may insert the list.
QString userName(JsonObject& document, const QString& userId)
{
    for (const JsonValue& user : arrayIn(document, "users")) {
        if (const auto* object = user.if_object();
            object && textValue(field(*object, "id")) == userId)
            return textValue(field(*object, "name"));
    }
    return userId;
}

// The path split at "/" with each segment decoded on its own, so an encoded "/" stays inside its
// segment.
QStringList decodedSegments(const QString& encodedPath)
{
    // Splitting has to come before decoding. "/api/plans/a%2Fb" gives four segments with the id
    // "a/b"; decoded first, it would give five and match no route.
    QStringList segments = encodedPath.split(u'/');
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    return segments;
}

// One counter serves the ids of each prefix in this program part, and it starts again at zero with
// the process.
qint64& counter()
{
    static qint64 next = 0;
    return next;
}

// The clock keeps ids apart between runs, and the counter keeps them apart within one millisecond,
// as when one request creates several orders.
QString newId(const char* prefix)
{
    return QLatin1String(prefix) + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'-'
        + QString::number(++counter());
}

// Turns one submitted payment into one order per subject. The orders share the proof file, the
// payment method and the request id, and start in "finance_pending", the state confirmFinance
// requires.
FakeResponse createOrders(JsonObject& document, QHash<QString, DemoFile>& files, JsonObject& plan,
                          const JsonObject& body)
{
    const QString requestId = textValue(field(body, "requestId"));
    JsonArray& orders = arrayIn(objectIn(plan, "payment"), "orders");
    // A repeated request id is answered before the other checks and before the proof is stored, so
    // a retry adds neither orders nor files. The "duplicate" key also tells subjectPlanningWrite
    // to report no change. Requests without an id are not compared, so each of them counts as new.
    if (!requestId.isEmpty() && findIn(orders, "requestId", requestId))
        return FakeResponse::json(200, JsonObject{{"ok", true}, {"duplicate", true}});
    const JsonArray* subjects = arrayOrNull(field(body, "subjects"));
    if (!subjects || subjects->empty())
        return refuse(400, QStringLiteral("请至少提交一个学科"));
    const QString dataUrl = textValue(field(body, "fileDataUrl"));
    const qsizetype comma = dataUrl.indexOf(u',');
    // Only the Base64 form of a data URL is accepted. The checks also guarantee that the prefix
    // holds both "data:" and ";base64", which the length arithmetic for the content type relies
    // on.
    if (!dataUrl.startsWith(QLatin1String("data:")) || comma < 0
        || !dataUrl.left(comma).endsWith(QLatin1String(";base64")))
        return refuse(400, QStringLiteral("请上传收款凭证"));
    // The abort option makes a malformed character an error; by default Qt would skip it and
    // decode a damaged file.
    const auto proof = QByteArray::fromBase64Encoding(dataUrl.mid(comma + 1).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!proof)
        return refuse(400, QStringLiteral("收款凭证无法解析"));
    const QString proofPath = QStringLiteral("/uploads/") + newId("proof-");
    // The content type lies between "data:" (5 characters) and ";base64" (7). For
    // "data:image/png;base64,..." the comma is at 21, so 21 - 5 - 7 = 9 characters from position 5
    // give "image/png".
    files.insert(proofPath, DemoFile{dataUrl.mid(5, comma - 5 - 7).toUtf8(), *proof});

    const QString methodId = textValue(field(body, "paymentMethodId"));
    QString methodName;
    // An unknown payment method is not refused; the order then keeps the id and gets no
    // "paymentMethodName".
    if (JsonObject* method = findIn(arrayIn(document, "paymentMethods"), "id", methodId))
        methodName = textValue(field(*method, "name"));
    JsonArray& subjectList = arrayIn(document, "subjects");
    for (const JsonValue& entry : *subjects) {
        const JsonObject& subject = entry.is_object() ? entry.get_object() : JsonObject();
        const QString subjectId = textValue(field(subject, "subjectId"));
        const JsonObject* known = findIn(subjectList, "id", subjectId);
        if (!known)
            return refuse(400, QStringLiteral("学科不存在：") + subjectId);
        JsonObject order;
        order["id"] = fromQString(newId("po-"));
        order["subjectId"] = fromQString(subjectId);
        // The name comes from the document's subject and not from the request, while lesson count
        // and amount are taken as sent.
        order["subjectName"] = field(*known, "name");
        order["lessonCount"] = field(subject, "lessonCount");
        order["amount"] = field(subject, "amount");
        order["status"] = "finance_pending";
        order["type"] = field(body, "type");
        order["requestId"] = fromQString(requestId);
        order["paymentMethodId"] = fromQString(methodId);
        if (!methodName.isEmpty())
            order["paymentMethodName"] = fromQString(methodName);
        order["note"] = field(body, "note");
        order["proofFileName"] = field(body, "fileOriginalName");
        order["proofFileUrl"] = fromQString(proofPath);
        order["createdAt"] = fromQString(nowText());
        orders.push_back(std::move(order));
    }
    // Answers with the plan's whole order list, earlier orders included.
    return FakeResponse::json(200, JsonObject{{"ok", true}, {"orders", orders}});
}

JsonObject* orderOf(JsonObject& plan, const JsonObject& body)
{
    return findIn(arrayIn(objectIn(plan, "payment"), "orders"), "id",
                  textValue(field(body, "orderId")));
}

// The step from "finance_pending" to "dispatcher_pending". The status test makes it work once per
// order: a second confirmation gets 409 and keeps the first confirmation time.
FakeResponse confirmFinance(JsonObject& plan, const JsonObject& body)
{
    JsonObject* order = orderOf(plan, body);
    if (!order)
        return refuse(404, QStringLiteral("订单不存在"));
    if (textValue(field(*order, "status")) != QLatin1String("finance_pending"))
        return refuse(409, QStringLiteral("订单不在待财务确认状态，无法确认到账"));
    (*order)["status"] = "dispatcher_pending";
    (*order)["financeConfirmedAt"] = fromQString(nowText());
    return FakeResponse::json(200, JsonObject{{"ok", true}, {"order", *order}});
}

// The step from "dispatcher_pending" to "scheduled", which also creates the first lesson. Because
// the status changes here, a second call gets 409 and cannot add another lesson for the order.
FakeResponse scheduleOrder(JsonObject& document, JsonObject& plan, const JsonObject& body)
{
    JsonObject* order = orderOf(plan, body);
    if (!order)
        return refuse(404, QStringLiteral("订单不存在"));
    if (textValue(field(*order, "status")) != QLatin1String("dispatcher_pending"))
        return refuse(409, QStringLiteral("订单尚未通过财务确认，不能排课"));
    const QString teacherId = textValue(field(body, "teacherId"));
    const QString time = textValue(field(body, "fixedClassTime"));
    if (teacherId.isEmpty() || time.isEmpty())
        return refuse(400, QStringLiteral("请选择老师和首次上课时间"));
    (*order)["status"] = "scheduled";
    (*order)["teacherId"] = fromQString(teacherId);
    (*order)["teacherName"] = fromQString(userName(document, teacherId));
    (*order)["plannerTeacherId"] = field(body, "plannerTeacherId");
    (*order)["fixedClassTime"] = fromQString(time);
    (*order)["dispatcherNote"] = field(body, "dispatcherNote");
    JsonObject lesson;
    lesson["id"] = fromQString(newId("lesson-"));
    lesson["subjectId"] = field(*order, "subjectId");
    lesson["subjectName"] = field(*order, "subjectName");
    lesson["teacherId"] = fromQString(teacherId);
    lesson["teacherName"] = fromQString(userName(document, teacherId));
    lesson["courseType"] = "正课";
    // The lesson stores the time as "startsAt" while the order calls it "fixedClassTime". The
    // lesson's new id is what rescheduleLesson later expects as "scheduleLessonId".
    lesson["startsAt"] = fromQString(time);
    lesson["status"] = "待上课";
    arrayIn(plan, "upcomingLessons").push_back(std::move(lesson));
    plan["profileStatus"] = "formal";
    return FakeResponse::json(200, JsonObject{{"ok", true}, {"order", *order}});
}

// Moves an existing lesson to another teacher or time. The teacher is read from the body itself,
// but the time from the nested "scheduleInfo".
FakeResponse rescheduleLesson(JsonObject& document, JsonObject& plan, const JsonObject& body)
{
    JsonObject* lesson = findIn(arrayIn(plan, "upcomingLessons"), "id",
                                textValue(field(body, "scheduleLessonId")));
    if (!lesson)
        return refuse(404, QStringLiteral("课程不存在"));
    const QString teacherId = textValue(field(body, "teacherId"));
    const JsonObject info = asMap(field(body, "scheduleInfo"));
    const QString time = textValue(field(info, "fixedClassTime"));
    if (teacherId.isEmpty() || time.isEmpty())
        return refuse(400, QStringLiteral("请选择老师和上课时间"));
    (*lesson)["teacherId"] = fromQString(teacherId);
    (*lesson)["teacherName"] = fromQString(userName(document, teacherId));
    (*lesson)["startsAt"] = fromQString(time);
    // Removes a time the lesson may carry under the other key, so that "startsAt" is the one left
    // to read.
    lesson->erase("fixedClassTime");
    plan["scheduleInfo"] = info;
    return FakeResponse::json(200, JsonObject{{"ok", true}, {"plan", plan}});
}

const JsonObject& objectOrEmpty(const JsonValue& value)
{
    // The static object outlives the call, so returning a reference to it is valid where a local
    // one would dangle.
    static const JsonObject kEmpty;
    const JsonObject* object = objectOrNull(value);
    return object ? *object : kEmpty;
}

}  // namespace

bool mergeSubjectPlanningDemo(const QString& path, DemoWorkspace* workspace, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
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

    JsonArray& plans = arrayIn(document, "plans");
    for (JsonValue& entry : arrayIn(demo, "plans")) {
        if (!entry.is_object())
            continue;
        JsonObject& plan = entry.as_object();
        if (JsonObject* existing = findIn(plans, "id", textValue(field(plan, "id")))) {
            // The merge is shallow: each named key is replaced whole. If the document's plan has
            // "studentName" and "payment" and the file's plan has only "id" and "payment", the
            // name stays and the old payment is replaced, orders included.
            for (auto& item : plan)
                (*existing)[item.key()] = item.value();
        } else {
            plans.push_back(plan);
        }
    }
    // These lists are replaced, even when the file lacks the key, whereas the feedbacks below are
    // appended to those already present.
    for (const char* key : {"subjects", "paymentMethods", "riskItems"})
        document[key] = demo[key];
    for (JsonValue& feedback : arrayIn(demo, "lessonFeedbacks"))
        arrayIn(document, "lessonFeedbacks").push_back(feedback);

    // Availability slots name their teacher by id, as the server's do.
    for (JsonValue& entry : arrayIn(document, "teacherAvailability")) {
        if (!entry.is_object())
            continue;
        JsonObject& slot = entry.as_object();
        // A slot without a teacher name, or with one no user has, keeps the "teacherId" it came
        // with.
        const QString name = textValue(field(slot, "teacherName"));
        for (const JsonValue& user : arrayIn(document, "users")) {
            if (const auto* object = user.if_object();
                object && !name.isEmpty() && textValue(field(*object, "name")) == name)
                slot["teacherId"] = field(*object, "id");
        }
    }
    // The document names the signed-in user; the demo signs in as the current user alone.
    if (!document.contains("user") && document.contains("currentUser")) {
        JsonValue user = document.at("currentUser");  // a copy: the insert may move the original
        document["user"] = std::move(user);
    }
    // The workspace is authorised for exactly the tenant's enabled modules.
    objectIn(document, "workspaceAuthorization")["moduleIds"]
        = field(objectIn(document, "tenantSettings"), "enabledModules");

    // Each key is the path the file is stored under, with "contentType" and "base64" as its value.
    // A path already in the workspace is overwritten.
    for (const auto& item : objectIn(demo, "files")) {
        const JsonObject& content = objectOrEmpty(item.value());
        const auto decoded
            = QByteArray::fromBase64Encoding(textValue(field(content, "base64")).toLatin1(),
                                             QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            *error = QStringLiteral("%1: bad Base64 in %2").arg(path, toQString(item.key()));
            return false;
        }
        workspace->files.insert(
            toQString(item.key()),
            DemoFile{textValue(field(content, "contentType")).toUtf8(), *decoded});
    }
    return true;
}

// Returning nothing means the request belongs to some other handler, while a refusal is a final
// answer. `change` is written only on success and never cleared, so pass it in empty.
std::optional<FakeResponse> subjectPlanningWrite(JsonObject& document,
                                                 QHash<QString, DemoFile>& files,
                                                 const RecordedRequest& request,
                                                 std::optional<SubjectPlanningChange>* change)
{
    const QStringList segments = decodedSegments(request.path);
    if (segments.size() != 4 || !segments[0].isEmpty() || segments[1] != QLatin1String("api"))
        return std::nullopt;
    const bool orders = request.method == "POST" && segments[2] == QLatin1String("payment-orders");
    const bool planPut = request.method == "PUT" && segments[2] == QLatin1String("plans");
    if (!orders && !planPut)
        return std::nullopt;
    const JsonObject body = request.json();
    // Only a boolean true counts. A PUT with "scheduleAction" missing, false or sent as text is
    // left unanswered here.
    if (planPut
        && !(field(body, "scheduleAction").is_bool() && field(body, "scheduleAction").get_bool()))
        return std::nullopt;  // other plan edits are not the workbench's

    const QString planId = segments[3];
    JsonObject* plan = findIn(arrayIn(document, "plans"), "id", planId);
    if (!plan)
        return refuse(404, QStringLiteral("学生档案不存在：") + planId);
    FakeResponse answer;
    // Chosen before the outcome is known, which is harmless because it is used only when the
    // answer succeeded.
    QString eventType;
    if (planPut) {
        answer = rescheduleLesson(document, *plan, body);
        eventType = QStringLiteral("lesson.rescheduled");
    } else {
        const QString action = textValue(field(body, "action"));
        if (action == QLatin1String("create")) {
            answer = createOrders(document, files, *plan, body);
            eventType = QStringLiteral("payment_order.created");
        } else if (action == QLatin1String("finance")) {
            answer = confirmFinance(*plan, body);
            eventType = QStringLiteral("payment_order.finance_confirmed");
        } else if (action == QLatin1String("schedule")) {
            answer = scheduleOrder(document, *plan, body);
            eventType = QStringLiteral("payment_order.scheduled");
        } else {
            return refuse(400, QStringLiteral("不支持的操作：") + action);
        }
    }
    // A repeated "create" answers 200 although nothing changed, so the status alone is not enough.
    // The reported business id is the plan's, also for payment orders.
    if (answer.status >= 200 && answer.status < 300 && !answer.body.contains("\"duplicate\""))
        *change = SubjectPlanningChange{
            planPut ? QStringLiteral("plan") : QStringLiteral("payment_order"), eventType, planId};
    return answer;
}

}  // namespace taliro::platformsim
