/*
 * Tests the workbench controller together with the free functions that check drafts, build request
 * bodies and choose display texts. Controller tests bind a JSON document and fake POST, PUT and
 * refresh operations, run one action to its end, then compare the recorded calls and the emitted
 * notices. A successful write is followed by a refresh and a notice; a refused or failed one gives
 * a notice and no refresh. The remaining tests call the free functions directly, many of them with
 * data rows. Controller and recorder are rebuilt before each test, so no calls or selection carry
 * over.
 */
#include "core/api/api_exceptions.h"
#include "core/attachments/upload_file_reader.h"
#include "core/subject_planning/workbench_controller.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::subject_planning;
using taliro::testing::fixtureObject;
using taliro::testing::waitForTask;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// What the fake operations saw, and how they answer.
struct Recorder
{
    QStringList calls;  // "POST /path {body}", "PUT ...", "refresh"
    std::function<void()> failWith;  // throws when set
    // Sampled inside the refresh itself, since after the action has finished the controller is
    // idle again and the test could no longer tell.
    bool busyDuringRefresh = false;
    // Not owned. init() sets it again after each reset.
    WorkbenchController* controller = nullptr;
};

// A coroutine that takes its texts and body by value, so its frame owns them; the recorder is only
// pointed to and must outlive the task. The call is logged before failWith can throw, so a failed
// write still appears in calls. A throw reaches whoever awaits the task, much as a failed request
// would. The empty object returned on success is enough for the controller to report success.
QCoro::Task<JsonObject> recordWrite(Recorder* recorder, QString method, QString path,
                                    JsonObject body)
{
    recorder->calls.append(method + u' ' + path + u' ' + QString::fromStdString(toJsonText(body)));
    if (recorder->failWith)
        recorder->failWith();
    co_return JsonObject();
}

QCoro::Task<void> recordRefresh(Recorder* recorder)
{
    recorder->calls.append(QStringLiteral("refresh"));
    recorder->busyDuringRefresh = recorder->controller && recorder->controller->isBusy();
    co_return;
}

// Returns a shared pointer to a const document, so a test can keep its own copy of the pointer and
// later check that the controller still holds the very same object.
WorkspaceDocument documentOf(const char* json)
{
    return std::make_shared<const SectionedDocument>(fixtureObject(json));
}

// Each plan serves particular cases. "plan-1" has a lesson and a scheduleInfo with extra keys that
// a reschedule must carry along. "plan/2" needs escaping in a URL path, and its order has the same
// id "o1" as the one in "plan-1", so an order id means something only within its plan. ".." is
// present as a plan but cannot be used in a path. Changing an id or the order of plans breaks
// several tests.
const char* const kDocument = R"({"plans":[
    {"id":"plan-1","studentName":"张子涵","scheduleInfo":{"weekday":"周六","fixedClassTime":"old","room":"A"},
     "upcomingLessons":[{"id":"L1","subjectId":"math","teacherId":"t9","startsAt":"周六 09:00"}],
     "payment":{"orders":[{"id":"o1","subjectName":"数学","status":"finance_pending"}]}},
    {"id":"plan/2","studentName":"李明轩","payment":{"orders":[{"id":"o1","subjectName":"数学","status":"paid"}]}},
    {"id":"..","studentName":"王雨桐"}]})";

}  // namespace

class WorkbenchControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void selection();
    void batchValidation_data();
    void batchValidation();
    void scheduleValidation_data();
    void scheduleValidation();
    void bodiesInWireOrder();
    void paymentMethodsAndTexts();
    void paymentMime_data();
    void paymentMime();
    void writesRefreshThenNotify();
    void failuresKeepOrdersAndClearBusy();
    void unusablePlanIdsSendNothing();
    void batchReadsTheProofWithinLimits();

private:
    void bind(WorkspaceDocument document, std::optional<QString> focused = std::nullopt);

    std::unique_ptr<WorkbenchController> m_controller;
    Recorder m_recorder;
};

// Qt Test calls this before each test function and each data row. Some tests also call it halfway
// through, to start a second scenario with a controller that has seen no focused id and no
// selection.
void WorkbenchControllerTest::init()
{
    // Must come before the controller pointer is set below, because assigning a fresh Recorder
    // also clears that pointer.
    m_recorder = Recorder();
    m_controller = std::make_unique<WorkbenchController>(SubjectPlanningView::delivery);
    m_recorder.controller = m_controller.get();
    m_controller->setClock([] { return qint64(1741309500123456); });
}

