/*
 * Drives ApiClient against fake servers on this machine and checks what a call returns or throws
 * and what it does to the session cookie and the unauthorized callback. run() waits for a call and
 * turns its end into an Outcome, getInto() fills one while the test is still feeding the answer,
 * and decoded() skips the network. noteFailure() sorts the exceptions for them, so the tests
 * compare plain strings. Where an answer comes in pieces, decoding the complete body in one go
 * serves as the reference. Each test builds its own servers and client, so rows share no state.
 */
#include "core/api/api_client.h"
#include "core/api/body_reader.h"
#include "core/json/lenient.h"
#include "core/net/upload_progress.h"
#include "fake_platform_server.h"
#include "throttling_proxy.h"
#include "upload_progress_log.h"
#include "wait_for.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// What a call ended with: the map, or the kind and display text of the failure.
struct Outcome
{
    // Stays empty when the call failed. An empty map is also a valid answer, so `failure` has to
    // be looked at first.
    JsonObject value;
    QString failure;  // "request", "format", "utf8", "network" or empty
    QString message;
};

// Called in a handler: the kind and text of the failure being handled, in `outcome`; any other
// exception goes on.
void noteFailure(Outcome& outcome)
{
    // A bare throw raises the exception now being handled once more, so one list of handlers
    // serves several callers. Outside a catch block it would end the program.
    try {
        throw;
    } catch (const ApiRequestException& e) {
        outcome.failure = QStringLiteral("request");
        outcome.message = e.message();
    } catch (const ApiResponseFormatException& e) {
        outcome.failure = QStringLiteral("format");
        outcome.message = e.message();
    } catch (const Utf8DecodeException& e) {
        outcome.failure = QStringLiteral("utf8");
        outcome.message = e.message();
    } catch (const NetworkException& e) {
        outcome.failure = QStringLiteral("network");
        outcome.message = e.message();
    }
}

// A coroutine can outlive the statement that called it, so path and body are taken by value. The
// client is a plain pointer and must live until the task ends.
QCoro::Task<JsonObject> call(ApiClient* client, QByteArray method, QString path, JsonObject body)
{
    if (method == "GET")
        co_return co_await client->get(path);
    // A GET read as a document kept by its sections, which must answer as get() does.
    if (method == "DOCUMENT") {
        const SectionedDocument document = co_await client->getDocument(path, {});
        co_return document.toObject();
    }
    if (method == "PUT")
        co_return co_await client->put(path, body);
    if (method == "DELETE")
        co_return co_await client->del(path);
    // A method not named above goes out as a POST.
    co_return co_await client->post(path, body);
}

// Blocks until the call has ended, so a test can look at the server's log and the client's cookie
// right afterwards.
Outcome run(ApiClient& client, const QByteArray& method, const QString& path, JsonObject body = {})
{
    Outcome outcome;
    try {
        outcome.value = waitForTask(call(&client, method, path, std::move(body)));
    } catch (...) {
        noteFailure(outcome);
    }
    return outcome;
}

// What decoding `answer` (as an answer to "/api/x") gives.
Outcome decoded(ApiClient& client, ApiAnswer answer)
{
    Outcome outcome;
    try {
        // Goes straight to the decoding step without a request. The path is handed over because
        // format failures name it.
        outcome.value = client.decode(std::move(answer), QStringLiteral("/api/x"));
    } catch (...) {
        noteFailure(outcome);
    }
    return outcome;
}

// A GET whose outcome lands in `outcome` (the answer read while the test feeds it).
QCoro::Task<void> getInto(ApiClient* client, QString path, Outcome* outcome, bool* done,
                          QByteArray method = "GET")
{
    // Both pointers must outlive the task. An exception that noteFailure() does not know leaves
    // through the task, and `done` then stays false.
    try {
        outcome->value = co_await call(client, method, path, {});
    } catch (...) {
        noteFailure(*outcome);
    }
    *done = true;
}

// Holds every answer to "/api/held" until release(): an answer that arrives after the client
// has moved on to another session.
class HoldingServer : public FakePlatformServer
{
public:
    void release(const FakeResponse& response)
    {
        // Each held request gets the same response. A socket whose connection has gone in the
        // meantime has become null and is skipped.
        for (const QPointer<QTcpSocket>& socket : m_held) {
            if (socket)
                writeResponse(socket, response);
        }
        // Forgotten once answered, so that a second release() does not write to the same request
        // again.
        m_held.clear();
    }
    // Tests wait on this to know that a request has really reached the server before they go on.
    int heldCount() const { return int(m_held.size()); }

protected:
    bool answerDirectly(const RecordedRequest& request, QTcpSocket* socket) override
    {
        // Returning false leaves the request to the routes registered with on(); true means that
        // it is dealt with here and gets no answer for now.
        if (request.path != QLatin1String("/api/held"))
            return false;
        m_held.emplace_back(socket);
        return true;
    }

private:
    // The sockets are not owned here and can be deleted before release(), which is why they are
    // held as QPointer.
    std::vector<QPointer<QTcpSocket>> m_held;
};

// What a login answer with a fresh session cookie carries.
const HeaderList kCookieHeaders{{"Content-Type", "application/json"},
                                {"Set-Cookie", "sid=cut; Path=/"}};

