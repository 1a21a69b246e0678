/*
 * Exercises the AI administration code on three levels against a fake gateway: the requests the
 * service puts on the wire, the pure rules that read, split and format values, and the controller
 * that ties loads and actions together. Tests prepare the fake's data or canned answers, run a
 * task to its end, then compare the recorded requests and the state that came out. The scopes in
 * the fake's bootstrap answer steer what the controller loads and permits, so they must be set
 * before a load starts. Expected JSON is mostly compared as text, which makes key order and number
 * spelling part of what is checked.
 */
#include "core/ai/ai_management_controller.h"
#include "core/ai/ai_management_rules.h"
#include "core/ai/kestrova_ai_service.h"

#include "fake_kestrova_gateway.h"
#include "failure_of.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Wraps the fake's address in a workspace document, under the key where the service looks up its
// gateway. The document is shared and const, so a test that needs another address has to build
// another service.
WorkspaceDocument bridgeTo(const FakeKestrovaGateway& gateway)
{
    return std::make_shared<const SectionedDocument>(JsonObject{
        {"kestrovaIntegration", JsonObject{{"gatewayBaseUrl", fromQString(gateway.baseUrl())}}}});
}

// Text that is malformed or is not an object yields an empty object instead of a failure, so a
// typo in a test literal shows up only in a later comparison.
JsonObject parse(const char* text)
{
    auto value = tryParseJson(text);
    return value && value->is_object() ? value->get_object() : JsonObject{};
}

// Malformed text turns into null, the same value that the "missing" rows below pass on purpose.
JsonValue parseValue(const char* text)
{
    return tryParseJson(text).value_or(JsonValue());
}

// Lists the recorded requests as "METHOD rawPath" in order of arrival. Token exchange and health
// probes are left out, so an empty list means that no admin or platform call was made, not that
// the gateway stayed silent. The filter looks at the path, but the output uses the raw path, which
// keeps percent escapes visible.
QStringList pathsOf(const FakeKestrovaGateway& gateway)
{
    QStringList out;
    for (const RecordedRequest& request : gateway.requests()) {
        if (request.path != QLatin1String("/v1/token-exchange")
            && request.path != QLatin1String("/health"))
            out.push_back(QString::fromLatin1(request.method) + u' ' + request.rawPath);
    }
    return out;
}

}  // namespace

