// The chat controller against the demo platform simulator, as a person would use it: the
// directory, the long group's older pages, the group contexts and the state file it leaves.

#include "chat_test_support.h"
#include "core/app_exception.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "demo_simulator.h"
#include "core/chat/chat_derived.h"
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
    void repliesRefusalsAndMessageActions();
};

void ChatSimulatorTest::browsesTheDemoWorkspace()
{
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    PlatformSimulator sim(std::move(workspace));
    QVERIFY(sim.port() != 0);

    ApiClient api(sim.baseUrl());
    JsonObject login;
    login["account"] = "admin";
    login["password"] = "taliro-demo-2026";
    const JsonObject session = waitForTask(api.post(QStringLiteral("/api/login"), login));
    const auto document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(
        JsonValue(waitForTask(api.get(QStringLiteral("/api/bootstrap"))))));

    removeStateFile(chatStateFileName(QStringLiteral("u-admin")));
    ChatController chat;
    ChatWorkspaceInputs inputs;
    inputs.ops = api.pageOperations();
    inputs.fetcher = std::make_shared<AuthenticatedFetcher>(&api);
    inputs.user = asMap(field(session, "user"));
    inputs.workspace = document;
    inputs.refetchWorkspace = refetchLikeTheRoot(&api, {});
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
    QVERIFY(field(*chat.groupContext(ChatContextTab::members, QStringLiteral("g-2001")), "members")
                .as_array()
                .size()
            >= 6);
    QTRY_VERIFY(chat.groupContext(ChatContextTab::student, QStringLiteral("g-2001")));
    QCOMPARE(
        textValue(field(
            field(*chat.groupContext(ChatContextTab::student, QStringLiteral("g-2001")), "plan")
                .as_object(),
            "id")),
        QStringLiteral("plan-3001"));
    QTRY_VERIFY(chat.groupContext(ChatContextTab::materials, QStringLiteral("g-2001")));

    // Reading marked the group on the server and in the state file.
    QTRY_COMPARE(chat.directory().value(QStringLiteral("group:g-2001")).unreadCount(), 0);
    chat.setPinned(QStringLiteral("group:g-2001"), true);
    QTRY_VERIFY(readStateFile(chatStateFileName(QStringLiteral("u-admin")))
                    .contains("\"pinnedConversations\":[\"group:g-2001\"]"));
    const QByteArray file = readStateFile(chatStateFileName(QStringLiteral("u-admin")));
    QVERIFY(file.startsWith("{\"pinnedConversations\":"));
    QVERIFY(!file.contains('\n') && !file.contains(' '));
    QVERIFY(file.contains("\"group:g-2001\":\""));
}

namespace {

JsonObject post(ApiClient& api, const char* path, const char* body)
{
    return waitForTask(api.post(QString::fromLatin1(path), fixtureObject(body)));
}

// The readable failure of a request, empty when it succeeded.
QCoro::Task<QString> failureOf(ApiClient* api, QString path, JsonObject body)
{
    try {
        co_await api->post(path, body);
    } catch (...) {
        co_return failureText(std::current_exception(), FailureWording::readable);
    }
    co_return QString();
}

// The first message of a document list (the lists are newest first).
JsonObject newest(const PlatformSimulator& sim, const char* key)
{
    const std::vector<JsonObject> list = listOfMaps(field(sim.document(), key));
    return list.empty() ? JsonObject() : list.front();
}

const JsonObject* messageById(const PlatformSimulator& sim, const char* key, const char* id)
{
    for (const JsonValue& entry : field(sim.document(), key).as_array()) {
        if (textValue(field(entry.as_object(), "id")) == QLatin1String(id))
            return &entry.as_object();
    }
    return nullptr;
}

}  // namespace

void ChatSimulatorTest::repliesRefusalsAndMessageActions()
{
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    PlatformSimulator sim(std::move(workspace));
    sim.setChatReplyDelay(5, 5);
    ApiClient api(sim.baseUrl());
    post(api, "/api/login", R"({"account":"admin","password":"taliro-demo-2026"})");

    // A text to a contact gets the contact's scripted reply, announced on the event stream.
    const qint64 eventsBefore = sim.lastEventId();
    const JsonObject sent
        = post(api, "/api/direct-messages", R"({"toUserId":"u-1011","text":"你好"})");
    QTRY_COMPARE(textValue(field(newest(sim, "directMessages"), "fromUserId")),
                 QStringLiteral("u-1011"));
    const JsonObject reply = newest(sim, "directMessages");
    QCOMPARE(textValue(field(reply, "toUserId")), QStringLiteral("u-admin"));
    QVERIFY(textValue(field(reply, "id")) != textValue(field(sent, "id")));
    QVERIFY(!textValue(field(reply, "text")).isEmpty());
    QVERIFY(sim.lastEventId() >= eventsBefore + 2);  // the sent message and the reply
    // A group text: a member other than the writer answers.
    post(api, "/api/group-messages", R"({"groupId":"g-2002","text":"大家好"})");
    QTRY_VERIFY(textValue(field(newest(sim, "groupMessages"), "id"))
                    .startsWith(QLatin1String("sim-reply-")));
    QCOMPARE(textValue(field(newest(sim, "groupMessages"), "groupId")), QStringLiteral("g-2002"));
    QVERIFY(textValue(field(newest(sim, "groupMessages"), "userId")) != QStringLiteral("u-admin"));

    // The contact who has left refuses direct messages.
    QCOMPARE(waitForTask(failureOf(&api, QStringLiteral("/api/direct-messages"),
                                   fixtureObject(R"({"toUserId":"u-1090","text":"在吗"})"))),
             QStringLiteral("对方已离职，消息未送达"));

    // Favourite toggles the key in the user's favourites.
    const JsonObject on
        = post(api, "/api/chat-message-actions",
               R"({"action":"favorite","sourceKind":"group","messageId":"gm-2001-001"})");
    QCOMPARE(field(on, "favorite"), JsonValue(true));
    QVERIFY(
        isChatMessageFavorited(on, fixtureObject(R"({"id":"gm-2001-001","groupId":"g-2001"})")));
    const JsonObject off
        = post(api, "/api/chat-message-actions",
               R"({"action":"favorite","sourceKind":"group","messageId":"gm-2001-001"})");
    QCOMPARE(field(off, "favorite"), JsonValue(false));
    QVERIFY(
        !isChatMessageFavorited(off, fixtureObject(R"({"id":"gm-2001-001","groupId":"g-2001"})")));
    // Speech-to-text writes a transcript on the voice message.
    post(api, "/api/chat-message-actions",
         R"({"action":"transcribe","sourceKind":"direct","messageId":"dm-7902"})");
    QVERIFY(!textValue(field(*messageById(sim, "directMessages", "dm-7902"), "transcription"))
                 .isEmpty());
    // Forward copies the message into the target conversation.
    const qint64 beforeForward = sim.lastEventId();
    post(
        api, "/api/chat-message-actions",
        R"({"action":"forward","sourceKind":"group","messageId":"gm-2001-001","targetKind":"direct","targetId":"u-1007"})");
    const JsonObject copy = newest(sim, "directMessages");
    QCOMPARE(textValue(field(copy, "toUserId")), QStringLiteral("u-1007"));
    QCOMPARE(textValue(field(copy, "text")),
             textValue(field(*messageById(sim, "groupMessages", "gm-2001-001"), "text")));
    QVERIFY(sim.lastEventId() > beforeForward);
}

int runChatSimulatorTest(int argc, char** argv)
{
    ChatSimulatorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_simulator_test.moc"
