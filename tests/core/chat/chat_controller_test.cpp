/*
 * Drives a ChatController against a fake server and checks which conversation it selects, which
 * requests it sends, how pages and document messages become one list, and what it keeps on disk
 * for each user. A test builds a fixture from a JSON document, registers the answers, then calls
 * start(), which passes the inputs and makes the controller choose a conversation. Replies arrive
 * through the event loop, so tests wait for a request count or a flag before they compare, and
 * settle before they claim that nothing more happened. State files outlive a fixture and are
 * shared by tests with the same user id, which is why they are removed before each test.
 */
#include "chat_test_support.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTemporaryFile>
#include <QUrlQuery>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Three groups, the current user and two colleagues; g1's newest message is 18:00 in +08:00.
const char* kThreeGroups = R"({
  "serviceGroups":[{"id":"g1","name":"一班"},{"id":"g2","name":"二班"},{"id":"g3","name":"三班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"},{"id":"u3","name":"王老师"}],
  "groupMessages":[{"id":"m2","groupId":"g1","userId":"u2","text":"晚上好","createdAt":"2024-05-01T18:00:00+08:00"},
                   {"id":"m1","groupId":"g1","userId":"u2","text":"早","createdAt":"2024-05-01T08:00:00+08:00"}],
  "directMessages":[]
})";

// Without groups the first selection has to fall back to a contact. The user's own entry u1 comes
// first, so taking the first contact blindly would select the wrong one.
const char* kContactsOnly = R"({
  "serviceGroups":[],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
  "directMessages":[{"id":"d1","fromUserId":"u2","toUserId":"u1","text":"在吗","createdAt":"2024-05-01T09:00:00Z"}]
})";

// Wraps a page body as a 200 answer, for use with then() and inside respond().
FakeResponse page(const char* json)
{
    return FakeResponse::json(200, fixtureObject(json));
}

// The recorded path has no host, so a dummy one is put in front to let QUrl split off the query. A
// request without a cursor gives an empty string.
QString cursorOf(const RecordedRequest& request)
{
    return QUrlQuery(QUrl(QStringLiteral("http://x") + request.rawPath).query())
        .queryItemValue(QStringLiteral("cursor"));
}

// Waits for the page and the directory to finish, then runs one more round of events for work
// queued by their completion. The macro returns on failure, so the helper must be void, and a
// timeout here does not stop the calling test.
void settle(ChatFixture& f)
{
    // Both flags can also be false because nothing has started yet. Tests that depend on a certain
    // request therefore wait for its count first and settle afterwards.
    QTRY_VERIFY(!f.chat->isLoadingMessages() && !f.chat->isDirectoryLoading());
    QCoreApplication::processEvents();
}

}  // namespace

// QTest runs init() before each test function and before each data row, so no slot may count on
// state files left by an earlier one.
class ChatControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void firstSelectionLoadsPageAndContexts();
    void firstSelectionWithoutGroupsTakesFirstContact();
    void selectionFollowsTheDocument();
    void encodesIdsOnTheWire();
    void loadsRunOnceMoreWhenAskedDuringALoad();
    void olderPagesFollowTheCursor();
    void olderRequestsNeedACursor();
    void nullCursorMeansNoOlderPageEver();
    void showsTheNewestBootstrapMessages();
    void conversationReadsTheSameWithAndWithoutTheIndex_data();
    void conversationReadsTheSameWithAndWithoutTheIndex();
    void sentMessageJoinsTheIndexedConversation();
    void sameDirectoryAgainLeavesTheSidebar();
    void clearMarkHidesOlderMessages();
    void readMarkAdvancesOnly();
    void reloadJumpsOrAnnounces();
    void selectionAndOwnMessagesEndAtTheLatest();
    void silentReloadSwallowsFailures();
    void disposalMidRequestCallsNothing();
    void writesTheStateFile();
    void keepsWhatTheFileHeldBeforeStart();
    void coalescesSaves();
    void replacesACorruptFile();
    void switchingUsersSwitchesFiles();
    void unwritableFolderKeepsStateInMemory();
};

// A leftover file would change the outcome: a read mark of 10:00Z for g1, for example, would keep
// the first selection from reporting the conversation as read. A test that uses another user id
// needs that id in this list.
void ChatControllerTest::init()
{
    for (const char* user : {"u1", "u2", "u3", "u4", "anonymous"})
        removeStateFile(chatStateFileName(QString::fromLatin1(user)));
}

void ChatControllerTest::firstSelectionLoadsPageAndContexts()
{
    ChatFixture f(kThreeGroups);
    f.start();
    // The selection is made within start(), so it can be compared before any event runs.
    QCOMPARE(f.chat->selectedKind(), QStringLiteral("group"));
    QCOMPARE(f.chat->selectedId(), std::optional<QString>(QStringLiteral("g1")));
    QCOMPARE(f.chat->section(), ChatSection::groups);
    // The page and the contexts load after the current turn, the directory at once.
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 0);
    // One request for each of the three tabs of a group: materials, members and student.
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/context")), 3);
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 1);
    // Comparing the raw path fixes the parameter order, the page size and cursor=0, which stands
    // for the newest page.
    QCOMPARE(f.rawPaths("GET", QStringLiteral("/api/chat/messages")),
             QStringList{"/api/chat/messages?kind=group&conversationId=g1&limit=40&cursor=0"});
    QStringList contexts = f.rawPaths("GET", QStringLiteral("/api/chat/context"));
    // Sorted so that the order in which the three requests arrive does not matter.
    contexts.sort();
    QCOMPARE(contexts,
             (QStringList{"/api/chat/context?kind=group&conversationId=g1&tab=materials",
                          "/api/chat/context?kind=group&conversationId=g1&tab=members",
                          "/api/chat/context?kind=group&conversationId=g1&tab=student"}));
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/conversations")), 1);
    QCOMPARE(f.rawPaths("GET", QStringLiteral("/api/chat/conversations")),
             QStringList{"/api/chat/conversations?limit=100&cursor=0"});
    // Counting a request only proves that it was received. The context is there once its reply has
    // been handled, hence a separate wait.
    QTRY_VERIFY(f.chat->groupContext(ChatContextTab::members, QStringLiteral("g1")));
    QCOMPARE(toJsonText(*f.chat->groupContext(ChatContextTab::members, QStringLiteral("g1"))),
             std::string(R"({"group":{},"members":[],"memberRequests":[]})"));
}

