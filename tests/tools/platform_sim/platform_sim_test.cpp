// The platform simulator, in-process and as the executable scripts/demo starts: sign-in,
// session, bootstrap, logout, the event stream, writes and downloads.

#include "demo_simulator.h"
#include "wait_for.h"

#include "core/api/api_client.h"
#include "core/json/lenient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace taliro;
using namespace taliro::platformsim;

namespace {

// Talks plain HTTP to the platform simulator, built in the test process for most tests and started
// as a separate program for two, and checks statuses, headers, bodies and the resulting document.
// Ordinary requests go through callAt, which blocks until the reply is in; signInAt gives the
// session cookie that a test then hands to each call itself. openStream returns at once, its
// reader gathers bytes while the event loop runs, and eventIds picks the ids out of them, so
// stream checks wait with the QTRY macros. Each test function and data row gets a new simulator,
// so event ids, sessions and versions start from the same state.
const QString kDemoPassword = QStringLiteral("taliro-demo-2026");

// What is left of a reply once the reply object is gone. A default-made one stands for a request
// that got no answer in time.
struct Answer
{
    // Stays 0 without an HTTP status, a value that no expected status equals.
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // An empty body, invalid JSON and JSON that is no object, such as an array, all give an empty
    // object, so a test fails on the field it looks up and not while parsing.
    JsonObject json() const
    {
        auto value
            = tryParseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
        return value && value->is_object() ? value->get_object() : JsonObject();
    }
    // HTTP header names have no fixed case, so they are compared without it. The first match wins,
    // and an absent header gives an empty array, which signInAnswers reads as "no cookie was set".
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// An open event stream and everything it has delivered so far.
struct StreamReader
{
    // Owns the connection: destroying the reader drops the stream from the client's side.
    std::unique_ptr<QNetworkReply> reply;
    // Only ever appended to, so a check sees every event since the stream was opened and not just
    // the latest.
    QByteArray received;
};

}  // namespace

class PlatformSimTest : public QObject
{
    Q_OBJECT

private:
    // Lives for one test function or data row, from init to cleanup.
    std::unique_ptr<PlatformSimulator> m_sim;
    // One manager serves all tests; nothing of a session may stay in it, which is why request
    // turns its cookie handling off.
    QNetworkAccessManager m_network;

    // Builds the request both for ordinary calls and for streams. The path is joined to the base
    // as text, so it may bring a query or percent-encoded characters of its own.
    QNetworkRequest request(const QString& base, const QString& path,
                            const QByteArray& cookie) const
    {
        QNetworkRequest request(QUrl(base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
        // Only the cookie a test names goes along: no cookie jar.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // An empty cookie sends no header at all, which is a different case from "taliro_sid="
        // with an empty value; the session tests use both.
        if (!cookie.isEmpty())
            request.setRawHeader("Cookie", cookie);
        return request;
    }

    // Sends one request and blocks until it has finished. The base is a parameter because the
    // separate program listens on an address known only at run time.
    Answer callAt(const QString& base, const QByteArray& method, const QString& path,
                  const QByteArray& body = {}, const QByteArray& cookie = {})
    {
        // Takes any verb with a body, so GET, POST, PUT and DELETE all go the same way.
        std::unique_ptr<QNetworkReply> reply(
            m_network.sendCustomRequest(request(base, path, cookie), method, body));
        // The spy has to exist before the wait, which runs the event loop in which the reply
        // finishes.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // After five seconds without an end the caller gets the default answer with status 0, and
        // the unique_ptr deletes the open reply. An event stream does not finish by itself and
        // would always end up here.
        if (!reply->isFinished() && !finished.wait(5000))
            return {};
        // Everything is copied out now, as the reply is deleted on return.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll(), reply->rawHeaderPairs()};
    }

    Answer call(const QByteArray& method, const QString& path, const QByteArray& body = {},
                const QByteArray& cookie = {})
    {
        return callAt(m_sim->baseUrl(), method, path, body, cookie);
    }

    // Signs in as admin and gives the cookie pair ("taliro_sid=...").
    QByteArray signInAt(const QString& base, const QString& password = kDemoPassword)
    {
        // The body is made by the JSON writer and not by joining strings, so a password with
        // quotes or backslashes stays valid JSON.
        const QByteArray body = QByteArray::fromStdString(
            toJsonText(JsonObject{{"account", "admin"}, {"password", fromQString(password)}}));
        const Answer answer = callAt(base, "POST", QStringLiteral("/api/login"), body);
        // Keeps the part before the first semicolon: "taliro_sid=ab12; Path=/; HttpOnly" becomes
        // "taliro_sid=ab12". A refused sign-in gives an empty array, so callers test for that.
        return answer.status == 200 ? answer.header("Set-Cookie").split(';').first() : QByteArray();
    }
    QByteArray signIn() { return signInAt(m_sim->baseUrl()); }

    // Starts the request and returns before anything has arrived. A test that needs the stream to
    // be up must wait for it, usually by openStreamCount.
    std::unique_ptr<StreamReader> openStream(const QString& base, const QString& path,
                                             const QByteArray& cookie,
                                             const QByteArray& lastEventId = {})
    {
        auto reader = std::make_unique<StreamReader>();
        QNetworkRequest streamRequest = request(base, path, cookie);
        streamRequest.setRawHeader("Accept", "text/event-stream");
        // The header names the last event already seen; the simulator then sends those after it.
        // Without it no cursor goes along, unless the path has one in its query.
        if (!lastEventId.isEmpty())
            streamRequest.setRawHeader("Last-Event-ID", lastEventId);
        reader->reply.reset(m_network.get(streamRequest));
        // The lambda keeps this plain pointer. It stays valid when the unique_ptr is moved to the
        // caller, because the reader itself does not move.
        StreamReader* raw = reader.get();
        // The reply is sender and context at once, so the connection ends with it and the lambda
        // cannot run for a deleted reply.
        connect(raw->reply.get(), &QIODevice::readyRead, raw->reply.get(),
                [raw] { raw->received += raw->reply->readAll(); });
        return reader;
    }

    // Gives the ids in order of arrival. Only a whole line of the form "id: 12" counts, so the
    // eventId inside a data line is not taken a second time.
    static QList<qint64> eventIds(const QByteArray& received)
    {
        QList<qint64> ids;
        static const QRegularExpression kId(QStringLiteral("^id: (\\d+)$"),
                                            QRegularExpression::MultilineOption);
        auto it = kId.globalMatch(QString::fromUtf8(received));
        while (it.hasNext())
            ids.push_back(it.next().captured(1).toLongLong());
        return ids;
    }

    // Returns a pointer into the given document, or nullptr when no entry has the id. The document
    // must outlive the pointer, so pass a named object or the simulator's own, and look the entry
    // up again after a write.
    static const JsonObject* entryById(const JsonObject& document, const char* list,
                                       const QString& id)
    {
        for (const JsonValue& entry : field(document, list).as_array()) {
            if (textValue(field(entry.as_object(), "id")) == id)
                return &entry.as_object();
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        m_sim = std::make_unique<PlatformSimulator>(
            testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR)));
        // A port of 0 would mean that the simulator is not listening, and every request after it
        // would fail for that reason.
        QVERIFY(m_sim->port() != 0);
    }
    void cleanup() { m_sim.reset(); }

    // Wrong credentials are 401, while a body that does not hold two texts is 400.
    void signInAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("demo account")
            << QByteArray(R"({"account":"admin","password":"taliro-demo-2026"})") << 200;
        // Spaces around the account are dropped, but the row with a space after the password is
        // refused: the password is compared exactly.
        QTest::newRow("account with spaces")
            << QByteArray(R"({"account":"  admin ","password":"taliro-demo-2026"})") << 200;
        QTest::newRow("wrong password")
            << QByteArray(R"({"account":"admin","password":"taliro-demo-2025"})") << 401;
        QTest::newRow("password in other case")
            << QByteArray(R"({"account":"admin","password":"TALIRO-DEMO-2026"})") << 401;
        QTest::newRow("password with a space")
            << QByteArray(R"({"account":"admin","password":"taliro-demo-2026 "})") << 401;
        QTest::newRow("unknown account")
            << QByteArray(R"({"account":"root","password":"taliro-demo-2026"})") << 401;
        QTest::newRow("no password") << QByteArray(R"({"account":"admin"})") << 400;
        // The number 2026 is not turned into a text; the wrong type makes the request malformed,
        // not the password wrong.
        QTest::newRow("password not a text")
            << QByteArray(R"({"account":"admin","password":2026})") << 400;
        // Form encoding with the right credentials is still refused, as the route reads JSON only.
        QTest::newRow("not JSON") << QByteArray("account=admin&password=taliro-demo-2026") << 400;
    }
    void signInAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Answer answer = call("POST", QStringLiteral("/api/login"), body);
        QCOMPARE(answer.status, status);
        const QByteArray setCookie = answer.header("Set-Cookie");
        if (status == 200) {
            // Asks for at least 32 lowercase hex digits and exactly these attributes in this
            // order. The header is printed when it does not match.
            QVERIFY2(
                QRegularExpression(QStringLiteral("^taliro_sid=[0-9a-f]{32,}; Path=/; HttpOnly$"))
                    .match(QString::fromLatin1(setCookie))
                    .hasMatch(),
                setCookie.constData());
            QCOMPARE(textValue(field(asMap(field(answer.json(), "user")), "account")),
                     QStringLiteral("admin"));
            // Exactly one, because init made a new simulator for this row.
            QCOMPARE(m_sim->sessionCount(), 1);
        } else {
            QVERIFY(setCookie.isEmpty());
            QVERIFY(!textValue(field(answer.json(), "error")).isEmpty());
            // A refused sign-in must not leave a session behind, even one whose cookie was never
            // sent.
            QCOMPARE(m_sim->sessionCount(), 0);
        }
    }