// `bytes` in parts of 16 KB, as a large answer comes in.
QList<QByteArray> inPieces(const QByteArray& bytes)
{
    QList<QByteArray> pieces;
    // mid() stops at the end of the data, so the last part is just shorter: 40 KB gives parts of
    // 16, 16 and 8 KB.
    for (qsizetype at = 0; at < bytes.size(); at += 16 * 1024)
        pieces << bytes.mid(at, 16 * 1024);
    return pieces;
}

// Takes the expected text from the exception class itself. The tests thus fix path, status and
// preview, but not the wording around them.
QString formatMessage(const QString& path, int status, const QString& preview)
{
    return ApiResponseFormatException(path, status, preview).message();
}

}  // namespace

class ApiClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
    void unauthorizedOffSignIn();
    void unauthorizedOnSignIn();
    void lateAnswerOfEarlierSession_data();
    void lateAnswerOfEarlierSession();
    void cookieCapture_data();
    void cookieCapture();
    void requestCarriesHeadersAndBody();
    void uploadReportsProgress_data();
    void uploadReportsProgress();
    void requestUsesValuesAtCallTime();
    void redirectIsNotFollowed();
    void transportFailure();
    void cutOffAnswers_data();
    void cutOffAnswers();
    void stalledAnswerTimesOut_data();
    void stalledAnswerTimesOut();
    void answerReadAsItArrives_data();
    void answerReadAsItArrives();
    void bodyLetGoDecodesAsTheWhole_data();
    void bodyLetGoDecodesAsTheWhole();
    void pageOperationsAreBound();
    void normalizeBaseUrl_data();
    void normalizeBaseUrl();
};

void ApiClientTest::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected");  // JSON text of the map, or the failure's message

    const QString page = QStringLiteral(
        "<html>\n  <head><title>502 Bad Gateway</title></head>\n<body>\t<center><h1>502 Bad "
        "Gateway</h1></center>\n<hr><center>nginx</center> "
        "padding padding padding padding padding padding padding padding</body></html>");
    // simplified() turns each run of white space into one space and trims the ends. The preview is
    // expected in this form, and the page is still longer than 120 characters after it, so it gets
    // cut.
    const QString collapsed = page.simplified();

    // A blank body counts as no body. With a 2xx status that is an empty map; with another status
    // the failure can show just the status number.
    QTest::newRow("204 no body") << 204 << QByteArray() << ""
                                 << "{}";
    QTest::newRow("200 blank body") << 200 << QByteArray(" \r\n\t") << ""
                                    << "{}";
    // These three bytes are U+3000 in UTF-8, so blank is decided on Unicode characters and not on
    // ASCII white space alone.
    QTest::newRow("200 ideographic space only") << 200 << QByteArray("\xe3\x80\x80") << ""
                                                << "{}";
    QTest::newRow("500 blank body") << 500 << QByteArray() << "request"
                                    << "请求失败：HTTP 500";
    // Compared as text, so the order of the keys and the form 2.0 must both survive the way
    // through the client.
    QTest::newRow("2xx object") << 200 << QByteArray(R"({"b":1,"a":[2.0]})") << ""
                                << R"({"b":1,"a":[2.0]})";
    // An answer that is not an object is put under "data", so the caller gets a map here too. The
    // string and null rows below follow the same rule.
    QTest::newRow("2xx array") << 200 << QByteArray("[1,2]") << ""
                               << R"({"data":[1,2]})";
    QTest::newRow("2xx string") << 201 << QByteArray(R"("ok")") << ""
                                << R"({"data":"ok"})";
    QTest::newRow("2xx null") << 200 << QByteArray("null") << ""
                              << R"({"data":null})";
    QTest::newRow("502 html page") << 502 << page.toUtf8() << "format"
                                   << formatMessage("/api/x", 502, collapsed.left(120) + "...");
    // The preview counts characters: an emoji is one and is never split.
    QTest::newRow("502 page of emoji")
        << 502 << QStringLiteral("\U0001F600").repeated(130).toUtf8() << "format"
        << formatMessage("/api/x", 502, QStringLiteral("\U0001F600").repeated(120) + "...");
    // The newline is trimmed, and a text this short is shown whole, without the dots.
    QTest::newRow("200 short non-json")
        << 200 << QByteArray("OK\n") << "format" << formatMessage("/api/x", 200, "OK");
    // A null error does not count as one, so the text comes from "message".
    QTest::newRow("400 null error, message")
        << 400 << QByteArray(R"({"error":null,"message":"名称不能为空"})") << "request"
        << "名称不能为空";
    // An error that is not a string is shown as its text, here 7.
    QTest::newRow("error is a number") << 409 << QByteArray(R"({"error":7})") << "request"
                                       << "7";
    QTest::newRow("error wins over message")
        << 400 << QByteArray(R"({"error":"e","message":"m"})") << "request"
        << "e";
    // An array has neither "error" nor "message", so just the status is left to report.
    QTest::newRow("non-2xx array") << 500 << QByteArray("[1]") << "request"
                                   << "请求失败：HTTP 500";
    // Broken text is reported as such whatever the status is and whether or not it looks like
    // JSON: this row has status 200 and the next has 500.
    QTest::newRow("invalid utf-8")
        << 200 << QByteArray("{\"a\":\"\xff\xfe\"}") << "utf8" << Utf8DecodeException().message();
    QTest::newRow("invalid utf-8 outside json")
        << 500 << QByteArray("\xff oops") << "utf8" << Utf8DecodeException().message();
}