// Hands the controller a document and the three fake operations; calling it again on the same
// controller plays the part of a refresh that delivers new data. The lambdas only forward to the
// recording coroutines, which receive the recorder pointer as an argument, so a running task does
// not depend on the lambda that started it.
void WorkbenchControllerTest::bind(WorkspaceDocument document, std::optional<QString> focused)
{
    Recorder* recorder = &m_recorder;
    m_controller->setInputs({std::move(document),
                             [recorder](QString path, JsonObject body) {
                                 return recordWrite(recorder, "POST", path, body);
                             },
                             [recorder](QString path, JsonObject body) {
                                 return recordWrite(recorder, "PUT", path, body);
                             },
                             [recorder] { return recordRefresh(recorder); }, std::move(focused)});
}

void WorkbenchControllerTest::selection()
{
    const auto document = documentOf(kDocument);
    // Nothing focused: the first plan.
    bind(document);
    QCOMPARE(m_controller->selectedPlanId(), std::optional<QString>("plan-1"));

    // A focused id at start wins; the same id again does not move a selection the user changed.
    init();
    bind(document, QStringLiteral("plan/2"));
    QCOMPARE(m_controller->selectedPlan()->studentName, QStringLiteral("李明轩"));
    m_controller->select(QStringLiteral("plan-1"));
    // The controller compares the focused id with the one it was given before, not with the
    // current selection. Otherwise each refresh would pull the user back to "plan/2".
    bind(document, QStringLiteral("plan/2"));
    QCOMPARE(m_controller->selectedPlanId(), std::optional<QString>("plan-1"));
    // A missing id never clears it; a new id takes over, even an unknown one (empty right side).
    bind(document, std::nullopt);
    QCOMPARE(m_controller->selectedPlanId(), std::optional<QString>("plan-1"));
    bind(document, QStringLiteral("plan-gone"));
    QCOMPARE(m_controller->selectedPlanId(), std::optional<QString>("plan-gone"));
    // The selected id and the selected plan are separate answers: the id can be set while no plan
    // in the document matches it, so callers must check selectedPlan() before using it.
    QVERIFY(!m_controller->selectedPlan());

    // A refresh keeps the selection; a plan that vanished leaves nothing shown.
    init();
    bind(document);
    m_controller->select(QStringLiteral("plan/2"));
    bind(documentOf(R"({"plans":[{"id":"plan-1"}]})"));
    QCOMPARE(m_controller->selectedPlanId(), std::optional<QString>("plan/2"));
    QVERIFY(!m_controller->selectedPlan());
}