void ChatControllerTest::firstSelectionWithoutGroupsTakesFirstContact()
{
    ChatFixture f(kContactsOnly);
    f.start();
    QCOMPARE(f.chat->selectedKind(), QStringLiteral("direct"));
    // u1 is listed first but is the current user, so u2 is the first real contact.
    QCOMPARE(f.chat->selectedId(), std::optional<QString>(QStringLiteral("u2")));
    QCOMPARE(f.chat->section(), ChatSection::friends);
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 1);
    // Settling first gives a context request time to appear; contexts are loaded for groups, not
    // for contacts.
    settle(f);
    QCOMPARE(f.rawPaths("GET", QStringLiteral("/api/chat/messages")),
             QStringList{"/api/chat/messages?kind=direct&conversationId=u2&limit=40&cursor=0"});
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/chat/context")), 0);
}

void ChatControllerTest::selectionFollowsTheDocument()
{
    ChatFixture f(kThreeGroups);
    f.start();
    f.chat->selectContact(QStringLiteral("u3"));
    // Changing the section switches only the sidebar list. The open conversation stays with
    // contact u3.
    f.chat->selectSection(ChatSection::groups);
    QCOMPARE(f.chat->section(), ChatSection::groups);
    QCOMPARE(f.chat->currentConversationKey(), QStringLiteral("direct:u3"));
    // A new document that still holds the contact keeps it; the user's own entry is no contact.
    f.setDocument(R"({"serviceGroups":[{"id":"g2"}],"contactUsers":[{"id":"u3"},{"id":"u1"}]})");
    QCOMPARE(f.chat->currentConversationKey(), QStringLiteral("direct:u3"));
    // Two entries are in the document, but u1 is the user's own and is dropped, which leaves u3.
    QCOMPARE(f.chat->contacts().size(), std::size_t(1));
    // Gone: the first group takes its place.
    f.setDocument(R"({"serviceGroups":[{"id":"g2"}],"contactUsers":[{"id":"u1"}]})");
    QCOMPARE(f.chat->currentConversationKey(), QStringLiteral("group:g2"));
    // Nothing left: no selection, no messages.
    QSignalSpy selection(f.chat.get(), &ChatController::selectionChanged);
    f.setDocument(R"({"serviceGroups":[],"contactUsers":[{"id":"u1"}],
                      "groupMessages":[{"id":"x","groupId":"","createdAt":"2024-05-01T00:00:00Z"}]})");
    QVERIFY(!f.chat->selectedId());
    QCOMPARE(selection.count(), 1);
    // Message x has an empty groupId, which would equal an empty selected id. The list must still
    // be empty when nothing is selected.
    QVERIFY(f.chat->messages().empty());
    // The kind stays group and the id part is empty, so callers that need a real conversation have
    // to check selectedId() and not the key.
    QCOMPARE(f.chat->currentConversationKey(), QStringLiteral("group:"));
    settle(f);
}

void ChatControllerTest::encodesIdsOnTheWire()
{
    // The second id holds characters that would break a query if sent as they are: & would start a
    // new parameter, # would end the query, + would be read as a space and % would begin an
    // escape.
    ChatFixture f(R"({"serviceGroups":[{"id":"g1"},{"id":"a b&#+%群"}]})");
    f.start();
    // The first selection, g1, must have sent its requests before the record is cleared, or they
    // would be counted with those for the second group.
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/context")), 3);
    settle(f);
    f.server.clearRequests();
    f.chat->selectGroup(QStringLiteral("a b&#+%群"));
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 1);
    // The space becomes +, the four marks become %26, %23, %2B and %25, and 群 becomes its three
    // UTF-8 bytes E7 BE A4.
    QCOMPARE(f.rawPaths("GET", QStringLiteral("/api/chat/messages")),
             QStringList{
                 "/api/chat/"
                 "messages?kind=group&conversationId=a+b%26%23%2B%25%E7%BE%A4&limit=40&cursor=0"});
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/context")), 3);
    QVERIFY(
        f.rawPaths("GET", QStringLiteral("/api/chat/context"))
            .contains("/api/chat/"
                      "context?kind=group&conversationId=a+b%26%23%2B%25%E7%BE%A4&tab=members"));
}

void ChatControllerTest::loadsRunOnceMoreWhenAskedDuringALoad()
{
    ChatFixture f(kThreeGroups);
    // A stream keeps the reply open until the test closes it, which holds both loads in flight
    // while more are asked for.
    f.server.on("GET", QStringLiteral("/api/chat/messages")).stream();
    f.server.on("GET", QStringLiteral("/api/chat/conversations")).stream();
    f.start();
    // One stream for the message page and one for the directory. Answers registered from here on
    // apply to later requests; these two stay open.
    QTRY_COMPARE(f.server.streams().size(), 2);
    // What the reruns get.
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .then(page(
            R"({"items":[{"id":"n2","createdAt":"2024-05-02T00:00:00Z"}],"nextCursor":null})"));
    f.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .then(page(R"({"items":[],"nextCursor":null})"));

    // Three reasons to load again while both loads are running. They have to merge into a single
    // rerun.
    f.bumpRevision();
    f.bumpRevision();
    f.setDocument(kThreeGroups);
    QCoreApplication::processEvents();
    // During a load a new ask is only remembered, so nothing further has gone out.
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 1);
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/chat/conversations")), 1);

    // Both held requests get the same body. Closing the stream ends the load, and only then may
    // the rerun start.
    for (FakeStream* stream : f.server.streams()) {
        stream->send(
            R"({"items":[{"id":"n1","createdAt":"2024-05-01T00:00:00Z"}],"nextCursor":null})");
        stream->close();
    }
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 2);
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/conversations")), 2);
    settle(f);
    // Compared again after settling: three asks gave one rerun, so the count stops at 2 and does
    // not climb to 4.
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 2);
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/chat/conversations")), 2);
    // The rerun's page is merged into the first one instead of replacing it, oldest first. The
    // document's own m1 and m2 no longer appear once a page has been loaded.
    QCOMPARE(idsOf(f.chat->messages()), (QStringList{"n1", "n2"}));
}

