/*
 * Runs RealtimeClient against a fake HTTP server and checks its requests, the events it hands on,
 * its cursor file, its reconnects and its shutdown. Most tests build a Harness, which owns server
 * and client and records each callback in lists, then start the client, wait for a stream to open,
 * send blocks and compare the lists. Since the work is asynchronous, tests wait for a closing
 * event, a new stream or a closed connection before they check that something did not happen.
 * Pauses and cursor writes can be replaced through the options, so a test can record them or hold
 * them open with a Gate. The cursor file is shared by the tests and therefore removed before each
 * one.
 */
#include "core/api/api_exceptions.h"
#include "core/realtime/realtime_client.h"
#include "core/storage/app_folders.h"
#include "fake_platform_server.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace taliro;
using namespace taliro::testing;
using namespace std::chrono_literals;

namespace {

// One complete block with its closing empty line. The id goes into the JSON unescaped, so it must
// not contain quotes or backslashes.
QByteArray block(const QByteArray& eventId)
{
    return "data: {\"eventId\":\"" + eventId + "\",\"businessType\":\"tasks\"}\n\n";
}

QString cursorPath()
{
    return QDir(storage::userDataFolder()).filePath(QStringLiteral("realtime.cursor"));
}

// Writes the bytes unchanged, without text mode, so rows can contain line breaks and UTF-8. The
// file is closed on return, before a client reads it.
void writeCursor(const QByteArray& content)
{
    QFile file(cursorPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A signal that an injected pause or cursor write waits for, so a test decides when it ends.
// `passed` counts the waits that ended; the code after a wait runs before a test sees it grow.
class Gate : public QObject
{
    Q_OBJECT
public:
    int passed = 0;
Q_SIGNALS:
    void opened();
};

// The QPointer is copied into the coroutine and becomes null if the gate is destroyed, hence the
// second check before counting. A signal emitted before the wait begins is not remembered.
QCoro::Task<void> waitFor(QPointer<Gate> gate)
{
    if (!gate)
        co_return;
    co_await qCoro(gate.data(), &Gate::opened);
    if (gate)
        ++gate->passed;
}

// Finishes without suspending, so a client given this as its pause goes on at once and the test
// needs no real time.
QCoro::Task<void> noPause()
{
    co_return;
}

// The coroutine runs up to the timer as soon as it is called, and callers drop the returned task.
// The counter must therefore outlive the wait, as must the owner of the waits if there is one.
QCoro::Task<void> countAfterTimer(std::chrono::milliseconds delay, net::OwnedWaits* waits,
                                  int* resumed)
{
    co_await net::TimerElapsed(delay, waits);
    ++*resumed;
}

// A cursor store that starts out empty and whose writes last until the test opens the gate.
class GatedCursor final : public RealtimeCursorStore
{
public:
    QString load() override { return {}; }
    QCoro::Task<void> save(QString id) override
    {
        // Recorded before the wait, so a test can tell that a write has begun while it is still
        // pending.
        saved.push_back(id);
        co_await waitFor(&gate);
    }
    Gate gate;
    QStringList saved;
};

// Short pauses let the reconnect tests run against real timers without slowing the run. The
// remaining options keep their defaults.
RealtimeClientOptions fastOptions()
{
    RealtimeClientOptions options;
    options.firstPause = 5ms;
    options.maxPause = 20ms;
    return options;
}

// A client against a fake platform with an event stream, recording every callback.
struct Harness
{
    explicit Harness(RealtimeClientOptions options = fastOptions())
    {
        // The default answer is an open stream. Tests that need failures register another answer
        // for the same route before they start the client.
        server.on("GET", "/api/events").stream();
        // The callbacks capture this, so the harness has to stay where it was built for as long as
        // the client exists.
        client = std::make_unique<RealtimeClient>(
            [this] {
                // The client asks for the address once per attempt, which makes this counter a
                // count of attempts, including those that never reach the server.
                ++baseUrlCalls;
                return baseUrl.isEmpty() ? server.baseUrl() : baseUrl;
            },
            [this] { return cookie; },
            [this](const RealtimeEvent& event) {
                // Recorded before the handler runs, so an event whose handler throws, stops the
                // client or destroys it still appears in the list.
                events.push_back(event.eventId());
                if (onEvent)
                    onEvent(event);
            },
            [this](bool connected) { connection.push_back(connected); },
            [this](const AppException& error) {
                errors.push_back(error.message());
                // Only connection errors carry a status. An exception from a handler adds a
                // message but no status, so the two lists can differ in length.
                if (const auto* failure = dynamic_cast<const RealtimeConnectionException*>(&error))
                    statuses.push_back(failure->status());
            },
            std::move(options));
    }

    // Counts the streams opened so far, closed ones included: after one reconnect the number to
    // wait for is 2. Runs the event loop meanwhile and gives up after Qt's default timeout.
    bool waitForStreams(int count)
    {
        return QTest::qWaitFor([&] { return server.streams().size() >= count; });
    }
    // Returns at once if the id is already listed, so it cannot be used to wait for a second
    // delivery of the same id.
    bool waitForEvent(const QString& id)
    {
        return QTest::qWaitFor([&] { return events.contains(id); });
    }

    FakePlatformServer server;
    // Empty means the address of the fake server.
    QString baseUrl;
    QString cookie = QStringLiteral("sid=abc");
    int baseUrlCalls = 0;
    QStringList events;
    QList<bool> connection;
    QStringList errors;
    QList<int> statuses;
    std::function<void(const RealtimeEvent&)> onEvent;
    // Declared last and so destroyed first, while the server and the lists its callbacks use still
    // exist.
    std::unique_ptr<RealtimeClient> client;
};

}  // namespace

class RealtimeClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void request_data();
    void request();
    void blocks_data();
    void blocks();
    void crLfSplitAcrossChunksIsOneLineEnd();
    void characterSplitAcrossChunks();
    void cursorSavedBeforeEventHandedOn();
    void duplicateAfterReconnectDeliveredOnce();
    void seenIdsKeepTheLast500_data();
    void seenIdsKeepTheLast500();
    void unfinishedLastBlockNotDelivered();
    void newClientResumesFromCursorFile();
    void pausesDoubleUpToTheCap();
    void pauseResetsAfterCleanEnd();
    void nonOkStatusIsReported_data();
    void nonOkStatusIsReported();
    void unreachableServerIsRetried();
    void oversizedInputReconnects_data();
    void oversizedInputReconnects();
    void throwingHandlerFailsTheStream();
    void stopDuringPauseMakesNoRequest();
    void stopDuringCursorWriteIsQuiet();
    void stopFromHandlerDropsTheRest();
    void destroyedWhileStreamingOrFromHandler();
    void startWhileRunningDoesNothing();
    void ownedWaitsEndAtOnceAndOnlyOnce();
};

// QTest calls this before each test function and each data row. A cursor left by an earlier test
// would make the next client resume from it.
void RealtimeClientTest::init()
{
    QFile::remove(cursorPath());
}

void RealtimeClientTest::request_data()
{
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<QString>("cookie");
    QTest::addColumn<QByteArray>("cursor");
    QTest::addColumn<QString>("rawPath");
    QTest::addColumn<QByteArray>("lastEventIdHeader");

    QTest::newRow("no cursor") << ""
                               << "sid=abc" << QByteArray() << "/api/events" << QByteArray();
    QTest::newRow("trailing slashes removed")
        << "///"
        << "sid=abc" << QByteArray() << "/api/events" << QByteArray();
    // The surrounding blanks and the line feed must vanish from both the query and the header.
    QTest::newRow("cursor trimmed")
        << "/"
        << "sid=abc" << QByteArray("  77 \n") << "/api/events?lastEventId=77" << QByteArray("77");
    // The query is percent-encoded byte by byte, so the two UTF-8 bytes of the accented letter
    // become %C3%A9 and the plus becomes %2B. The header carries the same id as raw UTF-8.
    QTest::newRow("cursor encoded as query component")
        << ""
        << "sid=abc" << QByteArray("a b+c/\xC3\xA9&x=1#")
        << "/api/events?lastEventId=a%20b%2Bc%2F%C3%A9%26x%3D1%23"
        << QByteArray("a b+c/\xC3\xA9&x=1#");
    QTest::newRow("no cookie header without cookie")
        << ""
        << "" << QByteArray() << "/api/events" << QByteArray();
    // A line break would end the header early; the id still travels in the query.
    QTest::newRow("id with a line break only in the query")
        << ""
        << "sid=abc" << QByteArray("a\r\nX-Evil: 1")
        << "/api/events?lastEventId=a%0D%0AX-Evil%3A%201" << QByteArray();
}

void RealtimeClientTest::request()
{
    QFETCH(QString, baseSuffix);
    QFETCH(QString, cookie);
    QFETCH(QByteArray, cursor);
    QFETCH(QString, rawPath);
    QFETCH(QByteArray, lastEventIdHeader);

    // Written before the harness builds the client, so it is on disk whenever the client reads it.
    // An empty value means no file at all.
    if (!cursor.isEmpty())
        writeCursor(cursor);
    Harness h;
    h.baseUrl = h.server.baseUrl() + baseSuffix;
    h.cookie = cookie;
    h.client->start();
    QVERIFY(h.waitForStreams(1));

    const RecordedRequest request = h.server.lastStream()->request();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.rawPath, rawPath);
    QCOMPARE(request.header("Accept"), QByteArray("text/event-stream"));
    QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    // Presence is checked apart from the value, since a header sent with an empty value must not
    // pass for a missing one.
    QCOMPARE(request.hasHeader("Cookie"), !cookie.isEmpty());
    QCOMPARE(request.header("Cookie"), cookie.toUtf8());
    QCOMPARE(request.hasHeader("Last-Event-ID"), !lastEventIdHeader.isEmpty());
    QCOMPARE(request.header("Last-Event-ID"), lastEventIdHeader);
    // The server knows of the stream before the client has handled the answer, so the connected
    // callback may still be on its way.
    QTRY_COMPARE(h.connection, QList<bool>{true});
}