// A refused row shows one message even when several things are wrong, so apart from the first row
// each refused one is valid up to the check it aims at. Counts must be whole positive numbers;
// amounts may be zero or have decimals.
void WorkbenchControllerTest::batchValidation_data()
{
    QTest::addColumn<QStringList>("rows");  // "subject|count|amount" per row
    QTest::addColumn<QString>("proof");
    QTest::addColumn<bool>("activeMethod");
    QTest::addColumn<QString>("methodId");
    QTest::addColumn<QString>("message");  // empty: accepted

    const QString ok;
    // Both subjects are empty and so equal to each other, and the counts, proof and method are
    // missing too. The missing subject is still what gets reported, ahead of the duplicate check
    // and the rest.
    QTest::newRow("two rows without subject")
        << QStringList{"||", "|x|"} << ok << true << ok << "请为每一行选择成交学科";
    QTest::newRow("same subject twice") << QStringList{"m|1|2", "m|3|4"} << "p.png" << false << ok
                                        << "同一次提交中不能重复选择同一学科";
    // The count is read as integer text, so even a decimal with a zero fraction is refused rather
    // than rounded.
    QTest::newRow("count 15.0") << QStringList{"m|15.0|2"} << "p.png" << false << ok
                                << "每个学科的购买课时必须大于 0";
    QTest::newRow("count 0") << QStringList{"m|0|2"} << "p.png" << false << ok
                             << "每个学科的购买课时必须大于 0";
    // 20 nines are beyond the largest signed 64-bit value, about 9.2e18. The text must fail to
    // parse, not wrap or be cut to some other count.
    QTest::newRow("count beyond 64 bits") << QStringList{"m|99999999999999999999|2"} << "p.png"
                                          << false << ok << "每个学科的购买课时必须大于 0";
    QTest::newRow("empty amount") << QStringList{"m|15|"} << "p.png" << false << ok
                                  << "请填写每个学科的本次金额";
    QTest::newRow("negative amount")
        << QStringList{"m|15|-1"} << "p.png" << false << ok << "请填写每个学科的本次金额";
    QTest::newRow("amount inf") << QStringList{"m|15|inf"} << "p.png" << false << ok
                                << "请填写每个学科的本次金额";
    QTest::newRow("amount NaN") << QStringList{"m|15|NaN"} << "p.png" << false << ok
                                << "请填写每个学科的本次金额";
    // Beyond the range of a double, whose largest value is about 1.8e308, so it cannot become a
    // finite amount.
    QTest::newRow("amount 1e400") << QStringList{"m|15|1e400"} << "p.png" << false << ok
                                  << "请填写每个学科的本次金额";
    QTest::newRow("amount of 20 digits") << QStringList{"m|15|12345678901234567890"} << "p.png"
                                         << false << ok << "请填写每个学科的本次金额";
    // Ten digits before the point and six after make 16. A double is sure to keep only 15 decimal
    // digits, so an amount this long might be sent as a slightly different number.
    QTest::newRow("amount of 16 significant digits")
        << QStringList{"m|15|1234567890.123456"} << "p.png" << false << ok
        << "请填写每个学科的本次金额";
    // Spaces around the count and an amount of zero both pass, which is why this row gets as far
    // as the missing proof.
    QTest::newRow("no proof") << QStringList{"m| 15 |0"} << "" << false << ok
                              << "请上传收款截图或 PDF 凭证";
    // A payment method is demanded only when an active one exists; the next row has no method
    // either and is accepted because none is active.
    QTest::newRow("method required")
        << QStringList{"m|15|0"} << "p.png" << true << ok << "请选择本次订单使用的企业收款方式";
    QTest::newRow("accepted without methods")
        << QStringList{"m| 15 |0", "e|2|99.5"} << "p.png" << false << ok << ok;
    QTest::newRow("accepted with a method")
        << QStringList{"m|15|880.00"} << "p.png" << true << "pm-1" << ok;
}

void WorkbenchControllerTest::batchValidation()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, proof);
    QFETCH(bool, activeMethod);
    QFETCH(QString, methodId);
    QFETCH(QString, message);
    PaymentBatchDraft draft;
    // Start from no rows, so the draft holds exactly those of the data line whatever a new draft
    // begins with.
    draft.rows.clear();
    for (const QString& row : rows) {
        // Each row text needs exactly two bars, as three parts are read without a check: "||"
        // splits into three empty strings, while a text with one bar would be read out of range.
        const QStringList parts = row.split(u'|');
        draft.rows.push_back({parts[0], parts[1], parts[2]});
    }
    draft.proofPath = proof;
    draft.proofName = proof;
    draft.paymentMethodId = methodId;
    draft.note = QStringLiteral("  首付  ");
    // The number passed last becomes the request id after the prefix "app_". The caller supplies
    // it, so the check gives the same result for the same arguments.
    const auto result = checkPaymentBatch(draft, activeMethod, 1741309500123456);
    if (!message.isEmpty()) {
        QVERIFY(std::holds_alternative<QString>(result));
        QCOMPARE(std::get<QString>(result), message);
        return;
    }
    QVERIFY(std::holds_alternative<PaymentBatchPayload>(result));
    const auto& payload = std::get<PaymentBatchPayload>(result);
    QCOMPARE(payload.requestId, QStringLiteral("app_1741309500123456"));
    QCOMPARE(payload.note, QStringLiteral("首付"));
    QCOMPARE(payload.subjects.size(), size_t(rows.size()));
    // Applies to each accepted row, so a new accepted data row must also start with a count of 15
    // or this line has to change.
    QCOMPARE(payload.subjects[0].lessonCount, qint64(15));
}