void ApiClientTest::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    QFETCH(QString, expected);

    FakePlatformServer server;
    server.on("GET", "/api/x").reply(status, body);
    ApiClient client(server.baseUrl());
    int unauthorized = 0;
    client.setOnUnauthorized([&] { ++unauthorized; });

    // A GET, and the same answer read as a document kept by its sections.
    for (const QByteArray method : {"GET", "DOCUMENT"}) {
        const Outcome outcome = run(client, method, "/api/x");
        QCOMPARE(outcome.failure, failure);
        if (failure.isEmpty())
            QCOMPARE(QString::fromStdString(toJsonText(outcome.value)), expected);
        else
            QCOMPARE(outcome.message, expected);
    }
    // None of the rows has status 401, so the callback must not have run in either pass.
    QCOMPARE(unauthorized, 0);
}

void ApiClientTest::unauthorizedOffSignIn()
{
    FakePlatformServer server;
    server.on("GET", "/api/session").reply(401);
    ApiClient client(server.baseUrl());
    client.setCookie(QStringLiteral("sid=1"));
    // A value the client never sets tells a callback that did not run from one that saw an empty
    // cookie.
    QString cookieSeenByCallback = QStringLiteral("unset");
    client.setOnUnauthorized([&] { cookieSeenByCallback = client.cookie(); });

    const Outcome outcome = run(client, "GET", "/api/session");
    QCOMPARE(cookieSeenByCallback, QString());  // cleared before the callback
    QCOMPARE(client.cookie(), QString());
    QCOMPARE(outcome.failure, QStringLiteral("request"));
    QCOMPARE(outcome.message, QStringLiteral("请求失败：HTTP 401"));
}

// At sign-in a 401 means wrong credentials, not an ended session. The cookie stays, the callback
// is not called, and a fixed message takes the place of the server's own "bad".
void ApiClientTest::unauthorizedOnSignIn()
{
    FakePlatformServer server;
    server.on("POST", "/api/login").reply(401, R"({"error":"bad"})");
    ApiClient client(server.baseUrl());
    client.setCookie(QStringLiteral("sid=old"));
    int unauthorized = 0;
    client.setOnUnauthorized([&] { ++unauthorized; });

    const Outcome outcome = run(client, "POST", "/api/login", JsonObject{{"account", "a"}});
    QCOMPARE(outcome.message, QStringLiteral("账号或密码不正确，或者服务端登录接口未正确放行。"));
    QCOMPARE(unauthorized, 0);
    QCOMPARE(client.cookie(), QStringLiteral("sid=old"));
}

void ApiClientTest::lateAnswerOfEarlierSession_data()
{
    QTest::addColumn<int>("status");
    // Empty means that the late answer carries no Set-Cookie header.
    QTest::addColumn<QByteArray>("setCookie");
    QTest::addColumn<QString>("failure");
    QTest::newRow("401 after signing in again") << 401 << QByteArray() << "request";
    QTest::newRow("401 renewing its cookie") << 401 << QByteArray("sid=a2; Path=/") << "request";
    // The late answer is a success here and reaches its caller, yet its sid=a2 must not replace
    // the cookie of the new session.
    QTest::newRow("200 renewing its cookie") << 200 << QByteArray("sid=a2; Path=/") << "";
}

void ApiClientTest::lateAnswerOfEarlierSession()
{
    QFETCH(int, status);
    QFETCH(QByteArray, setCookie);
    QFETCH(QString, failure);

    HoldingServer server;
    server.on("POST", "/api/login")
        .replyJson(200, JsonObject{{"ok", true}})
        .header("Set-Cookie", "sid=b; Path=/");
    ApiClient client(server.baseUrl());
    client.setCookie(QStringLiteral("sid=a"));
    int unauthorized = 0;
    client.setOnUnauthorized([&] { ++unauthorized; });

    // The request of session "a" is on its way; the person signs out and in again meanwhile.
    auto task = client.get(QStringLiteral("/api/held"));
    // The old request has to be at the server before the session changes, or there would be no
    // late answer to look at.
    QTRY_COMPARE(server.heldCount(), 1);
    client.setCookie(QString());
    QVERIFY(run(client, "POST", "/api/login").failure.isEmpty());
    QCOMPARE(client.cookie(), QStringLiteral("sid=b"));

    // The same body serves the 200 row as well, where "error" is just a key of an ordinary map.
    FakeResponse answer{status, {}, QByteArray(R"({"error":"会话已结束"})")};
    if (!setCookie.isEmpty())
        answer.headers.emplace_back("Set-Cookie", setCookie);
    server.release(answer);
    // Just the failure expected from a 401 is caught. Any other exception goes on and fails the
    // test.
    QString lateFailure;
    try {
        waitForTask(std::move(task));
    } catch (const ApiRequestException&) {
        lateFailure = QStringLiteral("request");
    }
    // The caller still hears how its request ended; the new session is left as it is.
    QCOMPARE(lateFailure, failure);
    QCOMPARE(client.cookie(), QStringLiteral("sid=b"));
    QCOMPARE(unauthorized, 0);

    // A 401 to a request of the current session still ends it.
    server.on("GET", "/api/session").reply(401);
    QCOMPARE(run(client, "GET", "/api/session").failure, QStringLiteral("request"));
    QCOMPARE(client.cookie(), QString());
    // One call, made by the second 401, also shows that the callback was working while the late
    // answer left the count at 0.
    QCOMPARE(unauthorized, 1);
}

