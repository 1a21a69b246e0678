// The simulator's student plans: demo profiles, a new trial plan put first, a saved form merged
// into its plan (the workbench's rescheduling keeps its own route), each write announced on the
// event stream; and a sent lesson feedback posted into its plan's service group.

#include "demo_simulator.h"
#include "wait_for.h"

#include "core/api/api_client.h"
#include "core/api/api_exceptions.h"
#include "core/json/lenient.h"

#include <QTest>

using namespace taliro;
using namespace taliro::platformsim;
using taliro::testing::waitForTask;

// Drives the simulator through a real API client and then reads the simulator's own document, so a
// test sees both the answer to a request and the state it left behind. Both objects are rebuilt
// and signed in before a test function runs, so plans created in one test do not reach the next.
// Refusals arrive as ApiRequestException out of waitForTask, and the event counter tells whether a
// write was announced.
class StudentPlansSimTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void demoProfiles();
    void createAndSave();
    void refusedWrites();
    void sentFeedbackIsPostedIntoTheGroup();

private:
    // Points into the simulator's live document, or is null for an unknown id. Look the plan up
    // again after a write instead of keeping the pointer, since the write may move or replace the
    // entry.
    const JsonObject* plan(const QString& id) const;
    // Members are destroyed in reverse order, so at the end the client goes before the simulator
    // it talks to.
    std::unique_ptr<PlatformSimulator> m_sim;
    std::unique_ptr<ApiClient> m_api;
};

// Qt Test calls a slot of this name before each test function.
void StudentPlansSimTest::init()
{
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    // Copied, because the workspace is moved into the simulator on the next line while the login
    // below still needs the account.
    const DemoAccount account = workspace.accounts.front();
    m_sim = std::make_unique<PlatformSimulator>(std::move(workspace));
    m_api = std::make_unique<ApiClient>(m_sim->baseUrl());
    const JsonObject login{{"account", fromQString(account.account)},
                           {"password", fromQString(account.password)}};
    // Waiting here completes the sign-in before the test sends its own requests through the same
    // client.
    waitForTask(m_api->post(QStringLiteral("/api/login"), login));
}

const JsonObject* StudentPlansSimTest::plan(const QString& id) const
{
    for (const JsonValue& entry : m_sim->document().at("plans").as_array()) {
        if (textValue(field(entry.as_object(), "id")) == id)
            return &entry.as_object();
    }
    return nullptr;
}

void StudentPlansSimTest::demoProfiles()
{
    // Dereferenced without a null check, so the test depends on the demo data holding this plan.
    const JsonObject profile = asMap(field(*plan("plan-3001"), "studentProfile"));
    QCOMPARE(textValue(field(profile, "gradeBand")), QStringLiteral("高中"));
    QCOMPARE(listOfMaps(field(profile, "subjectScores")).size(), size_t(6));
    QCOMPARE(listOfMaps(field(asMap(field(*plan("plan-3001"), "targetBreakdown")), "rows")).size(),
             size_t(4));
    // The server's metrics: what the profile holds, and the lessons and homework already there.
    const JsonObject metrics = asMap(field(*plan("plan-3001"), "serviceMetrics"));
    // Two plans from opposite ends of the range: a complete profile gives 100 and a sparse one
    // stays below 50, so a fixed rate could not pass both checks.
    QCOMPARE(intValue(field(metrics, "profileCompletionRate")), qint64(100));
    QCOMPARE(intValue(field(metrics, "lessonTotal")), qint64(60));
    QVERIFY(
        intValue(field(asMap(field(*plan("plan-3007"), "serviceMetrics")), "profileCompletionRate"))
        < 50);
}