void WorkbenchControllerTest::scheduleValidation_data()
{
    QTest::addColumn<QString>("teacher");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QString>("planner");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("sentPlanner");

    QTest::newRow("no teacher") << "" << false << ""
                                << ""
                                << "请选择伴学/正课老师"
                                << "";
    // Planner and time are both missing here, and the planner is reported first.
    QTest::newRow("split without planner before time") << "t1" << true << ""
                                                       << ""
                                                       << "请选择规划老师"
                                                       << "";
    QTest::newRow("blank time") << "t1" << false << ""
                                << "  "
                                << "请选择首次上课时间"
                                << "";
    // With the split unticked, a planner chosen earlier stays in the draft but the payload carries
    // an empty id, so a hidden choice cannot reach the server.
    QTest::newRow("unticked keeps planner but sends empty") << "t1" << false << "t2"
                                                            << " 2025-03-07T09:05 "
                                                            << ""
                                                            << "";
    QTest::newRow("ticked sends planner") << "t1" << true << "t2"
                                          << "2025-03-07T09:05"
                                          << ""
                                          << "t2";
}

void WorkbenchControllerTest::scheduleValidation()
{
    QFETCH(QString, teacher);
    QFETCH(bool, split);
    QFETCH(QString, planner);
    QFETCH(QString, time);
    QFETCH(QString, message);
    QFETCH(QString, sentPlanner);
    // The values are matched by position, and their order differs from the data columns: the
    // planner comes before the split flag. Swapping the teacher and planner strings would still
    // compile.
    const auto result
        = checkOrderSchedule({teacher, planner, split, time, QStringLiteral(" 备注 ")});
    if (!message.isEmpty()) {
        QCOMPARE(std::get<QString>(result), message);
        return;
    }
    // Also works as a check: std::get throws if a row meant to be accepted came back as a message.
    const auto& payload = std::get<OrderSchedulePayload>(result);
    QCOMPARE(payload.plannerTeacherId, sentPlanner);
    QCOMPARE(payload.fixedClassTime, QStringLiteral("2025-03-07T09:05"));
    QCOMPARE(payload.dispatcherNote, QStringLiteral("备注"));
}

// Compares whole JSON texts, so key order, empty strings that must still be sent, and numbers sent
// as numbers rather than strings are all fixed. A new or moved key in a body has to be changed
// here as well.
void WorkbenchControllerTest::bodiesInWireOrder()
{
    PaymentBatchDraft draft;
    draft.rows = {{"math", "15", "880"}, {"english", "2", "99.5"}};
    draft.proofPath = "/tmp/X.PNG";
    draft.proofName = "X.PNG";
    draft.type = "renewal";
    // The draft's texts "15" and "880" come out as JSON numbers, and 42 as "app_42". The proof
    // path need not exist, because the file content is passed in separately below.
    const auto payload = std::get<PaymentBatchPayload>(checkPaymentBatch(draft, false, 42));
    // The full qualification is needed: inside this class the plain name paymentMime finds the
    // test slot, which hides the function.
    QCOMPARE(QString::fromStdString(toJsonText(paymentBatchBody(
                 payload, dataUrl(taliro::subject_planning::paymentMime(draft.proofName), "ab")))),
             QStringLiteral(
                 R"({"action":"create","requestId":"app_42","type":"renewal","paymentMethodId":"",)"
                 R"("subjects":[{"subjectId":"math","lessonCount":15,"amount":880},)"
                 R"({"subjectId":"english","lessonCount":2,"amount":99.5}],"note":"",)"
                 R"("fileOriginalName":"X.PNG","fileDataUrl":"data:image/png;base64,YWI="})"));

    QCOMPARE(QString::fromStdString(toJsonText(financeBody("o1"))),
             QStringLiteral(R"({"action":"finance","orderId":"o1"})"));
    const OrderSchedulePayload schedule{"t1", "", "2025-03-07T09:05", false, ""};
    QCOMPARE(
        QString::fromStdString(toJsonText(orderScheduleBody("o1", schedule))),
        QStringLiteral(
            R"({"action":"schedule","orderId":"o1","plannerTeacherId":"","teacherId":"t1",)"
            R"("fixedClassTime":"2025-03-07T09:05","splitPlanningCompanion":false,"dispatcherNote":""})"));

    const auto snapshot = SubjectPlanningSnapshot::fromBootstrap(documentOf(kDocument));
    const SubjectPlanningPlan& plan = snapshot.plans().front();
    // The given time is trimmed and replaces the value "old" inside scheduleInfo, while weekday
    // and room are copied through in their original order. Dropping them would send the server an
    // incomplete scheduleInfo.
    QCOMPARE(
        QString::fromStdString(toJsonText(lessonScheduleBody(plan, plan.upcomingLessons().front(),
                                                             "t9", " 2025-03-08T10:30 ", true))),
        QStringLiteral(
            R"({"scheduleAction":true,"teacherId":"t9","scheduleLessonId":"L1","scheduleSubjectId":"math",)"
            R"("removePreviousTeacherFromGroup":true,)"
            R"("scheduleInfo":{"weekday":"周六","fixedClassTime":"2025-03-08T10:30","room":"A"}})"));
}