// From a Set-Cookie value the part before the first ';' is kept, so "sid=abc; Path=/; HttpOnly"
// becomes "sid=abc". Each row starts with sid=old, which shows whether anything was taken.
void ApiClientTest::cookieCapture_data()
{
    QTest::addColumn<QList<QByteArray>>("setCookies");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pair with attributes")
        << QList<QByteArray>{"sid=abc; Path=/; HttpOnly"} << 200 << QByteArray("{}") << "sid=abc";
    QTest::newRow("two headers: the first wins")
        << QList<QByteArray>{"sid=first; Path=/", "other=second; Path=/"} << 200 << QByteArray("{}")
        << "sid=first";
    QTest::newRow("no header keeps the cookie")
        << QList<QByteArray>{} << 200 << QByteArray("{}") << "sid=old";
    QTest::newRow("taken on a failure too")
        << QList<QByteArray>{"sid=new"} << 500 << QByteArray("{}") << "sid=new";
    // The status is fine but the body is no JSON, so the call throws. The cookie is expected all
    // the same, so it must be stored before the body is decoded.
    QTest::newRow("taken before a format failure")
        << QList<QByteArray>{"sid=new"} << 200 << QByteArray("<html>") << "sid=new";
}

void ApiClientTest::cookieCapture()
{
    QFETCH(QList<QByteArray>, setCookies);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    FakePlatformServer server;
    auto& route = server.on("POST", "/api/login").reply(status, body);
    for (const auto& value : setCookies)
        route.header("Set-Cookie", value);
    ApiClient client(server.baseUrl());
    client.setCookie(QStringLiteral("sid=old"));
    // The outcome is dropped because some rows fail on purpose; what counts is the cookie left
    // behind.
    run(client, "POST", "/api/login");
    QCOMPARE(client.cookie(), expected);
}

void ApiClientTest::uploadReportsProgress_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("POST") << QByteArray("POST");
    QTest::newRow("PUT") << QByteArray("PUT");
}

// A body of files read slowly by the server: the bytes sent are reported as they go, only
// climbing; once all of them are out the upload waits below 100 for the caller to end it with
// the answer; the body arrives whole.
void ApiClientTest::uploadReportsProgress()
{
    QFETCH(QByteArray, method);
    FakePlatformServer server;
    server.on(method, "/api/resources").replyJson(200, JsonObject{{"ok", true}});
    ThrottlingProxy proxy(server.port());
    // Long enough for reports between the first and the last (the network reports at most
    // every 100 ms).
    proxy.setRate(32 * 1024, std::chrono::milliseconds(2));
    ApiClient client(proxy.baseUrl());
    UploadProgress progress;
    // Attached before start(), so that it sees the reports from the first one on.
    auto* log = new UploadProgressLog(&progress);
    progress.start(QStringList{QStringLiteral("a.pdf")});
    JsonObject body;
    // 8 MB at 32 KB every 2 ms are 256 steps, at least about half a second. With a report every
    // 100 ms that leaves room for several in between.
    body["fileDataUrl"] = boost::json::string(8 * 1024 * 1024, 'A');
    const JsonObject answer
        = waitForTask(client.upload(method, QStringLiteral("/api/resources"), body, &progress));
    QCOMPARE(toJsonText(answer), std::string(R"({"ok":true})"));
    QVERIFY(progress.isActive());  // the caller ends it
    QVERIFY(progress.isWaiting());
    // The answer is already here, but 100 may not have been reported yet. It comes with
    // finish(true) below, and then the whole climb is checked.
    QVERIFY2(!log->percents.contains(100), qPrintable(log->text()));
    progress.finish(true);
    QVERIFY2(log->climbsToHundred(), qPrintable(log->text()));
    // The body arrived once, so the progress seen belongs to a single sending and not to a
    // repeated one.
    QCOMPARE(server.requestsTo(method, "/api/resources").size(), 1);
    QCOMPARE(server.requestsTo(method, "/api/resources").first().json(), body);
}

