#include "core/chat/chat_message_search.h"
#include "json_fixture.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

MessageList sampleMessages()
{
    MessageList list;
    list.push_back(fixtureObject(R"({"id":"m1","userId":"u1","text":"Hello class"})"));
    list.push_back(
        fixtureObject(R"({"id":"m2","userId":"u2","text":"","fileOriginalName":"Report.PDF"})"));
    list.push_back(fixtureObject(R"({"id":"m3","userId":"u2","text":"作业已提交"})"));
    return list;
}

ChatPeople samplePeople()
{
    return ChatPeople({fixtureObject(R"({"id":"u1","name":"王老师","role":"teacher"})"),
                       fixtureObject(R"({"id":"u2","name":"李同学","role":"student"})")});
}

}  // namespace

class ChatMessageSearchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsMessagesByWhatTheyShowAndWhoSentThem_data();
    void findsMessagesByWhatTheyShowAndWhoSentThem();
    void searchesChangedMessagesOnceInvalidated();
    void followsRowsAddedAndReplacedWithoutRebuilding();
    void focusTellsTheRowAndCloseClearsEverything();
};

void ChatMessageSearchTest::findsMessagesByWhatTheyShowAndWhoSentThem_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<std::vector<int>>("hits");
    QTest::newRow("text") << "hello" << std::vector<int>{0};
    QTest::newRow("trimmed and any case") << "  HELLO  " << std::vector<int>{0};
    QTest::newRow("file name") << "report.pdf" << std::vector<int>{1};
    QTest::newRow("Chinese text") << "提交" << std::vector<int>{2};
    QTest::newRow("sender's name") << "李同学" << std::vector<int>{1, 2};
    QTest::newRow("nothing") << "zzz" << std::vector<int>{};
    QTest::newRow("blank") << "   " << std::vector<int>{};
}

void ChatMessageSearchTest::findsMessagesByWhatTheyShowAndWhoSentThem()
{
    QFETCH(QString, query);
    QFETCH(std::vector<int>, hits);
    ChatMessageSearch search;
    QVERIFY(search.setText(query));
    QCOMPARE(search.hitIndices(sampleMessages(), samplePeople()), hits);
}

void ChatMessageSearchTest::searchesChangedMessagesOnceInvalidated()
{
    ChatMessageSearch search;
    search.setText(QStringLiteral("hello"));
    MessageList list = sampleMessages();
    const ChatPeople people = samplePeople();
    QCOMPARE(search.hitIndices(list, people), std::vector<int>{0});

    // The same number of messages, other texts: found once the messages are said to have changed.
    list[0] = fixtureObject(R"({"id":"m1","userId":"u1","text":"bye"})");
    list[2] = fixtureObject(R"({"id":"m3","userId":"u2","text":"hello again"})");
    search.invalidate();
    QCOMPARE(search.hitIndices(list, people), std::vector<int>{2});

    // Another number of messages is noticed by itself.
    list.push_back(fixtureObject(R"({"id":"m4","userId":"u1","text":"HELLO all"})"));
    QCOMPARE(search.hitIndices(list, people), (std::vector<int>{2, 3}));

    // A new query over the same messages.
    QVERIFY(search.setText(QStringLiteral("王老师")));
    QCOMPARE(search.hitIndices(list, people), (std::vector<int>{0, 3}));
}

void ChatMessageSearchTest::followsRowsAddedAndReplacedWithoutRebuilding()
{
    ChatMessageSearch search;
    search.setText(QStringLiteral("hello"));
    MessageList list = sampleMessages();
    const ChatPeople people = samplePeople();
    // Told before anything was built: nothing to follow, the first search builds.
    search.insertedAtEnd(list, 1, people);
    QVERIFY(!search.hasHaystacks());
    QCOMPARE(search.hitIndices(list, people), std::vector<int>{0});
    QVERIFY(search.hasHaystacks());

    // Rows before the first and after the last: the hits move with them.
    list.push_front(fixtureObject(R"({"id":"m0","userId":"u2","text":"hello first"})"));
    list.push_front(fixtureObject(R"({"id":"m-1","userId":"u2","text":"nothing"})"));
    search.insertedAtTop(list, 2, people);
    QCOMPARE(search.hitIndices(list, people), (std::vector<int>{1, 2}));
    list.push_back(fixtureObject(R"({"id":"m4","userId":"u1","text":"Hello last"})"));
    search.insertedAtEnd(list, 1, people);
    QCOMPARE(search.hitIndices(list, people), (std::vector<int>{1, 2, 5}));

    // Rows replaced in place: the same query finds what they hold now, asked twice alike.
    list[2] = fixtureObject(R"({"id":"m1","userId":"u1","text":"bye"})");
    list[4] = fixtureObject(R"({"id":"m3","userId":"u2","text":"hello again"})");
    search.changed(list, 2, 4, people);
    QCOMPARE(search.hitIndices(list, people), (std::vector<int>{1, 4, 5}));
    QCOMPARE(search.hitIndices(list, people), (std::vector<int>{1, 4, 5}));
    QVERIFY(search.setText(QStringLiteral("王老师")));
    QCOMPARE(search.hitIndices(list, people), (std::vector<int>{2, 5}));

    // A change that does not fit what was built (rows said to have come that did not) builds
    // everything again when asked.
    search.insertedAtTop(list, 3, people);
    QVERIFY(!search.hasHaystacks());
    QCOMPARE(search.hitIndices(list, people), (std::vector<int>{2, 5}));
    search.changed(list, 4, 9, people);
    QVERIFY(!search.hasHaystacks());
    QCOMPARE(search.hitIndices(list, people), (std::vector<int>{2, 5}));
}

void ChatMessageSearchTest::focusTellsTheRowAndCloseClearsEverything()
{
    ChatMessageSearch search;
    const MessageList list = sampleMessages();
    QVERIFY(!search.close());  // nothing to close
    QVERIFY(search.open());
    QVERIFY(!search.open());
    QVERIFY(search.setText(QStringLiteral("作业")));
    QVERIFY(!search.setText(QStringLiteral("作业")));

    QCOMPARE(search.focus(list[2], list), 2);
    QCOMPARE(search.focusedMessageId(), std::optional<QString>(QStringLiteral("m3")));
    // A message that is not among the visible ones is highlighted without a row.
    QCOMPARE(search.focus(fixtureObject(R"({"id":"elsewhere"})"), list), -1);
    QCOMPARE(search.focusedMessageId(), std::optional<QString>(QStringLiteral("elsewhere")));
    QVERIFY(search.clearFocusedMessage());
    QVERIFY(!search.clearFocusedMessage());
    QVERIFY(search.isOpen());
    QCOMPARE(search.text(), QStringLiteral("作业"));

    search.focus(list[0], list);
    QVERIFY(search.close());
    QVERIFY(!search.isOpen());
    QVERIFY(search.text().isEmpty());
    QVERIFY(!search.focusedMessageId());
    QVERIFY(search.hitIndices(list, samplePeople()).empty());
    QVERIFY(!search.close());

    // A query alone (panel closed) is closed too.
    search.setText(QStringLiteral("x"));
    QVERIFY(search.close());
}

int runChatMessageSearchTest(int argc, char** argv)
{
    ChatMessageSearchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_message_search_test.moc"
