/*
 * Runs KestrovaAiService against fake HTTP servers on this machine and checks both what it returns
 * and what it sends. A test builds settings that lead to either a platform exchange or a local
 * bridge exchange, the service trades the session cookie for a token there, and its later calls go
 * to the gateway with that token. Calls that return a task are awaited through waitForTask() or
 * failureOf(); reply streams are recorded by StreamLog, which has to watch a stream before it is
 * started. The servers are rebuilt for each test row.
 */
#include "core/ai/ai_reply_stream.h"
#include "core/ai/kestrova_ai_service.h"
#include "core/api/api_exceptions.h"

#include "core/net/upload_progress.h"
#include "fake_kestrova_gateway.h"
#include "throttling_proxy.h"
#include "upload_progress_log.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Both the default settings and the route that init() registers use this path; the exchange finds
// its answer only while the two agree.
const QString kExchangePath = QStringLiteral("/api/integrations/kestrova/token-exchange");

// The object is moved into a const document, so a test has to build its settings completely before
// the call.
WorkspaceDocument documentOf(JsonObject object)
{
    return std::make_shared<const SectionedDocument>(std::move(object));
}

// Broken JSON and JSON that is no object both give an empty object. A typing error in a test's
// literal therefore shows up as missing values, not as a parse failure.
JsonObject parse(const QByteArray& text)
{
    auto value = tryParseJson(text.toStdString());
    return value && value->is_object() ? value->get_object() : JsonObject{};
}

// The settings of a platform exchange, or of a bridge exchange at `gateway`.
WorkspaceDocument platformExchange(const QString& path = kExchangePath)
{
    return documentOf(
        JsonObject{{"kestrovaIntegration", JsonObject{{"tokenExchangePath", fromQString(path)}}}});
}
// With a gateway address and no exchange path, the service takes the bridge route: it asks the
// gateway's /health and then posts the cookie to /v1/token-exchange there.
WorkspaceDocument bridgeExchange(const QString& gateway)
{
    return documentOf(
        JsonObject{{"kestrovaIntegration", JsonObject{{"gatewayBaseUrl", fromQString(gateway)}}}});
}

// Values for tests that wait for a failure, so that an unanswered exchange ends after two seconds.
// The bridge values matter only when the settings lead to the bridge route.
KestrovaTimings shortTimings()
{
    KestrovaTimings timings;
    timings.exchangeTimeout
        = std::chrono::milliseconds(2000);  // generous: a busy machine still answers in time
    timings.bridge.probeTimeout = std::chrono::milliseconds(300);
    timings.bridge.probeInterval = std::chrono::milliseconds(10);
    timings.bridge.probeAttempts = 2;
    return timings;
}

// The failure of a task, or a test failure when it succeeds.
template<typename T>
QString failureOf(QCoro::Task<T> task, std::optional<int>* status = nullptr)
{
    // KestrovaConnectionException derives from AppException, so it has to be caught first; in the
    // other order each failure would come back with the "other: " prefix. That prefix lets a test
    // tell the service's own failures from those it passes on. On success status is left
    // untouched.
    try {
        waitForTask(std::move(task));
    } catch (const KestrovaConnectionException& error) {
        if (status)
            *status = error.statusCode();
        return error.message();
    } catch (const AppException& error) {
        if (status)
            *status = std::nullopt;
        return QStringLiteral("other: ") + error.message();
    }
    return QStringLiteral("no failure");
}

// The server is destroyed on return, so its port was just valid but has no listener any more. A
// connection to it is refused at once instead of timing out.
quint16 closedPort()
{
    FakePlatformServer server;
    return server.port();
}

// Everything a reply stream reported, as text.
struct StreamLog : QObject
{
    QStringList lines;
    // Kept as the shared exception, not only its message, so that a test can find out the concrete
    // type with dynamic_cast.
    std::shared_ptr<const AppException> error;
    // Set by finished and failed alike. Cancelling or destroying a stream gives neither signal, so
    // tests that do so have to wait for something else.
    bool ended = false;
    // Called from inside the stream's signal, after the line is recorded. It may cancel or even
    // destroy the stream, and the event that triggered it still appears in lines.
    std::function<void(const AiStreamEvent&)> onEvent;

    // The log is the context object of the connections, so they end with whichever of log and
    // stream goes first. Connect before start(), or early lines may be missing.
    void watch(AiReplyStream* stream)
    {
        QObject::connect(
            stream, &AiReplyStream::eventReceived, this, [this](const AiStreamEvent& event) {
                // The same form as in the reader test: the type without its first 18 characters, a
                // blank, then the text. An event without text leaves a trailing blank, as in "done
                // ".
                lines.push_back(aiStreamEventTypeText(event.type).mid(18) + u' ' + event.text);
                if (onEvent)
                    onEvent(event);
            });
        QObject::connect(stream, &AiReplyStream::finished, this, [this] {
            lines.push_back(QStringLiteral("finished"));
            ended = true;
        });
        QObject::connect(stream, &AiReplyStream::failed, this,
                         [this](std::shared_ptr<const AppException> failure) {
                             // The message has to be read before the next statement moves the
                             // pointer away.
                             lines.push_back(QStringLiteral("failed ") + failure->message());
                             error = std::move(failure);
                             ended = true;
                         });
    }
};

}  // namespace

