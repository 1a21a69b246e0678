// The chat's loading parts on their own, against a fake server: the directory (single flight with
// one rerun, a failure keeps what was there, the same directory again changes nothing), the
// message pages (the cursor rules, one rerun of the newest page, older pages dropped during a
// load, ids encoded on the wire) and the group contexts (one rerun per tab and group, a failure
// keeps the context, a reset drops what a running load brings).

#include "core/api/api_client.h"
#include "core/chat/chat_directory.h"
#include "core/chat/chat_group_contexts.h"
#include "core/chat/chat_message_pages.h"
#include "fake_platform_server.h"
#include "chat_test_support.h"
#include "json_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Packs a JSON object text into a 200 answer, so that a responder can pick a different page for
// each request.
FakeResponse page(const char* json)
{
    return FakeResponse::json(200, fixtureObject(json));
}

// rawPath holds only path and query, so a dummy scheme and host make it a full URL for QUrl. For
// "/api/chat/messages?cursor=40" the result is "40"; without a cursor it is an empty string.
QString cursorOf(const RecordedRequest& request)
{
    return QUrlQuery(QUrl(QStringLiteral("http://x") + request.rawPath).query())
        .queryItemValue(QStringLiteral("cursor"));
}

// The member order matters: api needs the address of a server that already exists, and get is
// taken from api. Each test declares its Server before the loaders, so the loaders are destroyed
// first and never outlive the client they call.
struct Server
{
    FakePlatformServer server;
    ApiClient api{server.baseUrl()};
    GetOp get = api.pageOperations().get;

    // Returns the targets as they came over the wire, undecoded, so that a test can check the
    // percent-encoding itself.
    QStringList rawPaths(const QByteArray& method, const QString& path) const
    {
        QStringList out;
        for (const RecordedRequest& request : server.requestsTo(method, path))
            out << request.rawPath;
        return out;
    }
};

// The pages are asked for by kind and id but looked up by one key, the two joined with a colon:
// load("group", "g1") is found under "group:g1".
const QString kKey = QStringLiteral("group:g1");
using Cursor = std::optional<std::optional<qint64>>;

}  // namespace

// Qt Test runs the private slots in the order declared here. Each builds its own Server and
// loaders, so no test depends on another. Q_OBJECT in a .cpp file is why the .moc file is included
// at the end.
class ChatLoadsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void directoryLoadsOnceMoreWhenAskedDuringALoad();
    void sameDirectoryAgainIsNoChange();
    void directoryFailureKeepsTheDirectory();
    void pagesFollowTheCursor();
    void newestPageLoadsOnceMoreAndOlderOnesAreDropped();
    void pagesEncodeIdsAndNeedAClient();
    void contextLoadsOnceMoreAndKeepsWhatFailed();
    void resetDropsWhatRunningLoadsBring();
};

void ChatLoadsTest::directoryLoadsOnceMoreWhenAskedDuringALoad()
{
    Server s;
    // A stream leaves the answer open until the test closes it, so the later load() calls surely
    // fall into a running load.
    s.server.on("GET", QStringLiteral("/api/chat/conversations")).stream();
    ChatDirectory directory;
    directory.setGet(s.get);
    directory.load();
    QTRY_COMPARE(s.server.streams().size(), 1);
    QVERIFY(directory.isLoading());
    // This replaces the answer for the next request only; the open stream goes on. The first
    // answer brings g1 and the rerun g2, so the final entries tell which one counted.
    s.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(
            200,
            fixtureObject(
                R"({"items":[{"id":"g2","kind":"group","unreadCount":2}],"nextCursor":null})"));
    directory.load();
    directory.load();
    // The count is taken after the fence, so that a request wrongly sent during the running load
    // would show up in it.
    s.server.fence();
    QCOMPARE(s.server.count("GET", QStringLiteral("/api/chat/conversations")), 1);
    s.server.lastStream()->send(R"({"items":[{"id":"g1","kind":"group"}],"nextCursor":null})");
    s.server.lastStream()->close();
    // Both conditions are needed: the end of loading alone would not show that the rerun went out.
    QTRY_VERIFY(!directory.isLoading()
                && s.server.count("GET", QStringLiteral("/api/chat/conversations")) == 2);
    QTRY_VERIFY(directory.entry(QStringLiteral("group:g2")));
    QVERIFY(!directory.entry(QStringLiteral("group:g1")));
    s.server.fence();
    // Three load() calls make two requests: the first one, and a single rerun for the two calls
    // that came meanwhile.
    QCOMPARE(s.server.count("GET", QStringLiteral("/api/chat/conversations")), 2);
    QCOMPARE(directory.entry(QStringLiteral("group:g2"))->unreadCount(), qint64(2));
    // Clearing works on the entry already held: 2 becomes 0 with no load in between.
    directory.clearUnread(QStringLiteral("group:g2"));
    QCOMPARE(directory.entry(QStringLiteral("group:g2"))->unreadCount(), qint64(0));
}

