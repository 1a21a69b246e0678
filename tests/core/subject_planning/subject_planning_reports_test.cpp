/*
 * Checks the finance and teacher reports computed from a workspace document: money text, order
 * counts and sums, status labels, sorting, row wording and teacher rates. Each test builds a small
 * JSON document, passes it to financeReport or teacherReport and compares the finished display
 * strings, such as "¥99.50" or "80%". Metrics are looked up by label, so their sequence matters
 * only in the test of an empty document. Many rows probe the edges of 64-bit cents, where sums
 * must stop at the limit instead of wrapping.
 */
#include "core/subject_planning/subject_planning_reports.h"

#include "core/json/lenient.h"
#include "json_fixture.h"

#include <QTest>

using namespace taliro;
using namespace taliro::subject_planning;
using taliro::testing::fixtureDocument;
using taliro::testing::fixtureObject;

namespace {

// The label must match in full, which keeps 订单 apart from 订单金额. The marker for an absent label is
// not empty text, so a renamed metric shows up clearly in the failure message.
QString metricValue(const std::vector<ReportMetric>& metrics, const QString& label)
{
    for (const ReportMetric& metric : metrics)
        if (metric.label == label)
            return metric.value;
    return QStringLiteral("<missing>");
}

// Needed because the confirmed metric carries its count as the value and its sum of money in the
// caption.
QString metricCaption(const std::vector<ReportMetric>& metrics, const QString& label)
{
    for (const ReportMetric& metric : metrics)
        if (metric.label == label)
            return metric.caption;
    return QStringLiteral("<missing>");
}

// The orders go into the JSON unquoted, so callers pass a complete array. The student name is
// padded with blanks on purpose: the titles expected further down show it trimmed.
SectionedDocument planWithOrders(const QString& ordersJson)
{
    const QByteArray text
        = QStringLiteral(
              R"({"plans":[{"id":"p1","studentName":" 林晓 ","payment":{"orders":%1}}]})")
              .arg(ordersJson)
              .toUtf8();
    return fixtureDocument(text.constData());
}

}  // namespace

class SubjectPlanningReportsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void money_data();
    void money();
    void orderTotals_data();
    void orderTotals();
    void statusLabels_data();
    void statusLabels();
    void orderLines_data();
    void orderLines();
    void ordersNewestFirstStable();
    void ordersSortAsTextCodeUnits();
    void handoffsLaterWinAndBlankPlanIdsMatch();
    void teacherRates_data();
    void teacherRates();
    void teacherLines();
    void emptyDocument();
};

void SubjectPlanningReportsTest::money_data()
{
    QTest::addColumn<QString>("amount");  // JSON text of the value
    QTest::addColumn<QString>("shown");
    // Whole amounts print without decimals; any others get exactly two, as the next row shows.
    QTest::newRow("whole") << "1200"
                           << "¥1200";
    QTest::newRow("half") << "99.5"
                          << "¥99.50";
    QTest::newRow("text") << "\" 88.8 \""
                          << "¥88.80";
    QTest::newRow("missing") << "null"
                             << "¥0";
    // An amount that cannot be read counts as zero and the order still gets its row. Text past the
    // range of a double is treated the same way.
    QTest::newRow("not a number") << "\"abc\""
                                  << "¥0";
    QTest::newRow("beyond finite range") << "\"1e400\""
                                         << "¥0";
    // 0.125 is exact in binary, so 12.5 cents is a true tie and must become 13.
    QTest::newRow("rounds half away from zero") << "0.125"
                                                << "¥0.13";
    QTest::newRow("negative") << "-5.5"
                              << "¥-5.50";
    // In cents this is 9223372036854775800, which is 7 below the qint64 maximum, so the amount is
    // still exact. Going through a double would lose the last digits.
    QTest::newRow("saturates") << "92233720368547758"
                               << "¥92233720368547758";
    // Multiplying by 100 would overflow, so the amount stops at 9223372036854775807 cents, which
    // is where the .07 comes from.
    QTest::newRow("saturates at the cent range") << "9223372036854775807"
                                                 << "¥92233720368547758.07";
}

