// Sending text through the chat controller against a fake server: the pending local message,
// success with the immediate merge and the silent reload, refusal with the retry marker, a retry
// after switching conversations, overlapping sends; and the in-chat search state.

#include "chat_test_support.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

const char* kTwoGroups = R"({
  "serviceGroups":[{"id":"g1","name":"一班"},{"id":"g2","name":"二班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
  "groupMessages":[{"id":"m1","groupId":"g1","userId":"u2","text":"早上好","createdAt":"2024-05-01T08:00:00Z"}],
  "directMessages":[]
})";

void settle(ChatFixture& f)
{
    QTRY_VERIFY(!f.chat->isLoadingMessages() && !f.chat->isDirectoryLoading());
    QCoreApplication::processEvents();
}

}  // namespace

class ChatSendingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendSuccessMergesAndReloadsSilently();
    void refusedSendIsMarkedFailedAndRetriesToItsOwnConversation();
    void overlappingSendsKeepTheirOwnEntries();
    void blankTextSendsNothing();
    void searchResultsAndFocus();
};

void ChatSendingTest::sendSuccessMergesAndReloadsSilently()
{
    ChatFixture f(kTwoGroups);
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(
            200,
            fixtureObject(
                R"({"id":"m9","groupId":"g1","userId":"u1","text":"你好","createdAt":"2024-05-01T09:00:00Z"})"));
    f.server.on("GET", QStringLiteral("/api/bootstrap")).reply(500, "{}");
    f.chat->sends().setClock([] { return qint64(1714557600000000); });
    f.start();
    settle(f);
    QVERIFY(f.chat->sends().sendText(QStringLiteral("  你好  ")));
    QVERIFY(f.chat->sends().isSending());
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(1));
    QCOMPARE(idsOf(f.chat->messages()).last(), QStringLiteral("local_1714557600000000"));
    QCOMPARE(textValue(field(f.chat->messages().back(), "_localStatus")),
             QStringLiteral("sending"));

    QTRY_VERIFY(!f.chat->sends().isSending());
    const auto posts = f.server.requestsTo("POST", QStringLiteral("/api/group-messages"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.front().body, QByteArray(R"({"groupId":"g1","text":"你好"})"));
    QVERIFY(f.chat->pendingMessages().empty());
    // The stored message goes to the front of the bootstrap copy handed to the root.
    QTRY_VERIFY(!f.handedOn.empty());
    QCOMPARE(textValue(
                 field(asMap(field(f.handedOn.front(), "groupMessages").as_array().front()), "id")),
             QStringLiteral("m9"));
    // The failing silent reload reports nothing.
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/bootstrap")), 1);
    QCOMPARE(f.chat->sends().statusText(), QString());
}

void ChatSendingTest::refusedSendIsMarkedFailedAndRetriesToItsOwnConversation()
{
    ChatFixture f(kTwoGroups);
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200, fixtureObject(R"({"id":"m9","groupId":"g1","userId":"u1","text":"你好"})"))
        .then(FakeResponse::json(400, fixtureObject(R"({"error":"x"})")));
    f.start();
    settle(f);
    f.chat->sends().sendText(QStringLiteral("你好"));
    QTRY_VERIFY(!f.chat->sends().isSending());
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(1));
    const JsonObject failed = f.chat->pendingMessages().front();
    QCOMPARE(textValue(field(failed, "_localStatus")), QStringLiteral("failed"));
    QCOMPARE(textValue(field(failed, "_localError")), QStringLiteral("x"));
    QCOMPARE(f.chat->sends().statusText(), QStringLiteral("消息发送失败，点击红色感叹号重试"));

    f.chat->selectGroup(QStringLiteral("g2"));
    settle(f);
    QVERIFY(!idsOf(f.chat->messages()).contains(textValue(field(failed, "id"))));
    f.chat->sends().retryLocalTextMessage(failed);
    QCOMPARE(f.chat->sends().statusText(), QString());
    QTRY_VERIFY(!f.chat->sends().isSending());
    const auto posts = f.server.requestsTo("POST", QStringLiteral("/api/group-messages"));
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts.back().body, QByteArray(R"({"groupId":"g1","text":"你好"})"));
    QVERIFY(f.chat->pendingMessages().empty());
}