// The same entries again are no change; other entries are.
void ChatLoadsTest::sameDirectoryAgainIsNoChange()
{
    Server s;
    s.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(
            200,
            fixtureObject(
                R"({"items":[{"id":"g2","kind":"group","unreadCount":3}],"nextCursor":null})"));
    ChatDirectory directory;
    directory.setGet(s.get);
    // The spy is in place before the first load, so the step from an empty directory to one entry
    // is counted as change 1.
    QSignalSpy changed(&directory, &ChatDirectory::changed);
    directory.load();
    QTRY_COMPARE(changed.count(), 1);
    // The signal may come before the load is over. Without this wait the next load() could count
    // as a rerun of the first instead of a load of its own.
    QTRY_VERIFY(!directory.isLoading());
    directory.load();
    // The count shows only that the request arrived. The wait for the end of loading after it
    // makes sure the answer was handled before the changes are compared.
    QTRY_COMPARE(s.server.count("GET", QStringLiteral("/api/chat/conversations")), 2);
    QTRY_VERIFY(!directory.isLoading());
    QCOMPARE(changed.count(), 1);
    // Only unreadCount differs, 3 against 4, and that is enough to count as a change.
    s.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(
            200,
            fixtureObject(
                R"({"items":[{"id":"g2","kind":"group","unreadCount":4}],"nextCursor":null})"));
    directory.load();
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(directory.entry(QStringLiteral("group:g2"))->unreadCount(), qint64(4));
}

void ChatLoadsTest::directoryFailureKeepsTheDirectory()
{
    Server s;
    s.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(
            200,
            fixtureObject(
                R"({"items":[{"id":"u2","kind":"direct","title":"李老师"}],"nextCursor":null})"));
    ChatDirectory directory;
    directory.setGet(s.get);
    directory.load();
    QTRY_VERIFY(directory.entry(QStringLiteral("direct:u2")));
    QTRY_VERIFY(!directory.isLoading());
    // Created after the good load has ended, so its count covers the failing load alone and must
    // stay 0.
    QSignalSpy changed(&directory, &ChatDirectory::changed);
    s.server.on("GET", QStringLiteral("/api/chat/conversations")).reply(500, R"({"error":"down"})");
    directory.load();
    QTRY_COMPARE(s.server.count("GET", QStringLiteral("/api/chat/conversations")), 2);
    QTRY_VERIFY(!directory.isLoading());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(directory.entries().size(), qsizetype(1));
    QCOMPARE(directory.entry(QStringLiteral("direct:u2"))->title(), QStringLiteral("李老师"));
}

