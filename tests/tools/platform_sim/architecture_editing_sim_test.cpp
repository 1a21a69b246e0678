// The simulator's channel runs (trigger, idempotency, the action chain, stale and refused
// actions, the task that follows a run), identity names and the end of a member's tenure.

#include "demo_simulator.h"
#include "wait_for.h"

#include "core/api/api_client.h"
#include "core/api/api_exceptions.h"
#include "core/json/lenient.h"

#include <QTest>

using namespace taliro;
using namespace taliro::platformsim;
using taliro::testing::waitForTask;

// Runs a PlatformSimulator in the test process and drives its HTTP routes through the real
// ApiClient, mostly reading the effect back from the simulator's own document. Before each test
// function, init builds a fresh simulator and signs in, so no test sees another's writes. The
// helpers wait for a call to end: trigger and act give the run as the service answered it, and
// refusal turns an error into its message. Runs carry a version, so a chain of actions has to pass
// on the latest answer each time.
class ArchitectureEditingSimTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void demoData();
    void triggerRefusals();
    void triggerAndActionChain();
    void staleAndRefusedActions();
    void identityNames();
    void endTenure();

private:
    // A refused trigger throws ApiRequestException out of this helper, so refused calls go through
    // refusal instead.
    JsonObject trigger(const QString& channel, const QString& key, JsonObject payload = {});
    // Gives the service's message for a refused call, or the text "<accepted>" when the call went
    // through.
    QString refusal(QCoro::Task<JsonObject> task);
    // Sends the version found in the given run as the expected one; pass an older copy of the run
    // and the service sees a stale version.
    JsonObject act(const JsonObject& run, const char* action);
    std::unique_ptr<PlatformSimulator> m_sim;
    // Declared after the simulator, so it is destroyed before the server it talks to when the test
    // object goes.
    std::unique_ptr<ApiClient> m_api;
};

void ArchitectureEditingSimTest::init()
{
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    m_sim = std::make_unique<PlatformSimulator>(std::move(workspace));
    m_api = std::make_unique<ApiClient>(m_sim->baseUrl());
    const JsonObject login{{"account", "admin"}, {"password", "taliro-demo-2026"}};
    // The session cookie stays in the client, which is why the later calls carry no credentials.
    waitForTask(m_api->post(QStringLiteral("/api/login"), login));
}

QString ArchitectureEditingSimTest::refusal(QCoro::Task<JsonObject> task)
{
    try {
        // The request runs to its end here, and an exception thrown inside the task comes out of
        // this wait, where the catch can take it.
        waitForTask(std::move(task));
    } catch (const ApiRequestException& failure) {
        return failure.message();
    }
    // Differs from every message compared in this class, so an unexpected success shows up as a
    // readable mismatch.
    return QStringLiteral("<accepted>");
}

JsonObject ArchitectureEditingSimTest::trigger(const QString& channel, const QString& key,
                                               JsonObject payload)
{
    // Business id, type and summary are the same for each run; the tests tell runs apart by
    // channel, key and payload.
    JsonObject body{{"businessId", "B-1"},
                    {"businessType", "manual"},
                    {"summary", "s"},
                    {"payload", std::move(payload)},
                    {"channelInstanceId", fromQString(channel)},
                    {"idempotencyKey", fromQString(key)}};
    return waitForTask(m_api->post(QStringLiteral("/api/architecture-channel-runs"), body));
}

JsonObject ArchitectureEditingSimTest::act(const JsonObject& run, const char* action)
{
    JsonObject body{{"action", action}, {"expectedVersion", field(run, "version")}};
    return waitForTask(m_api->post(QStringLiteral("/api/architecture-channel-runs/")
                                       + textValue(field(run, "id")) + QStringLiteral("/actions"),
                                   body));
}

void ArchitectureEditingSimTest::demoData()
{
    const JsonObject& document = m_sim->document();
    QVERIFY(listOfMaps(field(document, "positionFamilies")).size() >= 6);
    QVERIFY(!listOfMaps(field(document, "subjects")).empty());
    QVERIFY(field(document, "resourceCategories").is_array());
    QStringList statuses;
    for (const JsonObject& user : listOfMaps(field(document, "users")))
        statuses << (user.contains("status") ? textValue(field(user, "status"))
                                             : QStringLiteral("<none>"));
    QVERIFY(statuses.contains(QStringLiteral("disabled")));
    QVERIFY(statuses.contains(QStringLiteral("<none>")));
    for (const JsonObject& run : listOfMaps(field(document, "architectureChannelRuns"))) {
        QVERIFY(!textValue(field(run, "channelInstanceId")).isEmpty());
        QVERIFY(!textValue(field(run, "businessId")).isEmpty());
    }
}

void ArchitectureEditingSimTest::triggerRefusals()
{
    QCOMPARE(refusal(m_api->post(QStringLiteral("/api/architecture-channel-runs"),
                                 JsonObject{{"businessId", "B"}, {"channelInstanceId", "nope"}})),
             QStringLiteral("通道不存在或尚未保存"));
    // The version field holds a single space, which counts as empty, and the message names that
    // field. The filled student number beside it is not complained about.
    QCOMPARE(refusal(m_api->post(
                 QStringLiteral("/api/architecture-channel-runs"),
                 JsonObject{{"businessId", "B"},
                            {"channelInstanceId", "edge-043"},
                            {"payload", JsonObject{{"学员编号", "S"}, {"规划版本", " "}}}})),
             QStringLiteral("必填字段不能为空：规划版本"));
}

