/*
 * Fills a JSON workspace document with demo records and answers four kinds of write request
 * against it. The document is passed in by the caller and edited in place; nothing is kept between
 * calls. architectureEditingWrite picks a handler by method and path, and the handler validates
 * before it stores, then fills the change output after its edit. A run copies its receivers and
 * rule flags from an edge of the stored architecture when it is created, and nextStatus later
 * reads those copies to decide which actions are open. Disabling a user edits the same
 * architecture nodes, so it affects the receivers of later runs.
 */
#include "architecture_editing_sim.h"

#include "core/json/lenient.h"

#include <QDateTime>
#include <QUrl>

namespace taliro::platformsim {

using testing::FakeResponse;

namespace {

// The refusals of all four handlers are built here, so a client finds the reason under "error"
// whatever the status code.
FakeResponse failure(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

// Returns a reference into the document, so pushes and edits by the caller are stored directly. A
// missing key gains an empty array, and a value of another type is replaced by one, which drops
// the old value.
JsonArray& arrayAt(JsonObject& document, const char* key)
{
    JsonValue& slot = document[key];
    if (!slot.is_array())
        slot = JsonArray{};
    return slot.as_array();
}

// Linear search that skips entries that are not objects and returns the first match, so with
// duplicates the earlier entry wins. The pointer refers into the list itself: writing through it
// changes the document, and inserting into the list can invalidate it. The key parameter lets the
// same search find a run by idempotency key or a task by its run.
JsonObject* findIn(JsonArray& list, const QString& id, const char* key = "id")
{
    for (JsonValue& entry : list) {
        if (JsonObject* object = entry.if_object(); object && textValue(field(*object, key)) == id)
            return object;
    }
    return nullptr;
}

// Compares with the JSON boolean true, so a value of another type, such as the text "true", counts
// as not set.
bool flag(const JsonObject& record, const char* key)
{
    return field(record, key) == JsonValue(true);
}

// Works in UTC, so the text ends in "Z" and has whole seconds. With 1440 minutes the result is the
// same clock time on the next day.
QString isoAfterMinutes(qint64 minutes)
{
    return QDateTime::currentDateTimeUtc().addSecs(minutes * 60).toString(Qt::ISODate);
}

// The state a run reaches after `action`, or nothing when the action is not offered now.
std::optional<QString> nextStatus(const JsonObject& run, const QString& action)
{
    const QString status = textValue(field(run, "status"));
    // Completed and rejected are final. In every other state, including escalated, reject and
    // escalate are possible if the run's own flags permit them.
    const bool open = status != QLatin1String("completed") && status != QLatin1String("rejected");
    // Review comes before final confirmation. With both flags set a run goes from in_progress to
    // waiting_review, then waiting_final_confirmation, then completed; with neither, complete ends
    // it at once.
    const auto afterWork = [&run]() -> QString {
        if (flag(run, "reviewRequired"))
            return QStringLiteral("waiting_review");
        return flag(run, "humanFinalConfirmation") ? QStringLiteral("waiting_final_confirmation")
                                                   : QStringLiteral("completed");
    };
    if (action == QLatin1String("acknowledge") && status == QLatin1String("waiting_acknowledgment"))
        return QStringLiteral("in_progress");
    // An escalated run continues through the same path as one in progress. A run escalated out of
    // waiting_review therefore returns to waiting_review on complete, because reviewRequired is
    // still set on it.
    if (action == QLatin1String("complete")
        && (status == QLatin1String("in_progress") || status == QLatin1String("escalated")))
        return afterWork();
    // Does not reuse afterWork: reviewRequired is still true at this point, so that would send the
    // run back to waiting_review for ever.
    if (action == QLatin1String("review") && status == QLatin1String("waiting_review"))
        return flag(run, "humanFinalConfirmation") ? QStringLiteral("waiting_final_confirmation")
                                                   : QStringLiteral("completed");
    if (action == QLatin1String("final_confirm")
        && status == QLatin1String("waiting_final_confirmation"))
        return QStringLiteral("completed");
    if (action == QLatin1String("reject") && open && flag(run, "rejectionAllowed"))
        return QStringLiteral("rejected");
    if (action == QLatin1String("escalate") && open && flag(run, "escalationEnabled"))
        return QStringLiteral("escalated");
    return std::nullopt;
}

// Creates a run for a stored edge. The order of checks matters: business number, channel, repeated
// key, then required fields, with the run built and stored only after all of them pass.
FakeResponse triggerRun(JsonObject& document, const JsonObject& body,
                        std::optional<ArchitectureEditingChange>* change)
{
    const QString channelId = textValue(field(body, "channelInstanceId"));
    const QString businessId = textValue(field(body, "businessId"));
    if (businessId.isEmpty())
        return failure(400, QStringLiteral("业务编号不能为空"));
    // A missing or malformed architecture becomes an empty object, so the edge lookup finds
    // nothing and the request ends in the 400 answer below.
    JsonObject& architecture = document["enterpriseArchitecture"].is_object()
        ? document["enterpriseArchitecture"].as_object()
        : (document["enterpriseArchitecture"] = JsonObject{}).as_object();
    JsonObject* edge = findIn(arrayAt(architecture, "edges"), channelId);
    // The empty id needs its own test, since findIn has no special case for it and would match an
    // edge whose id also reads as empty.
    if (channelId.isEmpty() || !edge)
        return failure(400, QStringLiteral("通道不存在或尚未保存"));
    JsonArray& runs = arrayAt(document, "architectureChannelRuns");
    const QString key = textValue(field(body, "idempotencyKey"));
    // A repeated request gets the stored run back in its present state, with no second run and no
    // change reported. This precedes the payload check, so a retry is answered even if its payload
    // differs. An empty key skips the search; otherwise runs stored without a key could match each
    // other.
    if (!key.isEmpty()) {
        if (JsonObject* existing = findIn(runs, key, "idempotencyKey"))
            return FakeResponse::json(200, *existing);
    }
    const JsonObject payload = asMap(field(body, "payload"));
    // The edge names the payload fields that must have text. For an edge asking for "学员编号" and
    // "优惠额度", a payload with only the first is refused with the second named in the message. An
    // edge without such a list demands nothing.
    for (const JsonValue& name : field(*edge, "requiredFields").is_array()
             ? field(*edge, "requiredFields").get_array()
             : JsonArray{}) {
        const QString fieldName = textValue(name);
        if (!fieldName.isEmpty() && textValue(field(payload, fromQString(fieldName))).isEmpty())
            return failure(400, QStringLiteral("必填字段不能为空：") + fieldName);
    }
    // The receivers are a copy of the target node's employees at this moment. Later staffing
    // changes, such as those made by updateUser, leave existing runs as they are. An unknown
    // target node gives an empty list.
    JsonArray assignees;
    if (JsonObject* target
        = findIn(arrayAt(architecture, "nodes"), textValue(field(*edge, "targetNodeId")))) {
        if (const JsonArray* ids = field(*target, "employeeIds").if_array())
            assignees = *ids;
    }
    const qint64 completion = intValue(field(*edge, "completionSlaMinutes"));
    const qint64 response = intValue(field(*edge, "responseSlaMinutes"));
    // The completion limit wins and the response limit is the fallback. With completion 0 and
    // response 30 the run is due in 30 minutes; with neither above zero the deadline is stored as
    // empty text.
    const qint64 sla = completion > 0 ? completion : response;
    JsonObject run;
    run["id"] = fromQString(QStringLiteral("run-%1").arg(QDateTime::currentMSecsSinceEpoch()));
    run["channelInstanceId"] = fromQString(channelId);
    run["businessId"] = fromQString(businessId);
    run["businessType"] = fromQString(textValue(field(body, "businessType")));
    run["summary"] = fromQString(textValue(field(body, "summary")));
    run["payload"] = payload;
    run["status"]
        = flag(*edge, "acknowledgmentRequired") ? "waiting_acknowledgment" : "in_progress";
    run["assigneeUserIds"] = std::move(assignees);
    run["completionDueAt"] = sla > 0 ? JsonValue(fromQString(isoAfterMinutes(sla))) : JsonValue("");
    // nextStatus reads these flags from the run and not from the edge, so a later edit of the edge
    // does not alter the rules of a run already under way.
    for (const char* key : {"acknowledgmentRequired", "rejectionAllowed", "reviewRequired",
                            "escalationEnabled", "humanFinalConfirmation"})
        run[key] = flag(*edge, key);
    // Here the name means the idempotency key again; the loop variable above hid it only inside
    // the loop.
    run["idempotencyKey"] = fromQString(key);
    run["version"] = 1;
    run["createdAt"] = fromQString(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // Inserted at the front, so the newest run comes first in the list.
    runs.insert(runs.begin(), run);
    *change = ArchitectureEditingChange{QStringLiteral("architecture"),
                                        QStringLiteral("architecture.channel_run.created"),
                                        textValue(field(run, "id")),
                                        {QStringLiteral("architectureChannelRuns")}};
    return FakeResponse::json(200, run);
}

// Moves a stored run one step. An unknown run id gives no response at all, not an error, so the
// caller can still handle the request, for instance as an action on a task without a run.
std::optional<FakeResponse> runAction(JsonObject& document, const QString& runId,
                                      const JsonObject& body,
                                      std::optional<ArchitectureEditingChange>* change)
{
    JsonObject* run = findIn(arrayAt(document, "architectureChannelRuns"), runId);
    if (!run)
        return std::nullopt;
    // Optimistic locking: the client must name the version it saw. If two clients both send 1, the
    // first raises the run to 2 and the second gets 409. This runs before the action is judged, so
    // a stale client is told to refresh and not that its action is unavailable.
    if (textValue(field(body, "expectedVersion")) != textValue(field(*run, "version")))
        return failure(409, QStringLiteral("执行记录已被他人更新，请刷新后重试"));
    const QString action = textValue(field(body, "action"));
    const auto next = nextStatus(*run, action);
    if (!next)
        return failure(400, QStringLiteral("当前状态不允许该操作"));
    (*run)["status"] = fromQString(*next);
    (*run)["version"] = intValue(field(*run, "version")) + 1;
    (*run)["updatedAt"] = fromQString(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // The run's task follows it.
    if (JsonObject* task = findIn(arrayAt(document, "architectureTasks"), runId, "runId")) {
        (*task)["status"] = fromQString(*next);
        (*task)["version"] = intValue(field(*task, "version")) + 1;
    }
    *change = ArchitectureEditingChange{
        QStringLiteral("architecture"),
        QStringLiteral("architecture.channel_run.updated"),
        runId,
        {QStringLiteral("architectureChannelRuns"), QStringLiteral("tasks")}};
    return FakeResponse::json(200, *run);
}

// The labels are gathered in a separate object, so one empty name refuses the request with the old
// labels untouched. On success they replace the stored set as a whole, and other keys of the body
// are ignored.
FakeResponse saveIdentityLabels(JsonObject& document, const JsonObject& body,
                                std::optional<ArchitectureEditingChange>* change)
{
    JsonObject labels;
    for (const char* key : {"owner", "admin", "member"}) {
        const QString name = textValue(field(body, key));
        if (name.isEmpty())
            return failure(400, QStringLiteral("身份名称不能为空"));
        labels[key] = fromQString(name);
    }
    JsonValue& settings = document["tenantSettings"];
    if (!settings.is_object())
        settings = JsonObject{};
    settings.as_object()["identityLabels"] = labels;
    *change = ArchitectureEditingChange{QStringLiteral("tenant"),
                                        QStringLiteral("tenant.identity_labels.updated"),
                                        QStringLiteral("identityLabels"),
                                        {QStringLiteral("tenantSettings")}};
    return FakeResponse::json(200, JsonObject{{"ok", true}, {"identityLabels", labels}});
}

FakeResponse updateUser(JsonObject& document, const QString& userId, const JsonObject& body,
                        std::optional<ArchitectureEditingChange>* change)
{
    JsonObject* user = findIn(arrayAt(document, "users"), userId);
    if (!user)
        return failure(404, QStringLiteral("人员不存在"));
    // Tested before the body is looked at, so any update of the owner through this route is
    // refused, not just a dismissal.
    if (userId == textValue(field(asMap(field(document, "tenantSettings")), "ownerUserId")))
        return failure(403, QStringLiteral("企业总负责人不能解除任职"));
    // Only these two fields can be changed here. A key absent from the body keeps its stored
    // value.
    for (const char* key : {"status", "terminationReason"}) {
        if (body.contains(key))
            (*user)[key] = fromQString(textValue(field(body, key)));
    }
    // A disabled person leaves every position of the stored architecture.
    if (textValue(field(*user, "status")) == QLatin1String("disabled")) {
        // The status was read from the stored record after the update, so a request that changes
        // only the reason for an already disabled user also cleans the nodes. Setting the user
        // active again does not bring the positions back.
        if (JsonObject* architecture = document["enterpriseArchitecture"].if_object()) {
            for (JsonValue& node : arrayAt(*architecture, "nodes")) {
                JsonArray* ids
                    = node.is_object() ? node.as_object()["employeeIds"].if_array() : nullptr;
                if (!ids)
                    continue;
                // Rebuilding the list keeps the order of the others and drops every occurrence:
                // removing "a" from a, b, a leaves b.
                JsonArray kept;
                for (const JsonValue& id : *ids) {
                    if (textValue(id) != userId)
                        kept.push_back(id);
                }
                *ids = std::move(kept);
            }
        }
    }
    // The change reported below names the architecture as well as the users, even when no node had
    // to be altered.
    const JsonObject answer = *user;
    *change = ArchitectureEditingChange{
        QStringLiteral("users"),
        QStringLiteral("user.updated"),
        userId,
        {QStringLiteral("users"), QStringLiteral("enterpriseArchitecture")}};
    return FakeResponse::json(200, JsonObject{{"ok", true}, {"user", answer}});
}

JsonObject family(const char* code, const QString& name, std::initializer_list<const char*> modules,
                  const char* scope)
{
    JsonArray ids;
    for (const char* module : modules)
        ids.emplace_back(module);
    return JsonObject{{"code", code},
                      {"name", fromQString(name)},
                      {"moduleIds", std::move(ids)},
                      {"dataScope", scope}};
}

// The stored runs in the record form the canvas reads: channel, business item, state,
// receivers, deadline and the channel's flags.
void completeDemoRuns(JsonObject& document)
{
    JsonValue& architectureValue = document["enterpriseArchitecture"];
    // Edges supply the receivers and flags, so without an architecture the runs keep their stored
    // form.
    if (!architectureValue.is_object())
        return;
    JsonObject& architecture = architectureValue.as_object();
    JsonArray& edges = arrayAt(architecture, "edges");
    // A few channels ask for fields and allow rejection or escalation.
    struct Rules
    {
        const char* edge;
        std::initializer_list<const char*> fields;
        bool reject;
        bool escalate;
        bool review;
    };
    // The three booleans are reject, escalate and review, in that order: edge-052 forbids
    // rejection but allows escalation and requires review.
    for (const Rules& rules : {Rules{"edge-034", {"学员编号", "优惠额度"}, true, true, true},
                               Rules{"edge-043", {"学员编号", "规划版本"}, true, false, false},
                               Rules{"edge-051", {"工单号"}, true, true, false},
                               Rules{"edge-052", {"结算月份"}, false, true, true}}) {
        if (JsonObject* edge = findIn(edges, QString::fromLatin1(rules.edge))) {
            // Required fields and the completion limit are kept if already present, whereas the
            // four flags below are overwritten each time.
            if (!edge->contains("requiredFields")) {
                JsonArray fields;
                for (const char* name : rules.fields)
                    fields.emplace_back(fromQString(QString::fromUtf8(name)));
                (*edge)["requiredFields"] = std::move(fields);
            }
            (*edge)["acknowledgmentRequired"] = true;
            (*edge)["rejectionAllowed"] = rules.reject;
            (*edge)["escalationEnabled"] = rules.escalate;
            (*edge)["reviewRequired"] = rules.review;
            if (!edge->contains("completionSlaMinutes"))
                (*edge)["completionSlaMinutes"] = 1440;
        }
    }
    static const std::pair<const char*, const char*> kStates[]
        = {{"pending", "waiting_acknowledgment"},
           {"done", "completed"},
           {"review", "waiting_review"},
           {"final_confirm_pending", "waiting_final_confirmation"}};
    int n = 0;
    for (JsonValue& entry : arrayAt(document, "architectureChannelRuns")) {
        JsonObject* run = entry.if_object();
        // Having channelInstanceId marks a run as already in the new form. Runs made by triggerRun
        // have it too, so a repeated call leaves them alone.
        if (!run || run->contains("channelInstanceId"))
            continue;
        // Counts only the runs converted here and spreads the made-up values: the first gets a
        // business number ending in 1201 and is due on day 18 at 02:30, the second 1202 and day 19
        // at 08:30. The remainder by 10 keeps the day between 17 and 26.
        ++n;
        const QString edgeId = textValue(field(*run, "edgeId"));
        (*run)["channelInstanceId"] = fromQString(edgeId);
        (*run)["businessId"] = fromQString(QStringLiteral("BIZ-2026-%1").arg(1200 + n));
        JsonValue summary = field(*run, "title");  // a copy: the insert may move the original
        (*run)["summary"] = std::move(summary);
        QString status = textValue(field(*run, "status"));
        // No target name is also a source name, so going on through the table after a match cannot
        // convert twice. A status that is not listed, such as in_progress, passes through
        // unchanged.
        for (const auto& [from, to] : kStates) {
            if (status == QLatin1String(from))
                status = QLatin1String(to);
        }
        (*run)["status"] = fromQString(status);
        JsonArray assignees;
        bool reject = false, escalate = false;
        // An edge that is not found leaves the run without receivers and with both flags false.
        if (JsonObject* edge = findIn(edges, edgeId)) {
            if (JsonObject* target
                = findIn(arrayAt(architecture, "nodes"), textValue(field(*edge, "targetNodeId"))))
                if (const JsonArray* ids = field(*target, "employeeIds").if_array())
                    assignees = *ids;
            // Relies on the rules loop having run first, as it sets these edge flags. Review and
            // final confirmation are instead derived from the run's status below, so that a run
            // waiting for either one carries the matching flag.
            reject = flag(*edge, "rejectionAllowed");
            escalate = flag(*edge, "escalationEnabled");
        }
        (*run)["assigneeUserIds"] = std::move(assignees);
        (*run)["completionDueAt"] = fromQString(QStringLiteral("2026-12-%1T%2:30:00Z")
                                                    .arg(17 + n % 10)
                                                    .arg(n % 2 ? 2 : 8, 2, 10, QLatin1Char('0')));
        (*run)["rejectionAllowed"] = reject || status == QLatin1String("waiting_review");
        (*run)["escalationEnabled"] = escalate;
        (*run)["reviewRequired"] = status == QLatin1String("waiting_review");
        (*run)["humanFinalConfirmation"] = status == QLatin1String("waiting_final_confirmation");
    }
}

}  // namespace

// Can be applied to a document that already has data. Present values stay, apart from the channel
// flags that completeDemoRuns sets on its four edges.
void addArchitectureEditingDemo(JsonObject& document)
{
    completeDemoRuns(document);
    if (JsonArray* users = document["users"].if_array()) {
        for (JsonValue& entry : *users) {
            JsonObject* user = entry.if_object();
            if (!user)
                continue;
            const QString id = textValue(field(*user, "id"));
            // Copy before inserting: the insert may rehash the object and free what field() points
            // at.
            if (!user->contains("title")) {
                JsonValue title = field(*user, "positionName");
                (*user)["title"] = std::move(title);
            }
            if (!user->contains("department")) {
                JsonValue department = field(*user, "departmentName");
                (*user)["department"] = std::move(department);
            }
            // One person left the company; one record predates tenure states.
            if (!user->contains("status") && id != QLatin1String("u-1012"))
                (*user)["status"] = id == QLatin1String("u-1014") ? "disabled" : "active";
        }
    }
    // Checked as a whole: an existing value, even an empty list, is left alone and not merged with
    // these entries.
    if (!document.contains("positionFamilies")) {
        document["positionFamilies"]
            = JsonArray{family("management", QStringLiteral("经营管理岗"),
                               {"dashboard", "reports", "approval", "rbac"}, "enterprise"),
                        family("sales", QStringLiteral("招生销售岗"),
                               {"crm", "trial-class", "payment-check"}, "department"),
                        family("planning", QStringLiteral("学业规划岗"),
                               {"student-profile", "ai-plan", "schedule"}, "assigned"),
                        family("teaching", QStringLiteral("伴学教师岗"),
                               {"classroom", "homework", "feedback", "course-progress"}, "subject"),
                        family("service", QStringLiteral("学管服务岗"),
                               {"supervision", "feedback", "announcement"}, "assigned"),
                        family("operations", QStringLiteral("职能运营岗"),
                               {"library", "approval", "meeting"}, "department"),
                        family("student", QStringLiteral("学员"), {"homework"}, "self"),
                        family("parent", QStringLiteral("家长"), {"feedback"}, "self")};
    }
    if (!document.contains("subjects")) {
        JsonArray subjects;
        // std::pair deduces plain pointers from the literals, which gives all entries one type
        // despite their different lengths, as the braced list requires. The names go through
        // fromUtf8 because they are not ASCII.
        for (const auto& [id, name] :
             {std::pair{"math", "数学"}, std::pair{"english", "英语"}, std::pair{"physics", "物理"},
              std::pair{"chemistry", "化学"}, std::pair{"chinese", "语文"}})
            subjects.emplace_back(
                JsonObject{{"id", id}, {"name", fromQString(QString::fromUtf8(name))}});
        document["subjects"] = std::move(subjects);
    }
    if (!document.contains("resourceCategories")) {
        JsonArray categories;
        for (const char* name : {"讲义", "试卷", "学情报告", "合同", "培训资料"})
            categories.emplace_back(fromQString(QString::fromUtf8(name)));
        document["resourceCategories"] = std::move(categories);
    }
    JsonValue& settings = document["tenantSettings"];
    if (!settings.is_object())
        settings = JsonObject{};
    // Labels stored earlier, for instance by saveIdentityLabels, take precedence over these
    // defaults.
    if (!settings.as_object().contains("identityLabels"))
        settings.as_object()["identityLabels"]
            = JsonObject{{"owner", "校长"}, {"admin", "运营管理员"}, {"member", "星河伙伴"}};
}

std::optional<FakeResponse>
architectureEditingWrite(JsonObject& document, const testing::RecordedRequest& request,
                         std::optional<ArchitectureEditingChange>* change)
{
    // The leading slash yields an empty first segment: "/api/users/u-1" splits into four parts
    // with the id at index 3, which is why the size checks below count one more than the visible
    // names.
    const QStringList segments = request.path.split(u'/');
    const JsonObject body = request.json();
    // Decoding happens after the split, so an encoded slash inside an id stays part of that id and
    // does not shift the segments.
    const auto decoded
        = [&segments](int i) { return QUrl::fromPercentEncoding(segments[i].toUtf8()); };
    if (request.method == "POST" && request.path == QLatin1String("/api/architecture-channel-runs"))
        return triggerRun(document, body, change);
    if (request.method == "POST" && segments.size() == 5 && segments[1] == QLatin1String("api")
        && segments[2] == QLatin1String("architecture-channel-runs")
        && segments[4] == QLatin1String("actions"))
        return runAction(document, decoded(3), body, change);
    if (request.method == "PUT"
        && request.path == QLatin1String("/api/tenant-settings/identity-labels"))
        return saveIdentityLabels(document, body, change);
    // The emptiness test keeps "/api/users/" from being taken as an update of a user with no id.
    if (request.method == "PUT" && segments.size() == 4 && segments[1] == QLatin1String("api")
        && segments[2] == QLatin1String("users") && !segments[3].isEmpty())
        return updateUser(document, decoded(3), body, change);
    return std::nullopt;
}

}  // namespace taliro::platformsim