void ChatLoadsTest::pagesFollowTheCursor()
{
    Server s;
    // Counts the requests for the newest page. The responder raises it and the test waits on it
    // further down.
    int newest = 0;
    s.server.on("GET", QStringLiteral("/api/chat/messages")).respond([&](const RecordedRequest& request) {
        const QString cursor = cursorOf(request);
        if (cursor == QLatin1String("0")) {
            ++newest;
            // The first answer sets the cursor to 40. The second names 40 again, as a string,
            // after the older page has ended the walk, so it would show if a reload moved the
            // cursor back.
            return newest == 1
                ? page(
                    R"({"items":[{"id":"n1","createdAt":"2024-05-03T01:00:00Z"}],"nextCursor":40})")
                : page(
                    R"({"items":[{"id":"n2","createdAt":"2024-05-03T02:00:00Z"}],"nextCursor":"40"})");
        }
        if (cursor == QLatin1String("40"))
            return page(
                R"({"items":[{"id":"o1","createdAt":"2024-05-02T01:00:00Z"}],"nextCursor":null})");
        // No expected request gets here. A wrong cursor would receive 999, which then shows in the
        // cursor checks or in the list of requests at the end.
        return page(R"({"items":[],"nextCursor":999})");
    });
    ChatMessagePages pages;
    pages.setGet(s.get);
    QSignalSpy ended(&pages, &ChatMessagePages::loadEnded);
    // No older page before the first one has come.
    pages.load(QStringLiteral("group"), QStringLiteral("g1"), true);
    // The outer optional is empty as long as no page has come. Once one has, the inner optional
    // holds the cursor of the next older page, or is empty when there is none.
    QCOMPARE(pages.cursor(kKey), Cursor());
    pages.load(QStringLiteral("group"), QStringLiteral("g1"));
    QTRY_COMPARE(pages.cursor(kKey), Cursor(40));
    // The first page is a new store: told as a reset.
    QCOMPARE(ended.count(), 1);
    // The second signal argument carries the store's change, wrapped in a QVariant by the spy.
    QVERIFY(ended.at(0).at(1).value<ConversationMessageStore::Change>().reset);
    QVERIFY(pages.hasOlder(kKey));
    // This request carries cursor 40. Its answer has a null nextCursor, so the outer optional
    // stays set and the inner one becomes empty.
    pages.load(QStringLiteral("group"), QStringLiteral("g1"), true);
    QTRY_COMPARE(pages.cursor(kKey), Cursor(std::in_place, std::nullopt));
    QVERIFY(!pages.hasOlder(kKey));
    // The newest page again merges without moving the cursor back.
    pages.load(QStringLiteral("group"), QStringLiteral("g1"));
    // newest rises when the server takes the request, before the client has the answer, so the end
    // of loading is awaited as well.
    QTRY_COMPARE(newest, 2);
    QTRY_VERIFY(!pages.isLoading(kKey));
    QCOMPARE(pages.cursor(kKey), Cursor(std::in_place, std::nullopt));
    // The messages stand by time, not by arrival: o1 came second but is from the day before n1.
    QCOMPARE(idsOf(pages.messages(kKey)), (QStringList{"o1", "n1", "n2"}));
    // Without an older cursor no older request goes out.
    pages.load(QStringLiteral("group"), QStringLiteral("g1"), true);
    s.server.fence();
    QStringList cursors;
    for (const RecordedRequest& request :
         s.server.requestsTo("GET", QStringLiteral("/api/chat/messages")))
        cursors << cursorOf(request);
    // Five load() calls made three requests. The older-page calls at the start and at the end sent
    // nothing, for want of a cursor.
    QCOMPARE(cursors, (QStringList{"0", "40", "0"}));
}

void ChatLoadsTest::newestPageLoadsOnceMoreAndOlderOnesAreDropped()
{
    Server s;
    s.server.on("GET", QStringLiteral("/api/chat/messages")).stream();
    ChatMessagePages pages;
    pages.setGet(s.get);
    QSignalSpy started(&pages, &ChatMessagePages::loadStarted);
    pages.load(QStringLiteral("group"), QStringLiteral("g1"));
    QTRY_COMPARE(s.server.streams().size(), 1);
    QCOMPARE(started.count(), 1);
    QVERIFY(pages.isLoading(kKey) && pages.isLoadingAny());
    // The rerun will offer cursor 7 where the first answer says null, so the final cursor shows
    // which of the two was kept.
    s.server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(
            200,
            fixtureObject(
                R"({"items":[{"id":"n2","createdAt":"2024-05-02T00:00:00Z"}],"nextCursor":7})"));
    // Two calls for the newest page fold into one rerun. The older-page call after them is
    // dropped, not queued, so it adds no third request.
    pages.load(QStringLiteral("group"), QStringLiteral("g1"));
    pages.load(QStringLiteral("group"), QStringLiteral("g1"));
    pages.load(QStringLiteral("group"), QStringLiteral("g1"), true);
    s.server.fence();
    QCOMPARE(s.server.count("GET", QStringLiteral("/api/chat/messages")), 1);
    s.server.lastStream()->send(
        R"({"items":[{"id":"n1","createdAt":"2024-05-01T00:00:00Z"}],"nextCursor":null})");
    s.server.lastStream()->close();
    QTRY_COMPARE(s.server.count("GET", QStringLiteral("/api/chat/messages")), 2);
    QTRY_VERIFY(!pages.isLoading(kKey));
    s.server.fence();
    QCOMPARE(s.server.count("GET", QStringLiteral("/api/chat/messages")), 2);
    // loadStarted follows the requests, not the calls: four calls, two starts.
    QCOMPARE(started.count(), 2);
    QCOMPARE(idsOf(pages.messages(kKey)), (QStringList{"n1", "n2"}));
    // The first page said there is no older one; the rerun of the newest page does not change it.
    QCOMPARE(pages.cursor(kKey), Cursor(std::in_place, std::nullopt));
    // A stored message merges into a loaded conversation only.
    QVERIFY(pages.merge(kKey, fixtureObject(R"({"id":"n3","createdAt":"2024-05-03T00:00:00Z"})")));
    // No page of g9 was ever loaded, so merge refuses the message and returns false.
    QVERIFY(!pages.merge(QStringLiteral("group:g9"), fixtureObject(R"({"id":"x"})")));
    QCOMPARE(idsOf(pages.messages(kKey)), (QStringList{"n1", "n2", "n3"}));
}

