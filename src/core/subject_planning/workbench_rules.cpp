/*
 * Holds the rules of the workbench pages as functions without changing state: display lines, draft
 * checks, request bodies and request paths. The display functions read records or raw maps and put
 * default texts in place of missing values. A draft check returns a variant, where a QString is
 * the message for the user and a payload means that the draft passed. That payload then goes to
 * the matching body builder, while the path builders give nothing for an id that can't be a path
 * segment. Returned map pointers lead into the document and are valid only as long as it lives.
 */
#include "core/subject_planning/workbench_rules.h"

#include "core/json/numbers.h"
#include "core/api/path_segment.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace taliro::subject_planning {

namespace {

// The text form of the first key present and not null; `fallback` when none is.
QString formOfFirst(const JsonObject& map, std::initializer_list<std::string_view> keys,
                    const QString& fallback)
{
    // Only null moves on to the next key. An empty text counts as found, so {"content": "",
    // "summary": "x"} read with both keys gives "" and not "x".
    for (const std::string_view key : keys) {
        const JsonValue& value = field(map, key);
        if (!value.is_null())
            return textOf(value);
    }
    return fallback;
}

// Only the boolean false matches; null, 0 or the text "false" do not.
bool isFalse(const JsonValue& value)
{
    return value.is_bool() && !value.get_bool();
}

// Digits of the mantissa that carry the value: leading zeros never, trailing zeros of a
// fraction neither.
int significantDigits(const QString& text)
{
    // Example: "-0.0500e3" loses its exponent and sign to become "0.0500", then "0.05", then "005"
    // without the point, and the leading zeros are skipped, which leaves 1 digit.
    QString mantissa = text;
    const int exponent = int(mantissa.indexOf(u'e', 0, Qt::CaseInsensitive));
    if (exponent >= 0)
        mantissa.truncate(exponent);
    mantissa.remove(u'+');
    mantissa.remove(u'-');
    const int point = int(mantissa.indexOf(u'.'));
    // Zeros are cut only when there is a point, since those of "1200" carry value. In "1200.00"
    // the point itself stops the loop, which leaves 4 digits, so it must be removed after the loop
    // and not before.
    if (point >= 0) {
        while (mantissa.endsWith(u'0'))
            mantissa.chop(1);
        mantissa.remove(point, 1);
    }
    // A zero such as "0.00" ends up with no significant digits at all.
    int start = 0;
    while (start < mantissa.size() && mantissa.at(start) == u'0')
        ++start;
    return int(mantissa.size()) - start;
}

// One optional sign followed by at least one ASCII digit; a lone "+" fails. It says nothing about
// range, which is how parseAmount recognises whole numbers too large for 64 bits.
bool looksWhole(QStringView text)
{
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        text = text.mid(1);
    if (text.isEmpty())
        return false;
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    return true;
}

std::optional<QString> segmentPath(const char* prefix, const QString& id)
{
    // An id that can't be encoded gives no path, and the controller turns that into its missing id
    // notice.
    const auto segment = encodePathSegment(id);
    if (!segment)
        return std::nullopt;
    return QLatin1String(prefix) + *segment;
}

}  // namespace

QString viewTitle(SubjectPlanningView view)
{
    switch (view) {
    case SubjectPlanningView::workbench:
        return QStringLiteral("学科规划工作台");
    case SubjectPlanningView::delivery:
        return QStringLiteral("交付与调度");
    case SubjectPlanningView::progress:
        return QStringLiteral("服务进度");
    }
    return {};
}

QString headerCounts(const SubjectPlanningSnapshot& snapshot)
{
    return QString::number(snapshot.plans().size()) + QStringLiteral(" 名学生 · ")
        + QString::number(snapshot.pendingLessons()) + QStringLiteral(" 节待交付 · ")
        + QString::number(snapshot.pendingPayments()) + QStringLiteral(" 笔待流转");
}

QString studentLine(const SubjectPlanningPlan& plan)
{
    return plan.grade + QStringLiteral(" · ") + plan.status;
}

QString planCardSubtitle(const SubjectPlanningPlan& plan)
{
    // Counts every lesson and order of the plan, closed and scheduled ones included, so the sums
    // over all cards can exceed the pending counts of the header.
    return studentLine(plan) + u'\n' + QString::number(plan.lessonMaps.size())
        + QStringLiteral(" 节课 · ") + QString::number(plan.orderMaps.size())
        + QStringLiteral(" 笔收费");
}

QString avatarText(const QString& studentName)
{
    // Cuts at a grapheme boundary, so a surrogate pair or a combined emoji stays whole. An empty
    // name has no next boundary, and the result is then empty.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, studentName);
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? QString() : studentName.left(end);
}