void SubjectPlanningReportsTest::money()
{
    QFETCH(QString, amount);
    QFETCH(QString, shown);
    // With a single order, its row and the sum metric must show the same text, so one expected
    // value checks both paths.
    const FinanceReport report
        = financeReport(planWithOrders(QStringLiteral(R"([{"id":"o1","amount":%1}])").arg(amount)));
    QCOMPARE(report.orders.size(), size_t(1));
    QCOMPARE(report.orders[0].amount, shown);
    QCOMPARE(metricValue(report.metrics, QStringLiteral("订单金额")), shown);
}

void SubjectPlanningReportsTest::orderTotals_data()
{
    QTest::addColumn<QString>("orders");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("confirmed");
    QTest::addColumn<QString>("confirmedTotal");
    QTest::addColumn<QString>("pending");

    // 19.9 has no exact binary form, so adding it up as a double could drift. In cents it is 10
    // times 1990, or 19900, which prints as ¥199.
    QString tenOrders;
    for (int i = 0; i < 10; ++i)
        tenOrders += QStringLiteral(R"(%1{"id":"o%2","amount":19.9,"status":"scheduled"})")
                         .arg(i ? "," : "")
                         .arg(i);
    QTest::newRow("ten times 19.9 in cents") << "[" + tenOrders + "]"
                                             << "10"
                                             << "¥199"
                                             << "10"
                                             << "¥199"
                                             << "0";
    // Confirmed covers finance_confirmed and completed, 200 + 300 = 500, and the rows around this
    // one show that scheduled belongs there too. Pending counts the explicit finance_pending
    // alone: an order without a status is not included, although SubjectPaymentOrder defaults to
    // that very status.
    QTest::newRow("statuses")
        << R"([{"amount":100,"status":"finance_pending"},{"amount":200,"status":"finance_confirmed"},
               {"amount":300,"status":"completed"},{"amount":400,"status":"dispatcher_pending"},
               {"amount":500},{"amount":600,"status":"whatever"}])"
        << "6"
        << "¥2100"
        << "2"
        << "¥500"
        << "1";
    // Each amount fits by itself, but the sum does not. It must hold at the maximum and not wrap
    // to a negative number.
    QTest::newRow("sums saturate")
        << R"([{"amount":92233720368547758,"status":"scheduled"},{"amount":92233720368547758,"status":"scheduled"}])"
        << "2"
        << "¥92233720368547758.07"
        << "2"
        << "¥92233720368547758.07"
        << "0";
    // The empty object is dropped along with the number, the text and the null, so one order of 5
    // is left.
    QTest::newRow("non-object entries skipped") << R"([1,"x",{},null,{"amount":5}])"
                                                << "1"
                                                << "¥5"
                                                << "0"
                                                << "¥0"
                                                << "0";
}

void SubjectPlanningReportsTest::orderTotals()
{
    QFETCH(QString, orders);
    QFETCH(QString, count);
    QFETCH(QString, total);
    QFETCH(QString, confirmed);
    QFETCH(QString, confirmedTotal);
    QFETCH(QString, pending);
    const FinanceReport report = financeReport(planWithOrders(orders));
    QCOMPARE(metricValue(report.metrics, QStringLiteral("订单")), count);
    // The rows are counted as well, so the metric cannot disagree with the list shown below it.
    QCOMPARE(qsizetype(report.orders.size()), count.toLongLong());
    QCOMPARE(metricValue(report.metrics, QStringLiteral("订单金额")), total);
    QCOMPARE(metricValue(report.metrics, QStringLiteral("已确认")), confirmed);
    QCOMPARE(metricCaption(report.metrics, QStringLiteral("已确认")), confirmedTotal);
    QCOMPARE(metricValue(report.metrics, QStringLiteral("待财务确认")), pending);
}

void SubjectPlanningReportsTest::statusLabels_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::newRow("finance_pending") << "\"finance_pending\""
                                     << "待财务确认";
    QTest::newRow("finance_confirmed") << "\"finance_confirmed\""
                                       << "财务已确认";
    QTest::newRow("dispatcher_pending") << "\"dispatcher_pending\""
                                        << "待调度排课";
    QTest::newRow("scheduled") << "\"scheduled\""
                               << "已排课";
    // The code is trimmed before it is looked up.
    QTest::newRow("completed") << "\" completed \""
                               << "已完成";
    // An unknown code is shown as it stands, so a new status stays visible; only blank or missing
    // ones turn into 处理中.
    QTest::newRow("other text") << "\"refunded\""
                                << "refunded";
    QTest::newRow("blank") << "\"  \""
                           << "处理中";
    QTest::newRow("missing") << "null"
                             << "处理中";
}

