/*
 * Drives the reports page offscreen through setInputs and checks what the user would see: title,
 * metric strings, row order, accessible text and the empty label. Each test builds its own page,
 * feeds it an immutable document made from JSON, and reads results back through the page's
 * accessors. The last test feeds a second, slightly changed document to the same page, to pin down
 * that a refresh keeps the selection and scroll position and that painting stays limited to the
 * visible rows.
 */
#include "features/subject_planning/report_lists.h"
#include "features/subject_planning/subject_planning_reports_page.h"
#include "ui/row_list_view.h"

#include "json_fixture.h"

#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

using namespace taliro;
using namespace taliro::subject_planning;
using taliro::testing::fixtureObject;

namespace {

WorkspaceDocument document(const char* text)
{
    return std::make_shared<const SectionedDocument>(fixtureObject(text));
}

// Builds one plan holding count orders, of which only order o0 takes firstStatus and the rest are
// scheduled. Changing firstStatus between two calls therefore changes exactly one existing row.
WorkspaceDocument manyOrders(int count, const QString& firstStatus)
{
    JsonArray orders;
    // The suffix of createdAt falls as i grows and keeps five digits for the counts used here,
    // 99999 down to 97999 for 2001 orders. Compared as text, o0 is the newest, and an extra order
    // sorts after those already there under newest-first order.
    for (int i = 0; i < count; ++i) {
        JsonObject order{
            {"id", fromQString(QStringLiteral("o%1").arg(i))},
            {"amount", 100},
            {"createdAt", fromQString(QStringLiteral("2024-01-01T00:00:%1Z").arg(99999 - i))},
            {"status", fromQString(i == 0 ? firstStatus : QStringLiteral("scheduled"))}};
        orders.push_back(std::move(order));
    }
    JsonObject payment{{"orders", std::move(orders)}};
    JsonObject plan{{"id", "p"}, {"studentName", "林晓"}, {"payment", std::move(payment)}};
    JsonArray plans;
    plans.push_back(std::move(plan));
    return std::make_shared<const SectionedDocument>(JsonObject{{"plans", std::move(plans)}});
}

}  // namespace

class SubjectPlanningReportsPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void financeShowsMetricsAndOrders();
    void teacherViewEmptyAndBack();
    void refreshUpdatesInPlaceAndPaintsOnlyVisibleRows();
};

void SubjectPlanningReportsPageTest::financeShowsMetricsAndOrders()
{
    SubjectPlanningReportsPage page(SubjectPlanningReportsView::finance);
    page.resize(900, 600);
    page.show();
    // The two orders differ on purpose: o1 gives its lessons as lessonCount and o2 as hours, and
    // o2 has the later date although it is listed second.
    page.setInputs({document(R"({"plans":[{"id":"p1","studentName":"林晓","payment":{"orders":[
        {"id":"o1","amount":1200,"status":"finance_pending","createdAt":"2024-03-01","subjectName":"数学","lessonCount":20},
        {"id":"o2","amount":99.5,"status":"dispatcher_pending","createdAt":"2024-04-01","subjectName":"英语","hours":12}]}}]})"),
                    SubjectPlanningReportsView::finance});
    QCOMPARE(page.titleLabel()->text(), QStringLiteral("财务核算"));
    // Each string is label, value and caption joined by bars. The amount is 1200 + 99.5 = 1299.50
    // over both orders, while only o1 counts as awaiting finance.
    QCOMPARE(page.metricTexts(),
             (QStringList{"订单|2|成交与续费", "订单金额|¥1299.50|服务器明细合计", "已确认|0|¥0",
                          "待财务确认|1|请在交付与调度中核对凭证"}));
    QCOMPARE(page.model()->rowCount(), 2);
    // The April order comes before the March one, so row 0 is o2 although the input lists o1
    // first.
    const QModelIndex first = page.model()->index(0);
    QCOMPARE(first.data(ReportListModel::KeyRole).toString(), QStringLiteral("finance-order-o2"));
    QCOMPARE(first.data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("林晓 · 英语，课程 · 12 课时 · 订单 o2，¥99.50，待调度排课"));
    QVERIFY(page.list()->isVisible());
    QVERIFY(!page.emptyLabel()->isVisible());

    // The metric captions are shown whole, wrapping onto a second line rather than being cut, and
    // each caption's lines fit inside its card.
    for (QLabel* caption : page.findChildren<QLabel*>()) {
        if (caption->accessibleName() != QStringLiteral("请在交付与调度中核对凭证")
            && caption->accessibleName() != QStringLiteral("服务器明细合计"))
            continue;
        // The accessible name holds the unbroken caption, so removing the line breaks from the
        // shown text must give it back exactly; an elided caption would fail here.
        QCOMPARE(caption->text().remove(u'\n'), caption->accessibleName());
        QVERIFY(caption->wordWrap());
        QVERIFY(caption->text().count(u'\n') <= 1);
        const QFontMetrics metrics(caption->font());
        for (const QString& line : caption->text().split(u'\n'))
            QVERIFY2(metrics.horizontalAdvance(line) <= caption->width(), qPrintable(line));
        // Retries while events run, because the label's height may settle only after a further
        // layout pass.
        QTRY_VERIFY(caption->height()
                    >= caption->heightForWidth(caption->width()));  // no line clipped
    }
}