    void everySignInGetsItsOwnSession()
    {
        const QByteArray first = signIn();
        const QByteArray second = signIn();
        // An empty cookie would mean that the sign-in failed, and the comparison after it would
        // then say nothing about sessions.
        QVERIFY(!first.isEmpty());
        QVERIFY(first != second);
        // Asked after the second sign-in, so this shows that a new session does not end an older
        // one of the same account.
        QCOMPARE(call("GET", QStringLiteral("/api/session"), {}, first).status, 200);
        QCOMPARE(call("GET", QStringLiteral("/api/session"), {}, second).status, 200);
    }

    // Covers reads, writes, the stream and a download, since each of these has to ask for the
    // session.
    void sessionRoutesRefuseWithoutValidCookie_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("session") << QByteArray("GET") << QStringLiteral("/api/session");
        QTest::newRow("bootstrap") << QByteArray("GET") << QStringLiteral("/api/bootstrap");
        QTest::newRow("events") << QByteArray("GET") << QStringLiteral("/api/events");
        QTest::newRow("chat directory")
            << QByteArray("GET") << QStringLiteral("/api/chat/conversations?cursor=0");
        QTest::newRow("mark read")
            << QByteArray("PUT") << QStringLiteral("/api/notifications/n-7001");
        QTest::newRow("any write") << QByteArray("POST") << QStringLiteral("/api/customers");
        QTest::newRow("delete") << QByteArray("DELETE") << QStringLiteral("/api/files/file-1001");
        QTest::newRow("download") << QByteArray("GET") << QStringLiteral("/uploads/file-1001");
    }
    void sessionRoutesRefuseWithoutValidCookie()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // Signed in for every row, so the refusals below happen while a valid session exists.
        const QByteArray valid = signIn();
        const QByteArray other = "other=1; " + valid;  // the session cookie among others is fine
        // Proves first that the route works with a session, so the 401 answers below come from the
        // cookie and not from a wrong path. The body {} does not ask for a read mark, so this
        // permitted call leaves n-7001 unread for the check at the end.
        if (path != QLatin1String("/api/events"))  // a stream would stay open
            QCOMPARE(call(method, path, "{}", other).status, 200);

        // In turn: no cookie, a well-formed id that belongs to no session, an empty id, and the
        // valid id under another name. mid(11) cuts off "taliro_sid=", which is eleven characters
        // long.
        for (const QByteArray& cookie :
             {QByteArray(), QByteArray("taliro_sid=0123456789abcdef0123456789abcdef"),
              QByteArray("taliro_sid="), QByteArray("sid=") + valid.mid(11)}) {
            const Answer answer = call(method, path, "{}", cookie);
            QCOMPARE(answer.status, 401);
            // The answer may come without a body; if it has one, it must carry an error text.
            QVERIFY(answer.body.isEmpty() || field(answer.json(), "error").is_string());
        }
        // A refused events request must not be counted as an open stream.
        QCOMPARE(m_sim->openStreamCount(), 0);
        const JsonObject notification
            = *entryById(m_sim->document(), "notifications", QStringLiteral("n-7001"));
        // Matters for the "mark read" row: none of its calls changed the notification.
        QCOMPARE(field(notification, "read"), JsonValue(false));
    }

    // Uses the application's own client in place of the helpers above, so its cookie handling and
    // JSON reading are tested against the simulator too.
    void realClientSignsInAndFetches()
    {
        ApiClient api(m_sim->baseUrl());
        JsonObject credentials{{"account", "admin"}, {"password", fromQString(kDemoPassword)}};
        const JsonObject login
            = testing::waitForTask(api.post(QStringLiteral("/api/login"), credentials));
        // The client took the cookie from the login answer by itself; the two requests below
        // depend on it.
        QVERIFY(api.cookie().startsWith(QLatin1String("taliro_sid=")));
        QCOMPARE(textValue(field(asMap(field(login, "user")), "id")), QStringLiteral("u-admin"));

        const JsonObject session = testing::waitForTask(api.get(QStringLiteral("/api/session")));
        QCOMPARE(textValue(field(asMap(field(session, "user")), "name")), QStringLiteral("林晓"));
        const JsonObject bootstrap
            = testing::waitForTask(api.get(QStringLiteral("/api/bootstrap")));
        QCOMPARE(textValue(field(asMap(field(bootstrap, "tenantSettings")), "tenantName")),
                 QStringLiteral("星河教育科技"));
        // Bootstrap serves the document whole, so a test may read either of them.
        QCOMPARE(bootstrap, m_sim->document());
    }

    void logoutEndsTheSessionAndItsStream()
    {
        // Two sessions of the same account, each with its own stream, to show that signing out
        // touches just one of them.
        const QByteArray cookie = signIn();
        const QByteArray otherCookie = signIn();
        auto stream = openStream(m_sim->baseUrl(), QStringLiteral("/api/events"), cookie);
        auto otherStream = openStream(m_sim->baseUrl(), QStringLiteral("/api/events"), otherCookie);
        // Both streams must be registered before the logout, or there would be nothing for it to
        // close.
        QTRY_COMPARE(m_sim->openStreamCount(), 2);

        const Answer answer = call("POST", QStringLiteral("/api/logout"), "{}", cookie);
        QCOMPARE(answer.status, 200);
        QCOMPARE(field(answer.json(), "ok"), JsonValue(true));
        // The reply finishes because the simulator ends the stream; the test does not abort it.
        QTRY_VERIFY(stream->reply->isFinished());
        // One of two is left, so the stream of the other session stayed open.
        QCOMPARE(m_sim->openStreamCount(), 1);
        // The cookie text is unchanged, but the session behind it is gone.
        QCOMPARE(call("GET", QStringLiteral("/api/session"), {}, cookie).status, 401);
        QCOMPARE(call("GET", QStringLiteral("/api/bootstrap"), {}, cookie).status, 401);
        // The other session goes on.
        QCOMPARE(call("GET", QStringLiteral("/api/bootstrap"), {}, otherCookie).status, 200);
        // Signing out without a session is no failure.
        QCOMPARE(call("POST", QStringLiteral("/api/logout"), "{}", cookie).status, 200);
    }

    void eventsArriveWithIncreasingIds()
    {
        const QByteArray cookie = signIn();
        auto stream = openStream(m_sim->baseUrl(), QStringLiteral("/api/events"), cookie);
        // The stream is up before anything is published, so both events below reach it live.
        QTRY_COMPARE(m_sim->openStreamCount(), 1);
        // Waits separately, as the simulator can count the stream before the response headers have
        // reached the client.
        QTRY_COMPARE(stream->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     200);
        // Compares the start only, which leaves room for a charset after the type.
        QVERIFY(stream->reply->header(QNetworkRequest::ContentTypeHeader)
                    .toString()
                    .startsWith(QLatin1String("text/event-stream")));

        // The arguments are the business type, the event name, the id of the entry concerned and
        // the scopes to refresh. The returned id is the one the stream must show.
        const qint64 first = m_sim->publishEvent(
            QStringLiteral("notifications"), QStringLiteral("notification.created"),
            QStringLiteral("n-1"), {QStringLiteral("notifications")});
        const qint64 second = m_sim->publishEvent(
            QStringLiteral("group-messages"), QStringLiteral("message.created"),
            QStringLiteral("g-1001"), {QStringLiteral("chat")});
        // Equality of the whole list also rules out repeated events and any third one.
        QTRY_COMPARE(eventIds(stream->received), (QList<qint64>{first, second}));
        QVERIFY(second > first);

        // Each block: id, the business-update type and one data line that carries the same id.
        const QList<QByteArray> blocks = stream->received.split('\n');
        // Finds the line by the second id; the lines after it belong to the same block. With id 2
        // the block reads "id: 2", "event: business-update", "data: {...}".
        const int at = static_cast<int>(blocks.indexOf("id: " + QByteArray::number(second)));
        // indexOf gives -1 when the line is not there, so the range is checked before the next
        // lines are read by index.
        QVERIFY(at >= 0 && at + 2 < blocks.size());
        QCOMPARE(blocks[at + 1], QByteArray("event: business-update"));
        QVERIFY(blocks[at + 2].startsWith("data: "));
        // Six characters are the length of "data: "; the rest of the line is one JSON object.
        const auto data = tryParseJson(blocks[at + 2].mid(6).toStdString());
        QVERIFY(data && data->is_object());
        QCOMPARE(textValue(field(data->as_object(), "eventId")), QString::number(second));
        QCOMPARE(textValue(field(data->as_object(), "businessType")),
                 QStringLiteral("group-messages"));
        // The scopes arrive as a list even when there is only one.
        QCOMPARE(field(data->as_object(), "refreshScopes"), JsonValue(JsonArray{"chat"}));
    }

    void timedChangesReachTheDocumentAndTheStream()
    {
        const QByteArray cookie = signIn();
        auto stream = openStream(m_sim->baseUrl(), QStringLiteral("/api/events"), cookie);
        QTRY_COMPARE(m_sim->openStreamCount(), 1);
        // Sizes are noted before the interval is set, so that the growth below comes from the
        // timed changes.
        const size_t notifications = field(m_sim->document(), "notifications").as_array().size();
        const size_t tasks = field(m_sim->document(), "tasks").as_array().size();
        m_sim->setEventInterval(5);
        // Waits for four events because the changes are of different kinds; by then both a
        // notification and a task have to be among them.
        QTRY_VERIFY(eventIds(stream->received).size() >= 4);
        // Set back to 0 before the document is fetched and counted.
        m_sim->setEventInterval(0);

        const JsonObject document
            = call("GET", QStringLiteral("/api/bootstrap"), {}, cookie).json();
        QVERIFY(field(document, "notifications").as_array().size() > notifications);
        QVERIFY(field(document, "tasks").as_array().size() > tasks);
        // New entries go to the front of the list, and a generated notification starts unread.
        const JsonObject& newest = field(document, "notifications").as_array().front().as_object();
        QCOMPARE(field(newest, "read"), JsonValue(false));
        // The text is searched without a space after the colon, so this also relies on the data
        // lines being compact JSON.
        QVERIFY(stream->received.contains("\"businessType\":\"notifications\""));
        QVERIFY(stream->received.contains("\"businessType\":\"tasks\""));
    }

    void timedChangesStayBounded()
    {
        // Not every change adds a notification, as some concern tasks, so the loop runs well past
        // the limit. If one change in four adds one, that makes kGeneratedEntriesKept + 5, five
        // more than may stay.
        for (int i = 0; i < 4 * (PlatformSimulator::kGeneratedEntriesKept + 5); ++i)
            m_sim->publishDemoChange();
        int generated = 0;
        // Generated entries are told from the demo's own by the "sim-" prefix of their ids.
        for (const JsonValue& entry : field(m_sim->document(), "notifications").as_array())
            generated += textValue(field(entry.as_object(), "id")).startsWith(QLatin1String("sim-"))
                ? 1
                : 0;
        // Equality shows both sides: the limit was reached, and everything beyond it was dropped.
        QCOMPARE(generated, PlatformSimulator::kGeneratedEntriesKept);
        // Trimming takes generated entries only; an entry that came with the demo stays.
        QVERIFY(entryById(m_sim->document(), "notifications", QStringLiteral("n-7001")));
    }

    void streamResumesAfterLastEventId_data()
    {
        // The same resume is asked for in two ways, by header and by query, and both must give the
        // same events.
        QTest::addColumn<bool>("asHeader");
        QTest::newRow("Last-Event-ID header") << true;
        QTest::newRow("lastEventId query") << false;
    }
    void streamResumesAfterLastEventId()
    {
        QFETCH(bool, asHeader);
        const QByteArray cookie = signIn();
        QList<qint64> ids;
        // Published while no stream is open, so the simulator has to keep them to send them later.
        for (int i = 0; i < 3; ++i) {
            ids << m_sim->publishEvent(QStringLiteral("tasks"), QStringLiteral("task.updated"),
                                       QStringLiteral("t-1"), {QStringLiteral("tasks")});
        }
        // Names the first event as already seen; the second and third are then due, and the first
        // must not come again.
        const QByteArray resume = QByteArray::number(ids[0]);
        auto stream = asHeader
            ? openStream(m_sim->baseUrl(), QStringLiteral("/api/events"), cookie, resume)
            : openStream(m_sim->baseUrl(), QStringLiteral("/api/events?lastEventId=") + resume,
                         cookie);
        QTRY_COMPARE(eventIds(stream->received), (QList<qint64>{ids[1], ids[2]}));

        // A cursor from an earlier run, above anything sent: new ids continue above it.
        auto later = openStream(m_sim->baseUrl(), QStringLiteral("/api/events"), cookie, "900");
        // The earlier stream is still open, hence two. Waiting for the count makes sure the cursor
        // 900 has been taken in before the next event gets its id.
        QTRY_COMPARE(m_sim->openStreamCount(), 2);
        const qint64 next
            = m_sim->publishEvent(QStringLiteral("tasks"), QStringLiteral("task.updated"),
                                  QStringLiteral("t-1"), {QStringLiteral("tasks")});
        // One above the cursor. A lower id would look to this client like an event it already has.
        QCOMPARE(next, 901);
        // Only the new event arrives: nothing from before lies above 900, so nothing is sent
        // again.
        QTRY_COMPARE(eventIds(later->received), (QList<qint64>{901}));
    }

    // Different verbs and paths that share one plain answer, ok set to true.
    void writesAreAcknowledged_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("post") << QByteArray("POST") << QStringLiteral("/api/customers");
        QTest::newRow("put") << QByteArray("PUT") << QStringLiteral("/api/customers/c-1");
        QTest::newRow("delete") << QByteArray("DELETE") << QStringLiteral("/api/files/file-1001");
        QTest::newRow("chat read") << QByteArray("POST") << QStringLiteral("/api/chat/read");
    }
    void writesAreAcknowledged()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        const QByteArray cookie = signIn();
        // Every row sends the same body. It names a conversation for the chat read row, and the
        // other routes accept it as well.
        const Answer answer
            = call(method, path, R"({"kind":"group","conversationId":"g-1001"})", cookie);
        QCOMPARE(answer.status, 200);
        QCOMPARE(field(answer.json(), "ok"), JsonValue(true));
    }

    // ---- enterprise architecture -------------------------------------------------------------

    void demoArchitectureIsRealistic()
    {
        // A reference to the simulator's own document, valid here because nothing writes to it
        // during the test.
        const JsonObject& document = m_sim->document();
        const JsonObject architecture = asMap(field(document, "enterpriseArchitecture"));
        const auto departments = listOfMaps(field(architecture, "departments"));
        const auto nodes = listOfMaps(field(architecture, "nodes"));
        const auto edges = listOfMaps(field(architecture, "edges"));
        // Ranges let the demo data grow a little without a change here, while the exact counts
        // below do not.
        QVERIFY(departments.size() >= 6 && departments.size() <= 8);
        QVERIFY(nodes.size() >= 20 && nodes.size() <= 40);
        QVERIFY(edges.size() >= 40 && edges.size() <= 80);
        // Four kept versions fit the current version 4 that the save and rollback tests start
        // from.
        QCOMPARE(listOfMaps(field(document, "architectureVersions")).size(), std::size_t(4));
        QCOMPARE(listOfMaps(field(document, "architectureChannelRuns")).size(), std::size_t(10));
        QCOMPARE(textValue(field(asMap(field(document, "tenantSettings")), "tenantType")),
                 QString("k12_tutoring"));
        // The owner is the account all tests sign in with.
        QCOMPARE(textValue(field(asMap(field(document, "tenantSettings")), "ownerUserId")),
                 QString("u-admin"));
        // Every channel joins two existing positions; several categories appear.
        QSet<QString> ids, categories;
        for (const JsonObject& node : nodes)
            ids.insert(textValue(field(node, "id")));
        for (const JsonObject& edge : edges) {
            QVERIFY(ids.contains(textValue(field(edge, "sourceNodeId"))));
            QVERIFY(ids.contains(textValue(field(edge, "targetNodeId"))));
            // The set keeps each category once, so its size is the number of different ones and
            // not of channels.
            categories.insert(textValue(field(edge, "category")));
        }
        QVERIFY(categories.size() >= 5);
    }

    void architectureSaveChecksTheExpectedVersion()
    {
        const QByteArray cookie = signIn();
        // Event ids rise by one for each event, so comparing this number later tells how many were
        // announced.
        const qint64 before = m_sim->lastEventId();
        // The current version is 4, so expecting 3 is stale. The empty lists would wipe the
        // architecture if the save went through.
        const QByteArray stale
            = R"({"expectedVersion":3,"departments":[],"nodes":[],"edges":[],"auditTrail":[]})";
        const Answer refused = call("PUT", QStringLiteral("/api/architecture"), stale, cookie);
        QCOMPARE(refused.status, 409);
        // The text names the current version, 4, and asks to reload before saving again.
        QCOMPARE(textValue(field(refused.json(), "error")),
                 QString("企业架构已被其他人更新（当前版本 4），请刷新后再保存"));
        // A refused save announces nothing.
        QCOMPARE(m_sim->lastEventId(), before);

        // Expects 4, the version the refusal named, and so goes through as version 5.
        const QByteArray body
            = R"({"expectedVersion":4,"departments":[{"id":"d"}],"nodes":[],"edges":[],"auditTrail":[{"id":"a"}]})";
        const Answer saved = call("PUT", QStringLiteral("/api/architecture"), body, cookie);
        QCOMPARE(saved.status, 200);
        // Compared as text, so key order and the lack of spaces count too. The answer holds only
        // the new version and the audit trail, not the whole architecture.
        QCOMPARE(QString::fromUtf8(saved.body),
                 QString(R"({"version":5,"auditTrail":[{"id":"a"}]})"));
        const JsonObject document
            = call("GET", QStringLiteral("/api/bootstrap"), {}, cookie).json();
        const JsonObject architecture = asMap(field(document, "enterpriseArchitecture"));
        QCOMPARE(intValue(field(architecture, "version")), qint64(5));
        // One department is left of the demo's six or more: a save replaces the lists and does not
        // merge into them.
        QCOMPARE(listOfMaps(field(architecture, "departments")).size(), std::size_t(1));
        const auto versions = listOfMaps(field(document, "architectureVersions"));
        // The save added one kept version to the four, and the newest stands first.
        QCOMPARE(versions.size(), std::size_t(5));
        QCOMPARE(intValue(field(versions.front(), "version")), qint64(5));
        // Announced on the event stream.
        QCOMPARE(m_sim->lastEventId(), before + 1);
        // The same body again is now stale.
        QCOMPARE(call("PUT", QStringLiteral("/api/architecture"), body, cookie).status, 409);
    }

    void architectureRollback()
    {
        const QByteArray cookie = signIn();
        // Counted before the rollback replaces the edges. The check below adds 16 to the restored
        // count rather than subtracting from this one, since both are unsigned.
        const std::size_t edgesBefore
            = listOfMaps(field(asMap(field(m_sim->document(), "enterpriseArchitecture")), "edges"))
                  .size();
        // Version 1 is not the current one, so the rollback is refused like a stale save and the
        // architecture stays at 4 for the calls below.
        QCOMPARE(call("POST", QStringLiteral("/api/architecture-versions/arch-v2/rollback"),
                      R"({"expectedVersion":1})", cookie)
                     .status,
                 409);
        // The id is one segment of the raw path: an encoded "/" is part of it.
        QCOMPARE(call("POST", QStringLiteral("/api/architecture-versions/arch%2Fv2/rollback"),
                      R"({"expectedVersion":4})", cookie)
                     .status,
                 404);
        const Answer answer
            = call("POST", QStringLiteral("/api/architecture-versions/arch-v2/rollback"),
                   R"({"expectedVersion":4})", cookie);
        QCOMPARE(answer.status, 200);
        // A rollback answers with the whole restored architecture, unlike a save.
        const JsonObject document = answer.json();
        // The number goes on from 4 to 5 although the content is that of version 2; versions never
        // run backwards, so clients holding 4 can tell that theirs is old.
        QCOMPARE(intValue(field(document, "version")), qint64(5));
        // Version 2 was kept with two versions' worth of channels less than today's.
        QCOMPARE(listOfMaps(field(document, "edges")).size() + 16, edgesBefore);
        const auto versions = listOfMaps(field(m_sim->document(), "architectureVersions"));
        // The rollback is itself kept as a version, at the front, with a summary that says "rolled
        // back to version 2".
        QCOMPARE(textValue(field(versions.front(), "summary")), QString("回滚到版本 2"));
        // The simulator's document has changed as well, not just the answer.
        QCOMPARE(
            intValue(field(asMap(field(m_sim->document(), "enterpriseArchitecture")), "version")),
            qint64(5));
    }

    void markingANotificationReadShowsInTheDocument()
    {
        const QByteArray cookie = signIn();
        const qint64 before = m_sim->lastEventId();
        const Answer answer
            = call("PUT", QStringLiteral("/api/notifications/n-7001"), R"({"read":true})", cookie);
        QCOMPARE(answer.status, 200);
        const JsonObject document
            = call("GET", QStringLiteral("/api/bootstrap"), {}, cookie).json();
        // Looked up in the named copy just fetched, which keeps the pointer valid.
        QCOMPARE(field(*entryById(document, "notifications", QStringLiteral("n-7001")), "read"),
                 JsonValue(true));
        // The neighbour stays unread, so the mark went to the one id and not to the list.
        QCOMPARE(field(*entryById(document, "notifications", QStringLiteral("n-7002")), "read"),
                 JsonValue(false));
        // Exactly one event for one mark.
        QCOMPARE(m_sim->lastEventId(), before + 1);

        // The same route also serves the architecture notifications, which are kept in a list of
        // their own.
        QCOMPARE(
            call("PUT", QStringLiteral("/api/notifications/an-8001"), R"({"read":true})", cookie)
                .status,
            200);
        QCOMPARE(field(*entryById(m_sim->document(), "architectureNotifications",
                                  QStringLiteral("an-8001")),
                       "read"),
                 JsonValue(true));
        // An id found in neither list is 404, not a silent ok.
        QCOMPARE(call("PUT", QStringLiteral("/api/notifications/none"), R"({"read":true})", cookie)
                     .status,
                 404);
    }

    // The task at-9001 of run-4001 begins as pending at version 3. Only the first row may move it,
    // to version 4; the others expect it as it was.
    void channelActionsAdvanceTheTask_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("taskStatus");
        QTest::addColumn<qint64>("version");
        QTest::newRow("acknowledge")
            << QByteArray(R"({"action":"acknowledge","expectedVersion":3})") << 200
            << QStringLiteral("in_progress") << qint64(4);
        // The action itself is allowed, as the first row shows; only the version makes it fail.
        QTest::newRow("stale version")
            << QByteArray(R"({"action":"acknowledge","expectedVersion":2})") << 409
            << QStringLiteral("pending") << qint64(3);
        // The version is right here, so the status of the run decides, and the answer is 400 in
        // place of 409.
        QTest::newRow("action not offered")
            << QByteArray(R"({"action":"final_confirm","expectedVersion":3})") << 400
            << QStringLiteral("pending") << qint64(3);
        QTest::newRow("no action") << QByteArray(R"({"expectedVersion":3})") << 400
                                   << QStringLiteral("pending") << qint64(3);
    }
    void channelActionsAdvanceTheTask()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, taskStatus);
        QFETCH(qint64, version);
        const QByteArray cookie = signIn();
        const Answer answer
            = call("POST", QStringLiteral("/api/architecture-channel-runs/run-4001/actions"), body,
                   cookie);
        QCOMPARE(answer.status, status);
        if (status != 200)
            QVERIFY(!textValue(field(answer.json(), "error")).isEmpty());
        // Read after the request, because a pointer taken before it could point to an entry that
        // has since been replaced.
        const JsonObject& task
            = *entryById(m_sim->document(), "architectureTasks", QStringLiteral("at-9001"));
        QCOMPARE(textValue(field(task, "status")), taskStatus);
        QCOMPARE(intValue(field(task, "version")), version);
    }

    // Every entry of the directory, page after page, as a plain scan of the document gives it;
    // a message sent and a read mark show in the next pages.
    void chatDirectoryFollowsTheDocument()
    {
        m_sim->setChatReplyDelay(600000, 600000);  // no scripted answer lands meanwhile
        const QByteArray cookie = signIn();
        const auto directory = [&] {
            // Joins the pages into one list, so that the comparison does not depend on where a
            // page ends.
            JsonArray all;
            qint64 cursor = 0;
            // The limit stops a cursor that never becomes null; 100 pages of 7 would hold 700
            // conversations.
            for (int pages = 0; pages < 100; ++pages) {
                const JsonObject page
                    = call("GET",
                           QStringLiteral("/api/chat/conversations?limit=7&cursor=%1").arg(cursor),
                           {}, cookie)
                          .json();
                for (const JsonValue& item : field(page, "items").as_array())
                    all.push_back(item);
                // A null cursor marks the last page.
                if (field(page, "nextCursor").is_null())
                    break;
                // The cursor comes from the answer and is not computed here, so the test does not
                // depend on how the simulator counts.
                cursor = intValue(field(page, "nextCursor"));
            }
            return all;
        };
        // The plain reading: the conversation's messages newest first, counted one by one.
        const auto expected = [&](const QString& readGroup) {
            // Read again on each call, so that the second comparison sees the message sent in
            // between.
            const JsonObject& document = m_sim->document();
            std::vector<std::tuple<QString, QString, qint64, QString>>
                out;  // key, newest text, unread, newest time
            // Builds one expected entry. Groups and contacts share it and differ in the message
            // list, the rule for belonging and the sender's field.
            const auto add = [&](const QString& kind, const QString& id) {
                const bool group = kind == QLatin1String("group");
                std::vector<JsonObject> list;
                for (const JsonObject& message :
                     listOfMaps(field(document, group ? "groupMessages" : "directMessages"))) {
                    const QString from = textValue(field(message, "fromUserId"));
                    const QString to = textValue(field(message, "toUserId"));
                    // A group message belongs by its group id. A direct message belongs when it
                    // went either way between u-admin and the contact, so messages between two
                    // other people are left out.
                    if (group ? textValue(field(message, "groupId")) == id
                              : (from == QLatin1String("u-admin") && to == id)
                                || (from == id && to == QLatin1String("u-admin")))
                        list.push_back(message);
                }
                // Stable, so messages of the same time keep their order from the document.
                std::stable_sort(list.begin(), list.end(),
                                 [](const JsonObject& a, const JsonObject& b) {
                                     // Times are compared as parsed instants, as texts with
                                     // different offsets would not sort by time. One that cannot
                                     // be parsed counts as 0 and goes last.
                                     const auto at = parseAppDateTime(field(a, "createdAt"));
                                     const auto bt = parseAppDateTime(field(b, "createdAt"));
                                     return (at ? at->microsecondsSinceEpoch : 0)
                                         > (bt ? bt->microsecondsSinceEpoch : 0);
                                 });
                qint64 unread = 0;
                // A read group has no unread messages. For all others, every message not sent by
                // u-admin counts as unread.
                if (!(group && id == readGroup)) {
                    for (const JsonObject& message : list)
                        unread += textValue(field(message, group ? "userId" : "fromUserId"))
                            != QLatin1String("u-admin");
                }
                // The key joins kind and id, as in "group:g-1002". A conversation without messages
                // still gets an entry, with empty text, empty time and 0 unread.
                out.emplace_back(
                    kind + u':' + id,
                    list.empty() ? QString() : textValue(field(list.front(), "text")), unread,
                    list.empty() ? QString() : textValue(field(list.front(), "createdAt")));
            };
            // Groups come first and then contacts, each in document order; the comparison by index
            // requires the served directory to keep that order.
            for (const JsonObject& group : listOfMaps(field(document, "serviceGroups")))
                add(QStringLiteral("group"), textValue(field(group, "id")));
            for (const JsonObject& contact : listOfMaps(field(document, "contactUsers"))) {
                // The signed-in user is in the contact list too, but has no conversation with
                // themselves.
                if (textValue(field(contact, "id")) != QLatin1String("u-admin"))
                    add(QStringLiteral("direct"), textValue(field(contact, "id")));
            }
            return out;
        };
        const auto compare = [&](const QString& readGroup) {
            const JsonArray served = directory();
            const auto wanted = expected(readGroup);
            // Sizes first, because the loop then reads both lists by the same index.
            QCOMPARE(served.size(), wanted.size());
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                const JsonObject& item = served[i].as_object();
                const auto& [key, text, unread, time] = wanted[i];
                QCOMPARE(textValue(field(item, "kind")) + u':' + textValue(field(item, "id")), key);
                QCOMPARE(textValue(field(asMap(field(item, "lastMessage")), "text")), text);
                QCOMPARE(intValue(field(item, "unreadCount")), unread);
                QCOMPARE(textValue(field(item, "updatedAt")), time);
            }
        };
        // With 7 to a page, 15 entries give pages of 7, 7 and 1, so the cursor has to be followed
        // more than once.
        QVERIFY(expected({}).size() > 14);  // more than two pages, groups and contacts alike
        // Compared once before any write, so a later mismatch points to the message or the read
        // mark.
        compare({});
        // Sent by u-admin, so it changes the newest text and time of g-1002 but would not add to
        // its unread count.
        QCOMPARE(call("POST", QStringLiteral("/api/group-messages"),
                      R"({"groupId":"g-1002","text":"目录里的新消息"})", cookie)
                     .status,
                 200);
        QCOMPARE(call("POST", QStringLiteral("/api/chat/read"),
                      R"({"kind":"group","conversationId":"g-1002"})", cookie)
                     .status,
                 200);
        // For g-1002 the new text and an unread count of 0 are expected now; all other entries
        // stay as they were.
        compare(QStringLiteral("g-1002"));
    }

    // The demo's generated messages are dated from the moment the demo describes, not from the
    // clock, so they keep one place among the fixed ones of bootstrap.json on every day: in the
    // student's group the three meeting cards come after the teacher's last message.
    void demoMessagesKeepOneOrderWhateverTheDay()
    {
        // Filters one group and keeps the document's order, which is the order under test; nothing
        // is sorted here.
        std::vector<JsonObject> group;
        for (const JsonObject& message : listOfMaps(field(m_sim->document(), "groupMessages"))) {
            if (textValue(field(message, "groupId")) == QLatin1String("g-1001"))
                group.push_back(message);
        }
        QStringList newestFirst;
        // Takes at most five and stops early for a shorter group, so too few messages fail in the
        // comparison below.
        for (std::size_t i = 0; i < group.size() && i < 5; ++i)
            newestFirst.append(textValue(field(group[i], "id")));
        QCOMPARE(
            newestFirst,
            QStringList({"gm-meet-live", "gm-meet-ended", "gm-meet-old", "gm-5001", "gm-5002"}));
        // A full literal time with its offset: were it taken from the clock, this would fail on
        // any other day.
        QCOMPARE(textValue(field(group.front(), "createdAt")),
                 QStringLiteral("2026-12-18T10:40:00+08:00"));
        // The short time agrees with the hour and minute of createdAt in its own offset.
        QCOMPARE(textValue(field(group.front(), "at")), QStringLiteral("10:40"));
    }

    void groupMessageIsStoredAndServed()
    {
        const QByteArray cookie = signIn();
        // No sender is given; the simulator takes the user from the session, as the userId check
        // shows.
        const Answer sent = call("POST", QStringLiteral("/api/group-messages"),
                                 R"({"groupId":"g-1002","text":"明天见"})", cookie);
        QCOMPARE(sent.status, 200);
        const QString id = textValue(field(sent.json(), "id"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(textValue(field(sent.json(), "userId")), QStringLiteral("u-admin"));

        // Asks for the first two messages of the same group, starting at cursor 0.
        const JsonObject page
            = call("GET",
                   QStringLiteral(
                       "/api/chat/messages?kind=group&conversationId=g-1002&limit=2&cursor=0"),
                   {}, cookie)
                  .json();
        const JsonArray& items = field(page, "items").as_array();
        QCOMPARE(items.size(), size_t(2));
        // Messages are served newest first, so the one just sent leads the page.
        QCOMPARE(textValue(field(items.front().as_object(), "id")), id);
        // Starting at 0 with two items served, the next page begins at 2. A cursor that is not
        // null also says that older messages follow.
        QCOMPARE(intValue(field(page, "nextCursor")), 2);

        QCOMPARE(call("POST", QStringLiteral("/api/group-messages"),
                      R"({"groupId":"nope","text":"x"})", cookie)
                     .status,
                 404);
        // The group exists, so it is the blank text that is refused: a single space counts as no
        // text.
        QCOMPARE(call("POST", QStringLiteral("/api/group-messages"),
                      R"({"groupId":"g-1002","text":" "})", cookie)
                     .status,
                 400);
    }

    // Every file the files page lists can be opened: the link it derives is served.
    void everyListedFileDownloads()
    {
        const QByteArray cookie = signIn();
        // Counts the files really asked for, so that empty lists cannot make the test pass.
        int checked = 0;
        for (const char* list : {"enterpriseFiles", "sharedFiles", "files", "resourceLibrary"}) {
            for (const JsonObject& entry : listOfMaps(field(m_sim->document(), list))) {
                QString link;
                // The first key with a text wins, in this order; a later key is read only while
                // the link is still empty.
                for (const char* key : {"previewUrl", "downloadUrl", "fileUrl", "url"}) {
                    if (link.isEmpty())
                        link = textValue(field(entry, key));
                }
                const QString archive = textValue(field(entry, "archiveFileId"));
                // Without a resourceId of its own, the entry's id takes its place.
                const QString resource = field(entry, "resourceId").is_null()
                    ? textValue(field(entry, "id"))
                    : textValue(field(entry, "resourceId"));
                // An archive id goes before the resource id, and both are used only when the entry
                // has no link. The id is percent-encoded so that a "/" or a space in it stays
                // within one path segment.
                if (link.isEmpty() && !archive.isEmpty())
                    link = QStringLiteral("/archive-preview/")
                        + QString::fromLatin1(QUrl::toPercentEncoding(archive));
                else if (link.isEmpty() && !resource.isEmpty())
                    link = QStringLiteral("/uploads/")
                        + QString::fromLatin1(QUrl::toPercentEncoding(resource));
                // An entry from which no link can be made fails here, with the name of its list.
                QVERIFY2(!link.isEmpty(), list);
                const Answer answer = call("GET", link, {}, cookie);
                QVERIFY2(answer.status == 200, qPrintable(link));
                QVERIFY2(!answer.body.isEmpty(), qPrintable(link));
                const QString mime = textValue(field(entry, "mimeType"));
                // Looks at the first bytes and not only at the status: whatever image type an
                // entry names, the content served is a PNG.
                if (mime.startsWith(QLatin1String("image/")))
                    QVERIFY(answer.body.startsWith("\x89PNG\r\n\x1a\n"));
                ++checked;
            }
        }
        QVERIFY(checked >= 8);
        const Answer png = call("GET", QStringLiteral("/uploads/file-1001"), {}, cookie);
        QCOMPARE(png.header("Content-Type"), QByteArray("image/png"));
        // With a valid session an unknown file is 404, so the answer 200 above is not given to
        // just any id.
        QCOMPARE(call("GET", QStringLiteral("/uploads/missing"), {}, cookie).status, 404);
    }

    // The executable as scripts/demo runs it: the first line names the address; the options work.
    void executableServesWithOptions()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile passwordFile(dir.filePath(QStringLiteral("password")));
        QVERIFY(passwordFile.open(QIODevice::WriteOnly));
        // Ends with a line break, as a file written by an editor would. The sign-in below works
        // without it, so the line end is not part of the password.
        passwordFile.write("another secret\n");
        // Closing writes the buffered bytes out; the other process could otherwise read an empty
        // file.
        passwordFile.close();
        QFile documentFile(dir.filePath(QStringLiteral("doc.json")));
        QVERIFY(documentFile.open(QIODevice::WriteOnly));
        // Only two keys: the program has to serve and run its timed changes on a document that
        // lacks the demo's other lists.
        documentFile.write(R"({"tenantSettings":{"tenantName":"基准企业"},"notifications":[]})");
        documentFile.close();

        QProcess process;
        // Port 0 lets the system choose a free port, so the test does not clash with another
        // server; the real one is read from the first output line.
        process.start(QStringLiteral(TALIRO_SIM_EXECUTABLE),
                      {QStringLiteral("--port"), QStringLiteral("0"),
                       QStringLiteral("--password-file"), passwordFile.fileName(),
                       QStringLiteral("--document"), documentFile.fileName(),
                       QStringLiteral("--event-interval-ms"), QStringLiteral("10")});
        QVERIFY(process.waitForStarted());
        // Waits for a whole line, since a part of one could cut the port number short.
        QTRY_VERIFY(process.canReadLine());
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        const auto match
            = QRegularExpression(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:(\\d+))$"))
                  .match(line);
        // The pattern covers the whole line and prints it on a mismatch, as scripts read the
        // address from this exact form.
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const QString base = match.captured(1);
        QVERIFY(match.captured(2).toInt() > 0);
        // The second line names the AI gateway's own listener, which answers there.
        QTRY_VERIFY(process.canReadLine());
        const QString gatewayLine = QString::fromUtf8(process.readLine()).trimmed();
        const auto gateway
            = QRegularExpression(QStringLiteral("^ai gateway on (http://127\\.0\\.0\\.1:\\d+)$"))
                  .match(gatewayLine);
        QVERIFY2(gateway.hasMatch(), qPrintable(gatewayLine));
        // The gateway has a port of its own, so the two addresses must differ.
        QVERIFY(gateway.captured(1) != base);
        // Any HTTP error will do, as it proves that something answers there. No answer at all
        // gives status 0 and fails.
        QVERIFY(callAt(gateway.captured(1), "GET", QStringLiteral("/v1/agents")).status >= 400);

        // The password file replaces the built-in password and does not add a second one.
        QVERIFY(signInAt(base, kDemoPassword).isEmpty());
        const QByteArray cookie = signInAt(base, QStringLiteral("another secret"));
        QVERIFY(!cookie.isEmpty());
        const JsonObject document
            = callAt(base, "GET", QStringLiteral("/api/bootstrap"), {}, cookie).json();
        // The name comes from the written file, so the option took the place of the demo's
        // document.
        QCOMPARE(textValue(field(asMap(field(document, "tenantSettings")), "tenantName")),
                 QStringLiteral("基准企业"));
        auto stream = openStream(base, QStringLiteral("/api/events"), cookie);
        // The test publishes nothing itself, so any event here comes from the interval given on
        // the command line.
        QTRY_VERIFY(!eventIds(stream->received).isEmpty());
        // The client drops its stream first, so that no open connection is left when the program
        // is asked to stop.
        stream.reset();

        process.terminate();
        QVERIFY(process.waitForFinished(5000));
    }

    void executableRefusesABadDocument()
    {
        QTemporaryDir dir;
        QFile documentFile(dir.filePath(QStringLiteral("doc.json")));
        QVERIFY(documentFile.open(QIODevice::WriteOnly));
        // Valid JSON, but an array where an object is needed, so the refusal is about the shape
        // and not the syntax.
        documentFile.write("[1, 2]");
        documentFile.close();
        QProcess process;
        process.start(QStringLiteral(TALIRO_SIM_EXECUTABLE),
                      {QStringLiteral("--document"), documentFile.fileName()});
        QVERIFY(process.waitForFinished(10000));
        // Checked before the exit code, which means something only when the process ended by
        // itself and did not crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        // Nothing may be printed here: a script waiting for the first line would take it for the
        // address.
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(process.readAllStandardError().contains("doc.json"));
    }

    // One long sequence on one simulator, where later steps use the room, entry and session made
    // at the start; the order of the steps matters.
    void meetingService()
    {
        const QByteArray cookie = signIn();
        const auto post = [&](const char* path, const char* body) {
            return call("POST", QString::fromLatin1(path), body, cookie);
        };
        // Fetches bootstrap anew on each call and returns a copy, as the document it reads from
        // ends with the lambda.
        const auto firstRecord = [&] {
            const JsonObject document
                = call("GET", QStringLiteral("/api/bootstrap"), {}, cookie).json();
            return field(document, "meetingRecords").as_array().front().as_object();
        };

        // A new meeting: an integer room from 8801, a new entry, a record first, an event.
        qint64 events = m_sim->lastEventId();
        const Answer created = post(
            "/api/trtc/token",
            R"({"roomType":"meeting","startNew":true,"conversationKind":"group","conversationId":"g-1003","planId":"plan-3003"})");
        QCOMPARE(created.status, 200);
        const JsonObject meeting = created.json();
        // Compared with a JSON number, so a room id sent as the text "8801" would fail.
        QCOMPARE(field(meeting, "roomId"), JsonValue(8801));
        // The entry id is built from the room number.
        QCOMPARE(textValue(field(meeting, "meetingEntryId")), QStringLiteral("me-8801"));
        QVERIFY(textValue(field(meeting, "meetingId")).startsWith(QLatin1String("ms-")));
        // The id has to be a JSON integer; a text of digits would not pass.
        QVERIFY(field(meeting, "sdkAppId").is_int64());
        QVERIFY(!textValue(field(meeting, "userSig")).isEmpty());
        QCOMPARE(field(meeting, "canEnd"), JsonValue(true));
        QCOMPARE(field(meeting, "recordingReady"), JsonValue(true));
        QCOMPARE(textValue(field(meeting, "planId")), QStringLiteral("plan-3003"));
        QCOMPARE(textValue(field(firstRecord(), "meetingEntryId")), QStringLiteral("me-8801"));
        QCOMPARE(textValue(field(firstRecord(), "status")), QStringLiteral("active"));
        // One event for the new meeting. The bootstrap reads in between have added none.
        QCOMPARE(m_sim->lastEventId(), events + 1);

        // The same plan again: the same room, a new session.
        const JsonObject again
            = post(
                  "/api/trtc/token",
                  R"({"roomType":"meeting","startNew":true,"conversationKind":"plan","conversationId":"plan-3003","planId":"plan-3003"})")
                  .json();
        QCOMPARE(field(again, "roomId"), JsonValue(8801));
        // A room belongs to the plan and is used again, even though the conversation is named
        // differently here, while each start gets a session id of its own.
        QVERIFY(field(again, "meetingId") != field(meeting, "meetingId"));

        // Joining by entry id; unknown and ended entries are refused with the service's texts.
        const Answer joined
            = post("/api/trtc/token",
                   R"({"roomType":"meeting","startNew":false,"meetingEntryId":"me-8801"})");
        // Joining needs only the entry id and leads to the room behind it; the plan is not sent.
        QCOMPARE(field(joined.json(), "roomId"), JsonValue(8801));
        const Answer unknown
            = post("/api/trtc/token",
                   R"({"roomType":"meeting","startNew":false,"meetingEntryId":"me-0"})");
        QCOMPARE(unknown.status, 404);
        QCOMPARE(textValue(field(unknown.json(), "error")), QStringLiteral("会议入口不存在"));
        // me-1 comes with the demo as an ended meeting. It is known, so the answer is 409 and not
        // the 404 of an unknown entry.
        const Answer ended
            = post("/api/trtc/token",
                   R"({"roomType":"meeting","startNew":false,"meetingEntryId":"me-1"})");
        QCOMPARE(ended.status, 409);
        QCOMPARE(textValue(field(ended.json(), "error")),
                 QStringLiteral("会议已结束，请重新发起会议"));

        // Session updates: the id is one decoded segment; unknown ids are 404.
        const QString session = textValue(field(meeting, "meetingId"));
        QCOMPARE(call("PUT", QStringLiteral("/api/trtc/session/") + session,
                      R"({"microphone":true})", cookie)
                     .status,
                 200);
        // The "%2F" becomes a "/" inside the id, and no session is called "ms/1". Splitting the
        // path after decoding would look for another route instead.
        QCOMPARE(
            call("PUT", QStringLiteral("/api/trtc/session/ms%2F1"), R"({"status":"left"})", cookie)
                .status,
            404);
        QCOMPARE(
            call("PUT", QStringLiteral("/api/trtc/session/none"), R"({"status":"left"})", cookie)
                .status,
            404);

        // Recording: a task and a record first; stopping marks it stopped.
        events = m_sim->lastEventId();
        // The room goes as a number here, while the share request below sends it as text.
        const Answer started
            = post("/api/trtc/recording/start", R"({"planId":"plan-3003","roomId":8801})");
        QCOMPARE(started.status, 200);
        const QString taskId = textValue(field(started.json(), "taskId"));
        QVERIFY(taskId.startsWith(QLatin1String("rec-")));
        // The recording has a record of its own in front of the meeting's, so firstRecord now
        // gives the recording.
        QCOMPARE(textValue(field(firstRecord(), "type")), QStringLiteral("cloud_recording"));
        QCOMPARE(textValue(field(firstRecord(), "taskId")), taskId);
        // Put together at run time, because the task id is known only from the answer to the
        // start.
        const QByteArray stopBody
            = "{\"planId\":\"plan-3003\",\"roomId\":8801,\"taskId\":\"" + taskId.toUtf8() + "\"}";
        const Answer stopped
            = call("POST", QStringLiteral("/api/trtc/recording/stop"), stopBody, cookie);
        QCOMPARE(textValue(field(stopped.json(), "status")), QStringLiteral("stopped"));
        QCOMPARE(textValue(field(firstRecord(), "status")), QStringLiteral("stopped"));
        // One event for the start and one for the stop.
        QCOMPARE(m_sim->lastEventId(), events + 2);

        // Sharing puts a card into each target group.
        const Answer shared = post(
            "/api/group-meeting-share",
            R"({"sourceGroupId":"g-1003","targetGroupIds":["g-1001","g-1002"],"roomId":"8801","meetingEntryId":"me-8801"})");
        // The count is that of the target groups; the source group does not get a card.
        QCOMPARE(field(shared.json(), "shared"), JsonValue(2));
        // Bound after the share request, so it sees the new cards. The newest message is at index
        // 0.
        const auto& messages = field(m_sim->document(), "groupMessages").as_array();
        QCOMPARE(textValue(field(messages.at(0).as_object(), "kind")), QStringLiteral("meeting"));
        QCOMPARE(textValue(field(messages.at(0).as_object(), "meetingEntryId")),
                 QStringLiteral("me-8801"));

        // Ending closes the entry for everyone.
        QCOMPARE(call("PUT", QStringLiteral("/api/trtc/session/") + session,
                      R"({"status":"ended"})", cookie)
                     .status,
                 200);
        QCOMPARE(textValue(field(firstRecord(), "status")), QStringLiteral("ended"));
        // Refused with 409 like me-1 above, although the second session was never ended: ending
        // one session closes the shared entry.
        QCOMPARE(post("/api/trtc/token",
                      R"({"roomType":"meeting","startNew":false,"meetingEntryId":"me-8801"})")
                     .status,
                 409);

        m_sim->setRecordingReady(false);
        // A different plan, so this is a new meeting. The start still succeeds, and only the flag
        // tells the client that recording is not available.
        const JsonObject notReady
            = post(
                  "/api/trtc/token",
                  R"({"roomType":"meeting","startNew":true,"conversationKind":"plan","conversationId":"plan-3002","planId":"plan-3002"})")
                  .json();
        QCOMPARE(field(notReady, "recordingReady"), JsonValue(false));
    }
};

// The tests need an event loop for the network, the timers and the child process, but no GUI; the
// moc include belongs to the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(PlatformSimTest)
#include "platform_sim_test.moc"
