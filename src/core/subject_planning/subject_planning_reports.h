#pragma once

// The two read-only reports of the tutoring workspace, computed from the workspace document:
// the finance report (every payment order of every student plan, newest first, with totals) and
// the teacher report (one entry per teacher as the server summarised it). Pure functions; the
// reports page only renders what they return.

#include "core/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace taliro::subject_planning {

// One summary card.
struct ReportMetric
{
    QString label;
    QString value;
    QString caption;

    friend bool operator==(const ReportMetric&, const ReportMetric&) = default;
};

// One payment order as the finance list shows it.
struct FinanceOrderRow
{
    QString key;  // "finance-order-" + id
    QString title;
    QString subtitle;
    QString amount;  // "¥1200"
    QString statusLabel;

    friend bool operator==(const FinanceOrderRow&, const FinanceOrderRow&) = default;
};

// One teacher as the teacher list shows it.
struct TeacherReportRow
{
    QString initial;
    QString name;
    QString counts;  // "3 名学生 · 规划 1 · 伴学 2"
    QString period;  // "本周 · 五月"
    QString rate;  // "7/10 有效 · 70%"
    double progress = 0;  // valid / lessons, 0 without lessons
    QString unsent;  // "2 条反馈待发送", empty when none

    friend bool operator==(const TeacherReportRow&, const TeacherReportRow&) = default;
};

struct FinanceReport
{
    std::vector<ReportMetric> metrics;
    std::vector<FinanceOrderRow> orders;
};

struct TeacherReport
{
    std::vector<ReportMetric> metrics;
    std::vector<TeacherReportRow> teachers;
};

FinanceReport financeReport(const SectionedDocument& document);
TeacherReport teacherReport(const SectionedDocument& document);

// The orders of all plans, each a copy with "_planId" and "_studentName" added, sorted by the
// "createdAt" text, greatest first (stable; orders without a time come last).
std::vector<JsonObject> paymentOrders(const SectionedDocument& document);

// Readers of the reports.
// The value's text form parsed as a whole or decimal number, 0 when it does not parse.
double reportNumber(const JsonValue& value);
// The same parse cut toward zero (saturating at the 64-bit range); 0 when it does not parse.
qint64 reportInteger(const JsonValue& value);
// An amount in whole cents, rounded half away from zero; 0 for what does not parse or is not
// finite; saturating at the 64-bit range.
qint64 amountCents(const JsonValue& value);
// "¥" and the amount, without decimals when whole, else with exactly two ("¥1200", "¥99.50").
QString formatMoneyCents(qint64 cents);
// The label of a payment order status in the finance report ("待调度排课" ...); "处理中" for an
// empty one.
QString financeStatusLabel(const QString& status);
// The first user-perceived character of `name`; "师" when empty.
QString nameInitial(const QString& name);
// valid × 100 / lessons rounded half away from zero, as "80%"; "0%" without lessons.
QString lessonRate(qint64 valid, qint64 lessons);

}  // namespace taliro::subject_planning