void SubjectPlanningReportsTest::statusLabels()
{
    QFETCH(QString, status);
    QFETCH(QString, label);
    const FinanceReport report
        = financeReport(planWithOrders(QStringLiteral(R"([{"id":"o","status":%1}])").arg(status)));
    QCOMPARE(report.orders.at(0).statusLabel, label);
}

void SubjectPlanningReportsTest::orderLines_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("full")
        << R"({"id":"o7","subjectName":"数学","courseType":"一对一","lessonCount":20})"
        << "林晓 · 数学"
        << "一对一 · 20 课时 · 订单 o7";
    // Each part has a substitute: subjectId for subjectName, type for courseType and hours for
    // lessonCount.
    QTest::newRow("hours stand in for lessons")
        << R"({"id":"o8","subjectId":"math","type":"续费","hours":12})"
        << "林晓 · math"
        << "续费 · 12 课时 · 订单 o8";
    // 15.7 is cut to 15, not rounded to 16, and hours is ignored because lessonCount is present.
    // Subject and course fall back to their placeholders.
    QTest::newRow("lessons cut toward zero") << R"({"id":"o9","lessonCount":15.7,"hours":99})"
                                             << "林晓 · 未指定学科"
                                             << "课程 · 15 课时 · 订单 o9";
    // Text that is no number gives 0 lessons; the line keeps its shape.
    QTest::newRow("lesson text") << R"({"id":"o10","lessonCount":"abc"})"
                                 << "林晓 · 未指定学科"
                                 << "课程 · 0 课时 · 订单 o10";
}

void SubjectPlanningReportsTest::orderLines()
{
    QFETCH(QString, order);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    const FinanceReport report = financeReport(planWithOrders("[" + order + "]"));
    QCOMPARE(report.orders.at(0).title, title);
    QCOMPARE(report.orders.at(0).subtitle, subtitle);
}

void SubjectPlanningReportsTest::ordersNewestFirstStable()
{
    // The May order a3 comes first. a1 and b1 share a time and keep document order, as do a2 and
    // b2, which have no time and go last. The text payment and the bare 7 add no rows.
    const SectionedDocument document = fixtureDocument(R"({"plans":[
        {"id":"a","studentName":"甲","payment":{"orders":[{"id":"a1","createdAt":"2024-03-01T08:00:00Z"},
                                                          {"id":"a2"},
                                                          {"id":"a3","createdAt":"2024-05-01T08:00:00Z"}]}},
        {"id":"b","payment":{"orders":[{"id":"b1","createdAt":"2024-03-01T08:00:00Z"},{"id":"b2"}]}},
        {"id":"c","payment":"none"}, 7]})");
    QStringList ids;
    for (const FinanceOrderRow& row : financeReport(document).orders)
        ids << row.key;
    QCOMPARE(ids,
             (QStringList{"finance-order-a3", "finance-order-a1", "finance-order-b1",
                          "finance-order-a2", "finance-order-b2"}));
    // paymentOrders returns the same sorted sequence, so index 2 is b1. Its _planId records the
    // plan it came from, which the nested order does not say itself.
    const auto orders = paymentOrders(document);
    QCOMPARE(textValue(field(orders[2], "_planId")), QStringLiteral("b"));
    // Plan b has no student name, so the placeholder takes its place in the title.
    QCOMPARE(financeReport(document).orders[2].title, QStringLiteral("未命名学生 · 未指定学科"));
}

