// The simulator's teacher reports, training records and announcements, and the writes of the
// training and announcements pages, each announced on the event stream.

#include "demo_simulator.h"
#include "wait_for.h"

#include "core/api/api_client.h"
#include "core/api/api_exceptions.h"
#include "core/json/lenient.h"

#include <QTest>

using namespace taliro;
using namespace taliro::platformsim;
using taliro::testing::waitForTask;

// Runs a demo simulator and sends it writes through a real API client, then compares the
// simulator's own document and event counter with what each write should have done. QtTest calls
// init() before each test function, so each one starts from freshly loaded demo data with a client
// already logged in, and no test sees another's writes. The round trips share one pattern: note
// the last event id, write, look the entry up with find(), and check that the id rose by one per
// accepted write. Writes that must fail go through refusal(), which turns the server's error into
// a comparable string.
class TutoringRecordsSimTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void demoDataCoversEveryState();
    void trainingRoundTrip();
    void announcementRoundTrip();

private:
    JsonObject find(std::string_view list, const QString& id) const;
    QString refusal(QCoro::Task<JsonObject> task);
    // Declared before m_api because members are destroyed in reverse order: the client goes first,
    // while its server still exists.
    std::unique_ptr<PlatformSimulator> m_sim;
    std::unique_ptr<ApiClient> m_api;
};

void TutoringRecordsSimTest::init()
{
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    // A copy, not a reference: the workspace is moved into the simulator on the next line, but the
    // login below still needs the account.
    const DemoAccount account = workspace.accounts.front();
    m_sim = std::make_unique<PlatformSimulator>(std::move(workspace));
    m_api = std::make_unique<ApiClient>(m_sim->baseUrl());
    const JsonObject login{{"account", fromQString(account.account)},
                           {"password", fromQString(account.password)}};
    waitForTask(m_api->post(QStringLiteral("/api/login"), login));
}

JsonObject TutoringRecordsSimTest::find(std::string_view list, const QString& id) const
{
    for (const JsonObject& entry : listOfMaps(field(m_sim->document(), list)))
        if (textValue(field(entry, "id")) == id)
            return entry;
    // An empty object means no entry has this id; announcementRoundTrip() relies on it to prove a
    // deletion.
    return {};
}

QString TutoringRecordsSimTest::refusal(QCoro::Task<JsonObject> task)
{
    // Only ApiRequestException counts as a refusal; any other exception leaves this method and
    // fails the test.
    try {
        waitForTask(std::move(task));
    } catch (const ApiRequestException& failure) {
        return failure.message();
    }
    // A marker that matches none of the expected messages, so a write accepted by mistake shows up
    // plainly in the QCOMPARE output.
    return QStringLiteral("<accepted>");
}

void TutoringRecordsSimTest::demoDataCoversEveryState()
{
    const JsonObject& document = m_sim->document();
    QVERIFY(listOfMaps(field(document, "teacherReports")).size() >= 3);
    QStringList trainingStates;
    for (const JsonObject& record : listOfMaps(field(document, "trainingRecords")))
        trainingStates << textValue(field(record, "status"));
    // Each state needs at least one record; the second argument of QVERIFY2 names the one that is
    // absent.
    for (const char* state : {"培训中", "待考核", "已入职", "不通过", ""})
        QVERIFY2(trainingStates.contains(QString::fromUtf8(state)), state);
    QStringList statuses;
    for (const JsonObject& announcement : listOfMaps(field(document, "globalAnnouncements")))
        statuses << textValue(field(announcement, "status"));
    for (const char* status : {"published", "draft", "retracted", ""})
        QVERIFY2(statuses.contains(QString::fromUtf8(status)), status);
    // The hand-over of a student with a plan names that plan.
    const auto handoffs = listOfMaps(field(document, "customerInvitationHandoffs"));
    QVERIFY(std::any_of(handoffs.begin(), handoffs.end(), [](const JsonObject& handoff) {
        return textValue(field(handoff, "planId")) == QStringLiteral("plan-3004");
    }));
    for (const char* module : {"finance", "teacher-training"}) {
        QVERIFY(textOf(field(asMap(field(document, "tenantSettings")), "enabledModules"))
                    .contains(module));
        QVERIFY(textOf(field(asMap(field(document, "workspaceAuthorization")), "moduleIds"))
                    .contains(module));
    }
}