void ChatControllerTest::olderPagesFollowTheCursor()
{
    ChatFixture f(kThreeGroups);
    int newest = 0;
    // The answer depends on the cursor asked for, which makes a chain 0, 40, 80 with 120 offered
    // at its end. Cursors come both as numbers and as texts, and both forms have to be read as the
    // same number.
    f.server.on("GET", QStringLiteral("/api/chat/messages")).respond([&](const RecordedRequest& request) {
        const QString cursor = cursorOf(request);
        // The newest page is asked for twice. The second answer brings n3 and offers cursor 40
        // again, although the controller is already past it.
        if (cursor == QLatin1String("0")) {
            ++newest;
            return newest == 1
                ? page(R"({"items":[{"id":"n1","createdAt":"2024-05-03T01:00:00Z"},
                                                   {"id":"n2","createdAt":"2024-05-03T02:00:00Z"}],"nextCursor":40})")
                : page(
                    R"({"items":[{"id":"n3","createdAt":"2024-05-03T03:00:00Z"}],"nextCursor":"40"})");
        }
        if (cursor == QLatin1String("40"))
            return page(
                R"({"items":[{"id":"o1","createdAt":"2024-05-02T01:00:00Z"}],"nextCursor":"80"})");
        return page(
            R"({"items":[{"id":"o2","createdAt":"2024-05-01T01:00:00Z"}],"nextCursor":120})");
    });
    f.start();
    // Two levels of optional: the outer one is empty while no page has been loaded, the inner one
    // is empty when the server has said that there is nothing older.
    QTRY_COMPARE(f.chat->messageCursor(QStringLiteral("group:g1")),
                 std::optional<std::optional<qint64>>(40));
    QVERIFY(f.chat->hasOlderMessages());
    QSignalSpy top(f.chat.get(), &ChatController::messagesInsertedAtTop);

    // Asked twice quickly: one request.
    f.chat->loadOlderMessages();
    // The first call is still in flight, so this one is dropped. The cursor list at the end shows
    // 40 only once.
    f.chat->loadOlderMessages();
    QTRY_COMPARE(f.chat->messageCursor(QStringLiteral("group:g1")),
                 std::optional<std::optional<qint64>>(80));
    f.chat->loadOlderMessages();
    QTRY_COMPARE(f.chat->messageCursor(QStringLiteral("group:g1")),
                 std::optional<std::optional<qint64>>(120));
    // Two older pages arrived, so two signals. The argument is the number of messages put in
    // front, here 1 for o1, which a view can use to hold its scroll position.
    QCOMPARE(top.count(), 2);
    QCOMPARE(top.at(0).at(0).toInt(), 1);

    // A newest-page reload merges without moving the cursor back.
    f.bumpRevision();
    QTRY_COMPARE(newest, 2);
    settle(f);
    // Taking over the 40 from the reload would make the next older request fetch pages that are
    // already loaded.
    QCOMPARE(f.chat->messageCursor(QStringLiteral("group:g1")),
             std::optional<std::optional<qint64>>(120));
    // Sorted by time over all pages: o2 is from 1 May, o1 from 2 May and the three others from 3
    // May.
    QCOMPARE(idsOf(f.chat->messages()), (QStringList{"o2", "o1", "n1", "n2", "n3"}));
    QStringList cursors;
    for (const RecordedRequest& request :
         f.server.requestsTo("GET", QStringLiteral("/api/chat/messages")))
        cursors << cursorOf(request);
    QCOMPARE(cursors, (QStringList{"0", "40", "80", "0"}));
}

void ChatControllerTest::olderRequestsNeedACursor()
{
    ChatFixture f(kThreeGroups);
    // The page fails with 500 whenever it is asked for, so no cursor is ever stored.
    f.server.on("GET", QStringLiteral("/api/chat/messages")).reply(500, R"({"error":"down"})");
    f.start();
    // Before the first page arrives, and after it failed: no older request.
    f.chat->loadOlderMessages();
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 1);
    settle(f);
    f.chat->loadOlderMessages();
    // Lets a request that should not exist reach the server before the count is compared.
    QCoreApplication::processEvents();
    settle(f);
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 1);
    // A failed first page stores neither a cursor nor a list. That differs from an empty page,
    // after which both would be present.
    QVERIFY(!f.chat->messageCursor(QStringLiteral("group:g1")));
    QVERIFY(!f.chat->loadedMessages(QStringLiteral("group:g1")));
}

void ChatControllerTest::nullCursorMeansNoOlderPageEver()
{
    ChatFixture f(kThreeGroups);
    // The queued answer is used first and says null; requests after it get the standing answer,
    // which offers cursor 40.
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .then(
            page(R"({"items":[{"id":"a","createdAt":"2024-05-01T00:00:00Z"}],"nextCursor":null})"))
        .replyJson(200, fixtureObject(R"({"items":[],"nextCursor":40})"));
    f.start();
    QTRY_VERIFY(f.chat->loadedMessages(QStringLiteral("group:g1")));
    // Outer optional set, inner one empty: a page was loaded and it was the last one.
    QCOMPARE(f.chat->messageCursor(QStringLiteral("group:g1")),
             std::optional<std::optional<qint64>>(std::in_place, std::nullopt));
    QVERIFY(!f.chat->hasOlderMessages());
    f.bumpRevision();
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 2);
    settle(f);
    // The reload's nextCursor of 40 is ignored, because a later newest page may not reopen a
    // history already known to be complete.
    QVERIFY(!f.chat->hasOlderMessages());
    f.chat->loadOlderMessages();
    QCoreApplication::processEvents();
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 2);
}