void SubjectPlanningReportsPageTest::teacherViewEmptyAndBack()
{
    SubjectPlanningReportsPage page(SubjectPlanningReportsView::reports);
    page.resize(900, 600);
    page.show();
    page.setInputs({document(R"({"teacherReports":[]})"), SubjectPlanningReportsView::reports});
    QCOMPARE(page.titleLabel()->text(), QStringLiteral("教师周报月报"));
    QVERIFY(page.emptyLabel()->isVisible());
    QCOMPARE(page.emptyLabel()->text(), QStringLiteral("暂无教师上课记录"));
    // With no lessons the total is zero, and the rate must still read 0%.
    QCOMPARE(page.metricTexts().last(), QStringLiteral("有效率|0%|有效课次 / 总课次"));

    page.setInputs(
        {document(
             R"({"teacherReports":[{"teacherName":"周敏","lessonCount":10,"validLessonCount":7},
                                                   {"teacherName":"李","lessonCount":5,"validLessonCount":5}]})"),
         SubjectPlanningReportsView::reports});
    QVERIFY(!page.emptyLabel()->isVisible());
    QCOMPARE(page.model()->rowCount(), 2);
    // The rate is weighted by lessons: (7 + 5) / (10 + 5) = 80%. Averaging the two teachers' own
    // rates, 70% and 100%, would give 85%.
    QCOMPARE(page.metricTexts().last(), QStringLiteral("有效率|80%|有效课次 / 总课次"));
}

void SubjectPlanningReportsPageTest::refreshUpdatesInPlaceAndPaintsOnlyVisibleRows()
{
    SubjectPlanningReportsPage page(SubjectPlanningReportsView::finance);
    page.resize(900, 600);
    page.show();
    page.setInputs(
        {manyOrders(2000, QStringLiteral("finance_pending")), SubjectPlanningReportsView::finance});
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.list()->setCurrentIndex(page.model()->index(40));
    page.list()->scrollTo(page.model()->index(40));
    const int scroll = page.list()->verticalScrollBar()->value();
    QVERIFY(scroll > 0);

    int resets = 0;
    // Connected after the first fill, so only resets caused by the refresh are counted. A model
    // reset would make the view drop its current index.
    connect(page.model(), &QAbstractItemModel::modelReset, &page, [&resets] { ++resets; });
    page.setInputs(
        {manyOrders(2001, QStringLiteral("completed")), SubjectPlanningReportsView::finance});
    QCOMPARE(resets, 0);
    QCOMPARE(page.model()->rowCount(), 2001);
    QCOMPARE(page.list()->currentIndex().row(), 40);
    QCOMPARE(page.list()->verticalScrollBar()->value(), scroll);
    // Order o0 went from finance_pending to completed, so the pending count drops from one to
    // zero, which shows the refresh did reach the existing rows.
    QCOMPARE(page.metricTexts().at(3), QStringLiteral("待财务确认|0|请在交付与调度中核对凭证"));

    const qint64 before = page.model()->dataCalls();
    // repaint() paints at once rather than queueing an update, so the difference in the counter
    // covers this paint.
    page.list()->viewport()->repaint();
    // Only the rows on screen are asked for (a few dozen, not two thousand).
    QVERIFY2(page.model()->dataCalls() - before < 400,
             qPrintable(QString::number(page.model()->dataCalls() - before)));
}

QTEST_MAIN(SubjectPlanningReportsPageTest)
#include "subject_planning_reports_page_test.moc"
