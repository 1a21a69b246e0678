#include "core/subject_planning/subject_planning_reports.h"

#include "core/json/lenient.h"
#include "core/json/record_readers.h"
#include "core/json/numbers.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace taliro::subject_planning {

namespace {

using records::map;
using records::maps;
using records::text;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

bool absent(const JsonValue& value)
{
    return value.is_null();
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kMax : kMin;
    return sum;
}

qint64 truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return kMax;
    if (value <= -9223372036854775808.0)
        return kMin;
    return static_cast<qint64>(value);
}

QString count(qint64 value)
{
    return QString::number(value);
}

}  // namespace

double reportNumber(const JsonValue& value)
{
    return parseDecimalNumber(value).value_or(0.0);
}

qint64 reportInteger(const JsonValue& value)
{
    if (const auto whole = parseWholeNumber(value))
        return *whole;
    if (value.is_uint64())
        return kMax;  // only values above the signed range get here
    if (const auto number = parseDecimalNumber(value))
        return truncated(*number);
    return 0;
}

qint64 amountCents(const JsonValue& value)
{
    if (const auto whole = parseWholeNumber(value)) {
        qint64 cents = 0;
        if (__builtin_mul_overflow(*whole, qint64(100), &cents))
            return *whole > 0 ? kMax : kMin;
        return cents;
    }
    const auto number = parseDecimalNumber(value);
    if (!number)
        return 0;
    // Each amount is rounded to whole cents before it is summed, so ten orders of 19.9 add up
    // to exactly 199 (the double nearest 1990 cents is 1989.999…).
    const double scaled = *number * 100.0;
    if (!std::isfinite(scaled))
        return *number > 0 ? kMax : kMin;
    return truncated(std::round(scaled));  // std::round: halves away from zero
}

QString formatMoneyCents(qint64 cents)
{
    const bool negative = cents < 0;
    // The magnitude of the smallest value does not fit a signed 64-bit number.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    const quint64 whole = magnitude / 100;
    const quint64 rest = magnitude % 100;
    QString result = QStringLiteral("¥");
    if (negative)
        result += QLatin1Char('-');
    result += QString::number(whole);
    if (rest != 0)
        result += QStringLiteral(".%1").arg(rest, 2, 10, QLatin1Char('0'));
    return result;
}

QString financeStatusLabel(const QString& status)
{
    if (status == QLatin1String("finance_pending"))
        return QStringLiteral("待财务确认");
    if (status == QLatin1String("finance_confirmed"))
        return QStringLiteral("财务已确认");
    if (status == QLatin1String("dispatcher_pending"))
        return QStringLiteral("待调度排课");
    if (status == QLatin1String("scheduled"))
        return QStringLiteral("已排课");
    if (status == QLatin1String("completed"))
        return QStringLiteral("已完成");
    if (status.isEmpty())
        return QStringLiteral("处理中");
    return status;
}