void ChatControllerTest::showsTheNewestBootstrapMessages()
{
    QString messages;
    // One message a minute from 10:00: i = 30 gives 10:30, and i = 149 gives 149 / 60 + 10 = 12
    // and 149 % 60 = 29, so 12:29.
    for (int i = 0; i < 150; ++i) {
        messages
            += QStringLiteral(R"(%1{"id":"m%2","groupId":"g1","createdAt":"2024-05-01T%3:%4:00Z"})")
                   .arg(i ? "," : "")
                   .arg(i)
                   .arg(i / 60 + 10, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'));
    }
    const QByteArray document
        = (QStringLiteral(R"({"serviceGroups":[{"id":"g1"}],"groupMessages":[)") + messages
           + QStringLiteral("]}"))
              .toUtf8();
    ChatFixture f(document.constData());
    // With the page failing, what is shown can only come from the document.
    f.server.on("GET", QStringLiteral("/api/chat/messages")).reply(500, R"({"error":"down"})");
    f.start();
    // Of 150 messages the newest 120 are shown, so the first 30, m0 to m29, are cut and m30 leads
    // the list.
    QCOMPARE(f.chat->messages().size(), std::size_t(120));
    QCOMPARE(textValue(field(f.chat->messages().front(), "id")), QStringLiteral("m30"));
    QCOMPARE(textValue(field(f.chat->messages().back(), "id")), QStringLiteral("m149"));
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 1);
    settle(f);
    // The failed page must leave the document's messages on show.
    QCOMPARE(f.chat->messages().size(), std::size_t(120));
}

// Ids read as textValue reads them (blanks around, a number), entries that are not maps, both
// directions of a contact's messages, another pair's messages left out.
const char* kMixedIds = R"({
  "serviceGroups":[{"id":"g1"},{"id":5}],
  "contactUsers":[{"id":"u1"},{"id":"u2"},{"id":"u3"}],
  "groupMessages":[{"id":"a","groupId":" g1 ","createdAt":"2024-05-01T10:00:00Z"},"not a map",
                   {"id":"b","groupId":"g1","createdAt":"2024-05-01T09:00:00Z"},
                   {"id":"c","groupId":5,"createdAt":"2024-05-01T08:00:00Z"},
                   {"id":"d","groupId":"g2","createdAt":"2024-05-01T11:00:00Z"}],
  "directMessages":[{"id":"x","fromUserId":"u2","toUserId":" u1","createdAt":"2024-05-01T07:00:00Z"},
                    {"id":"y","fromUserId":"u1","toUserId":"u2"},
                    {"id":"z","fromUserId":"u2","toUserId":"u3","createdAt":"2024-05-01T12:00:00Z"}]
})";

// A conversation opened before the sidebar has had the document's index made (a hidden page)
// shows the same messages and takes the same read mark as one opened through the index.
void ChatControllerTest::conversationReadsTheSameWithAndWithoutTheIndex_data()
{
    // The ids are listed as the conversation shows them, oldest first. The last column is the
    // newest time in UTC with milliseconds, or empty when there is no message.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("latest");
    // Message a has the groupId " g1 ", which still belongs to g1. It is later than b, so it comes
    // second although the document lists it first.
    QTest::newRow("group, ids read trimmed")
        << "group"
        << "g1" << QStringList{"b", "a"} << "2024-05-01T10:00:00.000Z";
    // Both the group's id and the message's groupId are the number 5; they are selected by the
    // text 5.
    QTest::newRow("group, a number for an id")
        << "group"
        << "5" << QStringList{"c"} << "2024-05-01T08:00:00.000Z";
    // y was sent by the user and x received. y has no time, which puts it in front and leaves x to
    // supply the latest time. z, between u2 and u3, is left out.
    QTest::newRow("contact, both ways")
        << "direct"
        << "u2" << QStringList{"y", "x"} << "2024-05-01T07:00:00.000Z";
    // u3 does occur in z, but as the receiver of a message from u2, so this user's conversation
    // with u3 is empty.
    QTest::newRow("contact without messages") << "direct"
                                              << "u3" << QStringList{} << "";
}

void ChatControllerTest::conversationReadsTheSameWithAndWithoutTheIndex()
{
    QFETCH(QString, kind);
    QFETCH(QString, id);
    QFETCH(QStringList, ids);
    QFETCH(QString, latest);
    ChatFixture f(kMixedIds);
    // No page may arrive, or its messages would take the place of the document's and hide a
    // difference between the two ways of reading.
    f.server.on("GET", QStringLiteral("/api/chat/messages")).reply(500, R"({"error":"down"})");
    f.start();
    if (kind == QLatin1String("group"))
        f.chat->selectGroup(id);
    else
        f.chat->selectContact(id);
    // Selecting must not build the index, otherwise the first comparison would already go through
    // it.
    QVERIFY(!f.chat->currentIndex());
    QCOMPARE(idsOf(f.chat->messages()), ids);
    QCOMPARE(f.chat->latestMessageCreatedAt(kind, id), latest);
    // Called for its effect: the first call builds the index for the current document.
    f.chat->conversationIndex();
    f.start();  // the same inputs again: read again, through the index now
    QVERIFY(f.chat->currentIndex());
    QCOMPARE(idsOf(f.chat->messages()), ids);
    QCOMPARE(f.chat->latestMessageCreatedAt(kind, id), latest);
}