void RealtimeClientTest::blocks_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no event line is a business update")
        << QByteArray("data: {\"eventId\":\"a\"}\n\n") << QStringList{"a"};
    QTest::newRow("business-update")
        << QByteArray("event: business-update\ndata: {\"eventId\":\"a\"}\n\n") << QStringList{"a"};
    // The first block has a usable eventId and the second a stream id, so only their types can be
    // the reason for dropping them.
    QTest::newRow("other event type dropped despite data") << QByteArray(
        "event: keep-alive\ndata: {\"eventId\":\"a\"}\n\nevent: ping\ndata: {}\nid: 2\n\n")
                                                           << QStringList{};
    QTest::newRow("two data lines joined")
        << QByteArray("data: {\"eventId\":\ndata: \"a\"}\n\n") << QStringList{"a"};
    // With a line feed between them 1 and 2 are two tokens and the JSON is invalid. Glued together
    // they would read as 12 and pass for an id.
    QTest::newRow("joined with a line feed, not glued")
        << QByteArray("data: {\"eventId\":1\ndata: 2}\n\n") << QStringList{};
    // The id line of the block stands in when the JSON has no eventId.
    QTest::newRow("stream id used without eventId")
        << QByteArray("id: 41\ndata: {\"businessType\":\"x\"}\n\n") << QStringList{"41"};
    QTest::newRow("id does not carry over to the next block")
        << QByteArray("id: 41\ndata: {}\n\ndata: {\"businessType\":\"x\"}\n\n")
        << QStringList{"41"};
    QTest::newRow("lone CR line ends")
        << QByteArray("data: {\"eventId\":\"a\"}\r\rdata: {\"eventId\":\"b\"}\r\r")
        << QStringList{"a", "b"};
    QTest::newRow("CRLF line ends")
        << QByteArray("data: {\"eventId\":\"a\"}\r\n\r\n") << QStringList{"a"};
    QTest::newRow("comments and unknown fields")
        << QByteArray(": hi\nretry: 1\ndata: {\"eventId\":\"a\"}\n\n") << QStringList{"a"};
    // Covers text that is not JSON, JSON that is not an object, a blank id and no id at all.
    QTest::newRow("unusable data dropped")
        << QByteArray("data: not json\n\ndata: [1]\n\ndata: {\"eventId\":\" \"}\n\ndata: {}\n\n")
        << QStringList{};
    QTest::newRow("same id twice in one stream")
        << block("a") + block("b") + block("a") << QStringList{"a", "b"};
}

