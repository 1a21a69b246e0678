/*
 * Fills the demo's student plans with detailed profiles and answers the two requests that write
 * plans: creating a trial plan and saving the form of an existing one. Both work directly on the
 * "plans" array of the shared document, and each path ends by recomputing the completion rate
 * under "serviceMetrics", which clients cannot set themselves. A successful write also hands the
 * caller a change to pass on; a refused one leaves the document's plan and the change untouched.
 */
#include "student_plans_demo.h"

#include "core/json/lenient.h"

#include <QDateTime>
#include <QUrl>

namespace taliro::platformsim {

using testing::FakeResponse;
using testing::RecordedRequest;

namespace {

// Profiles of three demo students, merged into their plans.
constexpr const char* kProfiles = R"({
  "plan-3001": {
    "target": "高考数学 135+，英语稳定 130",
    "solutionDraft": "一、诊断结论\n函数与导数压轴题失分集中，英语阅读速度偏慢。\n\n二、阶段安排\n12 月完成导数专题与错题归档；1 月起每周一次全真模考并复盘。\n\n三、家校配合\n每周日晚家长查看错题本与作业完成度。",
    "studentProfile": {
      "gradeBand": "高中", "grade": "高三", "examTrack": "物理组", "gender": "女", "school": "市第一中学",
      "province": "浙江", "city": "杭州", "contactPhone": "138****2001", "trialTime": "2026-09-06 10:00",
      "totalScore": "612", "assignedTotalScore": "628", "freeTimePattern": "周六全天、周日上午",
      "specialTags": ["目标985", "数学压轴"], "guardianNote": "家长希望每周收到一次学习简报",
      "subjectScores": [
        {"subjectKey": "chinese", "subjectName": "语文", "subjectId": "sub-chinese", "startRange": "105-110", "currentScore": "112", "targetScore": "120"},
        {"subjectKey": "math", "subjectName": "数学", "subjectId": "sub-math", "startRange": "110", "currentScore": "121", "targetScore": "135"},
        {"subjectKey": "english", "subjectName": "英语", "subjectId": "sub-english", "startRange": "118", "currentScore": "124", "targetScore": "130"},
        {"subjectKey": "physics", "subjectName": "物理", "subjectId": "sub-physics", "startRange": "72", "currentScore": "80", "targetScore": "88"},
        {"subjectKey": "chemistry", "subjectName": "化学", "startRange": "75", "currentScore": "82", "targetScore": "90"},
        {"subjectKey": "biology", "subjectName": "生物", "startRange": "80", "currentScore": "85", "targetScore": "90"}
      ]
    },
    "targetBreakdown": {
      "status": "阶段目标人工填写，进度由系统计算",
      "rows": [
        {"stage": "诊断与目标", "target": "完成入学测评，确定各科提分目标", "owner": "赵雪", "checkPoint": "入学测评报告", "progress": 100, "progressBasis": "lesson"},
        {"stage": "基础巩固", "target": "导数、数列错题归档，完成首轮专题训练", "owner": "孙浩然", "checkPoint": "周测/错题本", "progress": 80, "progressBasis": "homework"},
        {"stage": "专题突破", "target": "压轴题型专项，每周 2 套限时训练", "owner": "孙浩然", "checkPoint": "限时训练正确率", "progress": 35, "progressBasis": "homework"},
        {"stage": "冲刺模考", "target": "每周一次全真模考与复盘", "owner": "李欣然", "checkPoint": "模考成绩", "progress": 0, "progressBasis": "lesson"}
      ]
    }
  },
  "plan-3002": {
    "target": "物理、数学进入年级前 50",
    "studentProfile": {
      "gradeBand": "高中", "grade": "高二", "examTrack": "物理组", "gender": "男", "school": "实验中学",
      "province": "浙江", "city": "宁波", "contactPhone": "139****2002", "totalScore": "548",
      "freeTimePattern": "周三晚、周六下午", "specialTags": ["竞赛意向"],
      "subjectScores": [
        {"subjectKey": "math", "subjectName": "数学", "subjectId": "sub-math", "startRange": "95", "currentScore": "104", "targetScore": "120"},
        {"subjectKey": "physics", "subjectName": "物理", "subjectId": "sub-physics", "startRange": "68", "currentScore": "74", "targetScore": "85"}
      ]
    },
    "targetBreakdown": {
      "rows": [
        {"stage": "体验课后", "target": "明确电磁学薄弱点和目标分差", "owner": "体验课老师", "checkpoint": "周测/错题本", "progress": 100, "progressBasis": "lesson"},
        {"stage": "正式课前 2 周", "target": "完成力学错题归档和首轮专题训练", "owner": "伴学老师", "checkpoint": "周测/错题本", "progress": 45, "progressBasis": "homework"}
      ]
    }
  },
  "plan-3003": {
    "guestPhone": "137****2003",
    "studentProfile": {
      "gradeBand": "初中", "grade": "初三", "gender": "女", "school": "育才初级中学", "province": "浙江", "city": "杭州",
      "trialTime": "2026-12-20 14:00", "freeTimePattern": "周末下午",
      "subjectScores": [{"subjectName": "数学", "startRange": "85-90", "currentScore": "92", "targetScore": "110"}]
    }
  }
})";