QString nextLessonText(const SubjectPlanningPlan& plan)
{
    // Takes the first open lesson in list order, not the earliest by time. The status is tested on
    // the raw map, so only the chosen lesson is read into a record.
    for (const JsonObject* lesson : plan.lessonMaps) {
        if (!SubjectLesson::isClosed(*lesson))
            return SubjectLesson::fromJson(*lesson).startsAt;
    }
    return QStringLiteral("待安排");
}

QString nextActionText(const SubjectPlanningPlan& plan)
{
    // Needs a plan made by fromJson, because raw is null in a default-constructed one.
    return formOfFirst(*plan.raw, {"nextAction"}, QStringLiteral("待处理"));
}

qint64 serviceMetric(const SubjectPlanningPlan& plan, const char* key)
{
    // A metric that is missing or has a fraction reads as 0.
    return integer(field(*plan.serviceMetrics, key));
}

StageLine stageLine(const JsonObject& stage)
{
    return StageLine{formOfFirst(stage, {"name"}, QStringLiteral("未命名阶段")),
                     formOfFirst(stage, {"goal"}, {}), integer(field(stage, "progress"))};
}

FeedbackLine feedbackLine(const JsonObject& feedback)
{
    FeedbackLine line;
    // Subject "数学" with lesson number 3 gives "数学 · 第3次"; with none of the keys set the title is
    // "课程反馈 · 第-次".
    line.title = formOfFirst(feedback, {"subjectName", "lessonType"}, QStringLiteral("课程反馈"))
        + QStringLiteral(" · 第") + formOfFirst(feedback, {"lessonNo"}, QStringLiteral("-"))
        + u'次';
    line.subtitle = formOfFirst(feedback, {"content", "aiDraft", "summary"}, {});
    return line;
}

std::vector<const JsonObject*> paymentMethods(const SectionedDocument& document)
{
    std::vector<const JsonObject*> out;
    // maps keeps empty objects, so they are dropped here and never become a card made of defaults
    // alone.
    for (const JsonObject* method : maps(field(document, "paymentMethods"))) {
        if (!method->empty())
            out.push_back(method);
    }
    return out;
}

std::vector<const JsonObject*> activePaymentMethods(const SectionedDocument& document)
{
    std::vector<const JsonObject*> out;
    for (const JsonObject* method : paymentMethods(document)) {
        // A method without an "active" entry counts as active; only an explicit false takes it
        // out.
        if (!isFalse(field(*method, "active")))
            out.push_back(method);
    }
    return out;
}

PaymentMethodCard paymentMethodCard(const JsonObject& method)
{
    return PaymentMethodCard{
        formOfFirst(method, {"name"}, QStringLiteral("企业收款码")),
        formOfFirst(method, {"merchantLabel"}, {}),
        formOfFirst(method, {"instructions"}, QStringLiteral("付款后请上传凭证")),
        formOfFirst(method, {"imagePath"}, {})};
}

QString orderStatusLabel(const QString& status)
{
    if (status == QLatin1String("finance_pending"))
        return QStringLiteral("待财务确认");
    if (status == QLatin1String("dispatcher_pending"))
        return QStringLiteral("待大管家排课");
    if (status == QLatin1String("scheduled"))
        return QStringLiteral("已排课");
    // An unknown status is shown as it came, so a new server status stays visible.
    return status;
}

// The action follows the same status codes as the label: finance_pending leads to financeBody and
// dispatcher_pending to orderScheduleBody. An unknown status offers no action, although the header
// still counts its order as pending.
OrderAction orderAction(const QString& status)
{
    if (status == QLatin1String("finance_pending"))
        return OrderAction::confirmFinance;
    if (status == QLatin1String("dispatcher_pending"))
        return OrderAction::schedule;
    return OrderAction::none;
}

QString orderTitle(const SubjectPaymentOrder& order)
{
    return order.subjectName + QStringLiteral(" · ") + QString::number(order.lessonCount)
        + QStringLiteral(" 课时");
}

QString orderSubtitle(const SubjectPaymentOrder& order)
{
    // An order of 880 in finance_pending gives "¥880 · 待财务确认"; the payment method follows only
    // when it has a name.
    QString text
        = u'¥' + order.amountText() + QStringLiteral(" · ") + orderStatusLabel(order.status);
    if (!order.paymentMethodName.isEmpty())
        text += QStringLiteral(" · ") + order.paymentMethodName;
    return text;
}

QString lessonTitle(const SubjectLesson& lesson)
{
    return lesson.subjectName + QStringLiteral(" · ") + lesson.courseType;
}

QString lessonSubtitle(const SubjectLesson& lesson)
{
    return lesson.teacherName + QStringLiteral(" · ") + lesson.startsAt + QStringLiteral(" · ")
        + lesson.status;
}