QString nameInitial(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("师");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

QString lessonRate(qint64 valid, qint64 lessons)
{
    if (lessons == 0)
        return QStringLiteral("0%");
    const __int128 numerator = static_cast<__int128>(valid) * 100;
    const __int128 denominator = lessons;
    // Halves away from zero, exactly.
    __int128 quotient = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    const __int128 absDenominator = denominator < 0 ? -denominator : denominator;
    if (twice >= absDenominator)
        quotient += ((numerator < 0) != (denominator < 0)) ? -1 : 1;
    const qint64 percent = quotient > kMax ? kMax : quotient < kMin ? kMin : static_cast<qint64>(quotient);
    return QString::number(percent) + QLatin1Char('%');
}

namespace {

// An order of a plan, read in place: the report walks tens of thousands of them, so nothing is
// copied out of the document.
struct OrderRef
{
    QString createdAt;
    const JsonObject* order;
    const JsonValue* planId;       // the plan's id as text
    const JsonValue* studentName;  // the plan's student name as text
};

struct PlanKeys
{
    JsonValue planId;
    JsonValue studentName;
};

// The orders of all plans sorted by the "createdAt" text, greatest first (stable; orders without
// a time come last). `keys` holds what the entries point to.
std::vector<OrderRef> sortedOrders(const JsonObject& document, std::vector<PlanKeys>& keys)
{
    const auto plans = maps(field(document, "plans"));
    keys.clear();
    keys.reserve(plans.size());  // the entries point into it: never reallocated
    std::vector<OrderRef> refs;
    for (const JsonObject* plan : plans) {
        keys.push_back({jsonText(textValue(field(*plan, "id"))), jsonText(textValue(field(*plan, "studentName")))});
        const PlanKeys& planKeys = keys.back();
        for (const JsonObject* order : maps(field(map(field(*plan, "payment")), "orders")))
            refs.push_back({text(field(*order, "createdAt")), order, &planKeys.planId, &planKeys.studentName});
    }
    std::stable_sort(refs.begin(), refs.end(), [](const OrderRef& a, const OrderRef& b) {
        return QString::compare(a.createdAt, b.createdAt, Qt::CaseSensitive) > 0;
    });
    return refs;
}

}  // namespace

std::vector<JsonObject> paymentOrders(const JsonObject& document)
{
    std::vector<PlanKeys> keys;
    const std::vector<OrderRef> refs = sortedOrders(document, keys);
    std::vector<JsonObject> result;
    result.reserve(refs.size());
    for (const OrderRef& ref : refs) {
        JsonObject order = *ref.order;
        order["_planId"] = *ref.planId;
        order["_studentName"] = *ref.studentName;
        result.push_back(std::move(order));
    }
    return result;
}

FinanceReport financeReport(const JsonObject& document)
{
    QHash<QString, const JsonObject*> handoffs;
    for (const JsonObject* record : maps(field(document, "customerInvitationHandoffs")))
        handoffs.insert(textValue(field(*record, "planId")), record);  // a later record wins

    FinanceReport report;
    std::vector<PlanKeys> keys;
    const std::vector<OrderRef> orders = sortedOrders(document, keys);
    report.orders.reserve(orders.size());
    qint64 total = 0;
    qint64 confirmedTotal = 0;
    qint64 confirmed = 0;
    qint64 pending = 0;
    for (const OrderRef& ref : orders) {
        const JsonObject& order = *ref.order;
        const QString status = text(field(order, "status"));
        const qint64 cents = amountCents(field(order, "amount"));
        total = saturatingAdd(total, cents);
        if (status == QLatin1String("finance_confirmed") || status == QLatin1String("scheduled")
            || status == QLatin1String("completed")) {
            ++confirmed;
            confirmedTotal = saturatingAdd(confirmedTotal, cents);
        } else if (status == QLatin1String("finance_pending")) {
            ++pending;
        }

        FinanceOrderRow row;
        const QString id = text(field(order, "id"));
        row.key = QStringLiteral("finance-order-") + id;
        QString subject = text(field(order, "subjectName"));
        if (subject.isEmpty())
            subject = text(field(order, "subjectId"), QStringLiteral("未指定学科"));
        row.title = text(*ref.studentName, QStringLiteral("未命名学生")) + QStringLiteral(" · ") + subject;
        const JsonValue& lessons = absent(field(order, "lessonCount")) ? field(order, "hours") : field(order, "lessonCount");
        QString course = text(field(order, "courseType"));
        if (course.isEmpty())
            course = text(field(order, "type"), QStringLiteral("课程"));
        row.subtitle = course + QStringLiteral(" · ") + count(reportInteger(lessons)) + QStringLiteral(" 课时 · 订单 ") + id;
        const auto handoff = handoffs.constFind(text(*ref.planId));
        if (handoff != handoffs.constEnd()) {
            const JsonObject& owner = map(field(**handoff, "owner"));
            row.subtitle += QStringLiteral(" · 客户归属 ") + text(field(owner, "name"), QStringLiteral("待确认"))
                            + QStringLiteral("（") + text(field(owner, "positionName"), QStringLiteral("岗位待确认"))
                            + QStringLiteral("）");
        }
        row.amount = formatMoneyCents(cents);
        row.statusLabel = financeStatusLabel(status);
        report.orders.push_back(std::move(row));
    }
    report.metrics = {
        {QStringLiteral("订单"), count(qint64(orders.size())), QStringLiteral("成交与续费")},
        {QStringLiteral("订单金额"), formatMoneyCents(total), QStringLiteral("服务器明细合计")},
        {QStringLiteral("已确认"), count(confirmed), formatMoneyCents(confirmedTotal)},
        {QStringLiteral("待财务确认"), count(pending), QStringLiteral("请在交付与调度中核对凭证")},
    };
    return report;
}

TeacherReport teacherReport(const JsonObject& document)
{
    TeacherReport report;
    qint64 lessonsTotal = 0;
    qint64 validTotal = 0;
    const auto entries = maps(field(document, "teacherReports"));
    report.teachers.reserve(entries.size());
    for (const JsonObject* entry : entries) {
        const qint64 lessons = reportInteger(field(*entry, "lessonCount"));
        const qint64 valid = reportInteger(field(*entry, "validLessonCount"));
        lessonsTotal = saturatingAdd(lessonsTotal, lessons);
        validTotal = saturatingAdd(validTotal, valid);

        TeacherReportRow row;
        row.initial = nameInitial(text(field(*entry, "teacherName"), QStringLiteral("师")));
        row.name = text(field(*entry, "teacherName"), QStringLiteral("未分配老师"));
        row.counts = count(reportInteger(field(*entry, "studentCount"))) + QStringLiteral(" 名学生 · 规划 ")
                     + count(reportInteger(field(*entry, "planningCount"))) + QStringLiteral(" · 伴学 ")
                     + count(reportInteger(field(*entry, "companionCount")));
        row.period = text(field(*entry, "weekLabel"), QStringLiteral("本周")) + QStringLiteral(" · ")
                     + text(field(*entry, "monthLabel"));
        row.rate = count(valid) + QLatin1Char('/') + count(lessons) + QStringLiteral(" 有效 · ")
                   + count(reportInteger(field(*entry, "serviceRate"))) + QLatin1Char('%');
        row.progress = lessons == 0 ? 0.0 : std::clamp(double(valid) / double(lessons), 0.0, 1.0);
        const qint64 unsent = reportInteger(field(*entry, "unsentFeedbackCount"));
        if (unsent > 0)
            row.unsent = count(unsent) + QStringLiteral(" 条反馈待发送");
        report.teachers.push_back(std::move(row));
    }
    report.metrics = {
        {QStringLiteral("教师"), count(qint64(entries.size())), QStringLiteral("本期有上课记录")},
        {QStringLiteral("课次"), count(lessonsTotal), QStringLiteral("服务器汇总")},
        {QStringLiteral("有效课次"), count(validTotal), QStringLiteral("反馈已发送")},
        {QStringLiteral("有效率"), lessonRate(validTotal, lessonsTotal), QStringLiteral("有效课次 / 总课次")},
    };
    return report;
}

}  // namespace taliro::subject_planning