// Same answer shape as other refusals of the simulator: a status and one "error" text.
FakeResponse refuse(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

// Gives the array under the key for editing in place. A missing value or one of another type is
// replaced by an empty array, so whatever stood there is lost.
JsonArray& arrayIn(JsonObject& object, std::string_view key)
{
    JsonValue& value = object[key];
    if (!value.is_array())
        value = JsonArray();
    return value.as_array();
}

QString nowText()
{
    // Fixed at UTC+8 (28800 seconds) whatever the zone of the machine, with the offset written
    // out: 04:00 UTC becomes "12:00:00+08:00".
    return QDateTime::currentDateTime().toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
}

// What the server measures a profile's completion by: the filled fields of the form.
qint64 completionRate(const JsonObject& plan)
{
    // Thirteen points in all: the student's name from the plan, eleven profile fields, and one for
    // the subject scores. Adding a key to the list below raises the total by itself, and so lowers
    // the rate of plans that lack it.
    const JsonObject profile = asMap(field(plan, "studentProfile"));
    int filled = textValue(field(plan, "studentName")).isEmpty() ? 0 : 1;
    int total = 1;
    for (const char* key :
         {"gradeBand", "grade", "gender", "school", "province", "city", "contactPhone", "trialTime",
          "totalScore", "assignedTotalScore", "freeTimePattern"}) {
        ++total;
        filled += textValue(field(profile, key)).isEmpty() ? 0 : 1;
    }
    ++total;
    // Scores count once, however many subjects there are, and only a current score fills the
    // point; a list with nothing but targets adds none.
    for (const JsonObject& score : listOfMaps(field(profile, "subjectScores"))) {
        if (!textValue(field(score, "currentScore")).isEmpty()) {
            ++filled;
            break;
        }
    }
    // Multiplied before the integer division, which rounds down. A plan with a name, nine of the
    // fields and a score has 11 of 13, so 1100 / 13 gives 84; a new trial plan with just its name
    // gets 7.
    return qint64(filled) * 100 / total;
}

// Creates the map when it is missing or of another type, and otherwise keeps the metrics already
// in it, so callers change single values.
JsonObject& metricsOf(JsonObject& plan)
{
    JsonValue& metrics = plan["serviceMetrics"];
    if (!metrics.is_object())
        metrics = JsonObject();
    return metrics.as_object();
}

// Puts an almost empty plan at the front of the list and answers with it. studentPlansWrite reads
// the id back from that first place, so the position is part of the contract between the two.
FakeResponse createTrialPlan(JsonObject& document)
{
    static qint64 next = 0;
    JsonObject plan;
    // The running number keeps ids apart when two plans are made within the same millisecond.
    plan["id"] = fromQString(
        QStringLiteral("plan-new-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++next));
    plan["studentName"] = "新学生";
    plan["grade"] = "";
    plan["status"] = "体验课中";
    plan["profileStatus"] = "trial";
    plan["isTrialOnly"] = true;
    plan["createdAt"] = fromQString(nowText());
    JsonObject& metrics = metricsOf(plan);
    // Computed after the name is set, since the name is one of the counted points.
    metrics["profileCompletionRate"] = completionRate(plan);
    metrics["lessonCompleted"] = 0;
    metrics["lessonTotal"] = 0;
    metrics["homeworkCompleted"] = 0;
    metrics["homeworkTotal"] = 0;
    JsonArray& plans = arrayIn(document, "plans");
    plans.insert(plans.begin(), plan);
    return FakeResponse::json(200, plan);
}

// Lays the sent fields over the plan and then derives the grade band, status, time and completion
// rate from the merged result. The order matters: derived values read before the merge would
// describe the old form.
FakeResponse saveForm(JsonObject& plan, const JsonObject& body)
{
    // Absent or null is accepted; text, a number or a list is refused here, before the plan has
    // been touched.
    if (!field(body, "studentProfile").is_null() && !field(body, "studentProfile").is_object())
        return refuse(400, QStringLiteral("学生资料格式不正确"));
    for (const auto& entry : body) {
        // The id must stay the one the plan is found by, the metrics are computed here, and the
        // plan keeps its own archive files. Other keys replace the old value whole, so a sent
        // studentProfile must be complete; fields missing from it are gone.
        if (entry.key() != "id" && entry.key() != "serviceMetrics" && entry.key() != "archiveFiles")
            plan[entry.key()] = entry.value();
    }
    const JsonObject profile = asMap(field(plan, "studentProfile"));
    // The band is mirrored to the top level of the plan. An empty one leaves the earlier value
    // standing.
    if (const QString band = textValue(field(profile, "gradeBand")); !band.isEmpty())
        plan["gradeBand"] = fromQString(band);
    // A formal student is in service; a trial one stays in the trial.
    const bool formal = textValue(field(body, "profileStatus")) == QLatin1String("formal");
    // Read after the merge, so a status sent in the body counts. Just the empty one and these two
    // follow the profile status; a plan in another state keeps it when the form is saved.
    const QString status = textValue(field(plan, "status"));
    if (status.isEmpty() || status == QStringLiteral("体验课中")
        || status == QStringLiteral("服务中"))
        plan["status"] = formal ? "服务中" : "体验课中";
    plan["updatedAt"] = fromQString(nowText());
    metricsOf(plan)["profileCompletionRate"] = completionRate(plan);
    return FakeResponse::json(200, plan);
}

}  // namespace

// Meant for a document that already holds its plans: a profile whose id matches no plan is
// ignored, and no plan is created for it.
void addStudentPlanProfiles(JsonObject& document)
{
    // If the built-in text does not parse to a map, the document stays as it is, without
    // completion rates.
    const auto profiles = tryParseJson(kProfiles);
    if (!profiles || !profiles->is_object())
        return;
    for (JsonValue& entry : arrayIn(document, "plans")) {
        JsonObject* plan = entry.if_object();
        if (!plan)
            continue;
        if (const JsonObject* extra = objectOrNull(
                field(profiles->as_object(), fromQString(textValue(field(*plan, "id")))))) {
            // The merge is shallow: "studentProfile" or "targetBreakdown" replaces the plan's
            // value as a whole, while keys the profile does not name remain.
            for (const auto& item : *extra)
                (*plan)[item.key()] = item.value();
        }
        // Done for plans without a built-in profile too, so each plan map shows a rate that fits
        // its fields.
        metricsOf(*plan)["profileCompletionRate"] = completionRate(*plan);
    }
}

// Handles POST on "/api/plans" and PUT on "/api/plans/<id>"; for other methods and paths it
// returns nothing, so the caller can try elsewhere. The change is set on success alone, and the
// pointer to it must be valid.
std::optional<FakeResponse> studentPlansWrite(JsonObject& document, const RecordedRequest& request,
                                              std::optional<SubjectPlanningChange>* change)
{
    // The query is cut off and the path split before decoding, so an encoded "/" stays inside its
    // segment. The leading slash yields an empty first part: "/api/plans/plan-3001" gives four
    // segments with the id in the last.
    QStringList segments = request.path.section(u'?', 0, 0).split(u'/');
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    if (segments.size() < 3 || !segments[0].isEmpty() || segments[1] != QLatin1String("api")
        || segments[2] != QLatin1String("plans"))
        return std::nullopt;
    if (request.method == "POST" && segments.size() == 3) {
        // The plan must be created first, as the change below takes its id from the front of the
        // list.
        FakeResponse answer = createTrialPlan(document);
        *change = SubjectPlanningChange{
            QStringLiteral("plan"), QStringLiteral("plan.created"),
            textValue(field(asMap(field(document, "plans").as_array().front()), "id"))};
        return answer;
    }
    if (request.method != "PUT" || segments.size() != 4)
        return std::nullopt;
    const JsonObject body = request.json();
    JsonObject* plan = nullptr;
    // The first plan with the id is used. The pointer leads into the document, so saveForm edits
    // the stored plan and not a copy.
    for (JsonValue& entry : arrayIn(document, "plans")) {
        if (JsonObject* object = entry.if_object();
            object && textValue(field(*object, "id")) == segments[3]) {
            plan = object;
            break;
        }
    }
    // The path is known to be ours by now, so an unknown id is answered with 404 instead of being
    // passed on.
    if (!plan)
        return refuse(404, QStringLiteral("学生档案不存在：") + segments[3]);
    FakeResponse answer = saveForm(*plan, body);
    // A form refused with 400 changed nothing, so no change is reported for it.
    if (answer.status >= 200 && answer.status < 300)
        *change = SubjectPlanningChange{QStringLiteral("plan"), QStringLiteral("plan.updated"),
                                        segments[3]};
    return answer;
}

}  // namespace taliro::platformsim