// QTest runs the private slots as tests and calls a slot named with the suffix _data first to fill
// the rows of its partner. Because the class with Q_OBJECT lives in a .cpp file, the .moc include
// at the end has to stay, and has to stay after the class.
class AiManagementTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row, so canned answers, recorded requests and
    // the service's state do not leak from one row to the next.
    void init()
    {
        m_gateway = std::make_unique<FakeKestrovaGateway>();
        // The second argument is an address other than the fake's. Requests that reach the fake
        // therefore show that the address in the workspace document was the one used.
        m_service = std::make_shared<KestrovaAiService>(
            bridgeTo(*m_gateway), QStringLiteral("http://127.0.0.1:1"), QString());
    }
    void cleanup()
    {
        // The service goes first because it talks to the gateway; the other order would leave it
        // pointing at a server that no longer exists.
        m_service.reset();
        m_gateway.reset();
    }

    // ---- The service on the wire ----

    void operationsOnTheWire_data()
    {
        // This number is the case label in the switch of operationsOnTheWire(), so a new row needs
        // a case with the same number there.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("rawPath");
        // Bodies are compared byte for byte. The order of keys, 1.0 as opposed to 1, and fields
        // that are present but empty all count.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("user grant")
            << 0 << QByteArray("POST") << "/v1/admin/user-agent-grants"
            << QByteArray(R"({"userId":"u1","agentId":"a1","enabled":true})");
        // The service passes limits on as they are: a daily limit of -3 goes out as -3 and is not
        // raised to 0.
        QTest::newRow("policy")
            << 1 << QByteArray("POST") << "/v1/admin/user-ai-policies"
            << QByteArray(
                   R"({"userId":"u1","enabled":false,"dailyLimit":-3,"monthlyLimit":500,"toolsEnabled":true,"computerEnabled":false,"filesEnabled":true})");
        QTest::newRow("subject grant")
            << 2 << QByteArray("POST") << "/v1/admin/subject-agent-grants"
            << QByteArray(
                   R"({"subjectType":"position","subjectId":"p1","agentId":"a1","enabled":false})");
        QTest::newRow("supplement")
            << 3 << QByteArray("POST") << "/v1/admin/enterprise-agent-customizations"
            << QByteArray(R"({"agentId":"a1","supplementPrompt":""})");
        // The multiplier has to leave as a real number, so 1.0 keeps its fraction and does not
        // shrink to 1.
        QTest::newRow("enterprise grant 1.0")
            << 4 << QByteArray("POST") << "/v1/admin/enterprise-agent-grants"
            << QByteArray(R"({"agentId":"a1","enabled":true,"creditMultiplier":1.0})");
        QTest::newRow("recharge request")
            << 5 << QByteArray("POST") << "/v1/admin/recharge-requests"
            << QByteArray(R"({"amount":500,"note":"季度预算"})");
        QTest::newRow("top-up") << 6 << QByteArray("POST") << "/v1/admin/wallet/top-up"
                                << QByteArray(R"({"amount":12,"note":"Taliro平台人工充值"})");
        // Creating an agent sends the id even when it is empty. Knowledge keeps its duplicate
        // "k1", and the model strategy keeps "b" ahead of "a". The icon and usage fields are
        // present although the call below does not pass them.
        QTest::newRow("agent create, empty id")
            << 7 << QByteArray("POST") << "/v1/platform/agents"
            << QByteArray(
                   R"({"id":"","name":"N","description":"D","rolePrompt":"P","knowledge":["k1","k1"],"tools":["t"],"modelStrategy":{"b":1,"a":2.5},"category":"C","icon":"","usage":""})");
        // Editing moves the id from the body into the path and switches to PUT. The id "a/b c"
        // becomes a%2Fb%20c, so its slash stays inside one path segment and cannot split the
        // address.
        QTest::newRow("agent edit")
            << 8 << QByteArray("PUT") << "/v1/platform/agents/a%2Fb%20c"
            << QByteArray(
                   R"({"name":"N","description":"","rolePrompt":"","knowledge":[],"tools":[],"modelStrategy":{},"category":"","icon":"","usage":""})");
        QTest::newRow("rollback") << 9 << QByteArray("POST")
                                  << "/v1/platform/agents/a%2Fb%20c/rollback"
                                  << QByteArray(R"({"version":2})");
        // Actions without arguments still send an empty JSON object, not an empty body.
        QTest::newRow("disable") << 10 << QByteArray("POST")
                                 << "/v1/platform/agents/a%2Fb%20c/disable" << QByteArray("{}");
        QTest::newRow("publish") << 11 << QByteArray("POST")
                                 << "/v1/platform/agents/a%2Fb%20c/publish" << QByteArray("{}");
        QTest::newRow("agent test")
            << 12 << QByteArray("POST") << "/v1/platform/agents/a%2Fb%20c/test"
            << QByteArray(R"({"prompt":"你好"})");
        // The base URL goes out without a scheme, just as it was given, and an empty API key is
        // sent as an empty field instead of being left out.
        QTest::newRow("provider save, empty key")
            << 13 << QByteArray("POST") << "/v1/platform/providers"
            << QByteArray(
                   R"({"id":"p1","providerName":"P","baseUrl":"gw.example/v1","modelIds":["m1","m2"],"apiKey":"","enabled":false,"pricing":{}})");
        QTest::newRow("provider test")
            << 14 << QByteArray("POST") << "/v1/platform/providers/a%2Fb%20c/test"
            << QByteArray("{}");
        QTest::newRow("review") << 15 << QByteArray("POST")
                                << "/v1/platform/recharge-requests/a%2Fb%20c/review"
                                << QByteArray(R"({"approved":false,"note":"Taliro平台驳回"})");
        // From here on the rows are GET requests. Their body column is a placeholder that is not
        // compared.
        QTest::newRow("admin bootstrap")
            << 16 << QByteArray("GET") << "/v1/admin/bootstrap" << QByteArray();
        QTest::newRow("audited list")
            << 17 << QByteArray("GET") << "/v1/admin/audited-conversations" << QByteArray();
        QTest::newRow("audited one") << 18 << QByteArray("GET")
                                     << "/v1/admin/audited-conversations/a%2Fb%20c" << QByteArray();
        QTest::newRow("platform agents")
            << 19 << QByteArray("GET") << "/v1/platform/agents" << QByteArray();
        QTest::newRow("providers")
            << 20 << QByteArray("GET") << "/v1/platform/providers" << QByteArray();
        QTest::newRow("platform recharges")
            << 21 << QByteArray("GET") << "/v1/platform/recharge-requests" << QByteArray();
    }
    void operationsOnTheWire()
    {
        QFETCH(int, operation);
        // An answer is ready for each of the three verbs on both path families, so the result of a
        // row rests on the recorded request and not on what the gateway replied.
        for (const char* method : {"GET", "POST", "PUT"}) {
            m_gateway->on(method, "/v1/admin/*").replyJson(200, JsonObject{{"ok", true}});
            m_gateway->on(method, "/v1/platform/*").replyJson(200, JsonObject{{"ok", true}});
        }
        // Holds both a slash and a blank, the two characters that show whether an id is escaped
        // when it becomes a path segment.
        const QString id = QStringLiteral("a/b c");
        KestrovaAiService& s = *m_service;
        switch (operation) {
        case 0:
            waitForTask(s.setUserAgentGrant("u1", "a1", true));
            break;
        case 1:
            waitForTask(s.setUserAiPolicy("u1", false, -3, 500, true, false, true));
            break;
        case 2:
            waitForTask(s.setSubjectAgentGrant("position", "p1", "a1", false));
            break;
        case 3:
            waitForTask(s.setEnterpriseAgentSupplement("a1", ""));
            break;
        case 4:
            waitForTask(s.setEnterpriseAgentGrant("a1", true, 1.0));
            break;
        case 5:
            waitForTask(s.requestCreditRecharge(500, QStringLiteral("季度预算")));
            break;
        case 6:
            waitForTask(s.topUpCredits(12, QStringLiteral("Taliro平台人工充值")));
            break;
        case 7:
            // The leading true means create and false, as in the next case, means edit; the flag
            // decides between POST to the collection and PUT to the single agent.
            waitForTask(s.savePlatformAgent(true, "", "N", "D", "P", {"k1", "k1"}, {"t"},
                                            parse(R"({"b":1,"a":2.5})"), "C"));
            break;
        case 8:
            waitForTask(s.savePlatformAgent(false, id, "N", "", "", {}, {}, {}, ""));
            break;
        case 9:
            waitForTask(s.rollbackPlatformAgent(id, 2));
            break;
        case 10:
            waitForTask(s.disablePlatformAgent(id));
            break;
        case 11:
            waitForTask(s.publishPlatformAgent(id));
            break;
        case 12:
            waitForTask(s.testPlatformAgent(id, QStringLiteral("你好")));
            break;
        case 13:
            waitForTask(
                s.savePlatformProvider("p1", "P", "gw.example/v1", {"m1", "m2"}, "", false, {}));
            break;
        case 14:
            waitForTask(s.testPlatformProvider(id));
            break;
        case 15:
            waitForTask(s.reviewRechargeRequest(id, false, QStringLiteral("Taliro平台驳回")));
            break;
        case 16:
            waitForTask(s.loadAdmin());
            break;
        case 17:
            waitForTask(s.loadAuditedConversations());
            break;
        case 18:
            waitForTask(s.loadAuditedConversation(id));
            break;
        case 19:
            waitForTask(s.loadPlatformAgents());
            break;
        case 20:
            waitForTask(s.loadPlatformProviders());
            break;
        case 21:
            waitForTask(s.loadPlatformRechargeRequests());
            break;
        }
        // The last request is the operation itself; a token exchange made on the way comes before
        // it.
        const RecordedRequest last = m_gateway->requests().last();
        QTEST(last.method, "method");
        QTEST(last.rawPath, "rawPath");
        QFETCH(QByteArray, body);
        if (last.method != "GET")
            QCOMPARE(last.body, body);
        QCOMPARE(last.header("Authorization"), QByteArray("Bearer gw-token-1"));
    }

    void idsThatAddressAnotherPathAreRefused_data()
    {
        // Escaping does not help with these ids. An empty one leaves no segment at all, and "."
        // and ".." consist of characters that need no escape and that URL handling resolves as
        // steps in the path. "/v1/platform/agents/../test" would thus address "/v1/platform/test".
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dot dot") << QStringLiteral("..");
    }
    void idsThatAddressAnotherPathAreRefused()
    {
        QFETCH(QString, id);
        const QString refused = QStringLiteral("NuviAI请求缺少有效的编号。");
        KestrovaAiService& s = *m_service;
        // Each operation that places an id in its path is tried, and the refusal has to arrive as
        // a failure of the task with this one message.
        QCOMPARE(failureOf(s.loadAuditedConversation(id)), refused);
        // Only the edit form is refused. Creating with an empty id is valid, because there the id
        // travels in the body.
        QCOMPARE(failureOf(s.savePlatformAgent(false, id, "N", "", "", {}, {}, {}, "")), refused);
        QCOMPARE(failureOf(s.rollbackPlatformAgent(id, 1)), refused);
        QCOMPARE(failureOf(s.disablePlatformAgent(id)), refused);
        QCOMPARE(failureOf(s.publishPlatformAgent(id)), refused);
        QCOMPARE(failureOf(s.testPlatformAgent(id, "p")), refused);
        QCOMPARE(failureOf(s.testPlatformProvider(id)), refused);
        QCOMPARE(failureOf(s.reviewRechargeRequest(id, true, "n")), refused);
        // The refusal has to come before any admin or platform request leaves, not as a reaction
        // to an answer.
        QCOMPARE(pathsOf(*m_gateway), QStringList());
    }

    void snapshotReadsLeniently()
    {
        // A field of the wrong type turns into an empty one and does not fail the load: the wallet
        // is a list and usage an object here, and both end up empty. Of the five agents, 3, "x"
        // and {} are dropped and two remain. A grant without an agent id stays. Scopes are trimmed
        // and read as text, so " a " gives "a" and 3 gives "3", while the empty text and null
        // vanish.
        m_gateway->on("GET", "/v1/admin/bootstrap")
            .reply(
                200,
                R"({"wallet":[1],"agents":[3,"x",{},{"id":"a1"},{"id":"a2"}],"usage":{"x":1},)"
                R"("usageSummary":{"periods":{"today":3}},"userGrants":[{"user_id":7}],"scopes":[" a ","",3,null]})");
        const AiAdminSnapshot snapshot = waitForTask(m_service->loadAdmin());
        QVERIFY(snapshot.wallet.empty());
        QCOMPARE(snapshot.agents.size(), size_t(2));
        QCOMPARE(textOf(field(snapshot.agents[1], "id")), QStringLiteral("a2"));
        QVERIFY(snapshot.usage.empty());
        QCOMPARE(snapshot.userGrants.size(), size_t(1));
        QCOMPARE(snapshot.scopes, (QStringList{"a", "3"}));
        QCOMPARE(toJsonText(snapshot.usageSummary), std::string(R"({"periods":{"today":3}})"));

        // A body of blanks with status 200 counts as an empty snapshot, not as an error.
        m_gateway->on("GET", "/v1/admin/bootstrap").reply(200, "  ");
        const AiAdminSnapshot blank = waitForTask(m_service->loadAdmin());
        QVERIFY(blank.agents.empty() && blank.scopes.isEmpty());
    }

    // Successive answers read into arenas that share their blocks: each snapshot holds what its
    // answer said while the one before it lives on, and after it is gone; records copied out of
    // a snapshot live on the heap.
    void snapshotsShareTheirMemory()
    {
        // The number n marks the agent id and the agent_id of each grant, while the user ids are
        // the same in every answer. A record that picked up memory of another answer would
        // therefore give itself away by its agent_id.
        const auto answer = [](int n) {
            JsonArray grants;
            for (int i = 0; i < 3000; ++i)
                grants.push_back(JsonObject{{"user_id", "u" + std::to_string(i)},
                                            {"agent_id", "a" + std::to_string(n)},
                                            {"enabled", i % 2}});
            return JsonObject{{"agents", JsonArray{JsonObject{{"id", "a" + std::to_string(n)}}}},
                              {"userGrants", std::move(grants)}};
        };
        // Declared ahead of the snapshots, so the shared blocks are there for as long as any of
        // them is in use.
        const boost::json::storage_ptr blocks = AiAdminSnapshot::recordBlocks();
        // Takes the path from bytes through the service's decoder to the snapshot, with a new
        // record storage for each answer on top of the same blocks.
        const auto read = [&](int n) {
            const QByteArray bytes = QByteArray::fromStdString(toJsonText(answer(n)));
            return AiAdminSnapshot::fromJson(KestrovaAiService::decode(
                GatewayAnswer{200, bytes}, "t", AiAdminSnapshot::recordStorage(blocks)));
        };
        // A failing QCOMPARE returns from this lambda only. The test is marked as failed, but the
        // loop that called it goes on.
        const auto check = [](const AiAdminSnapshot& snapshot, int n) {
            QCOMPARE(snapshot.userGrants.size(), size_t(3000));
            QCOMPARE(textOf(field(snapshot.userGrants.back(), "agent_id")),
                     QStringLiteral("a%1").arg(n));
            QCOMPARE(textOf(field(snapshot.userGrants[1234], "user_id")), QStringLiteral("u1234"));
            // Agents have to sit in the default memory resource and not in the shared blocks,
            // unlike what a bulk list such as the grants may use.
            QVERIFY(snapshot.agents.front().storage().get() == boost::json::storage_ptr().get());
        };
        std::optional<AiAdminSnapshot> shown = read(1);
        JsonObject agent = shown->agents.front();
        // The order of steps is the test. The next answer is read while the old snapshot is alive,
        // and the old one is checked for damage; then the assignment lets go of the old one, and
        // the new one is checked. With n = 2, answer 1 must still read as 1 after answer 2 was
        // decoded, and answer 2 must read as 2 once answer 1 is gone.
        for (int n = 2; n <= 4; ++n) {
            AiAdminSnapshot next = read(n);
            check(*shown, n - 1);
            shown = std::move(next);
            check(*shown, n);
        }
        // With the last snapshot gone, the agent copied from the first answer must still be
        // readable.
        shown.reset();
        QCOMPARE(textOf(field(agent, "id")), QStringLiteral("a1"));
    }

    void auditedConversationIsReshaped_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        // The messages move out of the conversation to stand beside it, and the entry 5 is dropped
        // because it is not an object.
        QTest::newRow("messages inside only")
            << QByteArray(
                   R"({"conversation":{"id":"c1","messages":[{"role":"user","content":"q"},5]}})")
            << R"({"conversation":{"id":"c1"},"messages":[{"role":"user","content":"q"}]})";
        // When both places hold messages, the inner list is discarded, not merged, and it still
        // disappears from the conversation.
        QTest::newRow("outer messages win")
            << QByteArray(
                   R"({"conversation":{"id":"c1","messages":[{"a":1}]},"messages":[{"b":2}]})")
            << R"({"conversation":{"id":"c1"},"messages":[{"b":2}]})";
        // Both keys are present in the result whatever the answer held, so a reader need not test
        // for them: the conversation falls back to {} and a "messages" that is not a list becomes
        // [].
        QTest::newRow("no conversation")
            << QByteArray(R"({"messages":"x"})") << R"({"conversation":{},"messages":[]})";
    }
    void auditedConversationIsReshaped()
    {
        QFETCH(QByteArray, answer);
        m_gateway->on("GET", "/v1/admin/audited-conversations/*").reply(200, answer);
        const JsonObject result = waitForTask(m_service->loadAuditedConversation("c1"));
        QTEST(QString::fromStdString(toJsonText(result)), "expected");
    }

    // ---- Reading rules ----

    void flags_data()
    {
        // The fallback applies to null alone. Any value that is present decides for itself: true,
        // 1 and the text "1" are on, and everything else tried here is off, even with a fallback
        // of true.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        QTest::newRow("missing, fallback false") << QByteArray("null") << false << false;
        QTest::newRow("missing, fallback true") << QByteArray("null") << true << true;
        QTest::newRow("true") << QByteArray("true") << false << true;
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("text 1") << QByteArray("\"1\"") << false << true;
        QTest::newRow("false beats fallback") << QByteArray("false") << true << false;
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("2") << QByteArray("2") << false << false;
        QTest::newRow("text true") << QByteArray("\"true\"") << true << false;
        // Text is compared without trimming, so " 1" is off. The number rule below differs and
        // does accept blanks around the digits.
        QTest::newRow("text 1 with blank") << QByteArray("\" 1\"") << false << false;
    }
    void flags()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, fallback);
        QTEST(ai_admin::flag(parseValue(value.constData()), fallback), "expected");
    }

    void numbers_data()
    {
        // Real numbers lose their fraction toward zero, so -2.9 gives -2 and not -3. Text must
        // hold a whole number once trimmed: "2.5" gives 0, although the real number 2.5 would give
        // 2. What cannot be read becomes 0, and so does a boolean.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QByteArray("12") << qint64(12);
        QTest::newRow("real truncates") << QByteArray("-2.9") << qint64(-2);
        QTest::newRow("text with blanks") << QByteArray("\" 42 \"") << qint64(42);
        QTest::newRow("text real") << QByteArray("\"2.5\"") << qint64(0);
        QTest::newRow("letters") << QByteArray("\"abc\"") << qint64(0);
        QTest::newRow("missing") << QByteArray("null") << qint64(0);
        QTest::newRow("bool") << QByteArray("true") << qint64(0);
    }
    void numbers()
    {
        QFETCH(QByteArray, value);
        QTEST(ai_admin::number(parseValue(value.constData())), "expected");
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");  // 0: nothing is sent
        QTest::newRow("12 and a blank") << "12 " << qint64(12);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("negative") << "-5" << qint64(0);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("exponent") << "1e3" << qint64(0);
        // The value exceeds 9223372036854775807, the largest signed 64-bit number. It has to be
        // refused and must not wrap round or be capped to some other amount.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << qint64(0);
    }
    void amounts()
    {
        QFETCH(QString, text);
        // An amount that was refused comes back as an empty optional, which value_or(0) maps to
        // the 0 in the table.
        QTEST(ai_admin::parseAmount(text).value_or(0), "expected");
        // Limits follow looser rules than amounts: -3 is kept where an amount of -5 is refused,
        // and unreadable text gives plain 0.
        QCOMPARE(ai_admin::parseLimit(QStringLiteral("-3")), qint64(-3));
        QCOMPARE(ai_admin::parseLimit(QStringLiteral("abc")), qint64(0));
    }

    void scopeViews_data()
    {
        QTest::addColumn<QStringList>("scopes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("topUp");
        QTest::addColumn<bool>("recharge");
        // The platform scope changes the whole view. The recharge request is hidden although the
        // list includes ai_credit_request, the scope that shows it in the next row.
        QTest::newRow("operator") << QStringList{"ai_platform_manage", "ai_credit_manage",
                                                 "ai_credit_request"}
                                  << "TaliroAI平台管理" << true << false;
        QTest::newRow("enterprise admin") << QStringList{"ai_credit_request", "ai_usage_view"}
                                          << "企业AI与算力管理" << false << true;
        QTest::newRow("none") << QStringList{} << "企业AI与算力管理" << false << false;
    }
    void scopeViews()
    {
        QFETCH(QStringList, scopes);
        const ai_admin::ScopeView view = ai_admin::scopeView(&scopes);
        QTEST(view.title, "title");
        QTEST(view.topUp, "topUp");
        QTEST(view.rechargeRequest, "recharge");
        // A null list is allowed and gives the same title as an empty one, so a caller can ask for
        // a view before it has any scopes.
        QCOMPARE(ai_admin::scopeView(nullptr).title, QStringLiteral("企业AI与算力管理"));
    }

    void employeesDropLearnersAndFamilies()
    {
        // Roles are compared without regard to case, so "Student" and "GUARDIAN" are dropped like
        // "parent". User 4 stays: its "role" is present but empty, and that keeps "roleCode" from
        // being consulted. User 6 has no role at all and stays too, and the entry 5, which is not
        // an object, is skipped.
        const SectionedDocument bootstrap(parse(
            R"({"users":[{"id":"1","role":"teacher"},{"id":"2","roleCode":"Student"},5,)"
            R"({"id":"3","role":"parent"},{"id":"4","role":"","roleCode":"student"},{"id":"5","role":"GUARDIAN"},{"id":"6"}]})"));
        QStringList ids;
        for (const JsonObject& user : ai_admin::employees(bootstrap))
            ids.push_back(ai_admin::userIdOf(user));
        QCOMPARE(ids, (QStringList{"1", "4", "6"}));
        // A "users" value that is an object and not a list gives no employees, even if it looks
        // like a single user.
        QVERIFY(ai_admin::employees(SectionedDocument(parse(R"({"users":{"id":"1"}})"))).empty());
    }

    void organizationSubjects_data()
    {
        QTest::addColumn<QByteArray>("bootstrap");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        // A repeated id keeps the place of its first entry and takes the name of its last. " d1 "
        // is trimmed to "d1", so that department stays first but is renamed. Ids and names are
        // accepted under several keys, an entry without an id is dropped, and one without a name
        // shows its id, as d4 does.
        QTest::newRow("first place, last name")
            << QByteArray(
                   R"({"departments":[{"id":"d1","name":"旧名"},{"departmentId":"d2","departmentName":"研发"},{"id":" d1 ","name":"新名"},{"code":"d3","title":"财务"},{"name":"无编号"},{"id":"d4"}]})")
            << "department"
            << R"([{"id":"d1","name":"新名"},{"id":"d2","name":"研发"},{"id":"d3","name":"财务"},{"id":"d4","name":"d4"}])";
        // Without a list of positions, they are gathered from the employees under the same rule of
        // first place and last name. The student's p9 does not appear, because the employees were
        // filtered before they were passed in.
        QTest::newRow("positions from employees")
            << QByteArray(
                   R"({"users":[{"id":"1","positionId":"p1","positionName":"讲师"},{"id":"2","positionCode":"p2","position":"助教"},{"id":"3","positionId":"p1","positionName":"高级讲师"},{"id":"4","role":"student","positionId":"p9"}]})")
            << "position"
            << R"([{"id":"p1","name":"高级讲师"},{"id":"p2","name":"助教"}])";
        // A position list in the document replaces the gathering completely; p1 from the user is
        // not added to it.
        QTest::newRow("own positions win") << QByteArray(
            R"({"positions":[{"id":"p7","name":"主管"}],"users":[{"id":"1","positionId":"p1"}]})")
                                           << "position"
                                           << R"([{"id":"p7","name":"主管"}])";
        QTest::newRow("departments never from employees")
            << QByteArray(R"({"users":[{"id":"1","positionId":"p1"}]})") << "department"
            << "[]";
    }
    void organizationSubjects()
    {
        QFETCH(QByteArray, bootstrap);
        QFETCH(QString, kind);
        const SectionedDocument document(parse(bootstrap.constData()));
        JsonArray list;
        // The employees are handed in by the caller, so the role filter is applied there and
        // organizationSubjects() works with what it gets.
        for (const JsonObject& subject :
             ai_admin::organizationSubjects(document, kind, ai_admin::employees(document)))
            list.push_back(subject);
        QTEST(QString::fromStdString(toJsonText(list)), "expected");
    }

    void grantsMatchAsTextAndKeepTheFirst()
    {
        // Ids are compared as text, so the number 7 in the first grant matches "7". Where several
        // grants fit, the first decides: user 7 has one that is off followed by one that is on,
        // and the answer is off. Both spellings of the keys, with underscore and in camel case,
        // lead to the same grant.
        AiAdminSnapshot snapshot = AiAdminSnapshot::fromJson(parse(
            R"({"userGrants":[{"user_id":7,"agent_id":"a1","enabled":0},{"userId":"7","agentId":"a1","enabled":true},{"userId":"8","agentId":"a1","enabled":"1"}],)"
            R"("subjectGrants":[{"subject_type":"department","subject_id":"d1","agent_id":"a1","enabled":false},{"subjectType":"department","subjectId":"d1","agentId":"a1","enabled":true}],)"
            R"("userPolicies":[{"userId":"7","daily_limit":5},{"user_id":"7","daily_limit":9}]})"));
        const ai_admin::GrantIndex index(snapshot);
        const JsonObject agent = parse(R"({"id":"a1","enterprise_enabled":"1"})");
        QVERIFY(!index.userAgentEnabled("7", agent));
        // The text "1" in a grant is on, following the same flag rule as elsewhere.
        QVERIFY(index.userAgentEnabled("8", agent));
        QVERIFY(index.userAgentEnabled("9", agent));  // no grant: the enterprise flag, "1" included
        QVERIFY(!index.userAgentEnabled("9", parse(R"({"id":"a1","enterprise_enabled":0})")));
        QVERIFY(!index.subjectAgentEnabled("department", "d1", agent));
        // The id d1 has a grant only as a department. Asked as a position it has none, and the
        // agent's enterprise flag "1" answers.
        QVERIFY(index.subjectAgentEnabled("position", "d1", agent));
        // Policies also keep the first match: 5, not 9, although the two entries spell the user id
        // differently.
        QCOMPARE(ai_admin::number(field(index.userPolicy("7"), "daily_limit")), qint64(5));
        // A user without a policy gets a complete default one, so callers can read every field
        // without checking whether it exists.
        QCOMPARE(
            toJsonText(index.userPolicy("x")),
            std::string(
                R"({"enabled":true,"daily_limit":0,"monthly_limit":0,"tools_enabled":false,"computer_enabled":false,"files_enabled":true})"));
        // Grants of one user apart from each other, a null first spelling, ids that only look
        // alike.
        const ai_admin::GrantIndex apart(AiAdminSnapshot::fromJson(parse(
            R"({"userGrants":[{"user_id":"u1","agent_id":"a1","enabled":1},{"user_id":"u2","agent_id":"a1","enabled":0},)"
            R"({"user_id":"u1","agent_id":"a1","enabled":0},{"user_id":"u1","agent_id":"a2","enabled":0},)"
            R"({"user_id":null,"userId":"u3","agent_id":"a1","enabled":0},{"user_id":"u1a","agent_id":"1","enabled":0}],)"
            R"("subjectGrants":[{"subject_type":"position","subject_id":"p1","agent_id":"a1","enabled":0},)"
            R"({"subject_type":"department","subject_id":"p1","agent_id":"a1","enabled":1},{"subjectType":"position","subjectId":"p1","agentId":"a2","enabled":1}]})")));
        // Both agents are enabled for the enterprise, so each "off" below can only come from a
        // grant, not from the fallback.
        const JsonObject a1 = parse(R"({"id":"a1","enterprise_enabled":true})");
        const JsonObject a2 = parse(R"({"id":"a2","enterprise_enabled":true})");
        QVERIFY(apart.userAgentEnabled("u1", a1));  // the first of u1's grants for a1
        QVERIFY(!apart.userAgentEnabled("u1", a2));
        QVERIFY(!apart.userAgentEnabled("u2", a1));
        QVERIFY(!apart.userAgentEnabled("u3", a1));  // "userId" read when "user_id" is null
        // The last grant belongs to user "u1a" and agent "1". Strung together without a separator,
        // that gives "u1a1", the same as user "u1" with agent "a1", so the two parts of a key have
        // to stay distinguishable.
        QVERIFY(apart.userAgentEnabled("u1a", a1));  // no grant: the enterprise flag
        QVERIFY(!apart.subjectAgentEnabled("position", "p1", a1));
        QVERIFY(apart.subjectAgentEnabled("position", "p1", a2));
        // The position p1 and the department p1 share an id but hold opposite grants for a1, so
        // the subject type has to be part of the match.
        QVERIFY(apart.subjectAgentEnabled("department", "p1", a1));
        QVERIFY(apart.subjectAgentEnabled("department", "p1", a2));  // no grant of its own
        // The enterprise switch reads "1" as off while the agent still counts as enabled.
        QVERIFY(!ai_admin::enterpriseSwitchOn(agent));
        // Counting follows the flag rule: "1" and true are on and 2 is off, which leaves two of
        // the three agents.
        QCOMPARE(
            ai_admin::enterpriseEnabledAgents(
                AiAdminSnapshot::fromJson(parse(
                    R"({"agents":[{"id":"a","enterprise_enabled":"1"},{"id":"b","enterprise_enabled":2},{"id":"c","enterprise_enabled":true}]})")))
                .size(),
            size_t(2));
    }

    void splits()
    {
        // Model ids are split at both comma forms and at line breaks, then trimmed. Blanks are
        // dropped and repeats removed: " a ,b，a\nc,, \n" yields a, b, c.
        QCOMPARE(ai_admin::splitModelIds(QStringLiteral(" a ,b，a\nc,, \n")),
                 (QStringList{"a", "b", "c"}));
        // Knowledge is split at line breaks only, so "c,d" stays one entry. The carriage return is
        // trimmed away, and the repeated "a" is kept.
        QCOMPARE(ai_admin::splitKnowledge(QStringLiteral("a\n\n b \na\r\nc,d")),
                 (QStringList{"a", "b", "a", "c,d"}));
        // Tools are split at both comma forms but not at line breaks, so "web_search\nx" stays one
        // entry. Repeats are kept here as well.
        QCOMPARE(ai_admin::splitTools(QStringLiteral("web_search, knowledge_base，web_search\nx")),
                 (QStringList{"web_search", "knowledge_base", "web_search\nx"}));
    }

    void formChecks_data()
    {
        QTest::addColumn<QStringList>("provider");  // id, name, url, pricing
        // An empty text means that the form passes; otherwise it is the message to show.
        QTest::addColumn<QString>("expected");
        QTest::newRow("ok, empty pricing") << QStringList{"p", "n", "u", " "} << "";
        QTest::newRow("blank name")
            << QStringList{"p", " ", "u", "{}"} << "请完整填写供应商 ID、名称和 Base URL";
        // Required fields are checked ahead of the pricing, so a form with both faults reports the
        // blank field first.
        QTest::newRow("blank url before bad pricing")
            << QStringList{"p", "n", "", "["} << "请完整填写供应商 ID、名称和 Base URL";
        // Valid JSON is not enough. A list is refused with the same message as text that cannot be
        // parsed, while blank pricing, as in the first row, is accepted.
        QTest::newRow("pricing list")
            << QStringList{"p", "n", "u", "[1]"} << "计费配置必须是 JSON 对象";
        QTest::newRow("pricing bad json")
            << QStringList{"p", "n", "u", "{a:1}"} << "计费配置必须是 JSON 对象";
    }
    void formChecks()
    {
        QFETCH(QStringList, provider);
        QTEST(ai_admin::providerFormError(provider[0], provider[1], provider[2], provider[3]),
              "expected");
        QCOMPARE(ai_admin::agentFormError(" ", "[]"), QStringLiteral("请填写智能体名称"));
        QCOMPARE(ai_admin::agentFormError("n", "\"x\""),
                 QStringLiteral("模型路由策略必须是 JSON 对象"));
        // An empty strategy passes, as blank pricing does for a provider, whereas the valid JSON
        // text "x" above is refused for not being an object.
        QCOMPARE(ai_admin::agentFormError("n", ""), QString());
    }

    void indentedJsonKeepsKeyOrder()
    {
        // The output goes into an editable form, so the order of keys and the spelling 2.0 must
        // survive; empty objects and lists stay on one line.
        QCOMPARE(ai_admin::indentedObject(parseValue(R"({"z":1,"a":{"k":[1,2.0]},"e":{},"l":[]})")),
                 QStringLiteral("{\n  \"z\": 1,\n  \"a\": {\n    \"k\": [\n      1,\n      2.0\n   "
                                " ]\n  },\n  \"e\": {},\n  \"l\": []\n}"));
        // Anything that is not an object, null included, shows as {}, a text that the form checks
        // accept again.
        QCOMPARE(ai_admin::indentedObject(parseValue("[1]")), QStringLiteral("{}"));
        QCOMPARE(ai_admin::indentedObject(JsonValue()), QStringLiteral("{}"));
    }

    void replyTexts_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("agentText");
        QTest::newRow("ok") << QByteArray(
            R"({"ok":true,"modelId":"m1","latencyMs":318,"answer":"你好"})")
                            << "连接成功：m1，318 ms"
                            << "你好\n\n模型：m1  耗时：318 ms";
        // The number 1 counts as success here, just like true. Absent details differ by text: the
        // toast leaves the model name empty, while the agent text puts a dash there.
        QTest::newRow("ok without details") << QByteArray(R"({"ok":1})") << "连接成功：，- ms"
                                            << "模型未返回正文\n\n模型：-  耗时：- ms";
        // The error text reaches only the toast. The agent text is built from the answer, the
        // model and the latency, so a failure looks the same there as an empty reply.
        QTest::newRow("failure") << QByteArray(R"({"ok":false,"error":"401 Unauthorized"})")
                                 << "连接失败：401 Unauthorized"
                                 << "模型未返回正文\n\n模型：-  耗时：- ms";
        QTest::newRow("nothing") << QByteArray("{}") << "连接失败：供应商未返回成功结果"
                                 << "模型未返回正文\n\n模型：-  耗时：- ms";
    }
    void replyTexts()
    {
        QFETCH(QByteArray, reply);
        const JsonObject object = parse(reply.constData());
        QTEST(ai_admin::providerTestToast(object), "toast");
        QTEST(ai_admin::agentTestText(object), "agentText");
    }

    void creditMultipliers_data()
    {
        QTest::addColumn<QByteArray>("agent");
        // Stands for an empty optional, which value_or(-1.0) turns into a number that the table
        // can hold.
        QTest::addColumn<double>("expected");  // -1: the action fails
        QTest::newRow("missing") << QByteArray("{}") << 1.0;
        QTest::newRow("null") << QByteArray(R"({"credit_multiplier":null})") << 1.0;
        QTest::newRow("integer") << QByteArray(R"({"credit_multiplier":2})") << 2.0;
        QTest::newRow("real") << QByteArray(R"({"credit_multiplier":1.5})") << 1.5;
        // A number written as text is refused, not converted, unlike in ai_admin::number(). An
        // absent or null multiplier, by contrast, means 1.0.
        QTest::newRow("text") << QByteArray(R"({"credit_multiplier":"1.5"})") << -1.0;
    }
    void creditMultipliers()
    {
        QFETCH(QByteArray, agent);
        QTEST(ai_admin::creditMultiplier(parse(agent.constData())).value_or(-1.0), "expected");
    }

    // ---- The controller against the gateway ----

    void requestOrderPerScopes_data()
    {
        QTest::addColumn<QStringList>("scopes");
        QTest::addColumn<QStringList>("expected");
        // The platform scope adds three loads after the bootstrap, and the audit scope adds the
        // conversations at the end. The bootstrap has to come first, because its answer carries
        // the scopes that decide on the rest.
        QTest::newRow("operator") << QStringList{"ai_platform_manage", "ai_conversation_audit"}
                                  << QStringList{"GET /v1/admin/bootstrap",
                                                 "GET /v1/platform/agents",
                                                 "GET /v1/platform/providers",
                                                 "GET /v1/platform/recharge-requests",
                                                 "GET /v1/admin/audited-conversations"};
        QTest::newRow("auditor") << QStringList{"ai_conversation_audit"}
                                 << QStringList{"GET /v1/admin/bootstrap",
                                                "GET /v1/admin/audited-conversations"};
        QTest::newRow("plain") << QStringList{"ai_credit_manage"}
                               << QStringList{"GET /v1/admin/bootstrap"};
    }
    void requestOrderPerScopes()
    {
        QFETCH(QStringList, scopes);
        setScopes(scopes);
        // The agent exists on the gateway in every row. A controller without the platform scope
        // must therefore show none because it did not ask, not because there was nothing to fetch.
        m_gateway->platformAgents() = JsonArray{JsonObject{{"id", "pa"}}};
        AiManagementController controller(m_service, nullptr);
        waitForTask(controller.load());
        QTEST(pathsOf(*m_gateway), "expected");
        QVERIFY(controller.snapshot());
        QCOMPARE(controller.platformAgents().size(),
                 size_t(scopes.contains("ai_platform_manage") ? 1 : 0));
        QVERIFY(!controller.loading());
    }

    void platformLoadsRunOneAfterAnother()
    {
        setScopes({"ai_platform_manage", "ai_conversation_audit"});
        // With loads held back, each request waits on the gateway until the test lets it go, which
        // makes the steps in between observable.
        m_gateway->setHoldLoads(true);
        AiManagementController controller(m_service, nullptr);
        // A QCoro task starts running when it is called, so the first request is on its way before
        // anyone waits for the task.
        QCoro::Task<void> load = controller.load();
        const QStringList order{"GET /v1/admin/bootstrap", "GET /v1/platform/agents",
                                "GET /v1/platform/providers", "GET /v1/platform/recharge-requests",
                                "GET /v1/admin/audited-conversations"};
        for (int step = 0; step < order.size(); ++step) {
            QTRY_COMPARE(m_gateway->heldCount(), 1);
            m_gateway->fence();  // nothing else may arrive while one is held
            QCOMPARE(m_gateway->heldCount(), 1);
            // The requests seen so far must be exactly the first step + 1 entries: one path at
            // step 0, and all five at step 4.
            QCOMPARE(pathsOf(*m_gateway), order.mid(0, step + 1));
            QVERIFY(controller.loading());
            // The snapshot stays unset even after the bootstrap was answered. It appears only when
            // the whole sequence is through, so a view never sees the first half of a load.
            QVERIFY(!controller.snapshot());
            m_gateway->releaseHeld();
        }
        waitForTask(std::move(load));
        QVERIFY(controller.snapshot());
    }

    void failedReloadKeepsTheSnapshot()
    {
        setScopes({"ai_credit_manage"});
        AiManagementController controller(m_service, nullptr);
        waitForTask(controller.load());
        // Counts loads that were taken over, so the first successful load brings it to 1.
        QCOMPARE(controller.revision(), 1);
        // Overrides the fake's own bootstrap answer from here on, so the second load fails after
        // the first has filled the controller.
        m_gateway->on("GET", "/v1/admin/bootstrap").reply(503, R"({"message":"网关维护中"})");
        waitForTask(controller.load());
        QCOMPARE(controller.error(), QStringLiteral("网关维护中"));
        QVERIFY(controller.snapshot());
        // The data from the first load has to stay on display beside the error, and the loading
        // state must end on failure too.
        QCOMPARE(controller.snapshot()->scopes, QStringList{"ai_credit_manage"});
        QVERIFY(!controller.loading());
    }

    void failedActionSetsOnlyTheBanner()
    {
        setScopes({"ai_agent_manage"});
        AiManagementController controller(m_service, nullptr);
        waitForTask(controller.load());
        m_gateway->clearRequests();
        waitForTask(controller.setUserGrant("u1", "missing-route-agent", true));
        QCOMPARE(controller.error(), QString());  // the fake takes any grant
        m_gateway->on("POST", "/v1/admin/user-agent-grants").reply(403, R"({"detail":"没有权限"})");
        // Clears away what the successful grant sent, so that a reload after the failing one would
        // stand out in the list.
        m_gateway->clearRequests();
        waitForTask(controller.setUserGrant("u1", "a1", true));
        // The banner text is taken from "detail" here and from "message" in the reload test above,
        // so both keys of an error answer are understood.
        QCOMPARE(controller.error(), QStringLiteral("没有权限"));
        QCOMPARE(pathsOf(*m_gateway),
                 QStringList{"POST /v1/admin/user-agent-grants"});  // no reload
    }

    void theNewestLoadWins()
    {
        setScopes({"ai_agent_manage"});
        m_gateway->admin()["wallet"] = JsonObject{{"total", 1}};
        AiManagementController controller(m_service, nullptr);
        m_gateway->setHoldLoads(true);
        QCoro::Task<void> first = controller.load();
        // Waiting for the first request to arrive before starting the second load fixes the order
        // of the held requests: index 0 is the older load and index 1 the newer.
        QTRY_COMPARE(m_gateway->heldCount(), 1);
        m_gateway->admin()["wallet"] = JsonObject{{"total", 2}};
        QCoro::Task<void> second = controller.load();
        QTRY_COMPARE(m_gateway->heldCount(), 2);
        // The newer load is answered first, and its wallet total of 2 becomes visible while the
        // older one is still open.
        m_gateway->releaseHeld(1);
        waitForTask(std::move(second));
        QCOMPARE(ai_admin::number(field(controller.snapshot()->wallet, "total")), qint64(2));
        m_gateway->releaseHeld(0);
        waitForTask(std::move(first));
        // The older answer arrives last and has to be discarded. The revision of 1 below confirms
        // it: two loads finished, but only one was taken over.
        QCOMPARE(ai_admin::number(field(controller.snapshot()->wallet, "total")), qint64(2));
        QCOMPARE(controller.revision(), 1);
        QVERIFY(!controller.loading());

        // An older load's failure does not reach the banner either.
        m_gateway->on("GET", "/v1/admin/bootstrap").reply(500, R"({"message":"旧的失败"})");
        // Without holding, both loads run straight into the canned failure and can be awaited one
        // after the other.
        m_gateway->setHoldLoads(false);
        QCoro::Task<void> failing = controller.load();
        QCoro::Task<void> newer = controller.load();
        waitForTask(std::move(failing));
        waitForTask(std::move(newer));
        QCOMPARE(controller.error(), QStringLiteral("旧的失败"));  // the newest failed too
    }

    void writesThenReloadShowTheChange()
    {
        setScopes({"ai_credit_manage", "ai_agent_manage", "ai_platform_manage"});
        m_gateway->admin()["wallet"] = JsonObject{{"total", 100}, {"remaining", 40}};
        m_gateway->admin()["agents"]
            = JsonArray{JsonObject{{"id", "a1"}, {"enterprise_enabled", false}}};
        m_gateway->platformRechargeRequests()
            = JsonArray{JsonObject{{"id", "r1"}, {"amount", 30}, {"status", "pending"}}};
        AiManagementController controller(m_service, nullptr);
        waitForTask(controller.load());
        // The blank after 12 is accepted, and the action reloads by itself: the remaining 40
        // becomes 52 without another call to load().
        waitForTask(controller.topUp(QStringLiteral("12 ")));
        QCOMPARE(ai_admin::number(field(controller.snapshot()->wallet, "remaining")), qint64(52));
        m_gateway->clearRequests();
        // Each of these amounts is dropped before anything is sent, which the empty request list
        // confirms.
        for (const char* bad : {"", "0", "-5", "abc", "1e3"})
            waitForTask(controller.topUp(QString::fromLatin1(bad)));
        QCOMPARE(pathsOf(*m_gateway), QStringList());
        waitForTask(controller.reviewRecharge("r1", true));
        QCOMPARE(textOf(field(controller.platformRechargeRequests()[0], "status")),
                 QStringLiteral("approved"));
        // Approving the request adds its amount of 30 to the 52 from the top-up. The list of
        // requests and the wallet have both been reloaded by then.
        QCOMPARE(ai_admin::number(field(controller.snapshot()->wallet, "remaining")), qint64(82));
        // The record passed in belongs to the snapshot that the reload replaces, so the check that
        // follows fetches the agent again from the new snapshot.
        waitForTask(controller.toggleEnterpriseAgent(controller.snapshot()->agents[0], true));
        QVERIFY(ai_admin::enterpriseSwitchOn(controller.snapshot()->agents[0]));
        QCOMPARE(controller.assignableAgents().size(), size_t(1));
    }

    void badMultiplierFailsTheAction()
    {
        setScopes({"ai_agent_manage"});
        AiManagementController controller(m_service, nullptr);
        waitForTask(controller.load());
        m_gateway->clearRequests();
        // The text "1.5" is not accepted as a multiplier, so the action ends with an error in the
        // banner before any request is sent.
        waitForTask(controller.toggleEnterpriseAgent(
            parse(R"({"id":"a1","credit_multiplier":"1.5"})"), true));
        QCOMPARE(controller.error(), QStringLiteral("算力倍率不是有效数字"));
        QCOMPARE(pathsOf(*m_gateway), QStringList());
    }

    void testsAndAuditSendNothingWithoutIds()
    {
        setScopes({"ai_platform_manage", "ai_conversation_audit", "ai_sensitive_content_view"});
        m_gateway->auditedConversations() = JsonArray{
            JsonObject{{"id", "c1"},
                       {"title", "t"},
                       {"messages", JsonArray{JsonObject{{"role", "user"}, {"content", "q"}}}}}};
        m_gateway->platformAgents() = JsonArray{JsonObject{{"id", "pa"}, {"name", "规划师"}}};
        AiManagementController controller(m_service, nullptr);
        waitForTask(controller.load());
        QCOMPARE(controller.auditedConversations().size(), size_t(1));
        // The list comes without messages although the stored conversation has some; they arrive
        // only when a single conversation is opened.
        QVERIFY(field(controller.auditedConversations()[0], "messages").is_null());
        m_gateway->clearRequests();
        // An empty id, or a prompt of nothing but blanks, makes the action return quietly without
        // a request.
        waitForTask(controller.viewAuditedConversation(QString()));
        waitForTask(controller.testAgent(QString(), "p"));
        waitForTask(controller.testAgent("pa", "  "));
        waitForTask(controller.saveEnterpriseSupplement(QString(), "x"));
        QCOMPARE(pathsOf(*m_gateway), QStringList());

        // Attached after the calls that must do nothing, so each spy counts just the one signal of
        // the action below it.
        QSignalSpy opened(&controller, &AiManagementController::auditedConversationLoaded);
        QSignalSpy tested(&controller, &AiManagementController::agentTestFinished);
        waitForTask(controller.viewAuditedConversation("c1"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(toJsonText(field(opened[0][0].value<JsonObject>(), "messages")),
                 std::string(R"([{"role":"user","content":"q"}])"));
        waitForTask(controller.testAgent("pa", " 介绍一下 "));
        QCOMPARE(tested.size(), 1);
        // The answer quotes the prompt without the blanks that surrounded it.
        QVERIFY(tested[0][0].toString().startsWith(QStringLiteral("我是规划师。针对“介绍一下”")));
    }

    void withoutSensitiveScopeNothingOpens()
    {
        setScopes({"ai_conversation_audit"});
        AiManagementController controller(m_service, nullptr);
        waitForTask(controller.load());
        m_gateway->clearRequests();
        // The audit scope alone lets the controller list conversations. Opening one also takes
        // ai_sensitive_content_view, and without it no request is sent, even for a valid id.
        waitForTask(controller.viewAuditedConversation("c1"));
        QCOMPARE(pathsOf(*m_gateway), QStringList());
    }

    void closedDialogDropsResults()
    {
        setScopes({"ai_credit_manage"});
        m_gateway->setHoldLoads(true);
        // Created on the heap so that the test can delete it in the middle of a load, as happens
        // when a dialog closes.
        auto* controller = new AiManagementController(m_service, nullptr);
        QCoro::Task<void> load = controller->load();
        QTRY_COMPARE(m_gateway->heldCount(), 1);
        // The task is held by the local variable and outlives the controller. Once the answer is
        // released the coroutine resumes, so after each wait it has to find out whether the
        // controller still exists.
        delete controller;
        m_gateway->releaseHeld();
        waitForTask(std::move(load));  // ends without touching the deleted controller
        QCOMPARE(m_gateway->heldCount(), 0);
    }

private:
    // Changes only what the fake will answer next. A controller learns of the scopes with its next
    // load, so this has to be called before load().
    void setScopes(const QStringList& scopes)
    {
        JsonArray list;
        for (const QString& scope : scopes)
            list.push_back(jsonText(scope));
        m_gateway->admin()["scopes"] = std::move(list);
    }

    // Declared ahead of the service, so that even without cleanup() the service would be destroyed
    // first.
    std::unique_ptr<FakeKestrovaGateway> m_gateway;
    // Shared with the controllers that tests create, and replaced by init() together with the
    // gateway.
    std::shared_ptr<KestrovaAiService> m_service;
};

// Offers the tests as a plain function in place of a main() of their own. QTest::qExec returns 0
// only if no test failed, so a caller can pass the result on as an exit code.
int runAiManagementTest(int argc, char** argv)
{
    AiManagementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ai_management_test.moc"
