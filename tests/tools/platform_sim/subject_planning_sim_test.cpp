// The simulator's tutoring demo data and the workbench's writes: payment batches, finance
// confirmation, order scheduling and lesson rescheduling, each announced on the event stream.

#include "demo_simulator.h"
#include "wait_for.h"

#include "core/api/api_client.h"
#include "core/api/api_exceptions.h"
#include "core/json/lenient.h"

#include <QTest>

using namespace taliro;
using namespace taliro::platformsim;
using taliro::testing::waitForTask;

// Checks the demo data first, then takes payment orders and lessons through their states by
// sending requests and reading the simulator's document after each step. An order goes from
// finance_pending to dispatcher_pending to scheduled, and the last step also adds a lesson to the
// plan. Every test starts from a newly loaded, signed-in simulator, so counts and positions taken
// from the demo data hold. The event counter is compared with its value at the start of a test to
// show which requests were announced.
class SubjectPlanningSimTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void demoDataHasWhatTheViewsRead();
    void batchFinanceScheduleRoundTrip();
    void wrongStatesAndUnknownPlansAreRefused();
    void lessonRescheduling();

private:
    // Refers to the simulator's live document, so take it anew after a write. An unknown id ends
    // the program, which is why callers need no check.
    const JsonObject& plan(const QString& id) const;
    // Returns a copy: it shows the orders at the time of the call, and a later write does not
    // change it.
    JsonArray orders(const QString& planId) const;
    std::unique_ptr<PlatformSimulator> m_sim;
    std::unique_ptr<ApiClient> m_api;
};

void SubjectPlanningSimTest::init()
{
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    // A copy, since the workspace it comes from is moved away on the next line.
    const DemoAccount account = workspace.accounts.front();
    m_sim = std::make_unique<PlatformSimulator>(std::move(workspace));
    // The address exists only once the simulator has been built, so the client has to come second.
    m_api = std::make_unique<ApiClient>(m_sim->baseUrl());
    const JsonObject login{{"account", fromQString(account.account)},
                           {"password", fromQString(account.password)}};
    waitForTask(m_api->post(QStringLiteral("/api/login"), login));
}

const JsonObject& SubjectPlanningSimTest::plan(const QString& id) const
{
    for (const JsonValue& entry : m_sim->document().at("plans").as_array()) {
        if (textValue(field(entry.as_object(), "id")) == id)
            return entry.as_object();
    }
    // qFatal does not return, so no value is needed after it.
    qFatal("no plan %s", qPrintable(id));
}

JsonArray SubjectPlanningSimTest::orders(const QString& planId) const
{
    return plan(planId).at("payment").at("orders").as_array();
}

void SubjectPlanningSimTest::demoDataHasWhatTheViewsRead()
{
    const JsonObject& document = m_sim->document();
    QCOMPARE(document.at("plans").as_array().size(), size_t(12));
    QCOMPARE(textValue(plan("plan-3001").at("studentName")), QStringLiteral("张子涵"));
    const auto subjects = listOfMaps(document.at("subjects"));
    QCOMPARE(subjects.size(), size_t(9));
    // Eight of the nine subjects are active; the remaining one gives the views an inactive entry
    // to deal with.
    QCOMPARE(std::count_if(
                 subjects.begin(), subjects.end(),
                 [](const JsonObject& s) { return textValue(field(s, "status")) != "active"; }),
             1);
    // Compared as whole arrays, so the modules must agree in order as well as in content.
    QCOMPARE(document.at("workspaceAuthorization").at("moduleIds"),
             document.at("tenantSettings").at("enabledModules"));
    QCOMPARE(document.at("paymentMethods").as_array().size(), size_t(3));
    for (const JsonValue& slot : document.at("teacherAvailability").as_array()) {
        // A slot may have no teacher, but one that shows a name must also carry the id.
        if (!textValue(field(slot.as_object(), "teacherName")).isEmpty())
            QVERIFY(!textValue(field(slot.as_object(), "teacherId")).isEmpty());
    }
    // Statuses are gathered over all plans, because the five states need not occur within one
    // plan.
    QStringList statuses;
    for (const JsonValue& entry : document.at("plans").as_array()) {
        for (const JsonObject& order :
             listOfMaps(field(asMap(field(entry.as_object(), "payment")), "orders")))
            statuses.append(textValue(field(order, "status")));
    }
    // The status doubles as the failure message, so a failing run names the one that is missing.
    for (const char* status :
         {"finance_pending", "dispatcher_pending", "scheduled", "finance_confirmed", "completed"})
        QVERIFY2(statuses.contains(QLatin1String(status)), status);

    // The served document names the signed-in user.
    const JsonObject served = waitForTask(m_api->get(QStringLiteral("/api/bootstrap")));
    QCOMPARE(textValue(served.at("user").at("id")), QStringLiteral("u-admin"));
    // Serving the document must leave the plans exactly as they are stored.
    QCOMPARE(served.at("plans"), document.at("plans"));
}