// A stored message handed on in a copy of the document comes back with it: the index takes it
// in without reading the document again, and the conversation shows it.
void ChatControllerTest::sentMessageJoinsTheIndexedConversation()
{
    ChatFixture f(kMixedIds);
    // Keeps the list on the document's messages, so the merged one has to come from there.
    f.server.on("GET", QStringLiteral("/api/chat/messages")).reply(500, R"({"error":"down"})");
    // As the root does: the document handed on comes straight back as the input.
    std::function<void(SectionedDocument)> feedBack;
    // Captures feedBack by reference because each of the two needs the other. By the time this is
    // called, feedBack has been assigned.
    const auto inputs = [&] {
        ChatWorkspaceInputs in = f.inputs();
        in.onWorkspaceChanged = feedBack;
        return in;
    };
    // Runs inside the controller's own merge call, so setInputs() is entered again before
    // mergeImmediateMessageFor() has returned.
    feedBack = [&](SectionedDocument next) {
        f.handedOn.push_back(next);
        // Takes the sections handed on and keeps the rest of the current document. The result is a
        // new object, so the controller sees a different workspace pointer.
        f.document = std::make_shared<const SectionedDocument>(f.document->withSectionsOf(next));
        f.chat->setInputs(inputs());
    };
    f.chat->setInputs(inputs());
    f.chat->selectGroup(QStringLiteral("g1"));
    // The address is kept to show below that the same index object serves the new document.
    const ChatConversationIndex* index = &f.chat->conversationIndex();
    f.chat->mergeImmediateMessageFor(
        QStringLiteral("group"),
        fixtureObject(R"({"id":"e","groupId":"g1","createdAt":"2024-05-01T13:00:00Z"})"));
    QCOMPARE(f.handedOn.size(), std::size_t(1));
    // The copy keeps the list as it was, the new message in front.
    const JsonArray& list = field(f.handedOn.back(), "groupMessages").as_array();
    // The five entries of kMixedIds, the text among them included, plus the new message.
    QCOMPARE(list.size(), std::size_t(6));
    QCOMPARE(textValue(field(list[0].as_object(), "id")), QStringLiteral("e"));
    // "not a map" stood at position 1 and moves to 2, since entries the controller can't read are
    // passed on as they are.
    QVERIFY(list[2].is_string());
    // Same pointer as the document built in feedBack, so the controller really runs on the new one
    // when the index is compared.
    QCOMPARE(f.chat->inputs().workspace.get(), f.document.get());
    QCOMPARE(f.chat->currentIndex(), index);
    // In the document e stands in front, but the conversation sorts by time: 09:00, 10:00, 13:00.
    QCOMPARE(idsOf(f.chat->messages()), (QStringList{"b", "a", "e"}));
    QCOMPARE(f.chat->latestMessageCreatedAt(QStringLiteral("group"), QStringLiteral("g1")),
             QStringLiteral("2024-05-01T13:00:00.000Z"));
    // Merged again (the same id), the list is left as it is.
    f.chat->mergeImmediateMessageFor(QStringLiteral("group"),
                                     fixtureObject(R"({"id":"e","groupId":"g1"})"));
    QCOMPARE(field(f.handedOn.back(), "groupMessages").as_array().size(), std::size_t(6));
    QCOMPARE(idsOf(f.chat->messages()), (QStringList{"b", "a", "e"}));
}

// The directory loaded again on every revision: the same entries change no row; others do.
void ChatControllerTest::sameDirectoryAgainLeavesTheSidebar()
{
    ChatFixture f(kThreeGroups);
    f.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(
            200,
            fixtureObject(
                R"({"items":[{"id":"g2","kind":"group","unreadCount":3}],"nextCursor":null})"));
    f.start();
    QTRY_COMPARE(f.chat->directory().size(), qsizetype(1));
    settle(f);
    // Created after the first directory has settled, so that its own signal is not counted.
    QSignalSpy sidebar(f.chat.get(), &ChatController::sidebarChanged);
    f.bumpRevision();
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/conversations")), 2);
    settle(f);
    // A load that brings equal entries must stay silent, or every revision would rebuild the rows
    // for nothing.
    QCOMPARE(sidebar.count(), 0);
    // Only unreadCount differs, 4 instead of 3, and that is enough for one signal.
    f.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(
            200,
            fixtureObject(
                R"({"items":[{"id":"g2","kind":"group","unreadCount":4}],"nextCursor":null})"));
    f.bumpRevision();
    QTRY_COMPARE(sidebar.count(), 1);
    QCOMPARE(f.chat->unreadCount(QStringLiteral("group"), QStringLiteral("g2")), qint64(4));
}

void ChatControllerTest::clearMarkHidesOlderMessages()
{
    ChatFixture f(R"({"serviceGroups":[{"id":"g1"}],"groupMessages":[
        {"id":"a","groupId":"g1","createdAt":"2024-05-01T09:00:00Z"},
        {"id":"b","groupId":"g1","createdAt":"2024-05-01T10:00:00Z"},
        {"id":"c","groupId":"g1","createdAt":"2024-05-01T10:00:01Z"},
        {"id":"d","groupId":"g1","createdAt":"garbage"},
        {"id":"e","groupId":"g2","createdAt":"2024-05-01T11:00:00Z"}]})");
    // Without a page the filter works on the document's messages alone.
    f.server.on("GET", QStringLiteral("/api/chat/messages")).reply(500, R"({"error":"down"})");
    f.start();
    // d has an unreadable time and is sorted last here, while a message with no time at all, such
    // as y in kMixedIds, comes first. e belongs to g2.
    QCOMPARE(idsOf(f.chat->messages()), (QStringList{"a", "b", "c", "d"}));
    QSignalSpy reset(f.chat.get(), &ChatController::messagesReset);
    f.chat->setLocallyClearedAt(QStringLiteral("group:g1"),
                                QStringLiteral("2024-05-01T10:00:00.000Z"));
    // The mark is inclusive: a is older and b has exactly the marked time, so both go. c is one
    // second later and stays. d can't be compared with the mark and is kept.
    QCOMPARE(idsOf(f.chat->messages()), (QStringList{"c", "d"}));
    // Clearing removes several messages at once, so the view gets one reset.
    QCOMPARE(reset.count(), 1);
}