void ChatSendingTest::overlappingSendsKeepTheirOwnEntries()
{
    ChatFixture f(kTwoGroups);
    f.server.on("POST", QStringLiteral("/api/direct-messages"))
        .respond([](const RecordedRequest& request) {
            if (textValue(field(request.json(), "text")) == QStringLiteral("一"))
                return FakeResponse::json(
                    200,
                    fixtureObject(R"({"id":"d1","fromUserId":"u1","toUserId":"u2","text":"一"})"));
            return FakeResponse::json(400, fixtureObject(R"({"error":"对方已离职，消息未送达"})"));
        });
    // The clock stands still: the ids must still differ.
    f.chat->sends().setClock([] { return qint64(5); });
    f.start();
    settle(f);
    f.chat->selectContact(QStringLiteral("u2"));
    settle(f);
    QVERIFY(f.chat->sends().sendText(QStringLiteral("一")));
    QVERIFY(f.chat->sends().sendText(QStringLiteral("二")));
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(2));
    QCOMPARE(textValue(field(f.chat->pendingMessages()[0], "id")), QStringLiteral("local_5"));
    QCOMPARE(textValue(field(f.chat->pendingMessages()[1], "id")), QStringLiteral("local_6"));
    QTRY_COMPARE(f.server.count("POST", QStringLiteral("/api/direct-messages")), 2);
    QTRY_COMPARE(f.chat->pendingMessages().size(), std::size_t(1));
    QTRY_VERIFY(!f.chat->sends().isSending());
    const JsonObject left = f.chat->pendingMessages().front();
    QCOMPARE(textValue(field(left, "_localText")), QStringLiteral("二"));
    QCOMPARE(textValue(field(left, "_localError")), QStringLiteral("对方已离职，消息未送达"));
}

void ChatSendingTest::blankTextSendsNothing()
{
    ChatFixture f(kTwoGroups);
    f.start();
    settle(f);
    QVERIFY(!f.chat->sends().sendText(QStringLiteral(" \n ")));
    QVERIFY(f.chat->pendingMessages().empty());
    QVERIFY(!f.chat->sends().isSending());
}

void ChatSendingTest::searchResultsAndFocus()
{
    struct RowPort : FakeScrollPort
    {
        int row = -1;
        void bringRowIntoView(int r, std::chrono::milliseconds) override { row = r; }
    };
    ChatFixture f(kTwoGroups);
    RowPort port;
    port.attached = true;
    f.chat->setScrollPort(&port);
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(200, fixtureObject(R"({"items":[
            {"id":"m0","groupId":"g1","userId":"u2","text":"昨天","createdAt":"2024-04-30T08:00:00Z"},
            {"id":"m1","groupId":"g1","userId":"u2","text":"早上好","createdAt":"2024-05-01T08:00:00Z"}],"nextCursor":null})"));
    f.start();
    settle(f);
    f.chat->openChatSearch();
    f.chat->setChatSearchText(QStringLiteral(" 早上 "));
    QCOMPARE(f.chat->chatSearchResults().size(), std::size_t(1));
    f.chat->focusMessage(f.chat->chatSearchResults().front());
    QCOMPARE(f.chat->focusedMessageId(), std::optional<QString>(QStringLiteral("m1")));
    QCOMPARE(port.row, 1);
    // Another selection closes the search and clears query and highlight.
    f.chat->selectGroup(QStringLiteral("g2"));
    QVERIFY(!f.chat->isChatSearchOpen());
    QVERIFY(f.chat->chatSearchText().isEmpty());
    QVERIFY(!f.chat->focusedMessageId());
}

int runChatSendingTest(int argc, char** argv)
{
    ChatSendingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_sending_test.moc"
