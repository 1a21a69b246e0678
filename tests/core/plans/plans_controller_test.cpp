/*
 * Checks the controller that lists plans, filters them by a search text, tracks the selected one
 * and merges server replies into the document. The controller receives its document, POST
 * operation and change callback together through setInputs. It does not change the document in
 * place: it hands changed sections to the callback, which here merges them into whatever document
 * the controller holds at that moment. The tests rely on this when a refresh arrives during a
 * request.
 */
#include "core/api/api_exceptions.h"
#include "core/json/lenient.h"
#include "core/plans/plans_controller.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>

using namespace taliro;
using namespace taliro::plans;
using taliro::testing::fixtureObject;
using taliro::testing::waitForTask;

namespace {

// The document is shared and const, so a refresh is modelled by passing a new one to setInputs.
WorkspaceDocument documentOf(const char* json)
{
    return std::make_shared<const SectionedDocument>(fixtureObject(json));
}

// The third entry is no map and the last id is a number. Both must keep their positions, because
// shown rows are indices into this list.
const char* const kDocument = R"({"tenantSettings":{"tenantName":"T"},"plans":[
    {"id":"p1","studentName":"张子涵","grade":"高三","status":"进行中"},
    {"id":"p2","studentName":"Li Ming","grade":"高二","status":"体验课"},
    "not a map",
    {"id":3,"studentName":"王雨桐","grade":"初三","status":"待续费"}]})";

// Answers a new trial plan after one turn of the event loop, so a test can act during the wait.
QCoro::Task<JsonObject> answerLater(QStringList* calls, QString path, JsonObject body)
{
    // Recorded before the wait, the only place the pointer is used. The path and body are taken by
    // value, so the coroutine frame owns them.
    calls->append(path + u' ' + QString::fromStdString(toJsonText(body)));
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    co_return fixtureObject(R"({"id":"new-1","studentName":"新学生","profileStatus":"trial"})");
}

QStringList idsOf(const PlansController& controller)
{
    QStringList ids;
    // A shown row is an index into plans(), not a position in the filtered list. An entry that was
    // no map has no id and gives an empty text.
    for (int row : controller.shownRows())
        ids << textValue(field(*controller.plans()[size_t(row)], "id"));
    return ids;
}

}  // namespace

// As usual in Qt Test, each _data slot supplies the rows for the slot it is named after.
class PlansControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void searchAndSelection_data();
    void searchAndSelection();
    void selectionStaysWhenFilteredOut();
    void createPutsTheReplyFirstInTheCurrentDocument();
    void createFailures_data();
    void createFailures();
    void savedPlanReplacesItsEntry();
    void searchOverTenThousandPlans();
};

void PlansControllerTest::searchAndSelection_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("shown");
    // A query of blanks filters nothing, so even the entry that was no map is shown, as "".
    QTest::newRow("all") << "  " << QStringList{"p1", "p2", "", "3"};
    QTest::newRow("grade") << "高二" << QStringList{"p2"};
    QTest::newRow("case and trim") << "  li MING " << QStringList{"p2"};
    // The searched text is name, grade and status run together: 张子涵 followed by 高三 contains 涵高三. A
    // separator between them would break this match.
    QTest::newRow("joined without separator") << "涵高三" << QStringList{"p1"};
    QTest::newRow("status") << "续费" << QStringList{"3"};
    QTest::newRow("nothing") << "物理" << QStringList{};
}

void PlansControllerTest::searchAndSelection()
{
    QFETCH(QString, query);
    QFETCH(QStringList, shown);
    PlansController controller;
    // Set before the inputs arrive, so the first selection has to respect the filter: 高二 selects
    // p2, not p1.
    controller.setSearch(query);
    controller.setInputs({documentOf(kDocument), {}, {}});
    QCOMPARE(idsOf(controller), shown);
    // The first shown plan is selected once.
    QCOMPARE(controller.selectedPlanId(),
             shown.isEmpty() ? std::nullopt : std::optional<QString>(shown.first()));
}

void PlansControllerTest::selectionStaysWhenFilteredOut()
{
    PlansController controller;
    controller.setInputs({documentOf(kDocument), {}, {}});
    controller.select(QStringLiteral("3"));  // a numeric id, read as its text
    // Only p2 matches this search, so the selected plan is hidden. The selection is looked up
    // among all plans, not among the shown rows.
    controller.setSearch(QStringLiteral("高二"));
    QCOMPARE(controller.selectedPlanId(), std::optional<QString>("3"));
    QCOMPARE(textValue(field(*controller.selectedPlan(), "studentName")), QStringLiteral("王雨桐"));
    // An empty document keeps the selection, with no plan to show.
    controller.setInputs({documentOf("{}"), {}, {}});
    QCOMPARE(controller.selectedPlanId(), std::optional<QString>("3"));
    QVERIFY(!controller.selectedPlan());
}