void RealtimeClientTest::blocks()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, expected);

    Harness h;
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    h.server.lastStream()->send(stream);
    // Everything before the closing event has been read once it arrives.
    h.server.lastStream()->send(block("end"));
    QVERIFY(h.waitForEvent("end"));
    QCOMPARE(h.events, expected + QStringList{"end"});
    // Dropped blocks are skipped silently: they neither reach the error callback nor end the
    // stream.
    QVERIFY(h.errors.isEmpty());
}

void RealtimeClientTest::crLfSplitAcrossChunksIsOneLineEnd()
{
    Harness h;
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    // The first event proves the first chunk (ending in CR) was read before the LF is sent.
    h.server.lastStream()->send(block("first") + "data: {\"eventId\":\r");
    QVERIFY(h.waitForEvent("first"));
    // Taken as a line end of its own, the leading LF would close the block after its first half,
    // and "joined" would never arrive.
    h.server.lastStream()->send("\ndata: \"joined\"}\r\n\r\n" + block("end"));
    QVERIFY(h.waitForEvent("end"));
    QCOMPARE(h.events, (QStringList{"first", "joined", "end"}));
}

void RealtimeClientTest::characterSplitAcrossChunks()
{
    Harness h;
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    // The first character is E4 B8 AD in UTF-8. This chunk stops after two of its bytes and the
    // next one begins with the third.
    h.server.lastStream()->send(block("first") + "data: {\"eventId\":\"\xE4\xB8");
    QVERIFY(h.waitForEvent("first"));
    h.server.lastStream()->send("\xAD\xE6\x96\x87\"}\n\n");
    QTRY_COMPARE(h.events, (QStringList{"first", QStringLiteral("中文")}));
}