void TutoringRecordsSimTest::trainingRoundTrip()
{
    // Read after the login in init(), so the counts below are relative to it and cover this test's
    // writes alone.
    const qint64 events = m_sim->lastEventId();
    JsonObject create{{"userId", "u-1012"}, {"intendedSubjectId", ""}};
    waitForTask(m_api->post(QStringLiteral("/api/training-records"), create));
    QCOMPARE(m_sim->lastEventId(), events + 1);
    // The identical body is refused the second time because u-1012 has a record by now.
    QCOMPARE(refusal(m_api->post(QStringLiteral("/api/training-records"), create)),
             QStringLiteral("该老师已有培训记录"));

    JsonObject update{{"day1", "通过"},        {"day2", "补训中"},       {"day3", "待确认"},
                      {"writtenExam", "通过"}, {"demoLesson", "待考核"}, {"status", "待考核"},
                      {"teachingHours", 6}};
    waitForTask(m_api->put(QStringLiteral("/api/training-records/tr-3"), update));
    const JsonObject record = find("trainingRecords", QStringLiteral("tr-3"));
    QCOMPARE(textValue(field(record, "day2")), QStringLiteral("补训中"));
    QCOMPARE(intValue(field(record, "teachingHours")), 6);
    // One create and one update make two, so the refused duplicate in between announced nothing.
    QCOMPARE(m_sim->lastEventId(), events + 2);
    // The other fields keep the values just accepted, so the refusal can only come from the hours.
    update["teachingHours"] = "abc";
    QCOMPARE(refusal(m_api->put(QStringLiteral("/api/training-records/tr-3"), update)),
             QStringLiteral("累计课时请填写整数"));
    QCOMPARE(m_sim->lastEventId(), events + 2);
}

void TutoringRecordsSimTest::announcementRoundTrip()
{
    const qint64 events = m_sim->lastEventId();
    JsonObject body{{"studentName", "孙佳怡"}, {"subjectId", "sub-math"}, {"originalScore", "80"},
                    {"newScore", "95.5"},      {"description", ""},       {"date", "2026-12-15"},
                    {"status", "draft"}};
    const JsonObject created = waitForTask(m_api->post(QStringLiteral("/api/announcements"), body));
    const QString id = textValue(field(asMap(field(created, "announcement")), "id"));
    QVERIFY(!id.isEmpty());
    // The request carries no improvement; the simulator derives it from the scores: 95.5 - 80 =
    // 15.5.
    QCOMPARE(textValue(field(find("globalAnnouncements", id), "improvement")),
             QStringLiteral("15.5"));

    JsonObject publish{{"action", "publish"}};
    waitForTask(m_api->put(QStringLiteral("/api/announcements/") + id, publish));
    QCOMPARE(textValue(field(find("globalAnnouncements", id), "status")),
             QStringLiteral("published"));
    QCOMPARE(refusal(m_api->put(QStringLiteral("/api/announcements/") + id, publish)),
             QStringLiteral("喜报已发布"));
    JsonObject retract{{"action", "retract"}};
    waitForTask(m_api->put(QStringLiteral("/api/announcements/") + id, retract));
    QCOMPARE(textValue(field(find("globalAnnouncements", id), "status")),
             QStringLiteral("retracted"));
    waitForTask(m_api->del(QStringLiteral("/api/announcements/") + id));
    QVERIFY(find("globalAnnouncements", id).empty());
    // Create, publish, retract and delete give four events; the repeated publish, being refused,
    // adds none.
    QCOMPARE(m_sim->lastEventId(), events + 4);
    QCOMPARE(refusal(m_api->del(QStringLiteral("/api/announcements/") + id)),
             QStringLiteral("喜报不存在：") + id);
}

QTEST_GUILESS_MAIN(TutoringRecordsSimTest)
#include "tutoring_records_sim_test.moc"