void ApiClientTest::requestCarriesHeadersAndBody()
{
    FakePlatformServer server;
    // %2F is a slash inside the id. If the client decoded it, the request would go to n/1, which
    // is another path, so the raw path is checked below.
    server.on("PUT", "/api/notifications/n%2F1").replyJson(200, JsonObject{{"ok", true}});
    server.on("DELETE", "/api/items/1").replyJson(200, JsonObject{});
    server.on("GET", "/api/bootstrap").replyJson(200, JsonObject{});
    ApiClient client(server.baseUrl());

    // Chosen for what can change on the way: the order of the keys, text outside ASCII, and a real
    // that must stay 2.0 instead of becoming 2.
    JsonObject body;
    body["read"] = true;
    body["note"] = "已读";
    body["score"] = 2.0;
    client.setCookie(QStringLiteral("sid=abc"));
    QVERIFY(run(client, "PUT", "/api/notifications/n%2F1", body).failure.isEmpty());
    client.setCookie(QString());
    QVERIFY(run(client, "DELETE", "/api/items/1").failure.isEmpty());
    QVERIFY(run(client, "GET", "/api/bootstrap?scope=all").failure.isEmpty());

    const auto& log = server.requests();
    // The calls were made one after the other, each waiting for its answer, so the log has them in
    // the same order.
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0].method, QByteArray("PUT"));
    QCOMPARE(log[0].rawPath, QStringLiteral("/api/notifications/n%2F1"));
    QCOMPARE(log[0].body, QByteArray(R"({"read":true,"note":"已读","score":2.0})"));
    QCOMPARE(log[0].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(log[0].header("Cookie"), QByteArray("sid=abc"));
    QCOMPARE(log[1].method, QByteArray("DELETE"));
    // A DELETE without content still sends an empty JSON object.
    QCOMPARE(log[1].body, QByteArray("{}"));
    // With an empty cookie the header is left out altogether, not sent with an empty value.
    QVERIFY(!log[1].hasHeader("Cookie"));
    QCOMPARE(log[2].rawPath, QStringLiteral("/api/bootstrap?scope=all"));
    // The content type goes out with a GET as well, although there is no JSON to describe.
    QCOMPARE(log[2].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
}

void ApiClientTest::requestUsesValuesAtCallTime()
{
    FakePlatformServer first;
    FakePlatformServer second;
    first.on("GET", "/api/a").replyJson(200, JsonObject{});
    second.on("GET", "/api/a").replyJson(200, JsonObject{});
    ApiClient client(first.baseUrl());
    client.setCookie(QStringLiteral("sid=1"));

    // The task runs up to its first wait as soon as it is created, so base URL and cookie must be
    // read during this line and not after the changes below.
    auto task = client.get(QStringLiteral("/api/a"));
    // Changing the client after the call started must not change the request in flight.
    client.setBaseUrl(second.baseUrl());
    client.setCookie(QStringLiteral("sid=2"));
    waitForTask(std::move(task));

    // The one request went to the first server with sid=1, and the second server saw nothing.
    QCOMPARE(first.requests().size(), 1);
    QCOMPARE(first.requests()[0].header("Cookie"), QByteArray("sid=1"));
    QCOMPARE(second.requests().size(), 0);
}

// A redirect is treated as a plain failure with its status. Following it would send another
// request, perhaps with the session cookie, to a server the answer picked.
void ApiClientTest::redirectIsNotFollowed()
{
    FakePlatformServer origin;
    FakePlatformServer elsewhere;
    elsewhere.on("GET", "/steal").replyJson(200, JsonObject{{"stolen", true}});
    origin.on("GET", "/api/session")
        .reply(302)
        .header("Location", (elsewhere.baseUrl() + "/steal").toUtf8());
    ApiClient client(origin.baseUrl());
    client.setCookie(QStringLiteral("sid=secret"));

    const Outcome outcome = run(client, "GET", "/api/session");
    QCOMPARE(outcome.failure, QStringLiteral("request"));
    QCOMPARE(outcome.message, QStringLiteral("请求失败：HTTP 302"));
    QCOMPARE(elsewhere.requests().size(), 0);
}

void ApiClientTest::transportFailure()
{
    // The server lives just for the inner block. After it the port is known but nobody listens
    // there, so the connection is refused.
    quint16 closedPort;
    {
        FakePlatformServer gone;
        closedPort = gone.port();
    }
    ApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    const Outcome outcome = run(client, "GET", "/api/session");
    QCOMPARE(outcome.failure, QStringLiteral("network"));
    QVERIFY(!outcome.message.isEmpty());
}

void ApiClientTest::cutOffAnswers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("whole");

    // The user's id is what the whole rows look for afterwards; the padding makes the body longer,
    // so that half of it is clearly cut.
    const QByteArray body = R"({"user":{"id":"u1","name":"管理员"},"padding":"................"})";
    // DOCUMENT is no HTTP method but the second way of reading a GET. It is listed so that a cut
    // is noticed there as well.
    for (const QByteArray method : {"GET", "POST", "PUT", "DELETE", "DOCUMENT"}) {
        // The same framing delivered whole is an answer: the other rows fail for the cut alone.
        for (const RawAnswer& answer : framedAnswers(200, kCookieHeaders, body))
            QTest::addRow("%s, %s", method.constData(), answer.name.constData())
                << method << answer.bytes << answer.whole;
        // A status line that names a failure changes nothing: the answer is still not whole.
        for (const int status : {500, 401}) {
            for (const RawAnswer& answer : framedAnswers(status, kCookieHeaders, body)) {
                // Whole answers with 500 or 401 are ordinary request failures, so just the cut
                // ones are taken here.
                if (answer.name.startsWith("half"))
                    QTest::addRow("%s, %d, %s", method.constData(), status, answer.name.constData())
                        << method << answer.bytes << false;
            }
        }
    }
}

void ApiClientTest::cutOffAnswers()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, answer);
    QFETCH(bool, whole);

    FakePlatformServer server;
    // On the wire a DOCUMENT call is a GET, so the route has to be registered under that name.
    server.on(method == "DOCUMENT" ? QByteArray("GET") : method, "/api/x").raw(answer);
    ApiClient client(server.baseUrl());
    client.setCookie(QStringLiteral("sid=before"));
    int unauthorized = 0;
    client.setOnUnauthorized([&unauthorized] { ++unauthorized; });
    JsonObject body{{"text", "你好"}};
    const Outcome outcome = run(client, method, QStringLiteral("/api/x"), body);
    if (whole) {
        QCOMPARE(outcome.failure, QString());
        QCOMPARE(textValue(field(asMap(field(outcome.value, "user")), "id")), QStringLiteral("u1"));
        // The cookie comes from kCookieHeaders. It shows that the headers used in the cut rows
        // would be taken if the answer were whole.
        QCOMPARE(client.cookie(), QStringLiteral("sid=cut"));
        return;
    }
    // Not decoded at all: no map, no cookie taken, no session ended.
    QCOMPARE(outcome.failure, QStringLiteral("network"));
    QVERIFY(!outcome.message.isEmpty());
    // Unlike a complete answer with an unreadable body, which still hands over its cookie, a cut
    // answer changes nothing in the client.
    QCOMPARE(client.cookie(), QStringLiteral("sid=before"));
    // Matters for the 401 rows: the status line was read, but the answer was not whole, so the
    // session goes on.
    QCOMPARE(unauthorized, 0);
}