// Times compare as text, UTF-16 code unit by code unit, after trimming: U+FF21 stands above
// U+1F600 there (0xFF21 against the surrogate 0xD83D) although its code point is smaller; a
// number's text form takes part as any text does.
void SubjectPlanningReportsTest::ordersSortAsTextCodeUnits()
{
    // Two cases hide here. Trimming also removes the ideographic space U+3000, so spaced equals
    // plain and stays ahead of it by document order. The two emoji share their first surrogate, so
    // the second one, 0xDE01 against 0xDE00, puts supplementary first.
    const SectionedDocument document = fixtureDocument(R"({"plans":[{"id":"p","payment":{"orders":[
        {"id":"emoji","createdAt":"\ud83d\ude00"},
        {"id":"fullwidth","createdAt":"\uff21"},
        {"id":"spaced","createdAt":"\u3000 2024-05-01 "},
        {"id":"plain","createdAt":"2024-05-01"},
        {"id":"later","createdAt":"2024-05-01T00:00"},
        {"id":"number","createdAt":2025},
        {"id":"cjk","createdAt":"二〇二四"},
        {"id":"supplementary","createdAt":"\ud83d\ude01"}]}}]})");
    QStringList ids;
    // Only the id after the fixed key prefix is kept, to leave the expected list readable.
    for (const FinanceOrderRow& row : financeReport(document).orders)
        ids << row.key.mid(QStringLiteral("finance-order-").size());
    QCOMPARE(ids,
             (QStringList{"fullwidth", "supplementary", "emoji", "cjk", "number", "later", "spaced",
                          "plain"}));
}

void SubjectPlanningReportsTest::handoffsLaterWinAndBlankPlanIdsMatch()
{
    // The times "2", "1" and "0" fix the row order, so rows 0 to 2 belong to p1, the plan without
    // an id, and p3. The stray text among the handoffs must be skipped.
    const SectionedDocument document = fixtureDocument(R"({
        "plans":[{"id":"p1","studentName":"甲","payment":{"orders":[{"id":"o1","createdAt":"2"}]}},
                 {"studentName":"乙","payment":{"orders":[{"id":"o2","createdAt":"1"}]}},
                 {"id":"p3","payment":{"orders":[{"id":"o3","createdAt":"0"}]}}],
        "customerInvitationHandoffs":[
            {"planId":"p1","owner":{"name":"早","positionName":"顾问"}},
            {"planId":" p1 ","owner":{"name":"王芳","positionName":"招生顾问"}},
            {"planId":"  ","owner":{}},
            "junk"]})");
    const FinanceReport report = financeReport(document);
    // " p1 " is trimmed to the same plan id as the first handoff, and the later entry replaces the
    // earlier one.
    QCOMPARE(report.orders.at(0).subtitle,
             QStringLiteral("课程 · 0 课时 · 订单 o1 · 客户归属 王芳（招生顾问）"));
    // The missing plan id and the blank planId both reduce to empty text and so match. The empty
    // owner then yields placeholders for name and position.
    QCOMPARE(report.orders.at(1).subtitle,
             QStringLiteral("课程 · 0 课时 · 订单 o2 · 客户归属 待确认（岗位待确认）"));
    // Without a handoff the owner part is left out entirely, with no placeholder.
    QCOMPARE(report.orders.at(2).subtitle, QStringLiteral("课程 · 0 课时 · 订单 o3"));
}

void SubjectPlanningReportsTest::teacherRates_data()
{
    QTest::addColumn<QString>("reports");
    QTest::addColumn<QString>("lessons");
    QTest::addColumn<QString>("valid");
    QTest::addColumn<QString>("rate");
    // The rate comes from the sums, 12 of 15 = 80%. Averaging the two rows, 70% and 100%, would
    // give 85%.
    QTest::newRow("10+5, 7+5")
        << R"([{"lessonCount":10,"validLessonCount":7},{"lessonCount":5,"validLessonCount":5}])"
        << "15"
        << "12"
        << "80%";
    // Zero lessons must give 0% and not a division by zero.
    QTest::newRow("no lessons") << R"([{"teacherName":"李"}])"
                                << "0"
                                << "0"
                                << "0%";
    // 1 of 8 is 12.5%, which rounds up to 13%.
    QTest::newRow("half rounds up") << R"([{"lessonCount":8,"validLessonCount":1}])"
                                    << "8"
                                    << "1"
                                    << "13%";
    // Both counts are the qint64 maximum: a double could not show them exactly, and multiplying by
    // 100 in 64 bits would overflow.
    QTest::newRow("huge counts exact")
        << R"([{"lessonCount":9223372036854775807,"validLessonCount":9223372036854775807}])"
        << "9223372036854775807"
        << "9223372036854775807"
        << "100%";
    // Numbers given as text are accepted, and "2.9" is cut to 2, so the rate is 2 of 4.
    QTest::newRow("non-objects skipped") << R"([3,{"lessonCount":"4","validLessonCount":"2.9"}])"
                                         << "4"
                                         << "2"
                                         << "50%";
}

