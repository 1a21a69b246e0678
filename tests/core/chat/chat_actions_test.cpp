// The message actions against a fake server: the three request bodies in order, the favourite
// reply replacing the user's favourites (also when it has none), speech-to-text, the forward
// dialog (chosen and cancelled), and failures of an action or of the reload after it reaching
// the status line and the snack bar.

#include "chat_test_support.h"
#include "core/chat/chat_dialog_port.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Two entries exist only to be left out of the forward targets: the group with an empty id and
// contact u1, who is the current user. currentUser.favorites holds the list that a favourite reply
// replaces.
const char* kDocument = R"({
  "currentUser":{"id":"u1","name":"我","favorites":["chat:group:old"]},
  "serviceGroups":[{"id":"g1","name":"一班","type":"trial_service"},{"id":"","name":"无编号"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师","role":"teacher"}],
  "groupMessages":[{"id":"m1","groupId":"g1","userId":"u2","text":"早上好","createdAt":"2024-05-01T08:00:00Z"}],
  "directMessages":[{"id":"d1","fromUserId":"u2","toUserId":"u1","kind":"voice","text":"语音 3秒"}]
})";

// Answers in the same call: done runs before pickForwardTarget returns, so a test sets answer
// before it calls handle().
class ScriptedDialogs : public ChatDialogPort
{
public:
    // Left empty, it plays the cancelled dialog, which is what cancelledForwardSendsNothing counts
    // on.
    std::optional<ChatForwardTarget> answer;
    int asked = 0;
    QString shownMessageId;
    std::vector<ChatForwardTarget> offered;

    void pickForwardTarget(JsonObject message, std::vector<ChatForwardTarget> targets,
                           std::function<void(std::optional<ChatForwardTarget>)> done) override
    {
        ++asked;
        shownMessageId = textValue(field(message, "id"));
        offered = std::move(targets);
        done(answer);
    }
};

struct ActionFixture : ChatFixture
{
    ScriptedDialogs dialogs;
    QStringList snacks;
    std::vector<JsonArray> favouriteUpdates;

    // Seeds the user map with the same favourite that kDocument gives currentUser, so both copies
    // start out equal. The snack sink captures this, so a fixture must stay where it was built.
    ActionFixture() : ChatFixture(kDocument)
    {
        user["favorites"] = JsonArray{"chat:group:old"};
        chat->messageActions().setDialogPort(&dialogs);
        chat->sends().setSnackSink([this](const QString& text) { snacks << text; });
    }

    // Sets the inputs with a recording favourites callback and waits until the first loads are
    // over, so that they can't mix with what the action does. A failed wait leaves only this
    // helper; the calling test goes on.
    void startWithFavourites()
    {
        ChatWorkspaceInputs in = inputs();
        in.onFavoritesChanged
            = [this](JsonArray favorites) { favouriteUpdates.push_back(std::move(favorites)); };
        chat->setInputs(std::move(in));
        QTRY_VERIFY(!chat->isLoadingMessages() && !chat->isDirectoryLoading());
    }

    // Bodies come raw and in the order received, so comparing them also fixes the order of the
    // JSON keys.
    QList<QByteArray> actionBodies() const
    {
        QList<QByteArray> out;
        for (const RecordedRequest& request :
             server.requestsTo("POST", QStringLiteral("/api/chat-message-actions")))
            out << request.body;
        return out;
    }
};

JsonObject groupMessage()
{
    return fixtureObject(R"({"id":"m1","groupId":"g1","userId":"u2","text":"早上好"})");
}

}  // namespace

// The server's answers are registered before startWithFavourites(), the dialog's answer before
// handle(), because the dialog replies at once.
class ChatActionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void favouriteReplacesTheFavourites();
    void favouriteReplyWithoutFavouritesEmptiesThem();
    void transcribeThenAFailedReloadIsReported();
    void refusedActionGoesToStatusAndSnack();
    void forwardToTheChosenTarget();
    void cancelledForwardSendsNothing();
};