void ChatControllerTest::readMarkAdvancesOnly()
{
    ChatFixture f(kThreeGroups);
    f.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(
            200,
            fixtureObject(
                R"({"items":[{"id":"g1","kind":"group","unreadCount":4}],"nextCursor":null})"));
    f.start();
    // Selecting g1 marks it as read up to its newest message, 18:00 at +08:00, which is 10:00Z,
    // and reports that once.
    QTRY_COMPARE(f.server.count("POST", QStringLiteral("/api/chat/read")), 1);
    QCOMPARE(f.server.requestsTo("POST", QStringLiteral("/api/chat/read")).first().body,
             QByteArray(R"({"kind":"group","conversationId":"g1"})"));
    settle(f);
    // The directory's count is taken as the server gives it; the mark set before does not turn it
    // to 0.
    QCOMPARE(f.chat->directory().value(QStringLiteral("group:g1")).unreadCount(), 4);
    // No newer message: no second report, the count stays.
    f.chat->markConversationRead(QStringLiteral("group"), QStringLiteral("g1"));
    f.chat->markCurrentConversationRead();
    f.chat->selectGroup(QStringLiteral("g1"));
    QCoreApplication::processEvents();
    QCOMPARE(f.chat->locallyReadAt(QStringLiteral("group:g1")),
             QStringLiteral("2024-05-01T10:00:00.000Z"));

    // A newer message while the list is at its end: the mark moves, the count drops to 0.
    f.server.on("GET", QStringLiteral("/api/chat/conversations")).stream();
    f.setDocument(R"({"serviceGroups":[{"id":"g1"}],
        "groupMessages":[{"id":"m3","groupId":"g1","createdAt":"2024-05-01T19:00:00+08:00"}]})");
    // Checked without a wait: the count drops locally as soon as the mark moves, before the server
    // has answered.
    QCOMPARE(f.chat->directory().value(QStringLiteral("group:g1")).unreadCount(), 0);
    // 19:00 at +08:00 is 11:00Z, one hour past the previous mark.
    QCOMPARE(f.chat->locallyReadAt(QStringLiteral("group:g1")),
             QStringLiteral("2024-05-01T11:00:00.000Z"));
    QTRY_COMPARE(f.server.count("POST", QStringLiteral("/api/chat/read")), 2);
    f.chat->markCurrentConversationRead();
    QCoreApplication::processEvents();
    // Still 2: marking again with the same newest message sends nothing.
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/chat/read")), 2);
    f.server.closeStreams();

    // Without bootstrap messages the directory time is the mark; with neither nothing is marked.
    ChatFixture g(R"({"serviceGroups":[{"id":"g7"},{"id":"g8"}]})");
    g.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(200,
                   fixtureObject(
                       R"({"items":[{"id":"g8","kind":"group","updatedAt":"2024-05-01T10:00:00Z"}],
                                          "nextCursor":null})"));
    g.start();
    QTRY_VERIFY(!g.chat->directory().isEmpty());
    // g7 is selected first but has neither messages nor a directory entry, so there is no time to
    // use as a mark.
    QVERIFY(g.chat->locallyReadAt(QStringLiteral("group:g7")).isEmpty());
    g.chat->selectGroup(QStringLiteral("g8"));
    QCOMPARE(g.chat->locallyReadAt(QStringLiteral("group:g8")),
             QStringLiteral("2024-05-01T10:00:00.000Z"));
    // Only g8 has been reported. g7 was selected without a mark and therefore sent no request.
    QTRY_COMPARE(g.server.count("POST", QStringLiteral("/api/chat/read")), 1);
}

void ChatControllerTest::reloadJumpsOrAnnounces()
{
    ChatFixture f(kThreeGroups);
    f.start();
    settle(f);
    // Nothing new: nothing visible.
    waitForTask(f.chat->reload());
    // The document is handed on after a reload even when it brings no new message.
    QCOMPARE(f.handedOn.size(), std::size_t(1));
    QCoreApplication::processEvents();
    QVERIFY(!f.chat->showNewMessageBanner());
    QCOMPARE(f.scroll.animationsToEnd, 0);

    // A copy of the document with m9 in front. Its time, 20:00 at +08:00, is later than anything
    // in g1, which makes it a new message for the open conversation.
    JsonObject newer = f.document->toObject();
    newer["groupMessages"].as_array().insert(
        newer["groupMessages"].as_array().begin(),
        fixtureObject(R"({"id":"m9","groupId":"g1","createdAt":"2024-05-01T20:00:00+08:00"})"));
    f.server.on("GET", QStringLiteral("/api/bootstrap")).replyJson(200, newer);

    // Scrolled up: the banner.
    f.scroll.attached = true;
    f.scroll.distance = 500;
    QSignalSpy banner(f.chat.get(), &ChatController::bannerChanged);
    waitForTask(f.chat->reload());
    QVERIFY(f.chat->showNewMessageBanner());
    // One change, from hidden to shown.
    QCOMPARE(banner.count(), 1);
    QCOMPARE(f.scroll.animationsToEnd, 0);
    QCOMPARE(textValue(field(
                 field(f.handedOn.back(), "groupMessages").as_array().front().as_object(), "id")),
             QStringLiteral("m9"));
    // Scrolling to the end hides it.
    f.scroll.distance = 90;
    f.chat->handleChatScroll();
    QVERIFY(!f.chat->showNewMessageBanner());

    // At the end: the list scrolls down after the frame instead.
    waitForTask(f.chat->reload());
    QVERIFY(!f.chat->showNewMessageBanner());
    // The scroll waits until the new row has been laid out, so it can't be compared right after
    // the reload.
    QTRY_COMPARE(f.scroll.animationsToEnd, 1);
}