void WorkbenchControllerTest::paymentMethodsAndTexts()
{
    // Five entries give three methods: the empty object and the number 3 are skipped. Of those
    // three, "a" is hidden by the boolean false, while the string "false" and a missing flag both
    // count as active, which leaves two.
    const SectionedDocument document(fixtureObject(R"({"paymentMethods":[{"id":"a","active":false},
        {"id":"b","active":"false"},{},3,{"id":1,"imagePath":"/q.png","name":null}]})"));
    QCOMPARE(paymentMethods(document).size(), size_t(3));  // objects that are not empty
    const auto active = activePaymentMethods(document);
    QCOMPARE(active.size(), size_t(2));  // only the boolean false hides one
    // The second active method has a null name and no instructions, so both texts fall back to
    // defaults while its image path is used as it is.
    const PaymentMethodCard card = paymentMethodCard(*active[1]);
    QCOMPARE(card.name, QStringLiteral("企业收款码"));
    QCOMPARE(card.instructions, QStringLiteral("付款后请上传凭证"));
    QCOMPARE(card.imagePath, QStringLiteral("/q.png"));

    // A name of only spaces counts as missing, so the next field is tried. A numeric account is
    // turned into text, and a fixed text is used when nothing is found.
    QCOMPARE(userName(fixtureObject(R"({"name":"  ","displayName":"李欣然"})")),
             QStringLiteral("李欣然"));
    QCOMPARE(userName(fixtureObject(R"({"account":7})")), QStringLiteral("7"));
    QCOMPARE(userName(fixtureObject(R"({})")), QStringLiteral("未命名老师"));
    // A status without a label of its own is shown as its raw text and offers no action, so a new
    // server status stays visible.
    QCOMPARE(orderStatusLabel("finance_confirmed"), QStringLiteral("finance_confirmed"));
    QCOMPARE(orderAction("finance_confirmed"), OrderAction::none);
    // The first visible character here is three code points, two emoji held together by a
    // zero-width joiner, or five UTF-16 units. Taking the first QChar would leave half a surrogate
    // pair.
    QCOMPARE(avatarText(QStringLiteral("👩‍🎓小美")), QStringLiteral("👩‍🎓"));

    const auto snapshot
        = SubjectPlanningSnapshot::fromBootstrap(documentOf(R"({"plans":[{"nextAction":""},{},
        {"serviceMetrics":{"lessonCompleted":15.0,"lessonTotal":"99999999999999999999","homeworkTotal":" 8 "}}]})"));
    // An empty nextAction that is present stays empty; only an absent one gets the default text.
    QCOMPARE(nextActionText(snapshot.plans()[0]), QString());
    QCOMPARE(nextActionText(snapshot.plans()[1]), QStringLiteral("待处理"));
    // Metrics follow the same strictness as counts: 15.0 is not an integer and the 20-digit text
    // overflows, so both give 0, while " 8 " is trimmed and read as 8.
    QCOMPARE(serviceMetric(snapshot.plans()[2], "lessonCompleted"), 0);
    QCOMPARE(serviceMetric(snapshot.plans()[2], "lessonTotal"), 0);
    QCOMPARE(serviceMetric(snapshot.plans()[2], "homeworkTotal"), 8);
}

void WorkbenchControllerTest::paymentMime_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::newRow("capital PNG") << "X.PNG"
                                 << "image/png";
    QTest::newRow("webp") << "a.webp"
                          << "image/webp";
    QTest::newRow("pdf") << "凭证.Pdf"
                         << "application/pdf";
    QTest::newRow("jpeg") << "a.jpeg"
                          << "image/jpeg";
    // Anything not recognised by its suffix, including a name without one, is sent as JPEG. The
    // type comes from the name alone; no file content is looked at.
    QTest::newRow("heic") << "a.heic"
                          << "image/jpeg";
    QTest::newRow("no suffix") << "screenshot"
                               << "image/jpeg";
}