void ApiClientTest::stalledAnswerTimesOut_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("sent");  // what the server says before it falls silent
    QTest::newRow("sign-in, no answer") << QByteArray("POST") << QByteArray();
    QTest::newRow("document, no answer") << QByteArray("GET") << QByteArray();
    // 90 bytes are announced and 8 are sent, so the time limit has to apply after the head has
    // arrived too, not just while waiting for the first byte.
    QTest::newRow("write, head and part of the body")
        << QByteArray("PUT") << answerHead(200, {{"Content-Length", "90"}}) + R"({"user":)";
}

void ApiClientTest::stalledAnswerTimesOut()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, sent);

    FakePlatformServer server;
    // With false the connection stays open after these bytes. If it were closed, the call would
    // end as a cut answer and not by the time limit.
    server.on(method, "/api/x").raw(sent, false);
    ApiClient client(server.baseUrl());
    // The default of 60 s is checked before it is replaced by 150 ms, which keeps the test short.
    QCOMPARE(client.transferTimeout(), std::chrono::milliseconds(60000));
    client.setTransferTimeout(std::chrono::milliseconds(150));
    client.setCookie(QStringLiteral("sid=before"));
    const Outcome outcome = run(client, method, QStringLiteral("/api/x"));
    QCOMPARE(outcome.failure, QStringLiteral("network"));
    QCOMPARE(outcome.message, QStringLiteral("网络请求超时"));
    QCOMPARE(client.cookie(), QStringLiteral("sid=before"));
    // A call that timed out is not sent again. The server may already have acted on a write, and a
    // repeat could do it twice.
    QCOMPARE(server.count(method, "/api/x"), 1);
}

void ApiClientTest::answerReadAsItArrives_data()
{
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<QString>("failure");  // empty: decoded as the whole text parses

    const QByteArray document
        = R"({"users":[{"id":"u1","name":"管理员"}],"ratio":10850.054952830189,"padding":")"
        + QByteArray(70000, '.') + R"("})";
    // The first cut comes after 5 bytes, inside the first key, and the second 40,000 bytes later,
    // inside the padding.
    QTest::newRow("a document in three parts")
        << QList<QByteArray>{document.left(5), document.mid(5, 40000), document.mid(40005)}
        << QString();
    // One byte past the start of a three-byte character, so the first part ends with an incomplete
    // one. The second cut splits the real 10850.054952830189 right after its point.
    const qsizetype inCharacter = document.indexOf("管理员") + 1;
    QTest::newRow("cut inside a character and inside a real")
        << QList<QByteArray>{document.left(inCharacter),
                             document.mid(inCharacter, document.indexOf("0549") - inCharacter),
                             document.mid(document.indexOf("0549"))}
        << QString();
    // The first part is a good beginning of an object, so the failure shows up when the page
    // arrives. The preview must then contain both parts.
    QTest::newRow("a page after a JSON start")
        << QList<QByteArray>{R"({"a":1)", "<html>网关错误</html>"} << QStringLiteral("format");
    // The text is correct as far as it goes but never closes. That counts as a cut connection and
    // not as a wrong format.
    QTest::newRow("ends inside its text")
        << QList<QByteArray>{R"({"a":)", R"([1,2)"} << QStringLiteral("network");

    // Large answers: past their first part their bytes are parsed and let go, and they still
    // fail as the whole body would (the same kind, the same preview).
    QByteArray large = R"({"users":[)";
    // Grows past 400 KB and leaves the array open, so the rows below can close it, break it or let
    // it end early.
    for (int i = 0; large.size() < 400 * 1024; ++i)
        large += (i ? "," : "")
            + QStringLiteral(R"({"id":"u%1","name":"成员 %1","note":"%2"})")
                  .arg(i)
                  .arg(QString(40, u'.'))
                  .toUtf8();
    const QByteArray closed = large + "]}";
    QTest::newRow("a large document") << inPieces(closed) << QString();
    QTest::newRow("a large document, then a page")
        << inPieces(closed + "<html>网关错误</html>") << QStringLiteral("format");
    // The text is wrong in two ways here, and the broken character decides the kind of failure,
    // not the page.
    QTest::newRow("a large document, then a page with a broken character")
        << inPieces(closed + "<html>\xff</html>") << QStringLiteral("utf8");
    // Two bytes of a three-byte character are followed by a quote, so the character can no longer
    // be completed. In the later row that ends on the same two bytes the rest could still have
    // come, and the failure is "network".
    QTest::newRow("a broken character late in a large document")
        << inPieces(large + ",{\"id\":\"x\",\"name\":\"\xE4\xBD\"}]}") << QStringLiteral("utf8");
    QTest::newRow("a large document that ends early")
        << inPieces(large) << QStringLiteral("network");
    QTest::newRow("a large document that ends inside a character")
        << inPieces(large + ",{\"id\":\"x\",\"name\":\"\xE4\xBD") << QStringLiteral("network");
    // The white space alone is more than what is kept of a large body. The first object is
    // complete, and the text after it makes the answer a wrong format.
    QTest::newRow("much white space, then a document and more")
        << inPieces(QByteArray(300 * 1024, ' ') + R"({"a":1} {"b":2})") << QStringLiteral("format");
}