void SubjectPlanningSimTest::batchFinanceScheduleRoundTrip()
{
    const qint64 events = m_sim->lastEventId();
    // Serves as a count and as an index: new orders are appended, so the first one created below
    // stands at this position.
    const size_t before = orders("plan-3003").size();
    // Two subjects in one batch become two separate orders; the second amount has a fraction to
    // show that it is not rounded.
    JsonArray subjects{
        JsonObject{{"subjectId", "sub-chinese"}, {"lessonCount", 20}, {"amount", 5600}},
        JsonObject{{"subjectId", "sub-english"}, {"lessonCount", 10}, {"amount", 2800.5}}};
    JsonObject create{{"action", "create"},
                      {"requestId", "app_1"},
                      {"type", "conversion"},
                      {"paymentMethodId", "pm-wechat"},
                      {"subjects", subjects},
                      {"note", "首付"},
                      {"fileOriginalName", "凭证.png"},
                      {"fileDataUrl", "data:image/png;base64,YWI="}};
    // The same body, with the same requestId, is sent twice. The repeat must add nothing: the plan
    // gains two orders, not four.
    waitForTask(m_api->post(QStringLiteral("/api/payment-orders/plan-3003"), create));
    waitForTask(m_api->post(QStringLiteral("/api/payment-orders/plan-3003"),
                            create));  // the same request again
    JsonArray created = orders("plan-3003");
    QCOMPARE(created.size(), before + 2);
    const JsonObject order = created.at(before).as_object();
    QCOMPARE(textValue(order.at("status")), QStringLiteral("finance_pending"));
    // The request gives only the id of the payment method; the name is filled in by the simulator.
    QCOMPARE(textValue(order.at("paymentMethodName")), QStringLiteral("微信企业收款码"));
    QCOMPARE(textOf(created.at(before + 1).at("amount")), QStringLiteral("2800.5"));
    // One event covers both orders of the batch, and the repeated request adds none.
    QCOMPARE(m_sim->lastEventId(), events + 1);
    // The proof is sent inline as a data URL, but the order keeps a path under /uploads/ instead.
    QVERIFY(textValue(order.at("proofFileUrl")).startsWith(QStringLiteral("/uploads/proof-")));

    // The order held here is a copy that keeps its old status, so only its id is used from now on
    // and the status is read again after each step.
    const QString orderId = textValue(order.at("id"));
    JsonObject finance{{"action", "finance"}, {"orderId", fromQString(orderId)}};
    waitForTask(m_api->post(QStringLiteral("/api/payment-orders/plan-3003"), finance));
    QCOMPARE(textValue(orders("plan-3003").at(before).at("status")),
             QStringLiteral("dispatcher_pending"));

    // Counted before scheduling, which is expected to add exactly one lesson.
    const size_t lessons = plan("plan-3003").at("upcomingLessons").as_array().size();
    JsonObject schedule{{"action", "schedule"},
                        {"orderId", fromQString(orderId)},
                        {"plannerTeacherId", ""},
                        {"teacherId", "u-1008"},
                        {"fixedClassTime", "2026-12-20T10:00"},
                        {"splitPlanningCompanion", false},
                        {"dispatcherNote", ""}};
    waitForTask(m_api->post(QStringLiteral("/api/payment-orders/plan-3003"), schedule));
    QCOMPARE(textValue(orders("plan-3003").at(before).at("status")), QStringLiteral("scheduled"));
    // Taken after the request, so it refers to the list with the new lesson at its end.
    const JsonArray& upcoming = plan("plan-3003").at("upcomingLessons").as_array();
    QCOMPARE(upcoming.size(), lessons + 1);
    // The request holds only teacherId and fixedClassTime; the lesson must show the matching
    // teacher name and that time as startsAt.
    QCOMPARE(textValue(upcoming.back().at("teacherName")), QStringLiteral("李欣然"));
    QCOMPARE(textValue(upcoming.back().at("startsAt")), QStringLiteral("2026-12-20T10:00"));
    // Three events in total: the batch, the finance confirmation and the scheduling.
    QCOMPARE(m_sim->lastEventId(), events + 3);
}