QString userName(const JsonObject& user)
{
    for (const std::string_view key : {"name", "displayName", "account"}) {
        const JsonValue& value = field(user, key);
        if (value.is_null())
            continue;
        // Unlike formOfFirst, a blank text also moves on to the next key: {"name": "  ",
        // "account": "li"} gives "li".
        const QString name = textOf(value).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("未命名老师");
}

const std::vector<PaymentBatchType>& paymentBatchTypes()
{
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<PaymentBatchType> kTypes{
        {"conversion", QStringLiteral("体验课转正课")},
        {"renewal", QStringLiteral("续费/续课")},
        {"additional_subject", QStringLiteral("新增科目")},
    };
    return kTypes;
}

std::vector<const JsonObject*> offeredSubjects(const SubjectPlanningSnapshot& snapshot)
{
    std::vector<const JsonObject*> out;
    for (const JsonObject* subject : snapshot.subjects()) {
        // A subject without a status is offered. The comparison is exact, so an empty status or
        // "Active" keeps the subject out.
        if (formOfFirst(*subject, {"status"}, QStringLiteral("active")) == QLatin1String("active"))
            out.push_back(subject);
    }
    return out;
}

qint64 parseLessonCount(const QString& text)
{
    // Text that isn't a whole number becomes 0, which checkPaymentBatch then rejects with its rule
    // of at least one lesson.
    return parseWholeNumber(QStringView(text)).value_or(0);
}

std::optional<JsonValue> parseAmount(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Whole numbers are tried first so that "880" stays an integer, while "880.5" goes on to
    // become a real.
    if (const auto whole = parseWholeNumber(QStringView(trimmed)))
        return JsonValue(std::int64_t(*whole));
    if (looksWhole(trimmed))
        return std::nullopt;  // digits beyond the 64-bit range would be rounded silently
    const auto decimal = parseDecimalNumber(QStringView(trimmed));
    // A double holds any decimal of up to 15 significant digits faithfully. "0.1234567890123456"
    // has 16 and is refused, since the amount sent could differ from the amount typed.
    if (!decimal || significantDigits(trimmed) > 15)
        return std::nullopt;
    return JsonValue(*decimal);
}

// Each rule runs over all rows before the next one starts, so the message follows the order of the
// rules, not of the rows: a missing subject in row 2 is reported before a zero lesson count in row
// 1.
std::variant<QString, PaymentBatchPayload> checkPaymentBatch(const PaymentBatchDraft& draft,
                                                             bool hasActivePaymentMethod,
                                                             qint64 nowMicroseconds)
{
    std::vector<PaymentSubject> subjects;
    std::vector<bool> amountValid;
    for (const PaymentRowDraft& row : draft.rows) {
        const auto amount = parseAmount(row.amount);
        // The -1 only fills the place of an amount that couldn't be parsed. It never reaches a
        // payload, because amountValid is false for the same row.
        subjects.push_back(PaymentSubject{row.subjectId,
                                          parseLessonCount(row.lessonCount.trimmed()),
                                          amount.value_or(JsonValue(std::int64_t(-1)))});
        // parseAmount gives either a 64-bit integer or a real, so these two reads cover its
        // results. Zero passes; negative amounts fail.
        amountValid.push_back(
            amount && !(amount->is_int64() ? amount->get_int64() < 0 : amount->get_double() < 0));
    }
    for (const PaymentSubject& subject : subjects) {
        if (subject.subjectId.isEmpty())
            return QStringLiteral("请为每一行选择成交学科");
    }
    // Runs after the check for empty ids; otherwise two rows without a subject would be reported
    // as duplicates.
    QSet<QString> seen;
    for (const PaymentSubject& subject : subjects) {
        if (seen.contains(subject.subjectId))
            return QStringLiteral("同一次提交中不能重复选择同一学科");
        seen.insert(subject.subjectId);
    }
    for (const PaymentSubject& subject : subjects) {
        if (subject.lessonCount < 1)
            return QStringLiteral("每个学科的购买课时必须大于 0");
    }
    for (const bool valid : amountValid) {
        if (!valid)
            return QStringLiteral("请填写每个学科的本次金额");
    }
    if (draft.proofPath.isEmpty())
        return QStringLiteral("请上传收款截图或 PDF 凭证");
    // Without an active payment method there is nothing to choose from, so the id may then stay
    // empty and is sent that way.
    if (hasActivePaymentMethod && draft.paymentMethodId.isEmpty())
        return QStringLiteral("请选择本次订单使用的企业收款方式");
    // The request id is made here and not in paymentBatchBody, so every body built from one
    // payload carries the same id. A clock value of 1700000000000000 gives "app_1700000000000000".
    return PaymentBatchPayload{QStringLiteral("app_") + QString::number(nowMicroseconds),
                               draft.type,
                               draft.paymentMethodId,
                               std::move(subjects),
                               draft.note.trimmed(),
                               draft.proofPath,
                               draft.proofName};
}

QString paymentMime(const QString& fileName)
{
    // Decided by the extension alone, in any letter case, so "Proof.PDF" is a PDF. Any other name,
    // even one without an extension, is labelled as JPEG.
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (lower.endsWith(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    if (lower.endsWith(QLatin1String(".pdf")))
        return QStringLiteral("application/pdf");
    return QStringLiteral("image/jpeg");
}

std::variant<QString, OrderSchedulePayload> checkOrderSchedule(const OrderScheduleDraft& draft)
{
    if (draft.teacherId.isEmpty())
        return QStringLiteral("请选择伴学/正课老师");
    if (draft.splitPlanningCompanion && draft.plannerTeacherId.isEmpty())
        return QStringLiteral("请选择规划老师");
    const QString time = draft.time.trimmed();
    if (time.isEmpty())
        return QStringLiteral("请选择首次上课时间");
    // The planner is cleared when the split is off, so a teacher picked before the option was
    // switched off isn't sent.
    return OrderSchedulePayload{draft.teacherId,
                                draft.splitPlanningCompanion ? draft.plannerTeacherId : QString(),
                                time, draft.splitPlanningCompanion, draft.note.trimmed()};
}

JsonObject paymentBatchBody(const PaymentBatchPayload& payload, const QString& fileDataUrl)
{
    JsonArray subjects;
    for (const PaymentSubject& subject : payload.subjects) {
        JsonObject entry;
        entry["subjectId"] = jsonText(subject.subjectId);
        entry["lessonCount"] = subject.lessonCount;
        // Copied as a JSON value rather than through a double, so an integer amount remains an
        // integer in the request.
        entry["amount"] = subject.amount;
        subjects.push_back(std::move(entry));
    }
    JsonObject body;
    body["action"] = "create";
    body["requestId"] = jsonText(payload.requestId);
    body["type"] = jsonText(payload.type);
    body["paymentMethodId"] = jsonText(payload.paymentMethodId);
    body["subjects"] = std::move(subjects);
    body["note"] = jsonText(payload.note);
    body["fileOriginalName"] = jsonText(payload.proofName);
    body["fileDataUrl"] = jsonText(fileDataUrl);
    return body;
}

JsonObject financeBody(const QString& orderId)
{
    JsonObject body;
    body["action"] = "finance";
    body["orderId"] = jsonText(orderId);
    return body;
}

JsonObject orderScheduleBody(const QString& orderId, const OrderSchedulePayload& payload)
{
    JsonObject body;
    body["action"] = "schedule";
    body["orderId"] = jsonText(orderId);
    // Sent even when empty, which is the case for an order without the split.
    body["plannerTeacherId"] = jsonText(payload.plannerTeacherId);
    body["teacherId"] = jsonText(payload.teacherId);
    body["fixedClassTime"] = jsonText(payload.fixedClassTime);
    body["splitPlanningCompanion"] = payload.splitPlanningCompanion;
    body["dispatcherNote"] = jsonText(payload.dispatcherNote);
    return body;
}

JsonObject lessonScheduleBody(const SubjectPlanningPlan& plan, const SubjectLesson& lesson,
                              const QString& teacherId, const QString& time,
                              bool removePreviousTeacher)
{
    // Works on a copy, so the shared document stays as it is. The plan's other schedule entries
    // are sent along unchanged, and only fixedClassTime is replaced; a plan without "scheduleInfo"
    // starts from an empty object.
    JsonObject scheduleInfo = map(field(*plan.raw, "scheduleInfo"));
    scheduleInfo["fixedClassTime"] = jsonText(time.trimmed());
    JsonObject body;
    body["scheduleAction"] = true;
    body["teacherId"] = jsonText(teacherId);
    body["scheduleLessonId"] = jsonText(lesson.id);
    body["scheduleSubjectId"] = jsonText(lesson.subjectId);
    body["removePreviousTeacherFromGroup"] = removePreviousTeacher;
    body["scheduleInfo"] = std::move(scheduleInfo);
    return body;
}

std::optional<QString> paymentOrdersPath(const QString& planId)
{
    // Plan "p1" gives "/api/payment-orders/p1", the target of the batch, finance and scheduling
    // requests.
    return segmentPath("/api/payment-orders/", planId);
}

std::optional<QString> planPath(const QString& planId)
{
    // Addresses the plan itself, which is where a rescheduled lesson is put.
    return segmentPath("/api/plans/", planId);
}

}  // namespace taliro::subject_planning
