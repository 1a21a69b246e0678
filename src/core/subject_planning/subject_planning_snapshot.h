#pragma once

// The typed read model of the subject-planning pages: the organisation's student plans with
// their lessons and payment orders, the subjects, the teachers and the enabled module codes,
// derived from one workspace document. It never fails: odd or missing values read as defaults.
//
// The snapshot keeps the document alive and points into it: maps are never copied.

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace taliro {

// One entry of a plan's "upcomingLessons".
struct SubjectLesson
{
    QString id;  // "id", "lessonId", "scheduleId"
    QString subjectId;
    QString subjectName;  // "未指定学科"
    QString teacherId;
    QString teacherName;  // "待分配老师"
    QString courseType;  // "courseType", "lessonType", "type"; "课程"
    QString startsAt;  // "startsAt", "fixedClassTime", "time"; "待排课"
    QString status;  // "status", "roomStatus", "attendanceStatus"; "待上课"

    static SubjectLesson fromJson(const JsonObject& map);
    // The id of a lesson map, as fromJson reads it.
    static QString idOf(const JsonObject& map);
    // The status says the lesson has taken place ("已完成", "已结束", "已上课", "已消课" anywhere).
    bool isClosed() const;
    // The same for a lesson map, without reading it into a record.
    static bool isClosed(const JsonObject& map);
};

// One entry of a plan's "payment"."orders".
struct SubjectPaymentOrder
{
    QString id;
    QString subjectName;  // "未指定学科"
    QString paymentMethodName;
    QString status;  // "finance_pending" when missing
    qint64 lessonCount = 0;  // whole numbers only: 15.0 reads 0
    // An integer or a real as parsed (880 and 880.0 print differently); the integer 0 by default.
    JsonValue amount = JsonValue(std::int64_t(0));

    static SubjectPaymentOrder fromJson(const JsonObject& map);
    // The id of an order map, as fromJson reads it.
    static QString idOf(const JsonObject& map);
    bool isScheduled() const { return status == QLatin1String("scheduled"); }
    static bool isScheduled(const JsonObject& map);
    // The amount's text form ("880", "880.0", "99.5").
    QString amountText() const;
};

// One entry of "plans".
struct SubjectPlanningPlan
{
    const JsonObject* raw = nullptr;  // the plan map itself, inside the snapshot's document
    QString id;
    QString studentName;  // "未命名学生"
    QString grade;  // "grade", else "studentProfile"."grade" when "grade" is missing; "待设置"
    QString status;  // "进行中"
    QString profileStatus;  // "trial"
    QString subjectId;
    // The maps of "payment"."orders" and of "upcomingLessons"; read as records on demand (only
    // the plan on screen needs them as texts).
    std::vector<const JsonObject*> orderMaps;
    std::vector<const JsonObject*> lessonMaps;
    std::vector<const JsonObject*> assignments;
    std::vector<const JsonObject*> path;  // stages: "name", "goal", "progress"
    const JsonObject* serviceMetrics = nullptr;  // never null
    std::vector<const JsonObject*> archiveFiles;

    static SubjectPlanningPlan fromJson(const JsonObject& map);
    bool isFormal() const { return profileStatus == QLatin1String("formal"); }
    std::vector<SubjectPaymentOrder> paymentOrders() const;
    std::vector<SubjectLesson> upcomingLessons() const;
    // Whether the plan (as this document has it) still holds the payment order, the lesson or
    // the assignment `id`: what an action opened before a refresh checks before it writes.
    bool hasOrder(const QString& id) const;
    bool hasLesson(const QString& id) const;
    // The first payment order or lesson with that id, or null.
    const JsonObject* orderMap(const QString& id) const;
    const JsonObject* lessonMap(const QString& id) const;
    bool hasAssignment(const QString& id) const;
};

class SubjectPlanningSnapshot
{
public:
    static SubjectPlanningSnapshot fromBootstrap(WorkspaceDocument document);

    const WorkspaceDocument& document() const { return m_document; }
    const std::vector<SubjectPlanningPlan>& plans() const { return m_plans; }
    const std::vector<const JsonObject*>& subjects() const { return m_subjects; }
    // The users that pass the teacher rule, in the order of "users".
    const std::vector<const JsonObject*>& teachers() const { return m_teachers; }
    const std::vector<const JsonObject*>& lessonFeedbacks() const { return m_lessonFeedbacks; }
    const std::vector<const JsonObject*>& riskItems() const { return m_riskItems; }
    // "availableModules", or "tenantSettings"."enabledModules" only when that key is missing.
    const QStringList& enabledModules() const { return m_enabledModules; }
    bool isModuleEnabled(const QString& code) const { return m_enabledModules.contains(code); }

    // Lessons of every plan that are not closed.
    int pendingLessons() const { return m_pendingLessons; }
    // Orders of every plan that are not scheduled (any other status counts).
    int pendingPayments() const { return m_pendingPayments; }

    // The first plan with that id, or null.
    const SubjectPlanningPlan* planById(const QString& id) const;
    // Feedbacks and risk items whose "planId" names the plan.
    int feedbackCount(const QString& planId) const;
    std::vector<const JsonObject*> feedbacksOf(const QString& planId) const;
    int riskCount(const QString& planId) const;

private:
    WorkspaceDocument m_document;
    std::vector<SubjectPlanningPlan> m_plans;
    std::vector<const JsonObject*> m_subjects;
    std::vector<const JsonObject*> m_teachers;
    std::vector<const JsonObject*> m_lessonFeedbacks;
    std::vector<const JsonObject*> m_riskItems;
    QStringList m_enabledModules;
    int m_pendingLessons = 0;
    int m_pendingPayments = 0;
};

namespace subject_planning {

// Readers of this model. Null reads as the empty text.
// The text form, trimmed; `fallback` when that is empty.
QString text(const JsonValue& value, const QString& fallback = {});
// The text forms (null as "null") of a list, trimmed, without empty ones and repeats; anything
// but a list gives none.
QStringList strings(const JsonValue& value);
// The object itself, or a shared empty object.
const JsonObject& map(const JsonValue& value);
// The objects of a list (other elements skipped, empty objects kept).
std::vector<const JsonObject*> maps(const JsonValue& value);
// A whole number, else a finite decimal (text form parsed), else the integer 0.
JsonValue number(const JsonValue& value);
// A whole number (text form parsed, no fraction, no exponent, within 64 bits), else 0.
qint64 integer(const JsonValue& value);

}  // namespace subject_planning

}  // namespace taliro