void ChatActionsTest::favouriteReplacesTheFavourites()
{
    ActionFixture f;
    // The list mixes texts with the number 7, which shows up as the text "7" in what the
    // controller passes on.
    f.server.on("POST", QStringLiteral("/api/chat-message-actions"))
        .replyJson(
            200,
            fixtureObject(R"({"favorite":true,"favorites":["chat:group:old","chat:group:m1",7]})"));
    f.startWithFavourites();
    // A leftover status gives the empty check below its meaning: handle() has to clear it before
    // the reply arrives.
    f.chat->sends().setStatusText(QStringLiteral("旧状态"));
    f.chat->messageActions().handle(groupMessage(), ChatMessageAction::favorite);
    // No event has run since handle(), so the sending state has to be set within that call.
    QVERIFY(f.chat->sends().isSending());
    QVERIFY(f.chat->sends().statusText().isEmpty());
    QTRY_VERIFY(!f.chat->sends().isSending());
    QCOMPARE(f.actionBodies(),
             QList<QByteArray>{R"({"action":"favorite","sourceKind":"group","messageId":"m1"})"});
    QCOMPARE(f.chat->sends().statusText(), QStringLiteral("已收藏消息"));
    QVERIFY(f.snacks.isEmpty());
    // The root's user map and the document's "currentUser" get the whole new list, as texts.
    const JsonArray expected{"chat:group:old", "chat:group:m1", "7"};
    QCOMPARE(f.favouriteUpdates.size(), std::size_t(1));
    QVERIFY(f.favouriteUpdates.front() == expected);
    // The first document handed on carries the favourites. The reload can append a later one, so
    // front() is read and not back().
    QVERIFY(!f.handedOn.empty());
    QVERIFY(field(asMap(field(f.handedOn.front(), "currentUser")), "favorites")
            == JsonValue(expected));
    // Only the favourites change inside currentUser; other fields, here the name, are kept.
    QCOMPARE(textValue(field(asMap(field(f.handedOn.front(), "currentUser")), "name")),
             QStringLiteral("我"));
    // The favourites callback only records the list, so this reads the change from the
    // controller's own inputs. Group message m1 matches the key chat:group:m1.
    QVERIFY(isChatMessageFavorited(f.chat->inputs().user, groupMessage()));
    // The reload after the action is not silent and ran.
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/bootstrap")), 1);
}

void ChatActionsTest::favouriteReplyWithoutFavouritesEmptiesThem()
{
    ActionFixture f;
    f.server.on("POST", QStringLiteral("/api/chat-message-actions"))
        .replyJson(200, fixtureObject(R"({"favorite":"yes"})"));
    f.startWithFavourites();
    // The key is made of the kind and the id: a groupId makes it a group message, so the id old
    // gives chat:group:old, which the fixture starts with.
    const JsonObject old = fixtureObject(R"({"id":"old","groupId":"g1"})");
    QVERIFY(isChatMessageFavorited(f.chat->inputs().user, old));
    f.chat->messageActions().handle(old, ChatMessageAction::favorite);
    QTRY_VERIFY(!f.chat->sends().isSending());
    // Anything but true counts as removed.
    QCOMPARE(f.chat->sends().statusText(), QStringLiteral("已取消收藏"));
    // A reply without the list still causes one update, with an empty list, instead of leaving the
    // old favourites in place.
    QCOMPARE(f.favouriteUpdates.size(), std::size_t(1));
    QVERIFY(f.favouriteUpdates.front().empty());
    QVERIFY(!isChatMessageFavorited(f.chat->inputs().user, old));
}