// The body is read and parsed while it comes in; what the caller gets is what the whole body
// gives, a body that stops being JSON halfway still shows its text, one that ends early is cut.
// Decoding the whole body at once (as it came: no length announced) is the reference.
void ApiClientTest::answerReadAsItArrives()
{
    QFETCH(QList<QByteArray>, parts);
    QFETCH(QString, failure);

    // A GET, and the same answer read as a document kept by its sections.
    for (const QByteArray method : {"GET", "DOCUMENT"}) {
        FakePlatformServer server;
        server.on("GET", "/api/x").stream();
        ApiClient client(server.baseUrl());
        Outcome outcome;
        bool done = false;
        QCoro::Task<void> running
            = getInto(&client, QStringLiteral("/api/x"), &outcome, &done, method);
        // The request has to reach the server before there is a stream to write to.
        QTRY_VERIFY(server.lastStream() && server.lastStream()->isOpen());
        for (const QByteArray& part : parts) {
            server.lastStream()->send(part);
            // A few rounds of the event loop let the server write and the client read this part
            // before the next one is sent. Otherwise the parts could arrive together and the cuts
            // would not be tried.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        // Closing is the one sign that the answer is over, since no length was announced. Whether
        // it is complete has to come from the text itself.
        server.lastStream()->close();
        waitForTask(std::move(running));
        QVERIFY(done);
        QCOMPARE(outcome.failure, failure);
        QVERIFY(outcome.failure != QLatin1String("network") || !outcome.message.isEmpty());
        const QByteArray whole = parts.join();
        if (failure.isEmpty()) {
            // Rows without a failure hold valid JSON, so there is a parsed value to dereference.
            QCOMPARE(JsonValue(outcome.value),
                     *tryParseJson(std::string_view(whole.constData(), std::size_t(whole.size()))));
        } else if (failure == QLatin1String("format") && whole.size() < 1000) {
            // A small answer fits in the preview, so its full text can be written down here. Large
            // ones are checked against the reference below.
            QCOMPARE(outcome.message,
                     formatMessage(QStringLiteral("/api/x"), 200, QString::fromUtf8(whole)));
        }
        ApiAnswer answer;
        answer.status = 200;
        answer.body = whole;
        // The streamed answer came without a length, and the reference has to say so too: the rows
        // that end early expect "network" from both.
        answer.lengthChecked = false;
        ApiClient reference;
        const Outcome expected = decoded(reference, std::move(answer));
        // The row names the kind of failure, and this comparison ties it to the reference, so
        // streaming and decoding at once cannot drift apart.
        QCOMPARE(outcome.failure, expected.failure);
        QCOMPARE(outcome.message, expected.message);
    }
}

void ApiClientTest::bodyLetGoDecodesAsTheWhole_data()
{
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<QString>("failure");  // empty: decoded as the whole text parses

    // What is kept of these (the part read when the first 256 KB were in) is a JSON text of its
    // own, a number; the answer is not one.
    const QByteArray digits(BodyReader::kKeptBytes + 1000, '7');
    QTest::newRow("a long number, then a page")
        << QList<QByteArray>{digits, "<html>网关错误</html>"} << QStringLiteral("format");
    QTest::newRow("a long number, then a broken character")
        << QList<QByteArray>{digits, "\xff"} << QStringLiteral("utf8");
    // The number runs on over the border between the parts and must be read as one number, not as
    // the part that was kept.
    QTest::newRow("a long number, then its last digits")
        << QList<QByteArray>{digits, "77"} << QString();
    // Past the parts kept, only the part the parse failed in (and a character the part before
    // left open) is checked for UTF-8: the parse checked what came before.
    const QByteArray text = "{\"a\":\"" + QByteArray(BodyReader::kKeptBytes + 1000, 'a');
    // E4 ends the first part, and BD A0 completes the character in the second. Checked alone,
    // either part would look broken, but the expected failure is the page after the text.
    QTest::newRow("a character split between the parts, then a page")
        << QList<QByteArray>{text + "\xE4", "\xBD\xA0\"} <html>"} << QStringLiteral("format");
    // BD can only continue a character, and the part before ended with a complete one, so the text
    // is broken at this point.
    QTest::newRow("a broken character at the start of a part")
        << QList<QByteArray>{text, "\xBD\"}"} << QStringLiteral("utf8");
    // Parsing has already failed at the page when the last part comes, but that part must still be
    // checked, because the whole body would fail as "utf8".
    QTest::newRow("a broken character after a page")
        << QList<QByteArray>{text, "\"} <html>", "\xff"} << QStringLiteral("utf8");
    // `lengthChecked` keeps its default in this test, and the expected failure is "utf8".
    // answerReadAsItArrives() sets it to false and expects "network" for a similar ending.
    QTest::newRow("a text ending inside a character")
        << QList<QByteArray>{text + "\xE4\xBD"} << QStringLiteral("utf8");
}

// A body whose bytes were let go of after its beginning (read by the reader as ApiClient reads
// it, in two parts) decodes as the whole body does: the beginning kept is never taken for it.
void ApiClientTest::bodyLetGoDecodesAsTheWhole()
{
    QFETCH(QList<QByteArray>, parts);
    QFETCH(QString, failure);
    BodyReader reader;
    // Copied, because QBuffer needs a byte array it may write to. Each part gets a device of its
    // own, so the reader sees them as separate arrivals.
    for (QByteArray part : parts) {
        QBuffer arrived(&part);
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        reader.take(arrived, -1);
    }
    ApiAnswer answer;
    answer.status = 200;
    // The answer takes three things from the reader: the value parsed so far, whether bytes were
    // let go, and the beginning that was kept.
    answer.parsed = reader.value();
    answer.streamed = reader.streamed();
    answer.body = reader.takeBody();
    // Makes sure that the row really takes the path under test. If the reader had kept the whole
    // body, the comparison below would prove nothing.
    QVERIFY(answer.streamed);
    // The first part is already longer than the amount to keep, so nothing after it is stored.
    QCOMPARE(answer.body, parts.first());

    ApiClient client;
    const Outcome outcome = decoded(client, std::move(answer));
    ApiAnswer whole;
    whole.status = 200;
    whole.body = parts.join();
    const Outcome expected = decoded(client, std::move(whole));
    // The reference is held against the row first. Otherwise two outcomes that are wrong in the
    // same way would pass.
    QCOMPARE(expected.failure, failure);
    QCOMPARE(outcome.failure, expected.failure);
    QCOMPARE(outcome.message, expected.message);
    QCOMPARE(outcome.value, expected.value);
}

void ApiClientTest::pageOperationsAreBound()
{
    FakePlatformServer server;
    server.on("POST", "/api/tasks").replyJson(200, JsonObject{{"id", "t1"}});
    // The client starts with an address where no fake server listens. Operations that had copied
    // it when they were made would fail in the calls below.
    ApiClient client(QStringLiteral("http://127.0.0.1:1"));
    const PageOperations ops = client.pageOperations();
    // The operations see the base URL and cookie in force when they are called.
    client.setBaseUrl(server.baseUrl());
    client.setCookie(QStringLiteral("sid=9"));
    JsonObject body{{"title", "x"}};
    const JsonObject answer = waitForTask(ops.post(QStringLiteral("/api/tasks"), body));
    QCOMPARE(textValue(field(answer, "id")), QStringLiteral("t1"));
    QCOMPARE(server.requests().last().header("Cookie"), QByteArray("sid=9"));
    server.on("GET", "/api/tasks/t1").replyJson(200, JsonObject{{"title", "x"}});
    client.setCookie(QStringLiteral("sid=10"));
    const JsonObject read = waitForTask(ops.get(QStringLiteral("/api/tasks/t1")));
    QCOMPARE(textValue(field(read, "title")), QStringLiteral("x"));
    QCOMPARE(server.requests().last().method, QByteArray("GET"));
    // The cookie changed between two calls on the same `ops`, and the second request carries the
    // new one, so it is read per call and not once.
    QCOMPARE(server.requests().last().header("Cookie"), QByteArray("sid=10"));
}

void ApiClientTest::normalizeBaseUrl_data()
{
    const QString def = ApiClient::defaultServerUrl();
    // Taken from the default address itself, so the rows hold whichever server that is.
    const QString defHost = QUrl(def).host();
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << def;
    QTest::newRow("spaces") << "   " << def;
    // A host without a scheme gets https, and the path and the spaces around it are dropped.
    QTest::newRow("bare host, path, slash, spaces") << "  portal.example.com/app/  "
                                                    << "https://portal.example.com";
    // A port other than the usual one is kept and http is left as it is; just the path goes.
    QTest::newRow("http with port and path") << "http://10.1.2.3:8080/x/y"
                                             << "http://10.1.2.3:8080";
    // 443 is what https uses anyway, so it is removed, and two spellings of one address become
    // equal. The next row does the same with 80 for http.
    QTest::newRow("https explicit 443") << "https://portal.example.com:443/"
                                        << "https://portal.example.com";
    QTest::newRow("http explicit 80") << "http://portal.example.com:80"
                                      << "http://portal.example.com";
    // For the default host http becomes https. Another host keeps its http, as the row before
    // shows.
    QTest::newRow("http default host upgraded") << "http://" + defHost + "/"
                                                << "https://" + defHost;
    // The macro is a string literal joined with its neighbours. This address gives the default
    // server whatever scheme, port or path stands around it, and also when it is given alone.
    QTest::newRow("legacy address") << "http://" TALIRO_LEGACY_SERVER_ADDRESS ":9000/api" << def;
    QTest::newRow("legacy address bare") << TALIRO_LEGACY_SERVER_ADDRESS << def;
    // Host names do not depend on case, so the result is put in lower case and can be compared as
    // plain text.
    QTest::newRow("upper-case host") << "https://Portal.Example.COM"
                                     << "https://portal.example.com";
    QTest::newRow("user info and query dropped") << "https://u:p@portal.example.com/?a=1#f"
                                                 << "https://portal.example.com";
    QTest::newRow("no host") << "https:///"
                             << "https://";
}

void ApiClientTest::normalizeBaseUrl()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // Called on the class without a client, so the result depends on the input and the built-in
    // addresses alone.
    QCOMPARE(ApiClient::normalizeBaseUrl(input), expected);
}

QTEST_GUILESS_MAIN(ApiClientTest)
#include "api_client_test.moc"