// Scrolled up in a conversation: choosing one opens it at its end, one's own send and retry go to
// the end as the banner does (read, no banner); an older page and a search hit do not move it
// there.
void ChatControllerTest::selectionAndOwnMessagesEndAtTheLatest()
{
    ChatFixture f(kThreeGroups);
    // The queued 500 answers the first send; the standing 200 answers the retry.
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(
            200,
            fixtureObject(
                R"({"id":"s1","groupId":"g2","userId":"u1","text":"好","createdAt":"2024-05-02T08:00:00Z"})"))
        .then(FakeResponse::json(500, fixtureObject(R"({"error":"稍后"})")));
    f.start();
    settle(f);
    f.scroll.attached = true;
    f.scroll.distance = 500;
    // The first selection may already have jumped, so later values are compared with this one.
    const int jumps = f.scroll.jumpsToEnd;
    f.chat->selectGroup(QStringLiteral("g2"));
    // Opening a conversation jumps there at once, although the view reported being scrolled up; no
    // animation is used.
    QCOMPARE(f.scroll.jumpsToEnd, jumps + 1);
    settle(f);
    f.chat->loadOlderMessages();
    settle(f);
    f.chat->focusMessage(fixtureObject(R"({"id":"m2"})"));
    QCOMPARE(f.scroll.jumpsToEnd, jumps + 1);
    QCOMPARE(f.scroll.animationsToEnd, 0);

    QVERIFY(f.chat->sends().sendText(QStringLiteral("好")));  // fails: the queued answer goes first
    // Counted right after sendText(): the view moves when the message is queued, not when the
    // server answers.
    QCOMPARE(f.scroll.animationsToEnd, 1);
    QTRY_VERIFY(!f.chat->sends().isSending());
    // The failed message stays in the pending list, and its localId is what the retry needs.
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(1));
    f.chat->sends().retryLocalTextMessage(f.chat->pendingMessages().front().localId);
    QCOMPARE(f.scroll.animationsToEnd, 2);
    // The pending entry goes away once the retry has succeeded and the stored message takes its
    // place.
    QTRY_VERIFY(!f.chat->sends().isSending() && f.chat->pendingMessages().empty());
    QVERIFY(f.scroll.animationsToEnd >= 3);  // once more where the stored message landed
    QVERIFY(!f.chat->showNewMessageBanner());

    // A message to another conversation than the one shown moves nothing.
    const int animations = f.scroll.animationsToEnd;
    // g2 is open and g3 is not, so the call has to do nothing.
    f.chat->jumpToLatestOf(QStringLiteral("group"), QStringLiteral("g3"));
    QCOMPARE(f.scroll.animationsToEnd, animations);
}

void ChatControllerTest::silentReloadSwallowsFailures()
{
    ChatFixture f(kThreeGroups);
    f.start();
    settle(f);
    f.server.on("GET", QStringLiteral("/api/bootstrap")).reply(503, R"({"error":"维护中"})");
    // Run silently, the reload must end normally: an exception from the task would leave
    // waitForTask() and fail the test.
    waitForTask(f.chat->reload(true));
    bool failed = false;
    try {
        // The same failure without the flag reaches the caller as an exception that carries the
        // server's error text.
        waitForTask(f.chat->reload());
    } catch (const ApiRequestException& error) {
        failed = error.message() == QStringLiteral("维护中");
    }
    QVERIFY(failed);
    // Neither attempt hands on a document, so the controller keeps the one it had.
    QVERIFY(f.handedOn.empty());
    QVERIFY(!f.chat->showNewMessageBanner());
}

void ChatControllerTest::disposalMidRequestCallsNothing()
{
    ChatFixture f(kThreeGroups);
    // All three kinds of request are held open, so that each has a reply outstanding when the
    // controller goes.
    f.server.on("GET", QStringLiteral("/api/chat/messages")).stream();
    f.server.on("GET", QStringLiteral("/api/chat/conversations")).stream();
    f.server.on("GET", QStringLiteral("/api/bootstrap")).stream();
    f.start();
    // The task is kept here because it outlives the controller and still has to be awaited.
    auto reload = f.chat->reload();
    QTRY_COMPARE(f.server.streams().size(), 3);
    QSignalSpy sidebar(f.chat.get(), &ChatController::sidebarChanged);
    // Destroys the controller while its requests are running. Replies that arrive later must find
    // nothing of it to touch.
    f.chat.reset();
    for (FakeStream* stream : f.server.streams()) {
        // One body for all three requests: items for the page and the directory, groupMessages for
        // the bootstrap.
        stream->send(
            R"({"items":[{"id":"g1","kind":"group"}],"nextCursor":null,"groupMessages":[]})");
        stream->close();
    }
    // The reload must still finish, neither hanging nor throwing, although its controller is gone.
    waitForTask(std::move(reload));
    QCoreApplication::processEvents();
    QVERIFY(f.handedOn.empty());
    QCOMPARE(sidebar.count(), 0);
}

void ChatControllerTest::writesTheStateFile()
{
    ChatFixture f(kThreeGroups);
    QSignalSpy saved(f.chat.get(), &ChatController::localStateSaved);
    f.start();
    // The first save comes from the read mark that selecting g1 sets.
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(f.chat->localConversationStateFile(),
             stateFilePath(QStringLiteral("chat_state_u1.json")));
    // Compared byte for byte, which fixes the order of the keys and the UTC form of the times.
    QCOMPARE(
        readStateFile(QStringLiteral("chat_state_u1.json")),
        QByteArray(R"({"pinnedConversations":[],"mutedConversations":[],"locallyClearedAt":{},)"
                   R"("locallyReadAt":{"group:g1":"2024-05-01T10:00:00.000Z"}})"));
    // Pins, mutes and marks survive a restart.
    f.chat->setPinned(QStringLiteral("group:g2"), true);
    f.chat->setMuted(QStringLiteral("direct:u2"), true);
    f.chat->setLocallyClearedAt(QStringLiteral("group:g3"),
                                QStringLiteral("2024-05-01T10:00:00.000Z"));
    f.chat.reset();
    // A new controller has nothing in memory, so what it reports for these keys was read from the
    // file.
    ChatController again;
    again.setInputs(f.inputs());
    QVERIFY(again.isPinned(QStringLiteral("group:g2")));
    QVERIFY(again.isMuted(QStringLiteral("direct:u2")));
    QCOMPARE(again.locallyClearedAt(QStringLiteral("group:g3")),
             QStringLiteral("2024-05-01T10:00:00.000Z"));
    QCOMPARE(again.locallyReadAt(QStringLiteral("group:g1")),
             QStringLiteral("2024-05-01T10:00:00.000Z"));
}