void WorkbenchControllerTest::paymentMime()
{
    QFETCH(QString, name);
    QTEST(subject_planning::paymentMime(name), "mime");
}

void WorkbenchControllerTest::writesRefreshThenNotify()
{
    bind(documentOf(kDocument));
    // The spies are created after bind(), so signals sent while the inputs are set are not
    // counted.
    QSignalSpy notices(m_controller.get(), &WorkbenchController::notice);
    QSignalSpy busy(m_controller.get(), &WorkbenchController::busyChanged);

    waitForTask(m_controller->confirmFinance("plan-1", "o1"));
    QCOMPARE(m_recorder.calls,
             QStringList({R"(POST /api/payment-orders/plan-1 {"action":"finance","orderId":"o1"})",
                          "refresh"}));
    // The controller stays busy until the refresh has finished too, not just the write. Clearing
    // it earlier would let the user act on old data.
    QVERIFY(m_recorder.busyDuringRefresh);
    QCOMPARE(notices.takeFirst().at(0).toString(),
             QStringLiteral("财务已确认，订单已转给大管家排课"));
    // One change to busy and one back, although two operations ran in between.
    QCOMPARE(busy.count(), 2);
    QVERIFY(!m_controller->isBusy());

    // The fake refresh binds no new document, so the orders and lessons of the first document are
    // still there for each later action.
    m_recorder.calls.clear();
    waitForTask(m_controller->scheduleOrder("plan/2", "o1", "数学",
                                            {"t1", "", "2025-03-07T09:05", false, ""}));
    // The slash in the id is escaped, so it stays a single path segment. The space after it in the
    // expected text proves that the path ends there.
    QVERIFY(m_recorder.calls.value(0).startsWith("POST /api/payment-orders/plan%2F2 "));
    QCOMPARE(notices.takeFirst().at(0).toString(),
             QStringLiteral("数学已排课，老师将通过实时通知收到安排"));

    m_recorder.calls.clear();
    const SubjectLesson lesson = m_controller->snapshot().plans().front().upcomingLessons().front();
    waitForTask(m_controller->rescheduleLesson("plan-1", lesson, "t9", "周六 09:00", false));
    QVERIFY(m_recorder.calls.value(0).startsWith("PUT /api/plans/plan-1 {\"scheduleAction\":true"));
    QCOMPARE(notices.takeFirst().at(0).toString(),
             QStringLiteral("排课已保存，相关端将通过实时事件同步"));

    // Two refused calls, one without a teacher and one with a blank time, each give the same
    // notice. Only the first is taken from the spy, so the rest must be cleared before the next
    // count.
    m_recorder.calls.clear();
    waitForTask(m_controller->rescheduleLesson("plan-1", lesson, "", "周六 09:00", false));
    waitForTask(m_controller->rescheduleLesson("plan-1", lesson, "t9", "  ", false));
    QVERIFY(m_recorder.calls.isEmpty());
    QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("请选择老师和上课时间"));

    // An order or a lesson whose dialog stayed open while a refresh removed it.
    notices.clear();
    // A copy of a real lesson with an id the document does not have. All its other fields are
    // valid, so only the lookup by id in the current snapshot can refuse it.
    SubjectLesson goneLesson = lesson;
    goneLesson.id = QStringLiteral("L9");
    waitForTask(m_controller->confirmFinance("plan-1", "o9"));
    waitForTask(m_controller->scheduleOrder("plan-1", "o9", "数学",
                                            {"t1", "", "2025-03-07T09:05", false, ""}));
    waitForTask(m_controller->rescheduleLesson("plan-1", goneLesson, "t9", "周六 09:00", false));
    QVERIFY(m_recorder.calls.isEmpty());
    QCOMPARE(notices.size(), 3);
    for (const auto& notice : notices)
        QCOMPARE(notice.at(0).toString(), QStringLiteral("该记录已不存在"));
    QVERIFY(!m_controller->isBusy());
}

