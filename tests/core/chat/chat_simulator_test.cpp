// The chat controller against the demo platform simulator, as a person would use it: the
// directory, the long group's older pages, the group contexts and the state file it leaves.

#include "chat_test_support.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "platform_simulator.h"
#include "wait_for.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;
using namespace taliro::platformsim;

class ChatSimulatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void browsesTheDemoWorkspace();
};

void ChatSimulatorTest::browsesTheDemoWorkspace()
{
    DemoWorkspace workspace;
    QString error;
    QVERIFY2(loadDemoWorkspace({QStringLiteral(TALIRO_SIM_DEMO_DIR), {}, {}}, &workspace, &error), qPrintable(error));
    PlatformSimulator sim(std::move(workspace));
    QVERIFY(sim.port() != 0);

    ApiClient api(sim.baseUrl());
    JsonObject login;
    login["account"] = "admin";
    login["password"] = "taliro-demo-2026";
    const JsonObject session = waitForTask(api.post(QStringLiteral("/api/login"), login));
    const auto document = std::make_shared<const JsonObject>(
        normalizeWorkspaceBootstrap(JsonValue(waitForTask(api.get(QStringLiteral("/api/bootstrap"))))));

    removeStateFile(chatStateFileName(QStringLiteral("u-admin")));
    ChatController chat;
    ChatWorkspaceInputs inputs;
    inputs.api = &api;
    inputs.user = asMap(field(session, "user"));
    inputs.workspace = document;
    chat.setInputs(inputs);

    // The directory holds every group and every contact but the user.
    const qsizetype groups = qsizetype(listOfMaps(field(*document, "serviceGroups")).size());
    const qsizetype contacts = qsizetype(chat.contacts().size());
    QVERIFY(groups >= 9);
    QTRY_COMPARE(chat.directory().size(), groups + contacts);
    QVERIFY(chat.directory().value(QStringLiteral("direct:u-1011")).unreadCount() >= 3);
    QCOMPARE(chat.directory().value(QStringLiteral("direct:u-1011")).lastMessageText(),
             QStringLiteral("反馈表已经上传到群文件。"));

    // The long-running group: the newest page first, then older pages until there are none.
    chat.selectGroup(QStringLiteral("g-2001"));
    QTRY_VERIFY(chat.loadedMessages(QStringLiteral("group:g-2001")));
    QCOMPARE(chat.messages().size(), std::size_t(40));
    int pages = 1;
    while (chat.hasOlderMessages()) {
        const std::size_t before = chat.messages().size();
        chat.loadOlderMessages();
        QTRY_VERIFY(chat.messages().size() > before);
        QTRY_VERIFY(!chat.isLoadingMessages());
        ++pages;
    }
    QCOMPARE(pages, 8);
    QCOMPARE(chat.messages().size(), std::size_t(300));
    QCOMPARE(textValue(field(chat.messages().front(), "id")), QStringLiteral("gm-2001-001"));
    QCOMPARE(textValue(field(chat.messages().back(), "id")), QStringLiteral("gm-2001-300"));

    // Its contexts: the team and the family as members, the student's plan.
    QTRY_VERIFY(chat.groupContext(ChatContextTab::members, QStringLiteral("g-2001")));
    QVERIFY(field(*chat.groupContext(ChatContextTab::members, QStringLiteral("g-2001")), "members").as_array().size() >= 6);
    QTRY_VERIFY(chat.groupContext(ChatContextTab::student, QStringLiteral("g-2001")));
    QCOMPARE(textValue(field(field(*chat.groupContext(ChatContextTab::student, QStringLiteral("g-2001")), "plan")
                                 .as_object(),
                             "id")),
             QStringLiteral("plan-3001"));
    QTRY_VERIFY(chat.groupContext(ChatContextTab::materials, QStringLiteral("g-2001")));

    // Reading marked the group on the server and in the state file.
    QTRY_COMPARE(chat.directory().value(QStringLiteral("group:g-2001")).unreadCount(), 0);
    chat.setPinned(QStringLiteral("group:g-2001"), true);
    QTRY_VERIFY(readStateFile(chatStateFileName(QStringLiteral("u-admin"))).contains("\"pinnedConversations\":[\"group:g-2001\"]"));
    const QByteArray file = readStateFile(chatStateFileName(QStringLiteral("u-admin")));
    QVERIFY(file.startsWith("{\"pinnedConversations\":"));
    QVERIFY(!file.contains('\n') && !file.contains(' '));
    QVERIFY(file.contains("\"group:g-2001\":\""));
}

int runChatSimulatorTest(int argc, char** argv)
{
    ChatSimulatorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_simulator_test.moc"