void RealtimeClientTest::cursorSavedBeforeEventHandedOn()
{
    Harness h;
    QStringList cursorDuringHandler;
    // Reads the file at the moment of delivery. Both blocks are sent together, so finding e1
    // during the first call shows that each id is written just before its own event, not once per
    // chunk.
    h.onEvent = [&](const RealtimeEvent&) {
        QFile file(cursorPath());
        cursorDuringHandler.push_back(
            file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
    };
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    h.server.lastStream()->send(block("e1") + block("e2"));
    QTRY_COMPARE(h.events, (QStringList{"e1", "e2"}));
    QCOMPARE(cursorDuringHandler, (QStringList{"e1", "e2"}));
    QCOMPARE(h.client->lastEventId(), QString("e2"));
    // Proves that the file lies below the scratch folder that main puts into APPDATA.
    QCOMPARE(cursorPath(),
             QDir(qEnvironmentVariable("APPDATA")).filePath("TaliroNative/realtime.cursor"));
}

void RealtimeClientTest::duplicateAfterReconnectDeliveredOnce()
{
    Harness h;
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    h.server.lastStream()->send(block("a"));
    QVERIFY(h.waitForEvent("a"));
    h.server.lastStream()->close();

    QVERIFY(h.waitForStreams(2));
    const RecordedRequest again = h.server.lastStream()->request();
    QCOMPARE(again.header("Last-Event-ID"), QByteArray("a"));
    QCOMPARE(again.rawPath, QString("/api/events?lastEventId=a"));
    // The server repeats a, as it may after a resume. The client must remember the ids it has seen
    // across connections to drop it.
    h.server.lastStream()->send(block("a") + block("b") + block("end"));
    QVERIFY(h.waitForEvent("end"));
    QCOMPARE(h.events, (QStringList{"a", "b", "end"}));
    QCOMPARE(h.connection, (QList<bool>{true, false, true}));
    QVERIFY(h.errors.isEmpty());
}

void RealtimeClientTest::seenIdsKeepTheLast500_data()
{
    QTest::addColumn<int>("distinct");
    QTest::addColumn<bool>("firstAcceptedAgain");
    QTest::newRow("500 distinct: first still known") << 500 << false;
    QTest::newRow("501 distinct: first forgotten") << 501 << true;
}

// With 500 ids e0 is the oldest one still remembered and its repeat is dropped. With 501, e500
// pushes e0 out and the repeat is delivered again.
void RealtimeClientTest::seenIdsKeepTheLast500()
{
    QFETCH(int, distinct);
    QFETCH(bool, firstAcceptedAgain);

    Harness h;
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    QByteArray stream;
    QStringList expected;
    for (int i = 0; i < distinct; ++i) {
        stream += block("e" + QByteArray::number(i));
        expected.push_back(QStringLiteral("e%1").arg(i));
    }
    // The newest id is still known either way.
    stream += block("e0") + block("e" + QByteArray::number(distinct - 1)) + block("end");
    if (firstAcceptedAgain)
        expected.push_back("e0");
    expected.push_back("end");
    h.server.lastStream()->send(stream);
    QVERIFY(h.waitForEvent("end"));
    QCOMPARE(h.events, expected);
}

void RealtimeClientTest::unfinishedLastBlockNotDelivered()
{
    Harness h;
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    // Only the data line is ended; the empty line that would complete the block is missing when
    // the stream closes.
    h.server.lastStream()->send("data: {\"eventId\":\"lost\"}\n");
    h.server.lastStream()->close();
    // The clean end is followed by a new attempt, which does not resume after the lost block.
    QVERIFY(h.waitForStreams(2));
    QVERIFY(h.events.isEmpty());
    QVERIFY(!h.server.lastStream()->request().hasHeader("Last-Event-ID"));
    QTRY_COMPARE(h.connection, (QList<bool>{true, false, true}));
    QVERIFY(h.errors.isEmpty());
}

void RealtimeClientTest::newClientResumesFromCursorFile()
{
    {
        Harness first;
        first.client->start();
        QVERIFY(first.waitForStreams(1));
        first.server.lastStream()->send(block("from-first-account"));
        QVERIFY(first.waitForEvent("from-first-account"));
    }
    QFile file(cursorPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds the bare id, without a line end.
    QCOMPARE(file.readAll(), QByteArray("from-first-account"));

    Harness second;
    // The cursor is not tied to the cookie: a client with another session still resumes from the
    // id stored by the first.
    second.cookie = "sid=other";
    second.client->start();
    QVERIFY(second.waitForStreams(1));
    QCOMPARE(second.server.lastStream()->request().header("Last-Event-ID"),
             QByteArray("from-first-account"));
    // A fresh client has no seen ids: the resumed event itself is accepted once more.
    second.server.lastStream()->send(block("from-first-account"));
    QVERIFY(second.waitForEvent("from-first-account"));
}

void RealtimeClientTest::pausesDoubleUpToTheCap()
{
    QList<qint64> pauses;
    // The pause callback has to exist before the client that it stops, so it goes through this
    // pointer, which is set before start.
    RealtimeClient* client = nullptr;
    RealtimeClientOptions options;  // production pauses, waited for by no one
    // Seven pauses are recorded: 2000 doubles to 16000, and the next step of 32000 is cut to the
    // cap of 30000.
    options.pause = [&](std::chrono::milliseconds pause) {
        pauses.push_back(pause.count());
        // The injected pause takes no time, so without this stop the client would go on retrying.
        if (pauses.size() == 7)
            client->stop();
        return noPause();
    };
    Harness h(options);
    h.server.on("GET", "/api/events").reply(503);
    client = h.client.get();
    h.client->start();
    QTRY_COMPARE(pauses.size(), 7);
    QCOMPARE(pauses, (QList<qint64>{2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    QCOMPARE(h.server.count("GET", "/api/events"), 7);
    QCOMPARE(h.errors.size(), 7);
}

void RealtimeClientTest::pauseResetsAfterCleanEnd()
{
    QList<qint64> pauses;
    RealtimeClient* client = nullptr;
    RealtimeClientOptions options;
    options.pause = [&](std::chrono::milliseconds pause) {
        pauses.push_back(pause.count());
        if (pauses.size() == 4)
            client->stop();
        return noPause();
    };
    Harness h(options);
    FakeRoute& route = h.server.on("GET", "/api/events");
    // Answers queued with then() are used up one by one; after these two the route falls back to
    // the stream set by the harness.
    route.then(FakeResponse{503, {}, {}}).then(FakeResponse{503, {}, {}});
    bool closedOnce = false;
    connect(&h.server, &FakePlatformServer::streamOpened, this, [&](FakeStream* stream) {
        if (closedOnce)
            return;
        closedOnce = true;
        // Queued before the stream is closed, so the attempt that follows the clean end meets this
        // failure instead of another stream.
        route.then(FakeResponse{503, {}, {}});
        stream->close();
    });
    client = h.client.get();
    h.client->start();
    QTRY_COMPARE(pauses.size(), 4);
    // fail, fail, clean end, fail
    QCOMPARE(pauses, (QList<qint64>{2000, 4000, 2000, 4000}));
}

void RealtimeClientTest::nonOkStatusIsReported_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("503") << 503;
    QTest::newRow("401") << 401;
    QTest::newRow("404") << 404;
    QTest::newRow("302") << 302;
}

void RealtimeClientTest::nonOkStatusIsReported()
{
    QFETCH(int, status);
    Harness h;
    FakeResponse answer{status, {}, "{\"error\":\"no\"}"};
    // Nothing is expected to listen at the target, so a client that followed the redirect would
    // report a connection failure instead of status 302.
    if (status == 302)
        answer.headers.emplace_back("Location", "http://127.0.0.1:1/elsewhere");
    h.server.on("GET", "/api/events").then(answer);
    h.client->start();
    // The attempt after the pause gets the stream.
    QVERIFY(h.waitForStreams(1));
    QCOMPARE(h.errors, QStringList{QStringLiteral("SSE connection failed: HTTP %1").arg(status)});
    QCOMPARE(h.statuses, QList<int>{status});
    // The refused attempt reports false although the client was never connected; the retry then
    // reports true.
    QTRY_COMPARE(h.connection, (QList<bool>{false, true}));
    QCOMPARE(h.server.count("GET", "/api/events"), 2);
}

void RealtimeClientTest::unreachableServerIsRetried()
{
    Harness h;
    h.baseUrl = QStringLiteral("http://127.0.0.1:1");
    h.client->start();
    // At least two, not exactly two: with pauses of a few milliseconds more attempts may fail
    // before the check runs.
    QTRY_VERIFY(h.errors.size() >= 2);
    QVERIFY(!h.errors.first().isEmpty());
    // No HTTP answer arrived, so the error carries status 0.
    QCOMPARE(h.statuses.first(), 0);
    QVERIFY(!h.connection.contains(true));
    QVERIFY(h.baseUrlCalls >= 2);
}

// A maxLength of 0 keeps the client's default limit, which the first row exceeds by the 6
// characters of "data: ".
void RealtimeClientTest::oversizedInputReconnects_data()
{
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("error");

    QTest::newRow("line over 1 MiB") << 0 << "data: " + QByteArray(1024 * 1024, 'x')
                                     << "SSE line longer than 1048576 characters";
    QTest::newRow("short limit, line") << 64 << "data: " + QByteArray(64, 'x') + "\n\n"
                                       << "SSE line longer than 64 characters";
    // Each line has 16 characters and passes the line limit. Their data adds up instead: five
    // lines give 54 with the line feeds between them, the sixth makes it 65, over 64.
    QByteArray lines;
    for (int i = 0; i < 10; ++i)
        lines += "data: 0123456789\n";
    QTest::newRow("short limit, block of short lines")
        << 64 << lines << "SSE event longer than 64 characters";
}

void RealtimeClientTest::oversizedInputReconnects()
{
    QFETCH(int, maxLength);
    QFETCH(QByteArray, stream);
    QFETCH(QString, error);

    RealtimeClientOptions options = fastOptions();
    if (maxLength > 0)
        options.maxLineLength = options.maxBlockLength = maxLength;
    Harness h(options);
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    // The line of "before" has 49 characters and fits even the short limit. "dropped" is
    // well-formed but comes after the failure in the same stream and must be lost with it.
    h.server.lastStream()->send(block("before") + stream + "\n\n" + block("dropped"));
    QVERIFY(h.waitForStreams(2));
    QCOMPARE(h.errors, QStringList{error});
    QCOMPARE(h.events, QStringList{"before"});
    QCOMPARE(h.server.lastStream()->request().header("Last-Event-ID"), QByteArray("before"));
    QTRY_COMPARE(h.connection, (QList<bool>{true, false, true}));
}

void RealtimeClientTest::throwingHandlerFailsTheStream()
{
    Harness h;
    h.onEvent = [](const RealtimeEvent& event) {
        // The exception leaves through the client, which reports its message as an error, gives up
        // the stream and reconnects.
        if (event.eventId() == "bad")
            throw TextException(QStringLiteral("handler failed"));
    };
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    h.server.lastStream()->send(block("bad") + block("after"));
    QVERIFY(h.waitForStreams(2));
    QCOMPARE(h.errors, QStringList{"handler failed"});
    // The cursor moved past the failed event; the rest of the old stream was not handed on.
    QCOMPARE(h.server.lastStream()->request().header("Last-Event-ID"), QByteArray("bad"));
    QCOMPARE(h.events, QStringList{"bad"});
}

void RealtimeClientTest::stopDuringPauseMakesNoRequest()
{
    // Declared before the harness, as are the recorded pauses, so both outlive the client that
    // holds the callback using them.
    Gate gate;
    QList<qint64> pauses;
    RealtimeClientOptions options = fastOptions();
    options.pause = [&](std::chrono::milliseconds pause) {
        pauses.push_back(pause.count());
        return waitFor(&gate);
    };
    Harness h(options);
    h.server.on("GET", "/api/events").reply(503);
    h.client->start();
    QTRY_COMPARE(pauses.size(), 1);
    QCOMPARE(h.errors.size(), 1);

    h.client->stop();
    // The first false comes from the failed attempt, the second from stop(), which reports at once
    // without the event loop.
    QCOMPARE(h.connection, (QList<bool>{false, false}));
    // The pause ends now; the loop resumes and must not try again.
    Q_EMIT gate.opened();
    QTRY_COMPARE(gate.passed, 1);
    QCOMPARE(h.baseUrlCalls, 1);
    QCOMPARE(pauses.size(), 1);
    QCOMPARE(h.errors.size(), 1);
    QCOMPARE(h.connection, (QList<bool>{false, false}));

    // A new start connects at once.
    h.server.on("GET", "/api/events").stream();
    // The earlier loop has ended by now, so this start makes one new attempt, the second in total.
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    QCOMPARE(h.baseUrlCalls, 2);
}

void RealtimeClientTest::stopDuringCursorWriteIsQuiet()
{
    // Shared with the client, so the test can still look at the store and open its gate after the
    // stop.
    auto cursor = std::make_shared<GatedCursor>();
    RealtimeClientOptions options = fastOptions();
    options.cursor = cursor;
    Harness h(options);
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    h.server.lastStream()->send(block("pending"));
    // The write has begun but not ended, which is the moment between saving the id and handing the
    // event on.
    QTRY_COMPARE(cursor->saved, QStringList{"pending"});

    h.client->stop();
    // The write now completes in a stopped client. The resumed code must neither deliver the event
    // nor report an error nor reconnect.
    Q_EMIT cursor->gate.opened();
    QTRY_COMPARE(cursor->gate.passed, 1);
    QVERIFY(h.events.isEmpty());
    QCOMPARE(h.connection, (QList<bool>{true, false}));
    QVERIFY(h.errors.isEmpty());
    QCOMPARE(h.baseUrlCalls, 1);
}

void RealtimeClientTest::stopFromHandlerDropsTheRest()
{
    Harness h;
    h.onEvent = [&](const RealtimeEvent&) { h.client->stop(); };
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    // Set up before the blocks are sent, so the close caused by the handler cannot be missed.
    QSignalSpy closed(h.server.lastStream(), &FakeStream::closedByPeer);
    h.server.lastStream()->send(block("one") + block("two"));
    QVERIFY(closed.wait());
    QCOMPARE(h.events, QStringList{"one"});
    // Nothing after the stop was taken, not even into the cursor.
    QCOMPARE(h.client->lastEventId(), QString("one"));
    QFile file(cursorPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("one"));
    QCOMPARE(h.connection, (QList<bool>{true, false}));
    QVERIFY(h.errors.isEmpty());
    QCOMPARE(h.baseUrlCalls, 1);
}

void RealtimeClientTest::destroyedWhileStreamingOrFromHandler()
{
    {
        Harness h;
        h.client->start();
        QVERIFY(h.waitForStreams(1));
        QTRY_COMPARE(h.connection, QList<bool>{true});
        QSignalSpy closed(h.server.lastStream(), &FakeStream::closedByPeer);
        // Destruction closes the connection but, unlike stop(), does not report false: the list
        // still holds the single true afterwards.
        h.client.reset();
        QVERIFY(closed.wait());
        QCOMPARE(h.connection, QList<bool>{true});
    }
    {
        Harness h;
        // The client is destroyed inside its own callback. The code that called the handler has to
        // notice this on return and not touch the client or go on to the second block.
        h.onEvent = [&](const RealtimeEvent&) { h.client.reset(); };
        h.client->start();
        QVERIFY(h.waitForStreams(1));
        QSignalSpy closed(h.server.lastStream(), &FakeStream::closedByPeer);
        h.server.lastStream()->send(block("one") + block("two"));
        QVERIFY(closed.wait());
        QCOMPARE(h.events, QStringList{"one"});
        QCOMPARE(h.connection, QList<bool>{true});
        QVERIFY(h.errors.isEmpty());
    }
}

void RealtimeClientTest::startWhileRunningDoesNothing()
{
    Harness h;
    h.client->start();
    h.client->start();
    QVERIFY(h.waitForStreams(1));
    h.server.lastStream()->send(block("end"));
    // The round trip gives a second request, had the second start made one, time to reach the
    // server before the requests are counted.
    QVERIFY(h.waitForEvent("end"));
    QCOMPARE(h.server.count("GET", "/api/events"), 1);
    QCOMPARE(h.baseUrlCalls, 1);
}

// What lets a destroyed client's run end without the event loop: its owner's waits resume at
// once, and the queued wake-ups that come later resume nothing a second time.
void RealtimeClientTest::ownedWaitsEndAtOnceAndOnlyOnce()
{
    net::OwnedWaits waits;
    int ended = 0;
    int elapsed = 0;
    int later = 0;
    // An hour never passes in the test, so only endAll can end this wait.
    countAfterTimer(1h, &waits, &ended);
    // Even a delay of 0 needs the event loop to fire, so this wait is still open at the next check
    // and its wake-up comes after endAll has ended it.
    countAfterTimer(0ms, &waits, &elapsed);
    QCOMPARE(ended, 0);
    // Both coroutines resume inside this call, as the counters checked right after it show without
    // the event loop running in between.
    waits.endAll();
    QCOMPARE(ended, 1);
    QCOMPARE(elapsed, 1);
    // A timer started after the ended ones fires after them: by then theirs have fired too.
    countAfterTimer(1ms, nullptr, &later);
    QTRY_COMPARE(later, 1);
    QCOMPARE(elapsed, 1);
    QCOMPARE(ended, 1);
    // The ended waits are no longer registered, so a second call resumes nothing.
    waits.endAll();
    QCOMPARE(ended, 1);
}

int runRealtimeClientTest(int argc, char** argv)
{
    RealtimeClientTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "realtime_client_test.moc"