// The three servers are shared state between init(), the test and cleanup(). A test changes an
// answer by registering the same route again, which replaces what init() set up.
class KestrovaAiServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so recorded requests and
    // changed answers do not carry over.
    void init()
    {
        m_gateway = std::make_unique<FakeKestrovaGateway>();
        m_platform = std::make_unique<FakePlatformServer>();
        m_other = std::make_unique<FakePlatformServer>();
        // This server would answer a misdirected exchange with a usable token, so the mistake
        // would not show as a failed call. The request count in cleanup() is what reveals it.
        m_other->fallback().replyJson(200, JsonObject{{"accessToken", "stolen"}});
        // The answer contains the gateway's address, so the gateway has to exist before this route
        // is registered.
        m_platform->on("POST", kExchangePath)
            .replyJson(200,
                       JsonObject{{"accessToken", "platform-token"},
                                  {"gatewayBaseUrl", fromQString(m_gateway->baseUrl())}});
        // The gateway accepts this token only. It has to equal the accessToken above, or calls
        // after the exchange end in a 401.
        m_gateway->setToken(QStringLiteral("platform-token"));
    }
    void cleanup()
    {
        // Holds for each row of each test: no request may reach the third server. On failure
        // QCOMPARE returns before the resets, but the next init() replaces the servers anyway.
        QCOMPARE(m_other->requests().size(), 0);
        m_gateway.reset();
        m_platform.reset();
        m_other.reset();
    }

    // Each row holds settings in one of the accepted places and the exchange path that has to be
    // found. The rows together fix the search order: the top-level keys first, then the entries
    // under integrations.
    void integrationSettings_data()
    {
        QTest::addColumn<QByteArray>("bootstrap");
        QTest::addColumn<QString>("path");
        QTest::newRow("first key") << QByteArray(
            R"({"kestrovaIntegration":{"tokenExchangePath":"/a"},"aiWorkspace":{"tokenExchangePath":"/c"}})")
                                   << "/a";
        // Null counts as absent, so the search goes on to the next key, which differs only in the
        // case of one letter. The path may also be called exchangePath.
        QTest::newRow("null first key") << QByteArray(
            R"({"kestrovaIntegration":null,"kestRovaIntegration":{"exchangePath":"/b"}})")
                                        << "/b";
        QTest::newRow("third key")
            << QByteArray(R"({"aiWorkspace":{"tokenExchangePath":"/c"}})") << "/c";
        // An empty object under the first key does not end the search; the entry under
        // integrations is still consulted.
        QTest::newRow("empty map goes to integrations") << QByteArray(
            R"({"kestrovaIntegration":{},"integrations":{"kestrova":{"exchangePath":"/d"}}})")
                                                        << "/d";
        // A value that is neither null nor absent ends the search among the top-level keys, even
        // when it is no object. So aiWorkspace with "/c" is passed over, and the entry under
        // integrations supplies "/e".
        QTest::newRow("true skips the later keys") << QByteArray(
            R"({"kestrovaIntegration":true,"aiWorkspace":{"tokenExchangePath":"/c"},"integrations":{"kestRova":{"tokenExchangePath":"/e"}}})")
                                                   << "/e";
        // An array where an object is expected gives empty settings and so an empty path, not an
        // error.
        QTest::newRow("nothing") << QByteArray(R"({"integrations":[1]})") << "";
    }
    void integrationSettings()
    {
        QFETCH(QByteArray, bootstrap);
        // The static lookup needs no service and no server, so the rows check the search order
        // alone.
        const JsonObject settings
            = KestrovaAiService::integrationConfig(SectionedDocument(parse(bootstrap)));
        QTEST(ai_json::text(ai_json::firstPresent(settings, {"tokenExchangePath", "exchangePath"})),
              "path");
    }

    // The cookie belongs to the platform. It goes out with the exchange there, while the gateway
    // sees nothing but the bearer token.
    void platformExchangeSendsTheCookieThereOnly()
    {
        const QString base = m_platform->baseUrl();
        auto service = std::make_shared<KestrovaAiService>(platformExchange(), base,
                                                           QStringLiteral("sid=abc"));
        const AiWorkspaceSnapshot snapshot = waitForTask(service->connect());
        QCOMPARE(snapshot.agents.size(), size_t(1));

        const auto exchanges = m_platform->requestsTo("POST", kExchangePath);
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges[0].header("Cookie"), QByteArray("sid=abc"));
        QCOMPARE(exchanges[0].header("Content-Type"),
                 QByteArray("application/json; charset=utf-8"));
        // Compared as text, so key order and spacing count too. The base address appears exactly
        // as it was given to the service.
        QCOMPARE(exchanges[0].body,
                 ("{\"client\":\"taliro-windows\",\"taliroBaseUrl\":\"" + base + "\"}").toUtf8());
        QCOMPARE(service->gatewayBaseUrl(), m_gateway->baseUrl());
        // Covers all gateway requests of the connect, under both header names a cookie could
        // travel in.
        for (const RecordedRequest& request : m_gateway->requests()) {
            QVERIFY(!request.hasHeader("Cookie"));
            QVERIFY(!request.hasHeader("X-Taliro-Cookie"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer platform-token"));
        }
        // One connect asks for the workspace and for the conversation list exactly once each.
        QCOMPARE(m_gateway->count("GET", "/v1/workspace/bootstrap"), 1);
        QCOMPARE(m_gateway->count("GET", "/v1/conversations"), 1);

        // connect always exchanges again.
        waitForTask(service->connect());
        QCOMPARE(m_platform->count("POST", kExchangePath), 2);
    }

    // An empty cookie leaves the header out altogether instead of sending it with an empty value,
    // both as Cookie to the platform and as X-Taliro-Cookie to the bridge.
    void emptyCookieSendsNoCookieHeader()
    {
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        waitForTask(service->exchangeToken());
        QVERIFY(!m_platform->requests().last().hasHeader("Cookie"));

        auto bridged = std::make_shared<KestrovaAiService>(bridgeExchange(m_gateway->baseUrl()),
                                                           m_platform->baseUrl(), QString());
        waitForTask(bridged->exchangeToken());
        QVERIFY(!m_gateway->requestsTo("POST", "/v1/token-exchange")
                     .last()
                     .hasHeader("X-Taliro-Cookie"));
    }

    void hostilePathsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("user info") << QStringLiteral("@127.0.0.1:%1/x");
        QTest::newRow("port") << QStringLiteral(":%1/x");
        QTest::newRow("longer host") << QStringLiteral(".other.example/x");
        QTest::newRow("other host") << QStringLiteral("@other.example/x");
    }
    void hostilePathsAreRefused()
    {
        QFETCH(QString, path);
        // The port of the third server is known only at run time. With it in the path, a request
        // sent by mistake would arrive there and fail cleanup().
        if (path.contains(QLatin1String("%1")))
            path = path.arg(m_other->port());
        auto service = std::make_shared<KestrovaAiService>(
            platformExchange(path), m_platform->baseUrl(), QStringLiteral("sid=abc"));
        // Such a path counts as no configuration at all: connect() fails with the "not configured"
        // message, and even the platform gets no request.
        QCOMPARE(failureOf(service->connect()), QStringLiteral("企业尚未配置NuviAI安全登录服务。"));
        QCOMPARE(m_platform->requests().size(), 0);
    }

    // The bridge route passes the cookie on in a header of its own, X-Taliro-Cookie, and not as an
    // ordinary Cookie header. The slash added to the address here checks that joining paths to it
    // still works.
    void bridgeExchangeSendsTheCookieToLoopbackOnly()
    {
        auto service
            = std::make_shared<KestrovaAiService>(bridgeExchange(m_gateway->baseUrl() + u'/'),
                                                  m_platform->baseUrl(), QStringLiteral("sid=abc"));
        // An empty gateway makes the fake leave the address out of its answer, so the service has
        // to fall back to its settings.
        m_gateway->setExchangeGateway(QString());
        waitForTask(service->exchangeToken());
        // The health probe is answered the first time, so it is not repeated and the exchange
        // follows directly.
        QCOMPARE(m_gateway->count("GET", "/health"), 1);
        const RecordedRequest exchange = m_gateway->requestsTo("POST", "/v1/token-exchange").last();
        QCOMPARE(exchange.header("X-Taliro-Cookie"), QByteArray("sid=abc"));
        QVERIFY(!exchange.hasHeader("Cookie"));
        QCOMPARE(exchange.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // Without a gateway in the answer the configured one is used, without its slash.
        QCOMPARE(service->gatewayBaseUrl(), m_gateway->baseUrl());
        // As the bridge already answers, none is launched. The value is static and therefore
        // shared by all tests in the process, so a test that starts a bridge would disturb this
        // one.
        QCOMPARE(KestrovaLocalBridge::lastStartedProcessId(), qint64(0));
    }

    void nonLoopbackBridgesAreRefused_data()
    {
        QTest::addColumn<QString>("gateway");
        QTest::newRow("remote host") << QStringLiteral("http://10.255.0.1:9");
        QTest::newRow("loopback as user info") << QStringLiteral("http://localhost@other.example");
        QTest::newRow("file") << QStringLiteral("file:///tmp/bridge");
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:9");
    }
    void nonLoopbackBridgesAreRefused()
    {
        QFETCH(QString, gateway);
        auto service = std::make_shared<KestrovaAiService>(
            bridgeExchange(gateway), m_platform->baseUrl(), QStringLiteral("sid=abc"));
        // The failure is the same as for missing settings, and it comes before a local bridge
        // would be started.
        QCOMPARE(failureOf(service->connect()), QStringLiteral("企业尚未配置NuviAI安全登录服务。"));
        QCOMPARE(KestrovaLocalBridge::lastStartedProcessId(), qint64(0));
    }

    // Without a gateway address in the answer, the platform route uses the origin of the exchange
    // URL. The answer here also spells the token key access_token, which is accepted as well.
    void gatewayFallsBackToTheExchangeOrigin()
    {
        m_platform->on("POST", kExchangePath).replyJson(200, JsonObject{{"access_token", "t"}});
        // The origin keeps the port the exchange URL names.
        auto plain = std::make_shared<KestrovaAiService>(platformExchange(), m_platform->baseUrl(),
                                                         QString());
        waitForTask(plain->exchangeToken());
        QCOMPARE(plain->gatewayBaseUrl(), m_platform->baseUrl());
    }

    // An origin is scheme, host and a port that is not the scheme's default, without the path. It
    // serves as the gateway address when an exchange answer names none.
    void origins_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        QTest::newRow("port kept") << "http://127.0.0.1:8080/api/x"
                                   << "http://127.0.0.1:8080";
        // 443 is the default of https and 80 that of http, so both are dropped, while 8080 above
        // stays.
        QTest::newRow("default port dropped") << "https://platform.example:443/api/x"
                                              << "https://platform.example";
        // Scheme and host come out in lower case, so origins that differ only in case compare
        // equal.
        QTest::newRow("http default") << "HTTP://Platform.Example:80/x"
                                      << "http://platform.example";
        // The brackets have to stay around an IPv6 host; without them the port could not be told
        // from the address.
        QTest::newRow("IPv6 with port") << "http://[::1]:9000/api/x"
                                        << "http://[::1]:9000";
        QTest::newRow("IPv6 without port") << "https://[fe80::1]/x"
                                           << "https://[fe80::1]";
    }
    void origins()
    {
        QFETCH(QString, url);
        QTEST(KestrovaAiService::originOf(QUrl(url)), "origin");
    }

    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        // Letter case does not matter, and the IPv6 address is accepted with and without brackets.
        for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "::1", "[::1]"})
            QTest::newRow(host) << QString::fromLatin1(host) << true;
        for (const char* host : {"127.0.0.2", "localhost.example", "0.0.0.0", ""})
            QTest::newRow(host) << QString::fromLatin1(host) << false;
    }
    void loopbackHosts()
    {
        QFETCH(QString, host);
        QTEST(KestrovaAiService::isLoopback(host), "loopback");
    }

    // Each answer arrives with status 200 but is unusable: without a token, with a blank one, with
    // a gateway that is no web address, or not JSON at all.
    void answeredGatewayMustBeAWebAddress_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("no token") << QByteArray("{\"gatewayBaseUrl\":\"http:/"
                                                "/127.0.0.1:1\"}")
                                  << "NuviAI登录凭证签发失败。";
        // The token is trimmed before the test for emptiness, so blanks count as no token.
        QTest::newRow("blank token")
            << QByteArray(R"({"accessToken":"  "})") << "NuviAI登录凭证签发失败。";
        // The adjacent literals join to one address with the file scheme. The token itself would
        // be fine, so the gateway alone makes this answer fail.
        QTest::newRow("file gateway")
            << QByteArray("{\"accessToken\":\"t\",\"gatewayBaseUrl\":\"file:/"
                          "/"
                          "/etc\"}")
            << "NuviAI登录凭证签发失败。";
        // An answer that cannot be parsed gets a message of its own, which names the path of the
        // request.
        QTest::newRow("not JSON")
            << QByteArray("<html>")
            << "NuviAI返回了无法识别的数据（/api/integrations/kestrova/token-exchange）。";
    }
    void answeredGatewayMustBeAWebAddress()
    {
        QFETCH(QByteArray, answer);
        m_platform->on("POST", kExchangePath).reply(200, answer);
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        QTEST(failureOf(service->connect()), "message");
        // A refused answer leaves nothing behind: no token is kept, and the gateway is not
        // contacted.
        QVERIFY(!service->hasAccessToken());
        QCOMPARE(m_gateway->requests().size(), 0);
    }

    // Shows when a stored token is used again. The gateway counts exchanges over all three
    // services, so the expected totals add up: 2, then 3, then 4.
    void expiryDecidesRenewal()
    {
        auto service = std::make_shared<KestrovaAiService>(bridgeExchange(m_gateway->baseUrl()),
                                                           QString(), QString());
        // 100 seconds are still ahead, yet both calls below exchange again. A token this close to
        // its end is renewed early, so that it does not run out during a request.
        m_gateway->setExpiresAt(QDateTime::currentDateTimeUtc().addSecs(100));
        m_gateway->conversations().push_back(JsonObject{{"id", "c1"}});
        waitForTask(service->getConversation(QStringLiteral("c1")));
        waitForTask(service->getConversation(QStringLiteral("c1")));
        QCOMPARE(m_gateway->count("POST", "/v1/token-exchange"), 2);
        QVERIFY(service->expiresAt().has_value());

        m_gateway->setExpiresAt(QDateTime::currentDateTimeUtc().addSecs(3600));
        // A new service starts without a token, so it has to exchange once. With an hour left its
        // second call reuses the token, and the total rises by one only.
        auto later = std::make_shared<KestrovaAiService>(bridgeExchange(m_gateway->baseUrl()),
                                                         QString(), QString());
        waitForTask(later->getConversation(QStringLiteral("c1")));
        waitForTask(later->getConversation(QStringLiteral("c1")));
        QCOMPARE(m_gateway->count("POST", "/v1/token-exchange"), 3);

        // A token without an expiry time is kept for good: one exchange serves both calls, and
        // expiresAt() stays empty.
        m_gateway->setExpiresAt(std::nullopt);
        auto never = std::make_shared<KestrovaAiService>(bridgeExchange(m_gateway->baseUrl()),
                                                         QString(), QString());
        waitForTask(never->getConversation(QStringLiteral("c1")));
        waitForTask(never->getConversation(QStringLiteral("c1")));
        QCOMPARE(m_gateway->count("POST", "/v1/token-exchange"), 4);
        QVERIFY(!never->expiresAt().has_value());
    }

    void timeOutDiffersFromRefused()
    {
        // The route opens a response that is never completed, so the exchange runs until
        // exchangeTimeout ends it.
        m_platform->on("POST", kExchangePath).stream();
        auto slow = std::make_shared<KestrovaAiService>(platformExchange(), m_platform->baseUrl(),
                                                        QString(), shortTimings());
        QCOMPARE(failureOf(slow->connect()), QStringLiteral("NuviAI服务连接超时。"));

        // Nothing listens on this port, so the connection is refused. That has to give the "not
        // started" message, not the one for a timeout.
        const QString refusedBase = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        auto refused = std::make_shared<KestrovaAiService>(platformExchange(), refusedBase,
                                                           QString(), shortTimings());
        QCOMPARE(failureOf(refused->connect()), QStringLiteral("NuviAI服务尚未启动。"));
        // A failed exchange leaves the service usable.
        m_platform->on("POST", kExchangePath)
            .replyJson(200,
                       JsonObject{{"accessToken", "platform-token"},
                                  {"gatewayBaseUrl", fromQString(m_gateway->baseUrl())}});
        QCOMPARE(failureOf(slow->connect()), QStringLiteral("no failure"));
    }

    // reportedStatus is what the exception says about the HTTP status; -1 stands for an exception
    // without one. The message comes from the answer if it holds a usable one, otherwise from a
    // general text with the status in it.
    void failuresOfAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("reportedStatus");
        QTest::newRow("HTML 502") << 502 << QByteArray("<html><body>Bad gateway</body></html>")
                                  << "NuviAI请求失败（502）。" << 502;
        QTest::newRow("detail 403")
            << 403 << QByteArray(R"({"detail":"无权访问"})") << "无权访问" << 403;
        // An empty string is a present value, so the search stops at message and never reaches
        // error. As the text found is empty, the general one with the status is used.
        QTest::newRow("empty message wins over error")
            << 400 << QByteArray(R"({"message":"","error":"bad"})") << "NuviAI请求失败（400）。"
            << 400;
        // Null counts as absent here, so error supplies the text.
        QTest::newRow("null message falls through")
            << 400 << QByteArray(R"({"message":null,"error":"bad"})") << "bad" << 400;
        // The request itself succeeded, so the failure is about the content: it names the path and
        // carries no status.
        QTest::newRow("non-JSON 2xx")
            << 200 << QByteArray("OK") << "NuviAI返回了无法识别的数据（/v1/conversations/c1）。"
            << -1;
    }
    void failuresOfAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, reportedStatus);
        // Only the conversation request gets the faulty answer; the exchange before it still
        // works, so the failure can only come from the gateway.
        m_gateway->on("GET", "/v1/conversations/c1").reply(status, body);
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        std::optional<int> got;
        QTEST(failureOf(service->getConversation(QStringLiteral("c1")), &got), "message");
        QCOMPARE(got.value_or(-1), reportedStatus);
    }

    // Separates answers that are merely empty or oddly shaped, which give a conversation with an
    // empty id, from those that are real failures.
    void blankAndOddAnswers()
    {
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        m_gateway->on("GET", "/v1/conversations/c1").reply(200, "  \n");
        QVERIFY(waitForTask(service->getConversation(QStringLiteral("c1"))).id.isEmpty());
        // A null conversation counts as absent, so the outer object itself is read as the
        // conversation.
        m_gateway->on("GET", "/v1/conversations/c1")
            .reply(200, R"({"conversation":null,"id":"c9","title":"T"})");
        QCOMPARE(waitForTask(service->getConversation(QStringLiteral("c1"))).id,
                 QStringLiteral("c9"));
        // Valid JSON that is no object is not an error; it reads like an empty one.
        m_gateway->on("GET", "/v1/conversations/c1").reply(200, "[1,2]");
        QVERIFY(waitForTask(service->getConversation(QStringLiteral("c1"))).id.isEmpty());
        // The byte 0xC3 needs a continuation byte, and 0x28 is none. This gives the decoding
        // exception rather than the message for unrecognised data, so the encoding is checked
        // before the JSON.
        m_gateway->on("GET", "/v1/conversations/c1").reply(200, "\"\xC3\x28\"");
        QCOMPARE(failureOf(service->getConversation(QStringLiteral("c1"))),
                 QStringLiteral("other: ") + Utf8DecodeException().message());
        // No answer at all passes on as the network's failure.
        m_platform->on("POST", kExchangePath)
            .replyJson(
                200,
                JsonObject{{"accessToken", "platform-token"},
                           {"gatewayBaseUrl",
                            fromQString(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()))}});
        // The exchange succeeds but hands out a dead gateway address. A refused connection is
        // translated to "not started" for the exchange only; here it stays a general failure,
        // hence the prefix.
        auto unreachable = std::make_shared<KestrovaAiService>(platformExchange(),
                                                               m_platform->baseUrl(), QString());
        QVERIFY(failureOf(unreachable->getConversation(QStringLiteral("c1")))
                    .startsWith(QLatin1String("other: ")));
    }

    // Feeds lists with good and faulty entries. Entries without a usable id are left out, and the
    // others keep their order.
    void snapshot()
    {
        // Under data, a1 has an id and a2 is known by its code, so two agents remain of five
        // entries. Among the tools, a string stands for itself, and an object gives its name
        // before its id, so the third is t3 and not x.
        m_gateway->workspace() = parse(R"({
            "data": [{"id": "a1", "name": "助手"}, {"name": "no id"}, {}, "x", {"code": "a2"}],
            "models": [{"model": "m1"}, {"name": "none"}],
            "tools": ["search", {"id": "t2"}, {"name": "t3", "id": "x"}, " ", {}],
            "scopes": ["tools", "", "ai.manage"],
            "wallet": {"remaining": "12.5"},
            "policy": {"conversationAuditNotice": " 会话将被审计 "}})");
        // parse() only returns objects, so the list is wrapped under a helper key and taken out
        // again.
        m_gateway->conversations()
            = parse(R"({"l": [{"id": "c2", "title": "B"}, {}, {"id": "c1"}]})")["l"].as_array();
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        const AiWorkspaceSnapshot snapshot = waitForTask(service->connect());
        QCOMPARE(snapshot.agents.size(), size_t(2));
        QCOMPARE(snapshot.agents[0].id, QStringLiteral("a1"));
        QCOMPARE(snapshot.agents[1].id, QStringLiteral("a2"));
        QCOMPARE(snapshot.models.size(), size_t(1));
        QCOMPARE(snapshot.tools, (QStringList{"search", "t2", "t3"}));
        QCOMPARE(snapshot.scopes, (QStringList{"tools", "ai.manage"}));
        // The remaining credits were sent as the text "12.5". Only a JSON number counts, so the
        // result is 0.
        QCOMPARE(snapshot.remainingCredits, qint64(0));
        QCOMPARE(snapshot.conversationAuditNotice, QStringLiteral("会话将被审计"));
        QCOMPARE(snapshot.conversations.size(), size_t(2));
        QCOMPARE(snapshot.conversations[0].id, QStringLiteral("c2"));

        // agents takes precedence over data, so only a9 remains. The number 12.9 is cut down to
        // 12, not rounded to 13.
        m_gateway->workspace() = parse(
            R"({"agents": [{"id": "a9"}], "data": [{"id": "a1"}], "wallet": {"remaining": 12.9}})");
        const AiWorkspaceSnapshot second = waitForTask(service->connect());
        QCOMPARE(second.agents.size(), size_t(1));
        QCOMPARE(second.agents[0].id, QStringLiteral("a9"));
        QCOMPARE(second.remainingCredits, qint64(12));
    }

    // connect() needs both the workspace and the conversation list. When the list fails, its
    // message becomes the failure, and the workspace request has still been made.
    void connectFailsOnceBothEnded()
    {
        m_gateway->on("GET", "/v1/conversations").reply(500, R"({"error":"列表失败"})");
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        QCOMPARE(failureOf(service->connect()), QStringLiteral("列表失败"));
        QCOMPARE(m_gateway->count("GET", "/v1/workspace/bootstrap"), 1);
    }

    // The operation column selects a case in the switch of operationsOnTheWire(), so numbers and
    // cases have to be changed together. Bodies are compared byte for byte, including the order of
    // the keys.
    void operationsOnTheWire_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("rawPath");
        QTest::addColumn<QByteArray>("body");
        // Omitted arguments are still sent: the title gets a default text and modelId is an empty
        // string.
        QTest::newRow("create") << 0 << QByteArray("POST") << "/v1/conversations"
                                << QByteArray(R"({"title":"新会话","agentId":"a1","modelId":""})");
        // The id "a b/c" has to remain one path segment. The blank becomes %20 and the slash %2F;
        // a bare slash would address a different resource.
        QTest::newRow("get") << 1 << QByteArray("GET") << "/v1/conversations/a%20b%2Fc"
                             << QByteArray();
        QTest::newRow("rename") << 2 << QByteArray("PUT") << "/v1/conversations/a%20b%2Fc"
                                << QByteArray(R"({"title":"新标题"})");
        // Only the states that are given appear in the body. A missing pinned key leaves that
        // state alone, whereas false would be an order to unpin.
        QTest::newRow("archive only")
            << 3 << QByteArray("PUT") << "/v1/conversations/a%20b%2Fc/state"
            << QByteArray(R"({"archived":true})");
        QTest::newRow("pin and unarchive")
            << 4 << QByteArray("PUT") << "/v1/conversations/a%20b%2Fc/state"
            << QByteArray(R"({"pinned":true,"archived":false})");
        QTest::newRow("no state") << 5 << QByteArray("PUT") << "/v1/conversations/a%20b%2Fc/state"
                                  << QByteArray("{}");
        // The DELETE request carries an empty JSON object as its body, not an empty body.
        QTest::newRow("delete") << 6 << QByteArray("DELETE") << "/v1/conversations/a%20b%2Fc"
                                << QByteArray("{}");
        QTest::newRow("create with model and title")
            << 7 << QByteArray("POST") << "/v1/conversations"
            << QByteArray(R"({"title":"T","agentId":"a1","modelId":"m1"})");
    }
    void operationsOnTheWire()
    {
        QFETCH(int, operation);
        // The wildcard covers conversation paths for three methods. POST is not overridden, so
        // creating a conversation gets the fake's own answer with an id that starts with
        // "conv-new-".
        for (const char* method : {"GET", "PUT", "DELETE"})
            m_gateway->on(method, "/v1/conversations/*")
                .replyJson(200, JsonObject{{"conversation", JsonObject{{"id", "x"}}}});
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        const QString id = QStringLiteral("a b/c");
        switch (operation) {
        case 0:
            QCOMPARE(waitForTask(service->createConversation(QStringLiteral("a1"))).id.left(9),
                     QStringLiteral("conv-new-"));
            break;
        case 1:
            QCOMPARE(waitForTask(service->getConversation(id)).id, QStringLiteral("x"));
            break;
        case 2:
            waitForTask(service->renameConversation(id, QStringLiteral("新标题")));
            break;
        case 3:
            // The second argument is pinned and the third archived; nullopt means that a state is
            // not to be sent.
            waitForTask(service->updateConversationState(id, std::nullopt, true));
            break;
        case 4:
            waitForTask(service->updateConversationState(id, true, false));
            break;
        case 5:
            waitForTask(service->updateConversationState(id));
            break;
        case 6:
            waitForTask(service->deleteConversation(id));
            break;
        case 7:
            waitForTask(service->createConversation(QStringLiteral("a1"), QStringLiteral("m1"),
                                                    QStringLiteral("T")));
            break;
        }
        // The exchange went to the platform, so the last request at the gateway is the operation
        // itself.
        const RecordedRequest last = m_gateway->requests().last();
        QTEST(last.method, "method");
        QTEST(last.rawPath, "rawPath");
        QTEST(last.body, "body");
        QCOMPARE(last.header("Authorization"), QByteArray("Bearer platform-token"));
        QCOMPARE(last.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    }

    // An empty id would address the conversation list, and "." or ".." as a path segment are
    // resolved away by URL rules. Percent-encoding does not help, since dots are not encoded, so
    // such ids have to be refused outright.
    void idsThatAddressAnotherPathAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dot dot") << QStringLiteral("..");
    }
    void idsThatAddressAnotherPathAreRefused()
    {
        QFETCH(QString, id);
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        const QString refused = QStringLiteral("NuviAI请求缺少有效的编号。");
        QCOMPARE(failureOf(service->getConversation(id)), refused);
        QCOMPARE(failureOf(service->renameConversation(id, QStringLiteral("t"))), refused);
        QCOMPARE(failureOf(service->updateConversationState(id, true)), refused);
        QCOMPARE(failureOf(service->deleteConversation(id)), refused);
        QCOMPARE(failureOf(service->uploadFiles(id, {})), refused);
        // sendMessage() cannot fail directly, as it returns a stream. The refusal arrives through
        // the failed signal once the stream is started.
        auto stream = service->sendMessage(QStringLiteral("a1"), QStringLiteral("hi"), id, {},
                                           QStringLiteral("r1"), false);
        StreamLog log;
        log.watch(stream.get());
        stream->start();
        // The signal comes through the event loop, which QTRY_VERIFY keeps running until the flag
        // is set or its timeout passes.
        QTRY_VERIFY(log.ended);
        QCOMPARE(log.lines, QStringList{QStringLiteral("failed ") + refused});
        QCOMPARE(m_gateway->requests().size(), 0);
    }

    // Sends two files in one multipart request and checks what the gateway took apart. Afterwards
    // it reads an answer with a different shape.
    void uploads()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("a.txt"));
        const QString second = dir.filePath(QStringLiteral("b.bin"));
        {
            // The block closes the file at its end, so that the bytes are on disk before the
            // upload opens it.
            QFile f(first);
            f.open(QIODevice::WriteOnly);
            f.write("hello");
        }
        {
            QFile f(second);
            f.open(QIODevice::WriteOnly);
            // The length is given because the data begins with a zero byte, which would otherwise
            // end the string. The upload has to carry such bytes unchanged.
            f.write(QByteArray("\x00\x01\x02", 3));
        }
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        const std::vector<AiAttachment> got
            = waitForTask(service->uploadFiles(QStringLiteral("c 1"),
                                               {{QStringLiteral("报告 \"1\"\r\n.txt"), first, 5},
                                                {QStringLiteral("b.bin"), second, 3}}));
        QCOMPARE(got.size(), size_t(2));
        QCOMPARE(got[1].name, QStringLiteral("b.bin"));
        const RecordedRequest request = m_gateway->requests().last();
        QCOMPARE(request.rawPath, QStringLiteral("/v1/conversations/c%201/files"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer platform-token"));
        QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        const auto& parts = m_gateway->uploads();
        QCOMPARE(parts.size(), size_t(2));
        // Quotes and line breaks in a file name are percent-encoded, since a bare quote would end
        // the filename value and a bare line break the header line. So "1" in quotes becomes
        // %221%22 and CR LF becomes %0D%0A, while Chinese characters and blanks go out as they
        // are.
        QCOMPARE(parts[0].disposition,
                 QByteArray("form-data; name=\"files\"; filename=\"报告 %221%22%0D%0A.txt\""));
        QCOMPARE(parts[0].contentType, QByteArray("application/octet-stream"));
        QCOMPARE(parts[0].bytes, QByteArray("hello"));
        QCOMPARE(parts[1].bytes, QByteArray("\x00\x01\x02", 3));

        // The list may also come under attachments with fileId as the id. A missing name is
        // replaced by a default text.
        m_gateway->on("POST", "/v1/conversations/*")
            .replyJson(200, parse(R"({"attachments": [{"fileId": "f9"}]})"));
        const std::vector<AiAttachment> other = waitForTask(
            service->uploadFiles(QStringLiteral("c1"), {{QStringLiteral("a.txt"), first, 5}}));
        QCOMPARE(other, (std::vector<AiAttachment>{{"f9", "附件"}}));
    }

    // The files stream from disk through a slow link: how far they are is reported as they go,
    // only climbing; once all of them are out the upload waits below 100 for the caller to end
    // it with the answer.
    void uploadReportsProgress()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("scan.bin"));
        {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(6 * 1024 * 1024, 'x'));
        }
        // The proxy sits between service and gateway, so the exchange answer below has to name the
        // proxy's address. At 32 KiB every 2 ms, 6 MiB take 192 steps, or at least 384 ms.
        ThrottlingProxy proxy(m_gateway->port());
        // Long enough for reports between the first and the last (the network reports at most
        // every 100 ms).
        proxy.setRate(32 * 1024, std::chrono::milliseconds(2));
        m_platform->on("POST", kExchangePath)
            .replyJson(200,
                       JsonObject{{"accessToken", "platform-token"},
                                  {"gatewayBaseUrl", fromQString(proxy.baseUrl())}});
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        UploadProgress progress;
        // Created before start(), so that it sees the progress from the first report on.
        auto* log = new UploadProgressLog(&progress);
        progress.start(QStringList{QStringLiteral("scan.bin")});
        const std::vector<AiAttachment> got = waitForTask(
            service->uploadFiles(QStringLiteral("c1"),
                                 {{QStringLiteral("scan.bin"), path, 6 * 1024 * 1024}}, &progress));
        QCOMPARE(got.size(), size_t(1));
        // The task is done, but the progress is not: uploadFiles() leaves it waiting, and 100 may
        // appear only after the caller's finish(true). Reporting 100 earlier would claim success
        // before the answer has been judged.
        QVERIFY(progress.isWaiting());
        QVERIFY2(!log->percents.contains(100), qPrintable(log->text()));
        progress.finish(true);
        QVERIFY2(log->climbsToHundred(), qPrintable(log->text()));
        QCOMPARE(m_gateway->uploads().back().bytes.size(), 6 * 1024 * 1024);
    }

    // The first file is readable and the second is missing. All files have to be opened before the
    // first request, even before the exchange, so that no partial upload can occur.
    void unreadableFileSendsNothing()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("a.txt"));
        {
            QFile f(first);
            f.open(QIODevice::WriteOnly);
            f.write("hello");
        }
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        const QString failure = failureOf(service->uploadFiles(
            QStringLiteral("c1"),
            {{QStringLiteral("a.txt"), first, 5},
             {QStringLiteral("gone.txt"), dir.filePath(QStringLiteral("gone.txt")), 1}}));
        // The failure is no connection failure, and it names the file so that the user can tell
        // which one is meant.
        QVERIFY2(failure.startsWith(QLatin1String("other: "))
                     && failure.contains(QLatin1String("gone.txt")),
                 qPrintable(failure));
        QCOMPARE(m_gateway->requests().size(), 0);
        QCOMPARE(m_platform->requests().size(), 0);
    }

    // Follows a reply from sendMessage() to the finished signal. The conversation id contains a
    // blank, to check its encoding in the stream path as well.
    void streamsAReply()
    {
        m_gateway->conversations().push_back(JsonObject{{"id", "c 1"}, {"messages", JsonArray()}});
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        auto stream = service->sendMessage(QStringLiteral("a1"), QStringLiteral("你好"),
                                           QStringLiteral("c 1"), QString(),
                                           QStringLiteral("req-1"), true, {QStringLiteral("f1")});
        service.reset();  // the stream keeps its service
        m_platform->fence();
        QCOMPARE(m_platform->requests().size(), 0);  // nothing before start()

        StreamLog log;
        log.watch(stream.get());
        stream->start();
        QTRY_VERIFY(log.ended);
        // "started" is not one of the texts in the answer's content but comes before them, and
        // "finished" is the signal after the last event.
        QCOMPARE(log.lines,
                 (QStringList{"started ", "route model-1", "content 已收到：", "content 你好",
                              "usage ", "done ", "finished"}));
        const RecordedRequest request = m_gateway->requests().last();
        QCOMPARE(request.rawPath, QStringLiteral("/v1/conversations/c%201/messages:stream"));
        QCOMPARE(request.header("Accept"), QByteArray("text/event-stream"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer platform-token"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // The conversation is named by the path only. An empty model is sent as an empty string,
        // and requestId is the caller's own value.
        QCOMPARE(
            request.body,
            QByteArray(
                R"({"content":"你好","agentId":"a1","modelId":"","attachmentIds":["f1"],"toolsEnabled":true,"requestId":"req-1"})"));
    }

    // Each row gives the raw bytes of an answer, the way the server ends it and the lines that
    // have to result. Events received before a failure stay reported.
    void streamEndings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("end");
        QTest::addColumn<QStringList>("lines");
        const int close = int(FakeKestrovaGateway::ReplyEnd::Close);
        const int cut = int(FakeKestrovaGateway::ReplyEnd::CutShort);
        const QByteArray a = "data: {\"event\":\"content\",\"delta\":\"a\"}\n";
        // An orderly close without a done line counts as a complete answer, so the stream adds the
        // done event itself.
        QTest::newRow("no done line")
            << a << close << QStringList{"started ", "content a", "done ", "finished"};
        // An error event is passed on like any other. Content after it is still delivered, and the
        // stream ends with finished, not failed.
        QTest::newRow("error event does not end")
            << QByteArray("data: {\"event\":\"error\"}\n") + a << close
            << QStringList{"started ", "error 生成失败", "content a", "done ", "finished"};
        // Here the connection breaks before the response is complete. No done event is added, so a
        // truncated answer cannot be mistaken for a whole one.
        QTest::newRow("cut short")
            << a << cut << QStringList{"started ", "content a", "failed network"};
        QTest::newRow("bad UTF-8") << a + "data: {\"event\":\"content\",\"delta\":\"\xFF\"}\n"
                                   << close << QStringList{"started ", "content a", "failed utf8"};
        // The line is a little longer than 1 MiB and exceeds what the reader accepts. The failure
        // has the same form as other unreadable data, with the encoded stream path in it.
        QTest::newRow("line too long")
            << a + "data: " + QByteArray(1024 * 1024 + 10, 'x') + "\n"
            << close
            << QStringList{
                   "started ", "content a",
                   "failed NuviAI返回了无法识别的数据（/v1/conversations/c1/messages:stream）。"};
    }
    void streamEndings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, end);
        m_gateway->setReplyScript({{0, bytes}}, FakeKestrovaGateway::ReplyEnd(end));
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        auto stream = service->sendMessage(QStringLiteral("a1"), QStringLiteral("x"),
                                           QStringLiteral("c1"), {}, QStringLiteral("r"), false);
        StreamLog log;
        log.watch(stream.get());
        stream->start();
        QTRY_VERIFY(log.ended);
        // The texts of network and decoding failures are not fixed here, so the last line is
        // replaced by a short name for the exception type. Other failures keep their message and
        // are compared with it.
        if (log.error) {
            QString& last = log.lines.last();
            if (dynamic_cast<const NetworkException*>(log.error.get()))
                last = QStringLiteral("failed network");
            else if (dynamic_cast<const Utf8DecodeException*>(log.error.get()))
                last = QStringLiteral("failed utf8");
        }
        QTEST(log.lines, "lines");
    }

    // An HTTP failure has to show up as failed without a preceding "started", since no reply has
    // begun.
    void unauthorisedStreamFailsWithoutStarting()
    {
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        // The token is fetched first and the gateway changed afterwards, so the stream goes out
        // with a token that was valid and no longer is.
        waitForTask(service->exchangeToken());
        m_gateway->setToken(QStringLiteral("rotated"));
        auto stream = service->sendMessage(QStringLiteral("a1"), QStringLiteral("x"),
                                           QStringLiteral("c1"), {}, QStringLiteral("r"), false);
        StreamLog log;
        log.watch(stream.get());
        stream->start();
        QTRY_VERIFY(log.ended);
        QCOMPARE(log.lines, QStringList{"failed 登录凭证无效或已过期"});
        const auto* error = dynamic_cast<const KestrovaConnectionException*>(log.error.get());
        QVERIFY(error);
        QCOMPARE(error->statusCode(), std::optional<int>(401));
    }

    void cancelStopsEverything()
    {
        // The server keeps the connection open after its script, so only the client can end it.
        // The second chunk would be logged if the cancelled stream went on delivering.
        m_gateway->setReplyScript({{0, "data: {\"event\":\"content\",\"delta\":\"a\"}\n"},
                                   {30, "data: {\"event\":\"content\",\"delta\":\"b\"}\n"}},
                                  FakeKestrovaGateway::ReplyEnd::HoldOpen);
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        auto stream = service->sendMessage(QStringLiteral("a1"), QStringLiteral("x"),
                                           QStringLiteral("c1"), {}, QStringLiteral("r"), false);
        StreamLog log;
        log.watch(stream.get());
        // Cancels from inside the handler of the first content event, while the stream is still in
        // the middle of reporting it.
        log.onEvent = [&](const AiStreamEvent& event) {
            if (event.type == AiStreamEventType::content)
                stream->cancel();
        };
        stream->start();
        // The log's ended flag would never be set, because a cancelled stream reports neither
        // finished nor failed. The gateway seeing the connection close is the sign to wait for.
        QTRY_COMPARE(m_gateway->repliesClosedByClient(), 1);
        taliro::testing::drainPostedEvents();  // whatever was read before the close is delivered
        QCOMPARE(log.lines, (QStringList{"started ", "content a"}));
        QVERIFY(stream->isCancelled());
    }

    // Like the cancel test, but the stream object itself goes away. Destroying it has to close the
    // connection and stop the delivery, just as cancel() does.
    void destroyedMidStream()
    {
        m_gateway->setReplyScript({{0, "data: {\"event\":\"content\",\"delta\":\"a\"}\n"},
                                   {30, "data: {\"event\":\"content\",\"delta\":\"b\"}\n"}},
                                  FakeKestrovaGateway::ReplyEnd::HoldOpen);
        auto service = std::make_shared<KestrovaAiService>(platformExchange(),
                                                           m_platform->baseUrl(), QString());
        std::unique_ptr<AiReplyStream> stream
            = service->sendMessage(QStringLiteral("a1"), QStringLiteral("x"), QStringLiteral("c1"),
                                   {}, QStringLiteral("r"), false);
        StreamLog log;
        log.watch(stream.get());
        // The stream is deleted inside its own signal, so after emitting an event it may not touch
        // its members without checking that it still exists.
        log.onEvent = [&](const AiStreamEvent& event) {
            if (event.type == AiStreamEventType::content)
                stream.reset();
        };
        stream->start();
        // The stream no longer exists, so only the gateway can tell that the connection was
        // closed.
        QTRY_COMPARE(m_gateway->repliesClosedByClient(), 1);
        taliro::testing::drainPostedEvents();  // whatever was read before the close is delivered
        QCOMPARE(log.lines, (QStringList{"started ", "content a"}));
    }

private:
    std::unique_ptr<FakeKestrovaGateway> m_gateway;
    std::unique_ptr<FakePlatformServer> m_platform;
    // No test configures this server as a proper target; only the paths to be refused carry its
    // port.
    std::unique_ptr<FakePlatformServer> m_other;
};

// Returns what qExec returns: 0 when all tests passed, another value otherwise.
int runKestrovaAiServiceTest(int argc, char** argv)
{
    KestrovaAiServiceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "kestrova_ai_service_test.moc"