void SubjectPlanningReportsTest::teacherRates()
{
    QFETCH(QString, reports);
    QFETCH(QString, lessons);
    QFETCH(QString, valid);
    QFETCH(QString, rate);
    const QByteArray text = QStringLiteral(R"({"teacherReports":%1})").arg(reports).toUtf8();
    const TeacherReport report = teacherReport(fixtureDocument(text.constData()));
    QCOMPARE(metricValue(report.metrics, QStringLiteral("课次")), lessons);
    QCOMPARE(metricValue(report.metrics, QStringLiteral("有效课次")), valid);
    QCOMPARE(metricValue(report.metrics, QStringLiteral("有效率")), rate);
}

void SubjectPlanningReportsTest::teacherLines()
{
    const TeacherReport report = teacherReport(fixtureDocument(R"({"teacherReports":[
        {"teacherName":"👩‍🏫 周老师","studentCount":3,"planningCount":1,"companionCount":2,"weekLabel":"第 20 周",
         "monthLabel":"五月","lessonCount":10,"validLessonCount":7,"serviceRate":70.6,"unsentFeedbackCount":2},
        {"weekLabel":"","lessonCount":0,"unsentFeedbackCount":0}]})"));
    QCOMPARE(report.teachers.size(), size_t(2));
    const TeacherReportRow& first = report.teachers[0];
    // The emoji is several code points joined by a zero-width joiner. The initial must be the
    // whole visible character, since taking the first QChar would leave half a surrogate pair.
    QCOMPARE(first.initial, QStringLiteral("👩‍🏫"));
    QCOMPARE(first.name, QStringLiteral("👩‍🏫 周老师"));
    QCOMPARE(first.counts, QStringLiteral("3 名学生 · 规划 1 · 伴学 2"));
    QCOMPARE(first.period, QStringLiteral("第 20 周 · 五月"));
    // The 70% agrees with 7 of 10 lessons; the supplied serviceRate of 70.6 does not appear as
    // 71%.
    QCOMPARE(first.rate, QStringLiteral("7/10 有效 · 70%"));
    QCOMPARE(first.progress, 0.7);
    QCOMPARE(first.unsent, QStringLiteral("2 条反馈待发送"));
    const TeacherReportRow& second = report.teachers[1];
    // For a teacher without a name the initial is its own default, not the first character of the
    // placeholder name.
    QCOMPARE(second.initial, QStringLiteral("师"));
    QCOMPARE(second.name, QStringLiteral("未分配老师"));
    // A blank week label turns into 本周, while a missing month leaves nothing after the separator.
    QCOMPARE(second.period, QStringLiteral("本周 · "));
    // Dividing 0 by 0 would give NaN, which does not equal 0.0, so this also checks the guard for
    // zero lessons.
    QCOMPARE(second.progress, 0.0);
    // A count of zero gives empty text, not a line saying that 0 are waiting.
    QVERIFY(second.unsent.isEmpty());
}

void SubjectPlanningReportsTest::emptyDocument()
{
    const FinanceReport finance = financeReport(SectionedDocument());
    QVERIFY(finance.orders.empty());
    QStringList values;
    // Value and caption alternate, so the expected list fixes the order of the four metrics too.
    // They are present even when there are no orders.
    for (const ReportMetric& metric : finance.metrics)
        values << metric.value << metric.caption;
    QCOMPARE(values,
             (QStringList{"0", "成交与续费", "¥0", "服务器明细合计", "0", "¥0", "0",
                          "请在交付与调度中核对凭证"}));
    // An object where the list belongs is read as no reports, and the teacher metric still appears
    // with 0.
    const TeacherReport teachers = teacherReport(fixtureDocument(R"({"teacherReports":{"a":1}})"));
    QVERIFY(teachers.teachers.empty());
    QCOMPARE(metricValue(teachers.metrics, QStringLiteral("教师")), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(SubjectPlanningReportsTest)
#include "subject_planning_reports_test.moc"