void ChatActionsTest::transcribeThenAFailedReloadIsReported()
{
    ActionFixture f;
    f.server.on("POST", QStringLiteral("/api/chat-message-actions"))
        .replyJson(200, fixtureObject(R"({"ok":true})"));
    // Bootstrap is what the reload asks for; the action's own POST is answered with 200.
    f.server.on("GET", QStringLiteral("/api/bootstrap"))
        .replyJson(503, fixtureObject(R"({"error":"服务暂不可用"})"));
    f.startWithFavourites();
    // This message has no groupId and counts as direct, which shows as sourceKind in the body.
    const JsonObject voice
        = fixtureObject(R"({"id":"d1","fromUserId":"u2","toUserId":"u1","kind":"voice"})");
    f.chat->messageActions().handle(voice, ChatMessageAction::transcribe);
    // The status is compared below without another wait, so the sending state has to last until
    // the reload has ended as well.
    QTRY_VERIFY(!f.chat->sends().isSending());
    QCOMPARE(
        f.actionBodies(),
        QList<QByteArray>{R"({"action":"transcribe","sourceKind":"direct","messageId":"d1"})"});
    // The action succeeded, its reload failed: the reload's error is what the user sees.
    QCOMPARE(f.chat->sends().statusText(), QStringLiteral("服务暂不可用"));
    QCOMPARE(f.snacks, QStringList{QStringLiteral("服务暂不可用")});
}

void ChatActionsTest::refusedActionGoesToStatusAndSnack()
{
    ActionFixture f;
    f.server.on("POST", QStringLiteral("/api/chat-message-actions"))
        .replyJson(400, fixtureObject(R"({"error":"y"})"));
    f.startWithFavourites();
    f.chat->messageActions().handle(groupMessage(), ChatMessageAction::favorite);
    QTRY_VERIFY(!f.chat->sends().isSending());
    QCOMPARE(f.chat->sends().statusText(), QStringLiteral("y"));
    QCOMPARE(f.snacks, QStringList{QStringLiteral("y")});
    // A refusal stops the sequence: neither a favourites update nor a reload follows the error.
    QVERIFY(f.favouriteUpdates.empty());
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/bootstrap")), 0);
}

void ChatActionsTest::forwardToTheChosenTarget()
{
    ActionFixture f;
    f.server.on("POST", QStringLiteral("/api/chat-message-actions"))
        .replyJson(200, fixtureObject(R"({"ok":true})"));
    f.startWithFavourites();
    // The two texts for display stay empty because only kind and id reach the request, as
    // targetKind and targetId.
    f.dialogs.answer = ChatForwardTarget{QStringLiteral("direct"), QStringLiteral("u2"), {}, {}};
    f.chat->messageActions().handle(groupMessage(), ChatMessageAction::forward);
    // The dialog opens inside handle(), so no wait is needed here.
    QCOMPARE(f.dialogs.asked, 1);
    QCOMPARE(f.dialogs.shownMessageId, QStringLiteral("m1"));
    // Groups first (without the one lacking an id), then contacts without the current user.
    const std::vector<ChatForwardTarget> targets{
        {QStringLiteral("group"), QStringLiteral("g1"), QStringLiteral("一班"),
         QStringLiteral("体验课服务群")},
        {QStringLiteral("direct"), QStringLiteral("u2"), QStringLiteral("李老师"),
         roleName(QStringLiteral("teacher"))}};
    QVERIFY(f.dialogs.offered == targets);
    QTRY_VERIFY(!f.chat->sends().isSending());
    QCOMPARE(
        f.actionBodies(),
        QList<QByteArray>{
            R"({"action":"forward","sourceKind":"group","messageId":"m1","targetKind":"direct","targetId":"u2"})"});
    QCOMPARE(f.chat->sends().statusText(), QStringLiteral("已转发消息"));
}

void ChatActionsTest::cancelledForwardSendsNothing()
{
    ActionFixture f;
    f.startWithFavourites();
    // A favourite clears the status at once; a forward must not do so before a target is chosen,
    // or cancelling would lose this text.
    f.chat->sends().setStatusText(QStringLiteral("之前的状态"));
    f.chat->messageActions().handle(groupMessage(), ChatMessageAction::forward);
    QCOMPARE(f.dialogs.asked, 1);
    // Gives a request that was merely queued the chance to show up before its absence is checked.
    QCoreApplication::processEvents();
    QVERIFY(!f.chat->sends().isSending());
    QVERIFY(f.actionBodies().isEmpty());
    QCOMPARE(f.chat->sends().statusText(), QStringLiteral("之前的状态"));
}

// Returns the number of failed tests, so 0 means success.
int runChatActionsTest(int argc, char** argv)
{
    ChatActionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_actions_test.moc"