void PlansControllerTest::createPutsTheReplyFirstInTheCurrentDocument()
{
    PlansController controller;
    QStringList calls;
    std::optional<JsonObject> handed;
    // The lambda copies this pointer and merely forwards to answerLater. It is no coroutine
    // itself, so nothing it captured is needed after the wait.
    QStringList* log = &calls;
    const PostOp post
        = [log](QString path, JsonObject body) { return answerLater(log, path, body); };
    // As the root does: the changed sections go into the document held when they come.
    const auto changed = [&](SectionedDocument changes) {
        // document() is read when the callback runs, not when it is created; otherwise the refresh
        // below would be overwritten with old data.
        handed = controller.document()->withSectionsOf(changes).toObject();
    };
    controller.setInputs({documentOf(kDocument), post, changed});
    // A refresh lands while the request waits: its document is the one the reply goes into.
    auto task = controller.createTrialPlan();
    controller.setInputs({documentOf(R"({"marker":1,"plans":[{"id":"p9"}]})"), post, changed});
    waitForTask(std::move(task));
    QCOMPARE(calls, QStringList{R"(/api/plans {"profileStatus":"trial","isTrialOnly":true})"});
    QVERIFY(handed);
    // marker and p9 come from the refreshed document, and the new plan stands in front. None of
    // the earlier plans return.
    QCOMPARE(
        QString::fromStdString(toJsonText(*handed)),
        QStringLiteral(
            R"({"marker":1,"plans":[{"id":"new-1","studentName":"新学生","profileStatus":"trial"},{"id":"p9"}]})"));
    QCOMPARE(controller.selectedPlanId(), std::optional<QString>("new-1"));
    QVERIFY(!controller.isBusy());
}

void PlansControllerTest::createFailures_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QString>("notice");
    QTest::newRow("refused") << true << "无权创建学生档案";
    // A reply that arrives but has no id is handled as a failure too, with a notice of its own.
    QTest::newRow("reply without id") << false << "服务器没有返回新的学生档案";
}

void PlansControllerTest::createFailures()
{
    QFETCH(bool, refuse);
    QFETCH(QString, notice);
    PlansController controller;
    bool handed = false;
    QStringList notices;
    connect(&controller, &PlansController::notice, this,
            [&](const QString& text) { notices << text; });
    controller.setInputs({documentOf(kDocument),
                          [refuse](QString, JsonObject) -> QCoro::Task<JsonObject> {
                              if (refuse)
                                  throw ApiRequestException(QStringLiteral("无权创建学生档案"));
                              co_return fixtureObject(R"({"studentName":"新学生"})");
                          },
                          [&](SectionedDocument) { handed = true; }});
    waitForTask(controller.createTrialPlan());
    QCOMPARE(notices, QStringList{notice});
    QVERIFY(!handed);
    // The selection made when the document arrived is untouched by the failed request.
    QCOMPARE(controller.selectedPlanId(), std::optional<QString>("p1"));
    QVERIFY(!controller.isBusy());
}

void PlansControllerTest::savedPlanReplacesItsEntry()
{
    PlansController controller;
    std::optional<JsonObject> handed;
    controller.setInputs({documentOf(kDocument), {}, [&](SectionedDocument changes) {
                              handed = controller.document()->withSectionsOf(changes).toObject();
                          }});
    // A saved plan whose id is not in the list is ignored: it is not added and the callback is not
    // called.
    controller.applySavedPlan(fixtureObject(R"({"id":"nobody"})"));
    QVERIFY(!handed);
    controller.applySavedPlan(fixtureObject(R"({"id":"p2","studentName":"李明"})"));
    QVERIFY(handed);
    const auto plans = listOfMaps(field(*handed, "plans"));
    // Still four entries: p2 was replaced at its index 1 and nothing was dropped.
    QCOMPARE(plans.size(), size_t(4));
    QCOMPARE(textValue(field(plans[1], "studentName")), QStringLiteral("李明"));
    QVERIFY(plans[2].empty());  // an entry that was no map stays, as an empty map
    // A section the save did not touch survives the merge.
    QCOMPARE(textValue(field(*handed, "tenantSettings")).isEmpty(), false);
}

void PlansControllerTest::searchOverTenThousandPlans()
{
    JsonArray plans;
    for (int i = 0; i < 10000; ++i) {
        plans.push_back(JsonObject{{"id", i},
                                   {"studentName", fromQString(QStringLiteral("学生%1").arg(i))},
                                   {"grade", i % 2 ? "高二" : "初三"},
                                   {"status", "进行中"}});
    }
    auto document
        = std::make_shared<const SectionedDocument>(JsonObject{{"plans", std::move(plans)}});
    PlansController controller;
    controller.setInputs({document, {}, {}});
    // Started after setInputs, so the time covers only the refiltering.
    QElapsedTimer timer;
    timer.start();
    controller.setSearch(QStringLiteral("学生99"));
    const qint64 elapsed = timer.elapsed();
    // That is 1 + 10 + 100 rows. The query includes 学生, so 学生199 does not match although it
    // contains 99.
    QCOMPARE(controller.shownRows().size(), size_t(111));  // 99, 990..999, 9900..9999
    // The time is logged and not compared with a limit, so a slow machine cannot fail the test.
    qInfo("refilter of 10,000 plans: %lld ms", elapsed);
}

QTEST_GUILESS_MAIN(PlansControllerTest)
#include "plans_controller_test.moc"
