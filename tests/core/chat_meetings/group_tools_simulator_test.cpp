// The simulator's group tools as the client calls them: a teacher proposes a member and may not
// review, the administrator approves (the person joins the group) and the meeting cards of the
// demo; a feedback written for the trial group's plan is the fallback draft, and sending it
// posts the text into the group as the teacher.

#include "core/app_exception.h"
#include "core/api/api_client.h"
#include "core/json/lenient.h"
#include "demo_simulator.h"
#include "wait_for.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;
using namespace taliro::platformsim;

namespace {

// Logs in before returning, so later calls on the client go out under that account. Each call
// makes a client of its own, which lets the teacher and the administrator work on the same
// simulator side by side.
std::unique_ptr<ApiClient> signIn(PlatformSimulator& sim, const char* account)
{
    auto api = std::make_unique<ApiClient>(sim.baseUrl());
    JsonObject login;
    login["account"] = account;
    login["password"] = "taliro-demo-2026";
    waitForTask(api->post(QStringLiteral("/api/login"), login));
    return api;
}

// Runs the task to its end and gives the readable text of its failure, or an empty string when it
// succeeds. A test can thus compare the exact refusal or just ask whether there was one.
QString failureOf(QCoro::Task<JsonObject> task)
{
    try {
        // A QCoro task cannot be copied, so it is moved on.
        waitForTask(std::move(task));
    } catch (...) {
        // current_exception gives the exception only while it is being handled, so the text has to
        // be made inside the catch block.
        return failureText(std::current_exception(), FailureWording::readable);
    }
    return QString();
}

// Returns a pointer into the list, not a copy, so use it before another request changes the
// document. Entries that are not objects are skipped; a list that is not an array, or an id that
// is not there, gives null.
const JsonObject* byId(const JsonValue& list, const QString& id)
{
    if (const JsonArray* array = list.if_array()) {
        for (const JsonValue& entry : *array) {
            if (const JsonObject* object = entry.if_object();
                object && textValue(field(*object, "id")) == id)
                return object;
        }
    }
    return nullptr;
}

}  // namespace

class GroupToolsSimulatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void invitationsAndReviews();
    void feedbackFromTheChat();
    void demoMeetingCards();
};

void GroupToolsSimulatorTest::invitationsAndReviews()
{
    // Each test loads the demo afresh, so the member added here does not show up in the other
    // tests.
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    PlatformSimulator sim(std::move(workspace));
    const auto teacher = signIn(sim, "sunhaoran");
    JsonObject invite;
    invite["invitedUserId"] = "u-1010";
    invite["note"] = "从原生聊天群工具发起邀请";
    // The invitation names only the person's id and a note; the status, name and role checked
    // below are added by the simulator.
    const JsonObject created = waitForTask(
        teacher->post(QStringLiteral("/api/service-groups/g-1001/member-requests"), invite));
    QCOMPARE(textValue(field(created, "status")), QStringLiteral("pending"));
    QCOMPARE(textValue(field(created, "invitedUserName")), QStringLiteral("郑凯"));
    QCOMPARE(textValue(field(created, "invitedUserRole")), QStringLiteral("teacher"));
    const QString requestId = textValue(field(created, "id"));

    JsonObject approve;
    approve["action"] = "approve";
    const QString path = QStringLiteral("/api/service-groups/g-1001/member-requests/") + requestId;
    // The administrator sends the same path and body below and succeeds, so it is the teacher's
    // role that is refused here. The refusal must also leave the request pending, or that later
    // approval would fail.
    QCOMPARE(failureOf(teacher->put(path, approve)),
             QStringLiteral("只有班主任或企业管理员可以审核入群邀请"));

    const auto admin = signIn(sim, "admin");
    waitForTask(admin->put(path, approve));
    // The result is read from the simulator's own document, not from a reply. An approval has to
    // change two places there: the group's member list and the status of the request.
    const JsonObject* group
        = byId(field(sim.document(), "serviceGroups"), QStringLiteral("g-1001"));
    QVERIFY(group);
    const JsonArray& members = field(*group, "memberUserIds").as_array();
    QVERIFY(std::any_of(members.begin(), members.end(),
                        [](const JsonValue& id) { return textValue(id) == "u-1010"; }));
    QCOMPARE(
        textValue(field(*byId(field(sim.document(), "groupMemberRequests"), requestId), "status")),
        QStringLiteral("approved"));
    // Reviewed once.
    QVERIFY(!failureOf(admin->put(path, approve)).isEmpty());
}

void GroupToolsSimulatorTest::feedbackFromTheChat()
{
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    PlatformSimulator sim(std::move(workspace));
    const auto teacher = signIn(sim, "sunhaoran");
    JsonObject form;
    // The form names only the plan. The simulator finds the group through it: the message sent at
    // the end lands in g-1003.
    form["planId"] = "plan-3003";
    form["lessonNo"] = 2;
    form["lessonType"] = "规划";
    form["focusPoint"] = "中考物理电学";
    form["scoreValue"] = "课堂掌握度良好";
    form["progress"] = "按计划推进";
    form["performance"] = "";
    form["gains"] = "";
    form["training"] = "";
    form["encouragement"] = "继续保持，稳步向目标前进。";
    const JsonObject draft
        = waitForTask(teacher->post(QStringLiteral("/api/lesson-feedbacks"), form));
    // Comparing the JSON text also checks the type: a boolean gives false, while a string would
    // give "false" with its quotes.
    QCOMPARE(toJsonText(field(draft, "aiGenerated")), std::string("false"));
    QVERIFY(textValue(field(draft, "aiDraft")).contains(QStringLiteral("中考物理电学")));

    JsonObject send;
    // The text put here replaces the generated draft, and the group message below must carry it
    // word for word.
    send["aiDraft"] = "王雨桐今天的电学练习完成得很好。";
    send["sent"] = true;
    waitForTask(teacher->put(
        QStringLiteral("/api/lesson-feedbacks/") + textValue(field(draft, "id")), send));
    // New messages go to the front of the list, so the first entry is the one just posted. It is
    // copied out of the document.
    const JsonObject latest = field(sim.document(), "groupMessages").as_array().front().as_object();
    QCOMPARE(textValue(field(latest, "groupId")), QStringLiteral("g-1003"));
    QCOMPARE(textValue(field(latest, "userId")), QStringLiteral("u-1007"));
    QCOMPARE(textValue(field(latest, "text")), QStringLiteral("王雨桐今天的电学练习完成得很好。"));
    // Posting the message is only half of the send: the stored feedback must be marked as sent
    // too.
    QCOMPARE(toJsonText(field(
                 *byId(field(sim.document(), "lessonFeedbacks"), textValue(field(draft, "id"))),
                 "sent")),
             std::string("true"));
}

void GroupToolsSimulatorTest::demoMeetingCards()
{
    // No simulator is started here: the cards are read straight from the loaded demo data.
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    QStringList cards;
    for (const JsonObject& message : listOfMaps(field(workspace.document, "groupMessages"))) {
        // Each card is written as room/entry, in document order. A card without an entry id keeps
        // the bare slash, as in "100199/", so a missing entry shows up in the comparison.
        if (textValue(field(message, "kind")) == QLatin1String("meeting"))
            cards << textValue(field(message, "meetingRoomId")) + u'/'
                    + textValue(field(message, "meetingEntryId"));
    }
    QCOMPARE(cards, (QStringList{"100207/me-7", "100209/me-9", "100199/"}));
}

int runGroupToolsSimulatorTest(int argc, char** argv)
{
    GroupToolsSimulatorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "group_tools_simulator_test.moc"