void ArchitectureEditingSimTest::triggerAndActionChain()
{
    // edge-034 asks for acknowledgment and review.
    const JsonObject payload{{"学员编号", "S-1"}, {"优惠额度", "9折"}};
    JsonObject run = trigger(QStringLiteral("edge-034"), QStringLiteral("k1"), payload);
    QCOMPARE(textValue(field(run, "status")), QStringLiteral("waiting_acknowledgment"));
    QCOMPARE(intValue(field(run, "version")), 1);
    QVERIFY(!textValue(field(run, "completionDueAt")).isEmpty());
    // A new run is put at the front of the document's list, and the id shows it is the one just
    // answered.
    QCOMPARE(textValue(field(
                 listOfMaps(field(m_sim->document(), "architectureChannelRuns")).front(), "id")),
             textValue(field(run, "id")));
    // The same key gives the same run.
    QCOMPARE(
        textValue(field(trigger(QStringLiteral("edge-034"), QStringLiteral("k1"), payload), "id")),
        textValue(field(run, "id")));
    // The answer replaces run because the next action needs its version: the three actions send 1,
    // 2 and 3.
    run = act(run, "acknowledge");
    QCOMPARE(textValue(field(run, "status")), QStringLiteral("in_progress"));
    run = act(run, "complete");
    QCOMPARE(textValue(field(run, "status")), QStringLiteral("waiting_review"));
    run = act(run, "review");
    QCOMPARE(textValue(field(run, "status")), QStringLiteral("completed"));
    // Created at 1, plus one for each of the three actions; the repeated trigger above did not
    // raise it.
    QCOMPARE(intValue(field(run, "version")), 4);
}

void ArchitectureEditingSimTest::staleAndRefusedActions()
{
    JsonObject run = trigger(QStringLiteral("edge-043"), QStringLiteral("k2"),
                             JsonObject{{"学员编号", "S"}, {"规划版本", "v1"}});
    // Kept apart from run on purpose: run still says version 1, while fresh holds the version
    // after the acknowledgment.
    const JsonObject fresh = act(run, "acknowledge");
    QCOMPARE(refusal(m_api->post(QStringLiteral("/api/architecture-channel-runs/")
                                     + textValue(field(run, "id")) + QStringLiteral("/actions"),
                                 JsonObject{{"action", "complete"}, {"expectedVersion", 1}})),
             QStringLiteral("执行记录已被他人更新，请刷新后重试"));
    // Sent with the current version, so only the run's status can be the ground for this refusal.
    QCOMPARE(refusal(m_api->post(
                 QStringLiteral("/api/architecture-channel-runs/") + textValue(field(run, "id"))
                     + QStringLiteral("/actions"),
                 JsonObject{{"action", "escalate"}, {"expectedVersion", field(fresh, "version")}})),
             QStringLiteral("当前状态不允许该操作"));
    // The version in fresh still holds, since neither refused action advanced the run.
    QCOMPARE(textValue(field(act(fresh, "reject"), "status")), QStringLiteral("rejected"));
}

void ArchitectureEditingSimTest::identityNames()
{
    waitForTask(m_api->put(QStringLiteral("/api/tenant-settings/identity-labels"),
                           JsonObject{{"owner", "主理人"}, {"admin", "运营"}, {"member", "伙伴"}}));
    const JsonObject labels
        = asMap(field(asMap(field(m_sim->document(), "tenantSettings")), "identityLabels"));
    QCOMPARE(textValue(field(labels, "admin")), QStringLiteral("运营"));
    // One empty name is enough to refuse the request, though the other two are filled.
    QCOMPARE(refusal(m_api->put(QStringLiteral("/api/tenant-settings/identity-labels"),
                                JsonObject{{"owner", ""}, {"admin", "a"}, {"member", "b"}})),
             QStringLiteral("身份名称不能为空"));
}

void ArchitectureEditingSimTest::endTenure()
{
    // One body for all three users, so the different answers depend on the user id alone.
    const JsonObject body{{"status", "disabled"},
                          {"terminationReason", "enterprise_admin_terminated"}};
    // u-admin is the signed-in account and also the demo's owner, whose tenure cannot be ended.
    QCOMPARE(refusal(m_api->put(QStringLiteral("/api/users/u-admin"), body)),
             QStringLiteral("企业总负责人不能解除任职"));
    waitForTask(m_api->put(QStringLiteral("/api/users/u-1003"), body));
    for (const JsonObject& user : listOfMaps(field(m_sim->document(), "users"))) {
        if (textValue(field(user, "id")) == QLatin1String("u-1003")) {
            QCOMPARE(textValue(field(user, "status")), QStringLiteral("disabled"));
            QCOMPARE(textValue(field(user, "terminationReason")),
                     QStringLiteral("enterprise_admin_terminated"));
        }
    }
    // Ending a tenure also takes the person out of every position of the architecture, not only
    // out of the user list's active members.
    const JsonObject architecture = asMap(field(m_sim->document(), "enterpriseArchitecture"));
    for (const JsonObject& node : listOfMaps(field(architecture, "nodes"))) {
        // A node whose employeeIds is no array counts as one without employees; get_array may be
        // called on an array only.
        for (const JsonValue& id : field(node, "employeeIds").is_array()
                 ? field(node, "employeeIds").get_array()
                 : JsonArray{})
            QVERIFY(textValue(id) != QLatin1String("u-1003"));
    }
    QCOMPARE(refusal(m_api->put(QStringLiteral("/api/users/nobody"), body)),
             QStringLiteral("人员不存在"));
}

// Gives the test a QCoreApplication without a GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ArchitectureEditingSimTest)
#include "architecture_editing_sim_test.moc"