void ChatControllerTest::keepsWhatTheFileHeldBeforeStart()
{
    // The pinned list holds an empty text and the number 5. The read mark for g1 is older than its
    // newest message, and g9 is not in the document.
    writeStateFile(
        QStringLiteral("chat_state_u1.json"),
        R"({"pinnedConversations":["group:g9","",5],"mutedConversations":[],)"
        R"("locallyClearedAt":{"group:g9":"2024-04-01T00:00:00.000Z"},"locallyReadAt":{"group:g1":"2024-04-01T00:00:00.000Z"}})");
    ChatFixture f(kThreeGroups);
    QSignalSpy saved(f.chat.get(), &ChatController::localStateSaved);
    f.start();
    // Entries are read as texts: 5 becomes "5" and the empty one is dropped.
    QVERIFY(f.chat->isPinned(QStringLiteral("5")));
    QTRY_COMPARE(saved.count(), 1);
    // Only the read mark of g1 has moved, from April to 1 May. What belongs to g9 is kept, since a
    // conversation missing from the document must not lose its state.
    QCOMPARE(readStateFile(QStringLiteral("chat_state_u1.json")),
             QByteArray(R"({"pinnedConversations":["group:g9","5"],"mutedConversations":[],)"
                        R"("locallyClearedAt":{"group:g9":"2024-04-01T00:00:00.000Z"},)"
                        R"("locallyReadAt":{"group:g1":"2024-05-01T10:00:00.000Z"}})"));
}

void ChatControllerTest::coalescesSaves()
{
    ChatFixture f(kThreeGroups);
    QSignalSpy saved(f.chat.get(), &ChatController::localStateSaved);
    f.start();
    QTRY_COMPARE(saved.count(), 1);
    // All changes fall within one turn of the event loop, which is what lets them share a save.
    for (int i = 0; i < 100; ++i)
        f.chat->setPinned(QStringLiteral("group:p%1").arg(i), true);
    QTRY_COMPARE(saved.count(), 2);
    settle(f);
    // Checked again after settling: a hundred pins cost one write, the second in total.
    QCOMPARE(saved.count(), 2);
    const auto state = loadChatLocalState(stateFilePath(QStringLiteral("chat_state_u1.json")));
    // The shared save has to hold the final state, not the one at the moment it was requested.
    QCOMPARE(state.pinned.size(), 100);
    QCOMPARE(state.pinned.keys().last(), QStringLiteral("group:p99"));
}

void ChatControllerTest::replacesACorruptFile()
{
    // The byte FF can't occur in UTF-8, and the JSON also breaks off inside the list.
    writeStateFile(QStringLiteral("chat_state_u1.json"), "{\"pinnedConversations\":[\"\xff\"");
    // Must be registered before the file is read. QTest also fails the test if the expected
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("chat state file is not UTF-8 JSON")));
    ChatFixture f(kThreeGroups);
    QSignalSpy saved(f.chat.get(), &ChatController::localStateSaved);
    f.start();
    QCOMPARE(f.chat->pinnedKeys().size(), 0);
    // Saving the new read mark writes a complete file over the unreadable one, which the load
    // below then accepts.
    QTRY_COMPARE(saved.count(), 1);
    const auto state = loadChatLocalState(stateFilePath(QStringLiteral("chat_state_u1.json")));
    QCOMPARE(toJsonText(state.locallyReadAt),
             std::string(R"({"group:g1":"2024-05-01T10:00:00.000Z"})"));
}

void ChatControllerTest::switchingUsersSwitchesFiles()
{
    writeStateFile(QStringLiteral("chat_state_u4.json"), R"({"pinnedConversations":["group:g3"]})");
    ChatFixture f(kThreeGroups);
    f.start();
    f.chat->setPinned(QStringLiteral("group:g2"), true);
    // Lets the work for u1 finish before the user changes.
    settle(f);
    f.user = JsonObject{{"id", "u4"}};
    f.chat->setInputs(f.inputs());
    // The other user's state is in place as soon as setInputs() returns, and nothing of u1 is
    // carried over.
    QVERIFY(f.chat->isPinned(QStringLiteral("group:g3")));
    QVERIFY(!f.chat->isPinned(QStringLiteral("group:g2")));
    QCOMPARE(f.chat->localConversationStateFile(),
             stateFilePath(QStringLiteral("chat_state_u4.json")));
    settle(f);
    // g1 is still open and u4 has no mark for it, so a new one is set and saved under u4.
    QTRY_VERIFY(readStateFile(QStringLiteral("chat_state_u4.json"))
                    .contains("locallyReadAt\":{\"group:g1\""));
    // u1's file keeps its own pin and has not received group:g3 from u4.
    const auto first = loadChatLocalState(stateFilePath(QStringLiteral("chat_state_u1.json")));
    QCOMPARE(first.pinned.keys(), QStringList{"group:g2"});
    QVERIFY(!readStateFile(QStringLiteral("chat_state_u4.json")).contains("group:g2"));
}

void ChatControllerTest::unwritableFolderKeepsStateInMemory()
{
    // Has to stay in scope for the whole test, because the temporary file is deleted with the
    // object.
    QTemporaryFile blocker;
    QVERIFY(blocker.open());
    // The variable belongs to the whole process, so it is put back for the tests that follow.
    const QByteArray previous = qgetenv("APPDATA");
    // The data folder would have to live under a plain file.
    qputenv("APPDATA", blocker.fileName().toUtf8());
    {
        // The inner block ends the fixture before APPDATA is restored. A save made while the
        // controller is destroyed thus still sees the blocked path.
        ChatFixture f(kThreeGroups);
        QSignalSpy saved(f.chat.get(), &ChatController::localStateSaved);
        f.start();
        // An empty path tells callers that there is no file to write to.
        QVERIFY(f.chat->localConversationStateFile().isEmpty());
        f.chat->setPinned(QStringLiteral("group:g2"), true);
        QTRY_COMPARE(saved.count(), 1);
        // The signal comes even when nothing could be written, and its argument says whether the
        // save worked.
        QCOMPARE(saved.at(0).at(0).toBool(), false);
        // A failed save takes nothing back: pins and marks go on working until the controller
        // ends.
        QVERIFY(f.chat->isPinned(QStringLiteral("group:g2")));
        QVERIFY(!f.chat->locallyReadAt(QStringLiteral("group:g1")).isEmpty());
    }
    qputenv("APPDATA", previous);
}

// Returns the number of failures from QTest, 0 when there were none.
int runChatControllerTest(int argc, char** argv)
{
    ChatControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_controller_test.moc"