void WorkbenchControllerTest::failuresKeepOrdersAndClearBusy()
{
    const auto document = documentOf(kDocument);
    bind(document);
    QSignalSpy notices(m_controller.get(), &WorkbenchController::notice);
    m_recorder.failWith = [] { throw ApiRequestException(QStringLiteral("订单状态已变化")); };
    waitForTask(m_controller->confirmFinance("plan-1", "o1"));
    // The text in front comes from the action and the rest from the exception, so a server's own
    // reason reaches the user unchanged.
    QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("确认失败：订单状态已变化"));
    QCOMPARE(m_recorder.calls.size(), 1);  // no refresh after a failure
    QVERIFY(!m_controller->isBusy());
    // Compares shared pointers: after a failure the controller still holds the same document
    // object, with no local change to the order's status.
    QCOMPARE(m_controller->snapshot().document(), document);

    m_recorder.failWith = [] {
        throw ApiResponseFormatException(QStringLiteral("/api/plans/plan-1"), 500, "<html>");
    };
    const SubjectLesson lesson = m_controller->snapshot().plans().front().upcomingLessons().front();
    // The time "x" gets through because a reschedule checks only that the text is not blank; the
    // write itself is what fails here.
    waitForTask(m_controller->rescheduleLesson("plan-1", lesson, "t9", "x", false));
    QVERIFY(notices.takeFirst().at(0).toString().startsWith(
        QStringLiteral("保存失败：服务器接口返回了网页/非 JSON 内容")));
    QVERIFY(!m_controller->isBusy());
}

// URL rules treat "." and ".." as steps in the path and escaping leaves dots alone, so such an id
// would address another endpoint; an empty id leaves the segment out. The id is checked before any
// lookup: "" and "." match no plan, yet the notice speaks of an invalid id, not of a missing
// record.
void WorkbenchControllerTest::unusablePlanIdsSendNothing()
{
    bind(documentOf(kDocument));
    QSignalSpy notices(m_controller.get(), &WorkbenchController::notice);
    waitForTask(m_controller->confirmFinance("..", "o1"));
    waitForTask(m_controller->scheduleOrder("", "o1", "数学", {"t1", "", "x", false, ""}));
    waitForTask(m_controller->submitPaymentBatch(".", PaymentBatchPayload{}));
    QVERIFY(m_recorder.calls.isEmpty());
    QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("确认失败：学生档案缺少有效编号"));
    QCOMPARE(notices.at(1).at(0).toString(), QStringLiteral("排课失败：学生档案缺少有效编号"));
    QCOMPARE(notices.at(2).at(0).toString(), QStringLiteral("提交失败：学生档案缺少有效编号"));
    QVERIFY(!m_controller->isBusy());
}

void WorkbenchControllerTest::batchReadsTheProofWithinLimits()
{
    bind(documentOf(kDocument));
    QSignalSpy notices(m_controller.get(), &WorkbenchController::notice);
    QTemporaryDir dir;
    const QString big = dir.filePath("big.png");
    QFile file(big);
    // One byte over the limit. The payload is built by hand, so the size is first checked when the
    // controller reads the file during the submit.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(kMaxUploadFileBytes + 1));
    file.close();
    PaymentBatchPayload payload;
    payload.subjects = {{"math", 15, JsonValue(880)}};
    payload.proofPath = big;
    payload.proofName = "big.png";
    waitForTask(m_controller->submitPaymentBatch("plan-1", payload));
    QVERIFY(m_recorder.calls.isEmpty());
    QCOMPARE(notices.takeFirst().at(0).toString(),
             QStringLiteral("提交失败：文件超过 20 MB，无法上传：big.png"));

    QFile small(dir.filePath("ok.pdf"));
    QVERIFY(small.open(QIODevice::WriteOnly) && small.write("ab") == 2);
    // QFile buffers its writes, so the file must be closed before the controller reads it by path,
    // or the two bytes might not be there yet.
    small.close();
    payload.proofPath = small.fileName();
    payload.proofName = "ok.pdf";
    waitForTask(m_controller->submitPaymentBatch("plan-1", payload));
    // The POST and the refresh. The same payload is used again with only the proof replaced, so
    // the file alone decides between refusal and success.
    QCOMPARE(m_recorder.calls.size(), 2);
    QVERIFY(m_recorder.calls[0].contains(R"("fileDataUrl":"data:application/pdf;base64,YWI=")"));
    QCOMPARE(notices.takeFirst().at(0).toString(),
             QStringLiteral("已一次提交 1 个学科，等待财务确认"));
}

QTEST_GUILESS_MAIN(WorkbenchControllerTest)
#include "workbench_controller_test.moc"