void SubjectPlanningSimTest::wrongStatesAndUnknownPlansAreRefused()
{
    const qint64 events = m_sim->lastEventId();
    // Relies on the first demo order of this plan being past finance confirmation already.
    const QString scheduled = textValue(orders("plan-3001").at(0).at("id"));
    JsonObject finance{{"action", "finance"}, {"orderId", fromQString(scheduled)}};
    try {
        waitForTask(m_api->post(QStringLiteral("/api/payment-orders/plan-3001"), finance));
        QFAIL("a scheduled order was confirmed");
    } catch (const ApiRequestException& error) {
        QCOMPARE(error.message(), QStringLiteral("订单不在待财务确认状态，无法确认到账"));
    }
    // Segments are decoded one by one: an encoded "/" does not reach another route.
    try {
        waitForTask(
            m_api->post(QStringLiteral("/api/payment-orders/plan-3001%2Ffinance"), finance));
        QFAIL("an unknown plan answered");
    } catch (const ApiRequestException& error) {
        // The slash in the reported id shows that the path was split first and decoded afterwards;
        // the other way round, the plan id would have been plan-3001 alone.
        QCOMPARE(error.message(), QStringLiteral("学生档案不存在：plan-3001/finance"));
    }
    // Neither refusal may raise an event.
    QCOMPARE(m_sim->lastEventId(), events);
}

void SubjectPlanningSimTest::lessonRescheduling()
{
    JsonObject info{{"weekday", "周六"}, {"fixedClassTime", "2026-12-26T09:30"}};
    // The scheduleAction flag sends this plan update down the rescheduling route instead of saving
    // it as a form.
    JsonObject body{{"scheduleAction", true},
                    {"teacherId", "u-1009"},
                    {"scheduleLessonId", "lesson-2"},
                    {"scheduleSubjectId", "sub-math"},
                    {"removePreviousTeacherFromGroup", true},
                    {"scheduleInfo", info}};
    const qint64 events = m_sim->lastEventId();
    waitForTask(m_api->put(QStringLiteral("/api/plans/plan-3001"), body));
    const JsonObject& changed = plan("plan-3001");
    // lesson-2 is the second upcoming lesson. It is expected at the same index afterwards, so it
    // is changed in place even though its start time moves.
    const JsonObject& lesson = changed.at("upcomingLessons").at(1).as_object();
    QCOMPARE(textValue(lesson.at("teacherName")), QStringLiteral("吴佳琪"));
    QCOMPARE(textValue(lesson.at("startsAt")), QStringLiteral("2026-12-26T09:30"));
    // The schedule is stored on the plan itself as well as on the lesson.
    QCOMPARE(textValue(changed.at("scheduleInfo").at("weekday")), QStringLiteral("周六"));
    // Lesson and plan change together under a single event.
    QCOMPARE(m_sim->lastEventId(), events + 1);
}

// No GUI is needed, only the event loop that the requests run on.
QTEST_GUILESS_MAIN(SubjectPlanningSimTest)
#include "subject_planning_sim_test.moc"