void ChatLoadsTest::pagesEncodeIdsAndNeedAClient()
{
    Server s;
    s.server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(200, fixtureObject(R"({"items":[],"nextCursor":null})"));
    ChatMessagePages pages;
    QSignalSpy started(&pages, &ChatMessagePages::loadStarted);
    // setGet has not been called yet, so these calls end without a signal and without leaving a
    // loading state behind.
    pages.load(QStringLiteral("direct"), QStringLiteral("u2"));
    pages.load(QStringLiteral("direct"), QString());
    QCOMPARE(started.count(), 0);
    QVERIFY(!pages.isLoadingAny());
    pages.setGet(s.get);
    // The id is made of characters with a meaning in a query: unencoded, & would split the value,
    // # would end the query, + would read as a space and % would open an escape.
    pages.load(QStringLiteral("direct"), QStringLiteral("a b&#+%群"));
    QTRY_COMPARE(s.server.count("GET", QStringLiteral("/api/chat/messages")), 1);
    // The raw path is compared, as a decoded one would hide the encoding. The space becomes +,
    // then & is %26, # is %23, + is %2B, % is %25, and 群 its three UTF-8 bytes. A newest page is
    // asked for with cursor=0.
    QCOMPARE(s.rawPaths("GET", QStringLiteral("/api/chat/messages")),
             QStringList{
                 "/api/chat/"
                 "messages?kind=direct&conversationId=a+b%26%23%2B%25%E7%BE%A4&limit=40&cursor=0"});
}

void ChatLoadsTest::contextLoadsOnceMoreAndKeepsWhatFailed()
{
    Server s;
    s.server.on("GET", QStringLiteral("/api/chat/context"))
        .replyJson(200, fixtureObject(R"({"members":[{"id":"u2","name":"李老师"}]})"));
    ChatGroupContexts contexts;
    contexts.setGet(s.get);
    QSignalSpy changed(&contexts, &ChatGroupContexts::changed);
    // One call sends a request for each tab. All three get the same answer here, and each arrival
    // is a change of its own.
    contexts.loadAll(QStringLiteral("g 1"));
    QTRY_COMPARE(changed.count(), 3);
    QTRY_VERIFY(!contexts.isLoading());
    QVERIFY(s.rawPaths("GET", QStringLiteral("/api/chat/context"))
                .contains("/api/chat/context?kind=group&conversationId=g+1&tab=student"));
    const JsonObject* members = contexts.context(ChatContextTab::members, QStringLiteral("g 1"));
    QVERIFY(members);
    QCOMPARE(field(*members, "members").as_array().size(), std::size_t(1));
    // loaded() gives the contexts held for one tab, here that of the single group.
    QCOMPARE(contexts.loaded(ChatContextTab::student).size(), std::size_t(1));

    // Asked twice while one runs: once more; a failure keeps the context.
    s.server.on("GET", QStringLiteral("/api/chat/context")).stream();
    contexts.load(ChatContextTab::members, QStringLiteral("g 1"));
    QTRY_COMPARE(s.server.streams().size(), 1);
    // Set while the first request is still open, so the stream can succeed and only the rerun
    // meets the 500.
    s.server.on("GET", QStringLiteral("/api/chat/context")).reply(500, R"({"error":"down"})");
    contexts.load(ChatContextTab::members, QStringLiteral("g 1"));
    contexts.load(ChatContextTab::members, QStringLiteral("g 1"));
    QVERIFY(contexts.isLoading());
    s.server.lastStream()->send(
        R"({"members":[{"id":"u2","name":"李老师"},{"id":"u3","name":"王同学"}]})");
    s.server.lastStream()->close();
    // Three requests from loadAll, one streamed and one rerun for the two calls make 5.
    QTRY_COMPARE(s.server.count("GET", QStringLiteral("/api/chat/context")), 5);
    QTRY_VERIFY(!contexts.isLoading());
    s.server.fence();
    QCOMPARE(s.server.count("GET", QStringLiteral("/api/chat/context")), 5);
    // The streamed answer replaced the context; the failed rerun left it as it was.
    QCOMPARE(changed.count(), 4);
    // Fetched again, because the earlier pointer belongs to the context that the streamed answer
    // has replaced.
    members = contexts.context(ChatContextTab::members, QStringLiteral("g 1"));
    QVERIFY(members);
    QCOMPARE(field(*members, "members").as_array().size(), std::size_t(2));
    // The client is set here, so it is the empty group id alone that keeps this load from
    // starting.
    contexts.load(ChatContextTab::materials, QString());
    QVERIFY(!contexts.isLoading());
}