void StudentPlansSimTest::createAndSave()
{
    // Events are counted from here, so whatever setup announced does not matter.
    const qint64 events = m_sim->lastEventId();
    const JsonObject created
        = waitForTask(m_api->post(QStringLiteral("/api/plans"),
                                  JsonObject{{"profileStatus", "trial"}, {"isTrialOnly", true}}));
    const QString id = textValue(field(created, "id"));
    QVERIFY(!id.isEmpty());
    QCOMPARE(textValue(field(created, "studentName")), QStringLiteral("新学生"));
    // Reads the first entry instead of searching by id, because the position of a new plan is what
    // is being checked.
    QCOMPARE(textValue(field(m_sim->document().at("plans").as_array().front().as_object(), "id")),
             id);
    QCOMPARE(m_sim->lastEventId(), events + 1);

    // The form carries a false lessonTotal of 999 on purpose; the checks below expect it to be
    // ignored.
    JsonObject body{{"studentName", "周一鸣"},
                    {"grade", "初二"},
                    {"profileStatus", "formal"},
                    {"isTrialOnly", false},
                    {"subjectId", "sub-math"},
                    {"studentProfile",
                     JsonObject{{"gradeBand", "初中"}, {"grade", "初二"}, {"school", "二中"}}},
                    {"serviceMetrics", JsonObject{{"lessonTotal", 999}}}};
    const JsonObject saved = waitForTask(m_api->put(QStringLiteral("/api/plans/") + id, body));
    QCOMPARE(textValue(field(saved, "studentName")), QStringLiteral("周一鸣"));
    // The body sends no status, and it has gradeBand only inside studentProfile; both are
    // nevertheless expected at the top level of the saved plan.
    QCOMPARE(textValue(field(saved, "status")), QStringLiteral("服务中"));
    QCOMPARE(textValue(field(saved, "gradeBand")), QStringLiteral("初中"));
    // The metrics stay the server's.
    QCOMPARE(intValue(field(asMap(field(saved, "serviceMetrics")), "lessonTotal")), qint64(0));
    // The body holds no completion rate, so a value above 0 has to come from the simulator.
    QVERIFY(intValue(field(asMap(field(saved, "serviceMetrics")), "profileCompletionRate")) > 0);
    // Comparing the whole JSON text covers the fields not checked one by one above.
    QCOMPARE(toJsonText(*plan(id)), toJsonText(saved));
    // One event for the creation and one for the save.
    QCOMPARE(m_sim->lastEventId(), events + 2);

    // A rescheduling body still goes to the workbench's route, which knows no such lesson; the
    // plan is not merged with it.
    JsonObject reschedule{
        {"scheduleAction", true}, {"lessonId", "no-such-lesson"}, {"studentName", "x"}};
    try {
        waitForTask(m_api->put(QStringLiteral("/api/plans/plan-3001"), reschedule));
        // Reached only if the request succeeded; QFAIL then ends the test.
        QFAIL("an unknown lesson was rescheduled");
    } catch (const ApiRequestException& error) {
        QCOMPARE(error.message(), QStringLiteral("课程不存在"));
    }
    // Had the body been merged as a form, the name would now be "x".
    QCOMPARE(textValue(field(*plan("plan-3001"), "studentName")), QStringLiteral("张子涵"));
}

void StudentPlansSimTest::refusedWrites()
{
    const qint64 events = m_sim->lastEventId();
    try {
        waitForTask(
            m_api->put(QStringLiteral("/api/plans/nobody"), JsonObject{{"studentName", "x"}}));
        QFAIL("an unknown plan was saved");
    } catch (const ApiRequestException& error) {
        QCOMPARE(error.message(), QStringLiteral("学生档案不存在：nobody"));
    }
    try {
        // The plan exists this time, so the refusal comes from the profile being text where an
        // object is expected.
        waitForTask(m_api->put(QStringLiteral("/api/plans/plan-3001"),
                               JsonObject{{"studentProfile", "text"}}));
        QFAIL("a profile that is no object was saved");
    } catch (const ApiRequestException& error) {
        QCOMPARE(error.message(), QStringLiteral("学生资料格式不正确"));
    }
    // Neither refused write may be announced.
    QCOMPARE(m_sim->lastEventId(), events);
}

void StudentPlansSimTest::sentFeedbackIsPostedIntoTheGroup()
{
    JsonObject draft{{"planId", "plan-3001"},
                     {"lessonId", "lesson-1"},
                     {"focusPoint", "导数单调性"},
                     {"performance", "专注，错题能当堂订正"}};
    const JsonObject record
        = waitForTask(m_api->post(QStringLiteral("/api/lesson-feedbacks"), draft));
    const QString aiDraft = textValue(field(record, "aiDraft"));
    // The draft text is generated by the simulator and has to take up the focus point that was
    // sent.
    QVERIFY(aiDraft.contains(QStringLiteral("导数单调性")));
    const auto before = listOfMaps(field(m_sim->document(), "groupMessages")).size();
    // Sends the generated text back unchanged, so the group message can be compared with it
    // exactly.
    JsonObject send{{"sent", true}, {"aiDraft", fromQString(aiDraft)}};
    waitForTask(m_api->put(
        QStringLiteral("/api/lesson-feedbacks/") + textValue(field(record, "id")), send));
    const auto messages = listOfMaps(field(m_sim->document(), "groupMessages"));
    QCOMPARE(messages.size(), before + 1);
    // The newest message stands first. The sending request names neither group nor author, so the
    // simulator has to supply both.
    QCOMPARE(textValue(field(messages.front(), "groupId")), QStringLiteral("g-1001"));
    QCOMPARE(textValue(field(messages.front(), "text")), aiDraft);
    QCOMPARE(textValue(field(messages.front(), "by")), QStringLiteral("林晓"));
}

// Runs the tests with an event loop but no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(StudentPlansSimTest)
#include "student_plans_sim_test.moc"
