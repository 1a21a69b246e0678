#pragma once

// The subject-planning workbench without widgets: the texts its views show, the order statuses
// and their actions, the checks of its three form dialogs and the request bodies they send.
// Every function here is pure.

#include "core/json/json.h"
#include "core/subject_planning/subject_planning_snapshot.h"
#include "core/subject_planning/subject_planning_view.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace taliro::subject_planning {

// ---- header and plan list ----

// "学科规划工作台", "交付与调度", "服务进度"
QString viewTitle(SubjectPlanningView view);
// "N 名学生 · L 节待交付 · P 笔待流转" over every plan.
QString headerCounts(const SubjectPlanningSnapshot& snapshot);
// grade · status, then "n 节课 · m 笔收费" on a second line.
QString planCardSubtitle(const SubjectPlanningPlan& plan);
// grade · status
QString studentLine(const SubjectPlanningPlan& plan);
// The first user-perceived character of the name.
QString avatarText(const QString& studentName);

// ---- workbench view ----

// The `startsAt` of the first lesson that is not closed, else "待安排".
QString nextLessonText(const SubjectPlanningPlan& plan);
// The text form of the raw "nextAction", "待处理" only when it is missing or null.
QString nextActionText(const SubjectPlanningPlan& plan);

// ---- progress view ----

// `integer` of a service metric.
qint64 serviceMetric(const SubjectPlanningPlan& plan, const char* key);
struct StageLine
{
    QString title;  // "name", else "未命名阶段"
    QString subtitle;  // "goal", else empty
    qint64 progress = 0;
};
StageLine stageLine(const JsonObject& stage);
struct FeedbackLine
{
    QString title;  // subjectName / lessonType / "课程反馈" + " · 第" + lessonNo or "-" + "次"
    QString subtitle;  // content / aiDraft / summary
};
FeedbackLine feedbackLine(const JsonObject& feedback);

// ---- delivery view ----

// "paymentMethods" read by this page: objects only, empty ones dropped.
std::vector<const JsonObject*> paymentMethods(const SectionedDocument& document);
// Pointers into the document: one made on the spot would be gone with the call.
std::vector<const JsonObject*> paymentMethods(const SectionedDocument&&) = delete;
// The methods whose "active" is not the boolean false, in list order.
std::vector<const JsonObject*> activePaymentMethods(const SectionedDocument& document);
std::vector<const JsonObject*> activePaymentMethods(const SectionedDocument&&) = delete;
struct PaymentMethodCard
{
    QString name;  // "企业收款码" when missing
    QString merchantLabel;
    QString instructions;  // "付款后请上传凭证" when missing
    QString imagePath;  // text form, may be empty
};
PaymentMethodCard paymentMethodCard(const JsonObject& method);

enum class OrderAction { confirmFinance, schedule, none };
// "待财务确认", "待大管家排课", "已排课", or the status itself.
QString orderStatusLabel(const QString& status);
OrderAction orderAction(const QString& status);
// subjectName · n 课时
QString orderTitle(const SubjectPaymentOrder& order);
// ¥amount · label [· method]
QString orderSubtitle(const SubjectPaymentOrder& order);
// subjectName · courseType
QString lessonTitle(const SubjectLesson& lesson);
// teacherName · startsAt · status
QString lessonSubtitle(const SubjectLesson& lesson);

// "name", "displayName", "account" (first non-blank), else "未命名老师".
QString userName(const JsonObject& user);

// ---- payment batch ----

struct PaymentBatchType
{
    const char* value;
    QString label;
};
// "conversion" 体验课转正课, "renewal" 续费/续课, "additional_subject" 新增科目
const std::vector<PaymentBatchType>& paymentBatchTypes();
// The subjects offered in the rows: "status" (text form, "active" when missing) is "active".
std::vector<const JsonObject*> offeredSubjects(const SubjectPlanningSnapshot& snapshot);

struct PaymentRowDraft
{
    QString subjectId;
    QString lessonCount;
    QString amount;
};
struct PaymentBatchDraft
{
    QString type = QStringLiteral("conversion");
    QString paymentMethodId;
    std::vector<PaymentRowDraft> rows{PaymentRowDraft{}};
    QString note;
    QString proofPath;
    QString proofName;
};
struct PaymentSubject
{
    QString subjectId;
    qint64 lessonCount = 0;
    JsonValue amount;  // an integer or a real
};
struct PaymentBatchPayload
{
    QString requestId;
    QString type;
    QString paymentMethodId;
    std::vector<PaymentSubject> subjects;
    QString note;
    QString proofPath;
    QString proofName;
};

// A lesson count: a whole number within 64 bits, else 0.
qint64 parseLessonCount(const QString& text);
// An amount: a whole number within 64 bits, else a finite decimal of at most 15 significant
// digits; nothing for anything else.
std::optional<JsonValue> parseAmount(const QString& text);

// The first failing check's message, or the payload ("requestId" "app_" + `nowMicroseconds`).
std::variant<QString, PaymentBatchPayload> checkPaymentBatch(const PaymentBatchDraft& draft,
                                                             bool hasActivePaymentMethod,
                                                             qint64 nowMicroseconds);

// "image/png", "image/webp", "application/pdf" by suffix (any case); everything else "image/jpeg".
QString paymentMime(const QString& fileName);

// ---- order scheduling ----

struct OrderScheduleDraft
{
    QString teacherId;
    QString plannerTeacherId;  // kept while the split box is unticked, sent only while ticked
    bool splitPlanningCompanion = false;
    QString time;
    QString note;
};
struct OrderSchedulePayload
{
    QString teacherId;
    QString plannerTeacherId;
    QString fixedClassTime;
    bool splitPlanningCompanion = false;
    QString dispatcherNote;
};
std::variant<QString, OrderSchedulePayload> checkOrderSchedule(const OrderScheduleDraft& draft);

// ---- request bodies, keys in the order they go on the wire ----

JsonObject paymentBatchBody(const PaymentBatchPayload& payload, const QString& fileDataUrl);
JsonObject financeBody(const QString& orderId);
JsonObject orderScheduleBody(const QString& orderId, const OrderSchedulePayload& payload);
JsonObject lessonScheduleBody(const SubjectPlanningPlan& plan, const SubjectLesson& lesson,
                              const QString& teacherId, const QString& time,
                              bool removePreviousTeacher);

// "/api/payment-orders/<id>" and "/api/plans/<id>", the id as one encoded segment; nothing for an
// empty, "." or ".." id.
std::optional<QString> paymentOrdersPath(const QString& planId);
std::optional<QString> planPath(const QString& planId);

inline const QString kMissingPlanIdText = QStringLiteral("学生档案缺少有效编号");

}  // namespace taliro::subject_planning