void ChatLoadsTest::resetDropsWhatRunningLoadsBring()
{
    Server s;
    s.server.on("GET", QStringLiteral("/api/chat/conversations")).stream();
    s.server.on("GET", QStringLiteral("/api/chat/messages")).stream();
    s.server.on("GET", QStringLiteral("/api/chat/context")).stream();
    ChatDirectory directory;
    ChatMessagePages pages;
    ChatGroupContexts contexts;
    directory.setGet(s.get);
    pages.setGet(s.get);
    contexts.setGet(s.get);
    directory.load();
    pages.load(QStringLiteral("group"), QStringLiteral("g1"));
    contexts.load(ChatContextTab::members, QStringLiteral("g1"));
    // All three requests must be open on the server before the resets, or there would be no
    // running load to drop.
    QTRY_COMPARE(s.server.streams().size(), 3);
    // Another user: what the running loads bring lands nowhere.
    directory.reset();
    pages.reset();
    contexts.reset();
    // Loading ends with the reset itself, though the answers are still open. Otherwise the next
    // load() would be taken as a rerun of the old one.
    QVERIFY(!directory.isLoading() && !pages.isLoadingAny() && !contexts.isLoading());
    // The late answers are well formed and carry the id "old", so one that still landed would be
    // seen. The items entry has both kind and createdAt and so serves as conversation and as
    // message.
    for (FakeStream* stream : s.server.streams()) {
        if (stream->request().rawPath.startsWith("/api/chat/context"))
            stream->send(R"({"members":[{"id":"old"}]})");
        else
            stream->send(
                R"({"items":[{"id":"old","kind":"group","createdAt":"2024-05-01T00:00:00Z"}],"nextCursor":9})");
        stream->close();
    }
    // The new user's loads, answered after those.
    s.server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(200,
                   fixtureObject(R"({"items":[{"id":"new","kind":"group"}],"nextCursor":null})"));
    s.server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(
            200,
            fixtureObject(
                R"({"items":[{"id":"new","createdAt":"2024-05-02T00:00:00Z"}],"nextCursor":null})"));
    s.server.on("GET", QStringLiteral("/api/chat/context"))
        .replyJson(200, fixtureObject(R"({"members":[]})"));
    // Created after the resets, so those are not counted, but before the wait below, so a change
    // brought by an old answer would push the count above 1.
    QSignalSpy directoryChanged(&directory, &ChatDirectory::changed);
    QSignalSpy contextChanged(&contexts, &ChatGroupContexts::changed);
    directory.load();
    pages.load(QStringLiteral("group"), QStringLiteral("g1"));
    contexts.load(ChatContextTab::members, QStringLiteral("g1"));
    QTRY_VERIFY(!directory.isLoading() && !pages.isLoadingAny() && !contexts.isLoading());
    QCOMPARE(directoryChanged.count(), 1);
    QCOMPARE(contextChanged.count(), 1);
    QCOMPARE(directory.entries().keys(), QStringList{QStringLiteral("group:new")});
    QCOMPARE(idsOf(pages.messages(kKey)), QStringList{QStringLiteral("new")});
    // The old answer carried cursor 9, so an empty inner cursor shows that only the new page was
    // used.
    QCOMPARE(pages.cursor(kKey), Cursor(std::in_place, std::nullopt));
    // The old context had one member. The empty list is the new answer, and the change counted
    // above shows that it arrived.
    QVERIFY(field(*contexts.context(ChatContextTab::members, QStringLiteral("g1")), "members")
                .as_array()
                .empty());
}

// Takes the place of a main function, so a caller can run this class along with others. The caller
// must have created the Qt application object, as the waits need an event loop. The result is 0
// when all tests pass.
int runChatLoadsTest(int argc, char** argv)
{
    ChatLoadsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_loads_test.moc"
