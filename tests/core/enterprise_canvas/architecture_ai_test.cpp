// The canvas's AI architect: the planning prompt, reading a plan from a reply, the agent choice,
// and the generation, confirm and discard flows over a fake agent client and a recording fake
// platform server.

#include "core/api/api_client.h"
#include "core/api/api_exceptions.h"
#include "core/enterprise_canvas/architecture_ai_controller.h"
#include "core/enterprise_canvas/architecture_ai_rules.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "core/json/lenient.h"

#include "../enterprise/enterprise_test_support.h"
#include "fake_ai_service.h"
#include "fake_platform_server.h"
#include "scripted_canvas_backend.h"
#include "wait_for.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace taliro;
using namespace taliro::canvas;
using taliro::testing::FakeAiReplyStream;
using taliro::testing::FakeAiService;

namespace {

// Loads the test catalog on the first call and keeps it in a function-local static, so the file
// reading and the nested wait of loadTestCatalog() happen once per run. The returned reference
// stays valid for every later test; the snapshot is const because the tests share it.
const EnterpriseCatalogSnapshot& testCatalog()
{
    static const EnterpriseCatalogSnapshot catalog = testing::loadTestCatalog();
    return catalog;
}

// Stands in for a catalog load that succeeds. Nothing in it suspends, so the task is finished as
// soon as it is called. It returns a copy, which leaves the shared snapshot of testCatalog()
// untouched whatever the receiver does with its own.
QCoro::Task<EnterpriseCatalogSnapshot> testCatalogTask()
{
    EnterpriseCatalogSnapshot copy = testCatalog();
    co_return copy;
}

// Stands in for a catalog load that fails. The co_return after the throw is not reached, yet it
// has to stay: it makes the function a coroutine, so the exception is stored in the task and
// surfaces where the task is awaited. Without it the throw would leave the call itself.
QCoro::Task<EnterpriseCatalogSnapshot> missingCatalogTask()
{
    throw TextException(QStringLiteral("词典文件缺失"));
    co_return EnterpriseCatalogSnapshot{};
}

// Turns a JSON array literal into the record list the canvas functions take. A literal that does
// not parse ends the run through the qFatal of parseJson(), so a typing error in a fixture is not
// mistaken for a test result.
Records recordsOf(const char* json)
{
    return mapsOf(testing::parseJson(json));
}

// The same records as in kDocument, as three separate lists. Their key order matters:
// promptIsTheWholeText compares the canvas line character by character and expects id, name, x, y
// in the order written here.
const char* kDepartments = R"([{"id":"d1","name":"总部","x":0,"y":0}])";
const char* kNodes = R"([{"id":"n1","title":"总经理","departmentId":"d1","x":100,"y":80},)"
                     R"({"id":"n2","title":"教师","departmentId":"d1","x":400,"y":80}])";
const char* kEdges = R"([{"id":"e1","sourceNodeId":"n1","targetNodeId":"n2"}])";

// The starting document of every Flow. Its version 2 comes back as baseVersion of the draft
// request and expectedVersion of the confirmation, and the proposed document carries 3. The x of
// n1, 100, is the base for the dragged value 110 in happyPath.
const char* kDocument = R"({
  "tenantSettings": {"tenantType": "k12"},
  "enterpriseArchitecture": {
    "version": 2,
    "departments": [{"id":"d1","name":"总部","x":0,"y":0}],
    "nodes": [{"id":"n1","title":"总经理","departmentId":"d1","x":100,"y":80},
              {"id":"n2","title":"教师","departmentId":"d1","x":400,"y":80}],
    "edges": [{"id":"e1","sourceNodeId":"n1","targetNodeId":"n2"}],
    "auditTrail": []
  }
})";

// A plan the test catalog passes: a department, two positions in it, a report channel between
// them and one to an existing position.
const char* kPlan
    = R"({"protocol_version":"1.0","plan_id":"plan-7","catalog_version":"test-1","mode":"advisor",
  "summary":"新增教学部","assumptions":["周末授课"],"unresolved_questions":[],
  "operations":[
    {"operation_id":"op1","action_id":"entity.create","parameters":{"temp_id":"dept","entity_type_id":"department","name":"教学部"},
     "rationale":"集中教学","confidence":0.9,"depends_on":[],"requires_confirmation":false},
    {"operation_id":"op2","action_id":"entity.create","parameters":{"temp_id":"t1","entity_type_id":"position","role_catalog_id":"r_teacher","name":"数学老师","parent_id":"dept"},
     "rationale":"授课","confidence":0.8,"depends_on":["op1"],"requires_confirmation":false},
    {"operation_id":"op3","action_id":"entity.create","parameters":{"temp_id":"t2","entity_type_id":"position","role_catalog_id":"r_teacher","name":"物理老师","parent_id":"dept"},
     "rationale":"授课","confidence":0.8,"depends_on":["op1"],"requires_confirmation":false},
    {"operation_id":"op4","action_id":"relation.create","parameters":{"channel_catalog_id":"c_report","source_entity_id":"t1","target_entity_id":"n1","source_port":"top","target_port":"bottom"},
     "rationale":"日报","confidence":0.7,"depends_on":["op2"],"requires_confirmation":false}],
  "expected_outcomes":["教学有人负责"],"risk_summary":[]})";

// Creates a department and a channel between the two existing positions n2 and n1, but no
// position. It leaves out depends_on, requires_confirmation and the top-level lists, and still
// gets as far as the draft request: the "departments only" row expects one request before the
// generation fails.
const char* kDepartmentsOnlyPlan
    = R"({"protocol_version":"1.0","plan_id":"plan-d","catalog_version":"test-1","mode":"advisor",
  "summary":"只建部门","operations":[
    {"operation_id":"op1","action_id":"entity.create","parameters":{"temp_id":"dept","entity_type_id":"department","name":"教学部"},
     "rationale":"集中教学","confidence":0.9},
    {"operation_id":"op2","action_id":"relation.create","parameters":{"channel_catalog_id":"c_report","source_entity_id":"n2","target_entity_id":"n1","source_port":"top","target_port":"bottom"},
     "rationale":"日报","confidence":0.7}]})";

using Reply = testing::ScriptedBackend::Reply;

// The canvas's services with the test catalog (or one that fails to load) and no questions.
CanvasServices canvasServices(testing::ScriptedCanvasBackend& backend, bool withCatalog)
{
    CanvasServices s = backend.services(withCatalog ? testCatalogTask : missingCatalogTask);
    s.ask = nullptr;
    return s;
}

// Wires a real canvas controller and a real AI controller to a scripted backend and fake agent
// clients. The member order is needed: canvas is built from backend, and ai takes the address of
// canvas, so each must exist before the next, and ai is destroyed before both. A typical test
// queues backend replies, calls sendPrompt(), feeds the stream and then looks at the log, the
// ghosts and the recorded requests.
struct Flow
{
    testing::ScriptedCanvasBackend backend;
    EnterpriseCanvasController canvas;
    ArchitectureAiController ai{&canvas};
    std::vector<AiAgent> agents{
        {QStringLiteral("agent-1"), QStringLiteral("通用助手"), {}, QStringLiteral("通用"), {}},
        {QStringLiteral("agent-2"),
         QStringLiteral("企业架构师"),
         {},
         QStringLiteral("架构规划"),
         {}}};
    // Weak on purpose of observation: the fixture can see when a client is released without
    // keeping it alive itself. Entries are not removed, so the size also tells how many clients
    // were created, which is how tests prove that a refused request made none.
    std::vector<std::weak_ptr<FakeAiService>> clients;
    // Calls of the last client, kept after it is gone.
    std::shared_ptr<QStringList> lastCalls;
    // Copied into a client when makeClient() builds it, so it has to be set before sendPrompt(); a
    // later change does not reach a client that already exists.
    QString failNext;

    // Builds the canvas first and then hands its address back to the backend, which could not have
    // it earlier. The lambdas given to ai capture this, so a Flow has to stay at one address for
    // its lifetime; tests create it in place or on the heap.
    explicit Flow(bool withCatalog = true) : canvas(canvasServices(backend, withCatalog))
    {
        backend.canvas = &canvas;
        canvas.setDocument(
            std::make_shared<const SectionedDocument>(testing::parseObject(kDocument)));
        // The three operations are the POST request, the refresh after a stored change and the
        // factory for agent clients. Routing them through the backend and makeClient() lets a test
        // see each request, refresh and client.
        ai.setOperations(
            [this](QString path, JsonObject body) { return backend.reply("POST", path, body); },
            [this]() { return backend.refresh(); }, [this]() { return makeClient(); });
        // Notices are kept apart from ai.log(): an empty request and a failed discard are reported
        // here, while failures of a generation or a confirmation go to the log.
        ai.setNotifier([this](const QString& text) { backend.notices.push_back(text); });
    }

    // Returns the one strong reference to the new client, as the list holds a weak one. The
    // controller therefore decides how long the client lives. The agents are copied at this point,
    // so a test that changes them must do so before sendPrompt().
    std::shared_ptr<AiService> makeClient()
    {
        auto client = std::make_shared<FakeAiService>();
        client->snapshot.agents = agents;
        client->conversation.id = QStringLiteral("conv-1");
        client->failNext = failNext;
        clients.push_back(client);
        return client;
    }

    // Gives the most recent client, or null when none was made or the last one is already
    // released. Holding the result keeps the client alive and would make anyClientAlive() report
    // true, so use it briefly unless that is the point, as in errorEventCancelsTheStream.
    std::shared_ptr<FakeAiService> client() const
    {
        return clients.empty() ? nullptr : clients.back().lock();
    }
    // The strong reference taken here ends with the call, so the returned pointer is usable only
    // while something else still holds the client and its stream. Do not keep it across the end of
    // a generation; use a QPointer for that.
    FakeAiReplyStream* stream() const
    {
        const auto c = client();
        return c ? c->lastStream() : nullptr;
    }
    // Looks through the whole list and not just the last entry, so a client left over from an
    // earlier generation of the same test is found too.
    bool anyClientAlive() const
    {
        for (const auto& client : clients) {
            if (!client.expired())
                return true;
        }
        return false;
    }

    // Streams `text` in pieces of five characters with a route event between, then the end.
    void answer(const QString& text)
    {
        // QVERIFY in a helper returns from the helper alone. If no stream is open, the failure is
        // recorded and the calling test carries on with its next line.
        FakeAiReplyStream* s = stream();
        QVERIFY(s);
        // This event carries the text "route", and the "plain text" row of failures_data expects a
        // log entry without it. Text of events other than content must therefore stay out of the
        // collected reply.
        s->feed({AiStreamEventType::route, QStringLiteral("route"), {}});
        // The last piece may be shorter, as mid() stops at the end: twelve characters arrive as 5,
        // 5 and 2. The cuts fall inside code fences, keys and strings, so a plan can be read only
        // after the pieces have been joined.
        for (qsizetype at = 0; at < text.size(); at += 5)
            s->feed({AiStreamEventType::content, text.mid(at, 5), {}});
        // Usage arrives after the last content and before the end, and must not finish the
        // generation or add to the reply.
        s->feed({AiStreamEventType::usage, {}, {}});
        s->end();
        settle();
    }

    // The stream's end resumes the generation through the event loop.
    void settle()
    {
        // Runs the event loop until the controller is idle, and fails when Qt's default waiting
        // time runs out. Parsing, validation, the draft request and the preview all happen within
        // this wait, so assertions about them belong after it. It returns at once when nothing is
        // in progress.
        QVERIFY(QTest::qWaitFor([this] { return !ai.isBusy(); }));
    }

    // One generation answered with `reply`; the draft request is answered with `draft`.
    void generate(const QString& reply, Reply draft = JsonObject{{"id", "draft-1"}},
                  const QString& request = QStringLiteral("设计教学部"))
    {
        // Queued before the prompt is sent, because the draft request goes out inside answer(),
        // where the test has no chance to step in. A reply that is refused earlier, such as plain
        // text, leaves this entry unused.
        backend.replies.push_back(std::move(draft));
        ai.sendPrompt(request);
        answer(reply);
    }
};

// The plan literals hold Chinese text in UTF-8, so they have to be decoded as such before they are
// streamed as QString pieces.
QString planText(const char* json)
{
    return QString::fromUtf8(json);
}

// Builds the body of a successful confirmation. The ids d9 and n9 occur neither in kDocument nor
// in the plans, so a canvas that shows n9 must have taken the server's document; merging the
// ghosts or keeping the working copy could not produce it.
JsonObject storedArchitecture(qint64 version)
{
    JsonObject architecture = testing::parseObject(
        R"({"departments":[{"id":"d1","name":"总部"},{"id":"d9","name":"教学部"}],
        "nodes":[{"id":"n1","title":"总经理"},{"id":"n9","title":"数学老师"}],"edges":[],"auditTrail":[{"id":"a1"}]})");
    architecture["version"] = version;
    return JsonObject{{"architecture", architecture}};
}

// Lists the keys in the object's own order. Comparing the result with a QStringList therefore
// checks the order of the fields in a request body as well as their presence.
QStringList keysOf(const JsonObject& object)
{
    QStringList keys;
    for (const auto& entry : object)
        keys.push_back(toQString(entry.key()));
    return keys;
}

}  // namespace

// The prompt, parse, agent choice and path tests call the functions of architect directly; the
// others drive ArchitectureAiController through a Flow. QtTest runs a slot once for each row of
// its _data companion. Every flow test builds its own Flow, so the tests share no state but the
// constant catalog snapshot and can run in any order.
class ArchitectureAiTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- prompt ----------------------------------------------------------------------------

    void promptIsTheWholeText()
    {
        // Uses the same records as kDocument and the shared catalog, so the whole prompt is
        // determined by the arguments and can be compared as one text.
        const QString prompt = architect::architecturePrompt(
            QStringLiteral("增加教学部"), QStringLiteral("advisor"), QStringLiteral("k12"),
            recordsOf(kDepartments), recordsOf(kNodes), recordsOf(kEdges), testCatalog());
        // Adjacent literals are joined without a separator, and some breaks fall inside a word or
        // key, as in "default_" followed by "department". Only the written \n starts a new prompt
        // line, and a space added at a joint would change the expected text. The catalog ids are
        // written as JSON strings, including the numeric looking "7".
        const QString expected = QStringLiteral(
            "你是企业架构规划器，不是执行器。工作模式：advisor。\n"
            "用户要求：增加教学部\n"
            "行业能力模板：K12学科辅导（k12）\n"
            "当前画布：{\"departments\":[{\"id\":\"d1\",\"name\":\"总部\",\"x\":0,\"y\":0}],"
            "\"nodes\":[{\"id\":\"n1\",\"title\":\"总经理\",\"departmentId\":\"d1\",\"x\":100,"
            "\"y\":80},"
            "{\"id\":\"n2\",\"title\":\"教师\",\"departmentId\":\"d1\",\"x\":400,\"y\":80}],"
            "\"edges\":[{\"id\":\"e1\",\"sourceNodeId\":\"n1\",\"targetNodeId\":\"n2\"}]}\n"
            "词典版本：test-1\n"
            "允许动作：entity.create、relation.create\n"
            "可用岗位词典：[{\"id\":\"r_teacher\",\"name\":\"Senior math "
            "teacher\",\"family\":\"教学教研\","
            "\"default_department\":\"教学中心\",\"default_level\":\"B2\"},"
            "{\"id\":\"r_manager\",\"name\":\"总经理\",\"family\":\"经营管理\",\"default_"
            "department\":\"总经办\","
            "\"default_level\":\"A1\"},"
            "{\"id\":\"7\",\"name\":\"数字编号岗位\",\"family\":\"招生销售\",\"default_"
            "department\":\"市场部\","
            "\"default_level\":\"B1\"}]\n"
            "可用岗位间通道：[{\"id\":\"c_report\",\"name\":\"日报汇报\",\"category_id\":\"work_"
            "report\","
            "\"source_ports\":[\"top\"],\"target_ports\":[\"bottom\"]},"
            "{\"id\":\"c_data_report\",\"name\":\"数据报表\",\"category_id\":\"data_report\","
            "\"source_ports\":[\"top\"],\"target_ports\":[\"bottom\"]}]\n"
            "只返回符合 enterprise_architecture_plan.schema.json 的合法 JSON，不要 "
            "Markdown，不要解释。\n"
            "根字段必须是 "
            "protocol_version、plan_id、catalog_version、mode、summary、assumptions、unresolved_"
            "questions、"
            "operations、expected_outcomes、risk_summary。\n"
            "每个 operation 必须有 "
            "operation_id、action_id、parameters、rationale、confidence、depends_on、"
            "requires_confirmation。\n"
            "entity.create 创建岗位时 entity_type_id=position 且必须使用上面存在的 "
            "role_catalog_id；创建部门时 "
            "entity_type_id=department。\n"
            "relation.create 必须使用上面存在的 channel_catalog_id 和其支持的端口。\n"
            "不得编造任何ID；没有合适词条就写入 unresolved_questions，不得输出未登记动作。\n"
            "总部/A1 放在最上方；部门和岗位不要重叠；除非用户明确要求替换，否则只补充当前架构。\n");
        QCOMPARE(prompt, expected);
    }

    // The rows fix two translations. The mode "collaborator" appears in the prompt as "collab",
    // while "advisor" and "builder" appear unchanged. A pack without a known name is shown with
    // its id in both places, so art_school gives "art_school（art_school）".
    void promptModeAndPack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("pack");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("packLine");
        QTest::newRow("advisor") << "advisor"
                                 << "k12"
                                 << "你是企业架构规划器，不是执行器。工作模式：advisor。"
                                 << "行业能力模板：K12学科辅导（k12）";
        QTest::newRow("collaborator") << "collaborator"
                                      << "general_service"
                                      << "你是企业架构规划器，不是执行器。工作模式：collab。"
                                      << "行业能力模板：通用服务业（general_service）";
        QTest::newRow("builder, unknown pack")
            << "builder"
            << "art_school"
            << "你是企业架构规划器，不是执行器。工作模式：builder。"
            << "行业能力模板：art_school（art_school）";
    }

    void promptModeAndPack()
    {
        QFETCH(QString, mode);
        QFETCH(QString, pack);
        QFETCH(QString, firstLine);
        QFETCH(QString, packLine);
        const QStringList lines = architect::architecturePrompt(QStringLiteral("x"), mode, pack, {},
                                                                {}, {}, testCatalog())
                                      .split(u'\n');
        QCOMPARE(lines.size(), 16);  // fifteen lines and the final line break
        QCOMPARE(lines[0], firstLine);
        QCOMPARE(lines[2], packLine);
        // With no records the three lists are still written as empty arrays, so the canvas line
        // keeps its shape for an empty canvas.
        QCOMPARE(lines[3],
                 QStringLiteral("当前画布：{\"departments\":[],\"nodes\":[],\"edges\":[]}"));
        QCOMPARE(lines[15], QString());
    }

    // The canvas line is the working copy written as one JSON object, whatever the records hold:
    // escapes, non-ASCII text, whole and fractional reals, nested lists and maps.
    void promptCanvasIsTheCopyAsJson()
    {
        // The x of 1500.0 is a whole number held as a real and must keep its ".0", and 1e20 must
        // be written out in full digits. The name holds a quote-free line break and the id a
        // quote, both of which need escaping inside the one-line canvas text.
        const Records departments{JsonObject{
            {"id", "d\"1"}, {"name", "总部\n二楼"}, {"x", 1500.0}, {"y", -0.5}, {"width", 1e20}}};
        // The two large integers test the number path: 9007199254740993 is 2^53 + 1, which a
        // double would round to ...992, and 18446744073709551615 is the largest unsigned 64-bit
        // value, beyond the signed range. "\x01" is a control character that JSON allows only in
        // escaped form.
        const Records nodes{JsonObject{{"id", "n1"},
                                       {"title", "教\\师\t"},
                                       {"x", -3.0},
                                       {"y", 0.1},
                                       {"responsibilities", JsonArray{"授课", "\x01"}},
                                       {"meta", JsonObject{{"a", nullptr}, {"b", true}}}},
                            JsonObject{{"id", "n2"},
                                       {"x", std::int64_t(9007199254740993)},
                                       {"y", std::uint64_t(18446744073709551615u)}}};
        const Records edges{JsonObject{
            {"id", "e1"}, {"label", "直属\"管理\""}, {"color", "#52DDFF"}, {"weight", 2.0}}};
        const QStringList lines
            = architect::architecturePrompt(QStringLiteral("x"), QStringLiteral("builder"),
                                            QStringLiteral("k12"), departments, nodes, edges,
                                            testCatalog())
                  .split(u'\n');
        // Builds the reference object with the keys in the order departments, nodes, edges; the
        // text comparison below depends on that order.
        JsonObject canvas;
        canvas["departments"] = JsonArray(departments.begin(), departments.end());
        canvas["nodes"] = JsonArray(nodes.begin(), nodes.end());
        canvas["edges"] = JsonArray(edges.begin(), edges.end());
        // The count also proves the escaping: a raw line break from the department name "总部\n二楼"
        // would split the canvas line and give 17 entries.
        QCOMPARE(lines.size(), 16);
        QCOMPARE(lines[3],
                 QStringLiteral("当前画布：") + QString::fromStdString(toJsonText(canvas)));
        // The comparison above relies on toJsonText() for its expected side. These literal
        // fragments pin the number format and the escapes independently, so a change in
        // toJsonText() itself would be noticed as well.
        QVERIFY(lines[3].contains(
            QStringLiteral("\"x\":1500.0,\"y\":-0.5,\"width\":100000000000000000000.0")));
        QVERIFY(lines[3].contains(QStringLiteral("\"title\":\"教\\\\师\\t\"")));
    }

    void promptFallsBackToUntaggedRecords()
    {
        // A catalog whose records all carry one tag: a pack naming another tag gets the first
        // 100 roles and 140 channels without a tag filter; the tagged pack gets them too.
        std::vector<EnterpriseRoleDefinition> roles;
        // Makes more records than the prompt takes, 150 roles for a limit of 100 and below 200
        // channels for a limit of 140, so that the cut can be seen. Role 3 is disabled to show
        // whether the filter comes before the cut.
        for (int i = 0; i < 150; ++i) {
            EnterpriseRoleDefinition role;
            role.id = QStringLiteral("role_%1").arg(i);
            role.name = role.id;
            role.industry_tags = {QStringLiteral("k12")};
            role.enabled = i != 3;
            roles.push_back(role);
        }
        std::vector<EnterpriseChannelDefinition> channels;
        for (int i = 0; i < 200; ++i) {
            EnterpriseChannelDefinition channel;
            channel.id = QStringLiteral("channel_%1").arg(i);
            // Both ends are positions, since the prompt offers channels between positions; the
            // type lists have to name that type for these channels to qualify.
            channel.source_entity_types = channel.target_entity_types
                = {QStringLiteral("position")};
            channel.industry_tags = {QStringLiteral("k12")};
            channels.push_back(channel);
        }
        EnterpriseCatalogSnapshot catalog;
        catalog.roles = *EnterpriseCatalogMap<EnterpriseRoleDefinition>::build(roles, nullptr);
        catalog.channels
            = *EnterpriseCatalogMap<EnterpriseChannelDefinition>::build(channels, nullptr);
        // No record is tagged "art", so that pack gets its offer through the fallback, while "k12"
        // matches the tag of every record. Both must end in the same lists.
        for (const QString& pack : {QStringLiteral("art"), QStringLiteral("k12")}) {
            const auto offeredRoles = architect::promptRoles(catalog, pack);
            QCOMPARE(offeredRoles.size(), std::size_t(100));
            QCOMPARE(offeredRoles[3].id, QStringLiteral("role_4"));  // the disabled one is left out
            // The limit counts usable roles and not catalog entries: role_0 to role_2 are 3,
            // role_4 to role_100 are 97, together 100. Cutting before removing the disabled role
            // would end at role_99 with 99 roles.
            QCOMPARE(offeredRoles.back().id, QStringLiteral("role_100"));
            const auto offeredChannels = architect::promptChannels(catalog, pack);
            QCOMPARE(offeredChannels.size(), std::size_t(140));
            QCOMPARE(offeredChannels.back().id, QStringLiteral("channel_139"));
        }
    }

    // ---- parse -----------------------------------------------------------------------------

    void parse_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("planId");  // empty: no plan
        // Two fields are enough for the parser. Missing or unsupported contents are the concern of
        // the later validation, which the "two issues" row of failures_data covers.
        const QString plan = QStringLiteral(R"({"plan_id":"p1","summary":"s"})");
        QTest::newRow("explanation and JSON fence")
            << QStringLiteral("说明\n```JSON\n") + plan + QStringLiteral("\n```") << "p1";
        QTest::newRow("lower-case fence")
            << QStringLiteral("```json  \n") + plan + QStringLiteral("```  ") << "p1";
        QTest::newRow("fence in the middle")
            << QStringLiteral("方案如下：```") + plan + QStringLiteral("``` 请确认") << "p1";
        QTest::newRow("plain text") << QStringLiteral("建议先梳理岗位职责。") << "";
        // Two objects, or an array of two below, are ambiguous. The parser gives no plan for them
        // and does not pick the first.
        QTest::newRow("two objects") << QStringLiteral(R"({"plan_id":"a"} {"plan_id":"b"})") << "";
        QTest::newRow("broken JSON") << QStringLiteral(R"({"plan_id": })") << "";
        QTest::newRow("array of two")
            << QStringLiteral(R"([{"plan_id":"a"},{"plan_id":"b"}])") << "";
        // The id and the summary contain braces. Counting braces without regard to strings would
        // end the object at the "}" inside "p}{1" and lose the plan.
        QTest::newRow("braces in strings")
            << QStringLiteral(R"(答：{"plan_id":"p}{1","summary":"含有 } 与 { 的说明"})") << "p}{1";
        // The only "}" stands before the only "{", so a range taken from the opening to the
        // closing brace would be reversed. The reply has to count as plain text.
        QTest::newRow("closing brace first") << QStringLiteral("} 然后 {") << "";
        // The JSON is valid but operations is a text. The whole plan is refused; treating the
        // field as an empty list would turn an unreadable plan into one that does nothing.
        QTest::newRow("unreadable operations")
            << QStringLiteral(R"({"plan_id":"p1","operations":"全部"})") << "";
    }

    void parse()
    {
        QFETCH(QString, reply);
        QFETCH(QString, planId);
        const auto plan = architect::parseArchitecturePlan(reply);
        QCOMPARE(plan.has_value(), !planId.isEmpty());
        if (plan)
            QCOMPARE(plan->plan_id, planId);
    }

    void parseReadsTheWholePlan()
    {
        // Reads the full fixture through a fence and checks that all four operations survive,
        // where the rows of parse_data check just the plan id.
        const auto plan = architect::parseArchitecturePlan(
            QStringLiteral("```json\n") + planText(kPlan) + QStringLiteral("\n```"));
        QVERIFY(plan);
        QCOMPARE(plan->operations.size(), std::size_t(4));
        QCOMPARE(plan->summary, QStringLiteral("新增教学部"));
    }

    // ---- agent choice and log texts --------------------------------------------------------

    void agentChoice_data()
    {
        // The three lists run in parallel, one entry per agent, and agentChoice() indexes all of
        // them by the length of names. A row with a shorter list of categories or capabilities
        // would read past its end.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("capabilities");  // one text per agent, "|"-separated
        QTest::addColumn<QString>("chosen");  // index, or "" for none
        QTest::newRow("name") << QStringList{"通用", "企业架构师"} << QStringList{"", ""}
                              << QStringList{"", ""} << "1";
        QTest::newRow("category") << QStringList{"通用", "顾问", "规划"}
                                  << QStringList{"", "", "架构规划"} << QStringList{"", "", ""}
                                  << "2";
        // The agents chosen by a match in these rows have "架构" in the name, the category or one
        // capability. Here it is the second capability, "架构设计", that decides, so the search has to
        // go through the whole list and accept a part of the text.
        QTest::newRow("capability") << QStringList{"通用", "顾问"} << QStringList{"", ""}
                                    << QStringList{"写作", "组织|架构设计"} << "1";
        QTest::newRow("first match wins")
            << QStringList{"架构一", "架构二"} << QStringList{"", ""} << QStringList{"", ""} << "0";
        // Without a match the first agent is used and not refused, so a generation can still run
        // on a general assistant. None is returned just for an empty list.
        QTest::newRow("none: the first")
            << QStringList{"通用", "代码"} << QStringList{"", ""} << QStringList{"", ""} << "0";
        QTest::newRow("no agents") << QStringList{} << QStringList{} << QStringList{} << "";
    }

    void agentChoice()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, capabilities);
        QFETCH(QString, chosen);
        std::vector<AiAgent> agents;
        for (qsizetype i = 0; i < names.size(); ++i) {
            AiAgent agent;
            agent.id = QString::number(i);
            agent.name = names[i];
            agent.category = categories[i];
            // SkipEmptyParts turns an empty cell into an agent without capabilities; the default
            // split would give it one empty capability.
            agent.capabilities = capabilities[i].split(u'|', Qt::SkipEmptyParts);
            agents.push_back(agent);
        }
        const auto agent = architect::chooseArchitectureAgent(agents);
        QCOMPARE(agent ? agent->id : QString(), chosen);
    }

    void draftPaths_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "draft-1"
                               << "/api/architecture-plans/draft-1/confirm";
        // The id has to remain a single path segment. An unescaped "/" would add a segment, and a
        // "?" in the next row would start the query and cut off "/confirm".
        QTest::newRow("slash") << "d/1"
                               << "/api/architecture-plans/d%2F1/confirm";
        QTest::newRow("query and space") << "a?b c"
                                         << "/api/architecture-plans/a%3Fb%20c/confirm";
        // Percent-encoding cannot protect "." and "..", because URL normalisation treats them as
        // steps in the path: "/api/architecture-plans/../confirm" would become "/api/confirm". No
        // path is given for such ids, which the test sees as an empty string.
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
    }

    void draftPaths()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        QCOMPARE(architect::draftPath(id, QStringLiteral("confirm")).value_or(QString()), path);
    }

    // ---- generation ------------------------------------------------------------------------

    void happyPath()
    {
        // Follows one plan from the prompt to the stored document. The order of the checks
        // matters: the stream's request is readable only while the client lives, and the draft
        // body has to be checked against the canvas before the confirmation replaces it.
        Flow f;
        // An unsaved edit before the generation goes into the proposed document.
        f.canvas.beginDrag(0);
        // Moves n1 from x 100 to 110. The new value must show up both in the prompt and in the
        // proposed document, which proves that the working copy is used and not the last saved
        // one.
        f.canvas.dragBy(QPointF(10, 0));
        f.canvas.endDrag();
        QVERIFY(f.canvas.isDirty());
        QSignalSpy focus(&f.ai, &ArchitectureAiController::focusRequested);
        f.ai.setMode(QStringLiteral("collaborator"));

        // The id is padded with spaces and must be trimmed before it is kept, as the later confirm
        // path contains plain "draft-1". The request text in the next line is padded for the same
        // reason.
        f.backend.replies.push_back(JsonObject{{"id", " draft-1 "}});
        f.ai.sendPrompt(QStringLiteral("  设计教学部  "));
        QVERIFY(f.ai.isBusy());
        // sendPrompt() has already connected, created the conversation with the architecture agent
        // and sent the prompt when it returns. No turn of the event loop is needed up to here, so
        // the stream can be inspected right away.
        QCOMPARE(f.client()->calls.mid(0, 2),
                 (QStringList{"connect", "create agent-2  企业架构设计"}));
        QVERIFY(f.client()->calls[2].startsWith(QStringLiteral("send conv-1 你是企业架构规划器")));
        const FakeAiReplyStream::Request& sent = f.stream()->request();
        QCOMPARE(sent.agentId, QStringLiteral("agent-2"));
        QCOMPARE(sent.conversationId, QStringLiteral("conv-1"));
        QCOMPARE(sent.modelId, QString());
        QCOMPARE(sent.toolsEnabled, false);
        // The sixteen digits differ from run to run, so only the form of the request id is
        // checked.
        QVERIFY(QRegularExpression(QStringLiteral("^architecture_\\d{16}$"))
                    .match(sent.requestId)
                    .hasMatch());
        QVERIFY(sent.content.startsWith(QStringLiteral(
            "你是企业架构规划器，不是执行器。工作模式：collab。\n用户要求：设计教学部\n")));
        QVERIFY(sent.content.contains(QStringLiteral("\"x\":110")));
        // Nothing may reach the platform server while the reply is still open; the draft request
        // depends on the complete, validated plan.
        QVERIFY(f.backend.calls.empty());
        f.answer(QStringLiteral("好的，方案如下：\n```json\n") + planText(kPlan)
                 + QStringLiteral("\n```"));

        QVERIFY(!f.ai.isBusy());
        QVERIFY(!f.anyClientAlive());
        QCOMPARE(f.stream(), nullptr);
        // One draft request and nothing else: showing a preview does not save the architecture.
        QCOMPARE(f.backend.paths(), QStringList{"POST /api/architecture-plans"});
        const JsonObject& body = f.backend.calls[0].body;
        QCOMPARE(keysOf(body),
                 (QStringList{"baseVersion", "industryPackId", "summary", "plan",
                              "proposedArchitecture"}));
        // The plan is sent as the parsed plan written out again, not as the raw reply. The
        // comparison covers just the head of the body, up to the first department, because the new
        // records get ids that differ between generations. It also fixes that the proposed version
        // is the base version plus one, 2 + 1 = 3.
        const std::string expectedHead
            = R"({"baseVersion":2,"industryPackId":"k12","summary":"新增教学部","plan":)"
            + toJsonText(architect::parseArchitecturePlan(planText(kPlan))->toJson())
            + R"(,"proposedArchitecture":{"version":3,"departments":[{"id":"d1","name":"总部","x":0,"y":0},)";
        const std::string bodyText = toJsonText(body);
        QCOMPARE(QString::fromStdString(bodyText.substr(0, expectedHead.size())),
                 QString::fromStdString(expectedHead));
        const JsonObject& proposed = body.at("proposedArchitecture").as_object();
        QCOMPARE(keysOf(proposed),
                 (QStringList{"version", "departments", "nodes", "edges", "auditTrail"}));
        // Two existing positions and the two new teachers make 4; below, e1 and the new report
        // channel make 2 edges. The proposal thus holds the complete document and not just the
        // additions.
        QCOMPARE(proposed.at("nodes").as_array().size(), std::size_t(4));
        QCOMPARE(numberOf(proposed.at("nodes").as_array()[0].as_object().at("x")), 110.0);
        QCOMPARE(proposed.at("edges").as_array().size(), std::size_t(2));
        // expectedVersion belongs to the body of the confirmation, which is checked further down;
        // the draft names its base through baseVersion.
        QVERIFY(!proposed.contains("expectedVersion"));

        QVERIFY(f.ai.hasPreview());
        QCOMPARE(f.ai.draftPlanId().value_or(QString()), QStringLiteral("draft-1"));
        QCOMPARE(f.ai.summary(), QStringLiteral("新增教学部"));
        QCOMPARE(f.ai.draftCardText(), QStringLiteral("新增教学部"));
        QCOMPARE(f.canvas.ghostDepartments().size(), std::size_t(1));
        QCOMPARE(f.canvas.ghostNodes().size(), std::size_t(2));
        QCOMPARE(f.canvas.ghostEdges().size(), std::size_t(1));
        // The ghost flag marks a record as a preview. It has to be on all three kinds.
        for (const Records* list :
             {&f.canvas.ghostDepartments(), &f.canvas.ghostNodes(), &f.canvas.ghostEdges()}) {
            for (const JsonObject& record : *list)
                QCOMPARE(field(record, "ghost"), JsonValue(true));
        }
        // The working copy is untouched.
        QCOMPARE(f.canvas.nodes().size(), std::size_t(2));
        QVERIFY(f.canvas.isDirty());
        QCOMPARE(
            f.ai.log(),
            (QStringList{
                QStringLiteral("你：设计教学部"),
                QStringLiteral("AI：计划 plan-7 "
                               "已通过本地词典与动作校验，草案已放到画布，请检查后确认应用。")}));
        // The view is asked to frame three records: the department and the two positions. The
        // ghost edge is not among them.
        QCOMPARE(focus.size(), 1);
        QCOMPARE(focus[0][0].value<Records>().size(), std::size_t(3));

        // Confirm: only the confirm request, then the stored document and the refresh.
        f.backend.replies.push_back(storedArchitecture(3));
        waitForTaskVoid(f.ai.applyGhostPlan());
        QCOMPARE(f.backend.paths(),
                 (QStringList{"POST /api/architecture-plans",
                              "POST /api/architecture-plans/draft-1/confirm"}));
        // The confirmation sends no architecture, only the version the draft was based on. The
        // document that gets stored comes back in the reply.
        QCOMPARE(QString::fromStdString(toJsonText(f.backend.calls[1].body)),
                 QStringLiteral(R"({"expectedVersion":2})"));
        QCOMPARE(f.canvas.version(), 3);
        // Two nodes, although the proposal had four: the canvas takes the document from the reply
        // as it is and does not merge its own records into it. The unsaved drag is gone with the
        // old copy, so the canvas is no longer dirty.
        QCOMPARE(f.canvas.nodes().size(), std::size_t(2));
        QCOMPARE(idOf(f.canvas.nodes()[1]), QStringLiteral("n9"));
        QVERIFY(!f.canvas.isDirty());
        QVERIFY(!f.canvas.isSaving());
        QVERIFY(!f.ai.hasPreview());
        QVERIFY(f.canvas.ghostNodes().empty());
        QCOMPARE(f.backend.refreshes, 1);
        QCOMPARE(f.ai.log().back(), QStringLiteral("AI 草案已通过事务写入服务器，并记录审计。"));
        // Applying asks the view to frame the records a second time; the first signal came with
        // the preview.
        QCOMPARE(focus.size(), 2);
    }

    void failures_data()
    {
        // kind selects the scripted answer to the draft request: 2 a blank id, 3 the id "..", 4 a
        // refusal, and otherwise a valid id. draftRequests tells how far a generation got: 0 means
        // it stopped before the server was asked.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("log");  // after "你：设计教学部"
        QTest::addColumn<int>("draftRequests");
        QTest::newRow("plain text")
            << 0 << "我建议先梳理岗位职责。"
            << QStringList{"AI：我建议先梳理岗位职责。",
                           "返回内容不符合 ArchitecturePlan 1.0，已阻止应用。"}
            << 0;
        QTest::newRow("empty reply")
            << 0 << "   " << QStringList{"生成失败：AI 没有返回架构草案"} << 0;
        // Both problems appear in a single log entry, in the order protocol and then summary.
        // Validation has to collect its findings and must not stop at the first.
        QTest::newRow("two issues")
            << 0
            << R"({"protocol_version":"2.0","plan_id":"p","catalog_version":"test-1","mode":"advisor","summary":"",
                 "operations":[{"operation_id":"op1","action_id":"entity.create","parameters":{"temp_id":"x","entity_type_id":"department"},"rationale":"r","confidence":1}]})"
            << QStringList{"AI 计划被安全校验器阻止：\n• protocol.unsupported：仅支持 "
                           "ArchitecturePlan 1.0\n"
                           "• plan.summary_required：summary 不能为空"}
            << 0;
        // This plan gets through validation and fails in the executor, which does not know the
        // type "team". The log therefore shows a failed generation and not the validator's list,
        // and still no request is sent.
        QTest::newRow("executor refuses")
            << 0
            << R"({"protocol_version":"1.0","plan_id":"p","catalog_version":"test-1","mode":"builder","summary":"团队",
                 "operations":[{"operation_id":"op1","action_id":"entity.create","parameters":{"temp_id":"x","entity_type_id":"team"},"rationale":"r","confidence":1}]})"
            << QStringList{"生成失败：执行器尚未支持实体类型 team"} << 0;
        // The draft request has already been made when the missing positions are noticed, hence
        // one request but no preview.
        QTest::newRow("departments only")
            << 1 << kDepartmentsOnlyPlan << QStringList{"生成失败：草案中没有岗位"} << 1;
        QTest::newRow("draft without id")
            << 2 << kPlan << QStringList{"生成失败：服务器未返回草案编号"} << 1;
        // Such an id is neither blank nor a server error, but draftPath() cannot form a path from
        // it. Refusing it here avoids a preview that could be neither confirmed nor discarded.
        QTest::newRow("draft id ..")
            << 3 << kPlan << QStringList{"生成失败：服务器返回的草案编号无效"} << 1;
        QTest::newRow("draft refused")
            << 4 << kPlan << QStringList{"生成失败：草案服务暂不可用"} << 1;
    }

    void failures()
    {
        QFETCH(int, kind);
        QFETCH(QString, reply);
        QFETCH(QStringList, log);
        QFETCH(int, draftRequests);
        Flow f;
        // A JsonObject is a successful answer and a QString a failed request with that message,
        // which then appears in the log after "生成失败：".
        const Reply draft = kind == 2 ? Reply(JsonObject{{"id", "  "}})
            : kind == 3               ? Reply(JsonObject{{"id", ".."}})
            : kind == 4               ? Reply(QStringLiteral("草案服务暂不可用"))
                                      : Reply(JsonObject{{"id", "draft-1"}});
        f.generate(reply, draft);
        // Compares the complete log, so an additional entry fails the row just as a missing one
        // does. The user's request comes first even when the generation fails.
        QCOMPARE(f.ai.log(), QStringList{QStringLiteral("你：设计教学部")} + log);
        QCOMPARE(static_cast<int>(f.backend.calls.size()), draftRequests);
        QVERIFY(!f.ai.hasPreview());
        QVERIFY(f.canvas.ghostNodes().empty() && f.canvas.ghostDepartments().empty()
                && f.canvas.ghostEdges().empty());
        QVERIFY(!f.ai.isBusy());
        QVERIFY(!f.anyClientAlive());
    }

    void agentPlatformFailures()
    {
        {
            Flow f;
            // Must come before sendPrompt(), because makeClient() copies the list into the client.
            // An empty list leaves chooseArchitectureAgent() without a result, and the generation
            // ends before a stream is opened.
            f.agents.clear();
            f.ai.sendPrompt(QStringLiteral("设计"));
            f.settle();
            QCOMPARE(f.ai.log().back(),
                     QStringLiteral("生成失败：当前企业尚未授权可用的 AI 智能体"));
            QVERIFY(!f.ai.isBusy());
            QVERIFY(!f.anyClientAlive());
        }
        {
            Flow f;
            // Lets the agent client itself fail. Its message reaches the log unchanged behind the
            // common prefix, and the client is released as after a success.
            f.failNext = QStringLiteral("NuviAI服务尚未启动。");
            f.ai.sendPrompt(QStringLiteral("设计"));
            f.settle();
            QCOMPARE(f.ai.log().back(), QStringLiteral("生成失败：NuviAI服务尚未启动。"));
            QVERIFY(!f.anyClientAlive());
        }
        {
            // An error event fails the generation and stops the stream.
            Flow f;
            f.ai.sendPrompt(QStringLiteral("设计"));
            // A QPointer turns null when the stream is destroyed, so the check after settle() can
            // ask for it without touching a dead object.
            QPointer<FakeAiReplyStream> stream = f.stream();
            // An unfinished piece of a plan is already there when the error arrives. The last log
            // entry must be the error; the fragment must not be treated as a reply.
            stream->feed({AiStreamEventType::content, QStringLiteral("{\"plan"), {}});
            stream->feed({AiStreamEventType::error, QStringLiteral("模型繁忙"), {}});
            f.settle();
            QCOMPARE(f.ai.log().back(), QStringLiteral("生成失败：模型繁忙"));
            QVERIFY(!stream);  // released with its client
            QVERIFY(!f.anyClientAlive());
            QVERIFY(!f.ai.isBusy());
        }
        {
            Flow f;
            f.ai.sendPrompt(QStringLiteral("设计"));
            // Here the stream breaks by itself, whereas in the block above it delivers an error
            // event. Both have to end in the same kind of log entry and release the client.
            f.stream()->failWith(QStringLiteral("连接中断"));
            f.settle();
            QCOMPARE(f.ai.log().back(), QStringLiteral("生成失败：连接中断"));
            QVERIFY(!f.anyClientAlive());
        }
    }

    void errorEventCancelsTheStream()
    {
        Flow f;
        f.ai.sendPrompt(QStringLiteral("设计"));
        // Held on purpose: the strong reference keeps the client alive past the generation, so the
        // last line can tell that the stream was released on its own and not merely together with
        // its client.
        auto client = f.client();
        FakeAiReplyStream* stream = client->lastStream();
        QSignalSpy finished(stream, &AiReplyStream::finished);
        // feed() returns false because the controller cancels the stream while it handles the
        // error event, inside this very call. Waiting for the event loop first would let further
        // events through.
        QVERIFY(!stream->feed({AiStreamEventType::error, QStringLiteral("模型繁忙"), {}}));
        QVERIFY(stream->wasHalted());
        f.settle();
        // The stream was cancelled before it was released: no end followed.
        QVERIFY(finished.isEmpty());
        QVERIFY(client->lastStream() == nullptr);
    }

    void emptyRequestAndMissingCatalog()
    {
        {
            Flow f;
            // A request of spaces alone counts as empty. It gives a notice and leaves no log
            // entry, and no client is created. Called without an argument, sendPrompt() uses the
            // stored prompt text.
            f.ai.setPromptText(QStringLiteral("   "));
            f.ai.sendPrompt();
            QCOMPARE(f.backend.notices, QStringList{QStringLiteral("请先描述你要设计的企业架构")});
            QVERIFY(f.ai.log().isEmpty());
            QVERIFY(f.clients.empty());
        }
        {
            // The missing catalog is noticed after the request was logged but before a client is
            // created, since neither a prompt nor a validation is possible without it.
            Flow f(false);
            f.ai.setPromptText(QStringLiteral("从零设计"));
            f.ai.sendPrompt();
            QCOMPARE(f.ai.log(),
                     (QStringList{QStringLiteral("你：从零设计"),
                                  QStringLiteral("生成失败：企业架构词典尚未加载")}));
            QVERIFY(f.clients.empty());
            // The prompt text stays.
            QCOMPARE(f.ai.promptText(), QStringLiteral("从零设计"));
        }
    }

    void busyRefusesASecondGeneration()
    {
        Flow f;
        f.ai.sendPrompt(QStringLiteral("一"));
        // The first generation still waits for its stream, so this call is dropped: no second
        // client and no log entry for "二".
        f.ai.sendPrompt(QStringLiteral("二"));
        QCOMPARE(f.clients.size(), std::size_t(1));
        QCOMPARE(f.ai.log(), QStringList{QStringLiteral("你：一")});
    }

    void newPreviewReplacesTheOld()
    {
        Flow f;
        f.generate(planText(kPlan));
        // Kept for comparison, because the same plan is generated twice. New ids on the second run
        // show that the ghosts were built again and not left standing, and the count of 2 below
        // shows that they were not added to the old ones.
        const QString firstNode = idOf(f.canvas.ghostNodes()[0]);
        f.generate(planText(kPlan), JsonObject{{"id", "draft-2"}});
        QCOMPARE(f.ai.draftPlanId().value_or(QString()), QStringLiteral("draft-2"));
        QVERIFY(idOf(f.canvas.ghostNodes()[0]) != firstNode);
        QCOMPARE(f.canvas.ghostNodes().size(), std::size_t(2));
        QCOMPARE(f.backend.paths(),
                 (QStringList{"POST /api/architecture-plans", "POST /api/architecture-plans"}));
        // A failed generation keeps the shown preview.
        f.generate(QStringLiteral("不是计划"));
        // generate() had queued an answer with "draft-1", but the refused reply never led to a
        // request, so the preview still belongs to "draft-2".
        QCOMPARE(f.ai.draftPlanId().value_or(QString()), QStringLiteral("draft-2"));
        QCOMPARE(f.canvas.ghostNodes().size(), std::size_t(2));
    }

    // ---- confirm and discard ---------------------------------------------------------------

    void encodedDraftId()
    {
        // The controller keeps the id as the server gave it, "d/1"; the encoding to "d%2F1" is
        // applied when a path is built. Encoding the stored id as well would escape it twice. A
        // second generation is needed because the discard ends the first draft.
        Flow f;
        f.generate(planText(kPlan), JsonObject{{"id", "d/1"}});
        QCOMPARE(f.ai.draftPlanId().value_or(QString()), QStringLiteral("d/1"));
        waitForTaskVoid(f.ai.discardGhostPlan());
        f.generate(planText(kPlan), JsonObject{{"id", "d/1"}});
        f.backend.replies.push_back(storedArchitecture(3));
        waitForTaskVoid(f.ai.applyGhostPlan());
        QCOMPARE(f.backend.paths(),
                 (QStringList{"POST /api/architecture-plans",
                              "POST /api/architecture-plans/d%2F1/discard",
                              "POST /api/architecture-plans",
                              "POST /api/architecture-plans/d%2F1/confirm"}));
        // A discard carries an empty object and, unlike a confirmation, no expected version.
        QCOMPARE(QString::fromStdString(toJsonText(f.backend.calls[1].body)), QStringLiteral("{}"));
    }

    void confirmWithoutDocumentChangesNothing_data()
    {
        // The body of a 200 answer to the confirmation.
        QTest::addColumn<QByteArray>("body");
        // Each row is a 200 answer, so the status alone cannot reveal the failure. They cover a
        // missing key, an empty body, a null, an empty or wrongly typed architecture, and a
        // document placed at the top level or inside a list.
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("blank body") << QByteArray("");
        QTest::newRow("architecture null") << QByteArray(R"({"architecture": null})");
        QTest::newRow("architecture empty") << QByteArray(R"({"architecture": {}})");
        QTest::newRow("architecture a list") << QByteArray(R"({"architecture": [{"version": 3}]})");
        QTest::newRow("architecture a text") << QByteArray(R"({"architecture": "stored"})");
        QTest::newRow("the document without its key")
            << QByteArray(R"({"version": 3, "nodes": []})");
        QTest::newRow("not an object") << QByteArray(R"([{"architecture": {"version": 3}}])");
    }

    // Against the fake server through the real client: a confirmation whose reply carries no
    // stored document is a failure. The working copy (with its unsaved edit), its version, the
    // preview and its draft stay, the views are not told of any change and nothing is refreshed.
    void confirmWithoutDocumentChangesNothing()
    {
        QFETCH(QByteArray, body);
        Flow f;
        f.generate(planText(kPlan));
        // Makes an unsaved edit after the preview, so that the test can tell an untouched working
        // copy from one that was reloaded.
        f.canvas.beginDrag(1);
        f.canvas.dragBy(QPointF(30, 0));
        f.canvas.endDrag();
        QVERIFY(f.canvas.isDirty());
        testing::FakePlatformServer server;
        ApiClient client(server.baseUrl());
        server.on("POST", "/api/architecture-plans/draft-1/confirm").reply(200, body);
        // Exchanges the operations after the draft was made through the scripted backend, so just
        // the confirmation goes through the real client and the fake server. Refresh and client
        // factory stay with the Flow.
        f.ai.setOperations(
            client.pageOperations().post, [&f]() { return f.backend.refresh(); },
            [&f]() { return f.makeClient(); });
        const Records nodes = f.canvas.nodes();
        const Records ghosts = f.canvas.ghostNodes();
        // The spies start after the drag and the preview, which have signals of their own; from
        // here a count above zero can come only from the confirmation.
        QSignalSpy resets(&f.canvas, &EnterpriseCanvasController::recordsReset);
        QSignalSpy previews(&f.canvas, &EnterpriseCanvasController::previewChanged);
        QSignalSpy focus(&f.ai, &ArchitectureAiController::focusRequested);
        waitForTaskVoid(f.ai.applyGhostPlan());
        QCOMPARE(server.count("POST", "/api/architecture-plans/draft-1/confirm"), 1);
        QCOMPARE(f.ai.log().back(),
                 QStringLiteral("应用失败，正式画布未改变：服务器未返回架构文档"));
        QVERIFY(!f.ai.log().contains(QStringLiteral("AI 草案已通过事务写入服务器，并记录审计。")));
        QCOMPARE(f.canvas.version(), 2);
        QVERIFY(f.canvas.nodes() == nodes);
        QVERIFY(f.canvas.isDirty());
        QVERIFY(!f.canvas.isSaving());
        QVERIFY(f.ai.hasPreview());
        QCOMPARE(f.ai.draftPlanId().value_or(QString()), QStringLiteral("draft-1"));
        QVERIFY(f.canvas.ghostNodes() == ghosts);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(previews.count(), 0);
        QCOMPARE(focus.count(), 0);
        QCOMPARE(f.backend.refreshes, 0);
    }

    void doubleConfirmSendsOne()
    {
        Flow f;
        f.generate(planText(kPlan));
        // Holds the answer back so the first confirmation is still under way when the second is
        // asked for. Without it the first could finish at once and the test would not show the
        // refusal.
        f.backend.hold = true;
        f.backend.replies.push_back(storedArchitecture(3));
        // The returned tasks are dropped deliberately. A QCoro task starts when called and goes on
        // without its Task object, so the test does not have to wait for it here.
        f.ai.applyGhostPlan();
        f.ai.applyGhostPlan();
        QVERIFY(f.canvas.isSaving());
        f.backend.hold = false;
        f.backend.release();
        QTRY_VERIFY(!f.canvas.isSaving());
        QCOMPARE(
            f.backend.paths().count(QStringLiteral("POST /api/architecture-plans/draft-1/confirm")),
            1);
        QCOMPARE(f.canvas.version(), 3);
    }

    void discardDuringAnApplication()
    {
        Flow f;
        f.generate(planText(kPlan));
        // Copied now, because the discard below empties the ghost list while the application is
        // still waiting.
        const Records created = f.canvas.ghostNodes();
        QSignalSpy focus(&f.ai, &ArchitectureAiController::focusRequested);
        f.backend.hold = true;
        f.backend.replies.push_back(storedArchitecture(3));
        f.ai.applyGhostPlan();
        // The discard is still sent and drops the preview; the application keeps its own copy.
        f.backend.hold = false;
        // With the hold lifted, the discard is answered at once, while the earlier confirmation
        // stays parked until release(). This gives the overlap: the preview disappears first and
        // the application ends afterwards.
        waitForTaskVoid(f.ai.discardGhostPlan());
        QVERIFY(!f.ai.hasPreview());
        QVERIFY(f.canvas.ghostNodes().empty());
        QCOMPARE(f.ai.log().back(), QStringLiteral("已放弃本次 AI 草案。"));
        f.backend.release();
        QTRY_VERIFY(!f.canvas.isSaving());
        QCOMPARE(f.backend.paths(),
                 (QStringList{"POST /api/architecture-plans",
                              "POST /api/architecture-plans/draft-1/confirm",
                              "POST /api/architecture-plans/draft-1/discard"}));
        QCOMPARE(f.canvas.version(), 3);
        QCOMPARE(f.ai.log().back(), QStringLiteral("AI 草案已通过事务写入服务器，并记录审计。"));
        // The view frames the application's own created records.
        QCOMPARE(focus.size(), 1);
        const Records framed = focus[0][0].value<Records>();
        QCOMPARE(framed.size(), std::size_t(3));
        // The framed records list the department first and then the positions, so index 1 is the
        // first created position. Equal ids prove that the application used the records of the
        // preview it started from.
        QCOMPARE(idOf(framed[1]), idOf(created[0]));
    }

    void editsAfterThePreviewAreReplaced()
    {
        Flow f;
        f.generate(planText(kPlan));
        f.canvas.beginDrag(1);
        f.canvas.dragBy(QPointF(30, 0));
        f.canvas.endDrag();
        QVERIFY(f.canvas.isDirty());
        f.backend.replies.push_back(storedArchitecture(3));
        waitForTaskVoid(f.ai.applyGhostPlan());
        QVERIFY(!f.canvas.isDirty());
        // Compares the whole record: neither the dragged position nor other fields of the old node
        // may remain in what the server returned.
        QCOMPARE(f.canvas.nodes()[1], testing::parseObject(R"({"id":"n9","title":"数学老师"})"));
        // The pending edit is not saved before the confirmation; it is replaced.
        QVERIFY(!f.backend.paths().contains(QStringLiteral("PUT /api/architecture")));
    }

    void failedConfirmKeepsThePreview()
    {
        Flow f;
        f.generate(planText(kPlan));
        // Simulates a version conflict. The draft must survive it: the preview, its id and version
        // 2 stay, and the saving state is cleared so that the user can try again or discard.
        f.backend.replies.push_back(QStringLiteral("企业架构已被其他人更新"));
        waitForTaskVoid(f.ai.applyGhostPlan());
        QCOMPARE(f.ai.log().back(),
                 QStringLiteral("应用失败，正式画布未改变：企业架构已被其他人更新"));
        QVERIFY(f.ai.hasPreview());
        QCOMPARE(f.ai.draftPlanId().value_or(QString()), QStringLiteral("draft-1"));
        QCOMPARE(f.canvas.version(), 2);
        QVERIFY(!f.canvas.isSaving());
        QCOMPARE(f.backend.refreshes, 0);
    }

    void failedDiscardKeepsThePreview()
    {
        Flow f;
        f.generate(planText(kPlan));
        // Fails the first discard only. The second has no queued answer and gets the backend's
        // default, which succeeds, so the same draft can be discarded after an error. The failure
        // appears as a notice and not in the log.
        f.backend.replies.push_back(QStringLiteral("网络中断"));
        waitForTaskVoid(f.ai.discardGhostPlan());
        QCOMPARE(f.backend.notices, QStringList{QStringLiteral("放弃服务器草案失败：网络中断")});
        QVERIFY(f.ai.hasPreview());
        QCOMPARE(f.canvas.ghostNodes().size(), std::size_t(2));
        waitForTaskVoid(f.ai.discardGhostPlan());
        QVERIFY(!f.ai.hasPreview());
        QVERIFY(f.canvas.ghostNodes().empty());
        QCOMPARE(
            f.backend.paths().count(QStringLiteral("POST /api/architecture-plans/draft-1/discard")),
            2);
        QCOMPARE(f.backend.refreshes, 0);
    }

    void pageGoneDuringAGeneration()
    {
        // Held on the heap so the test can destroy the page at a chosen moment, here while the
        // stream is open and unanswered.
        auto f = std::make_unique<Flow>();
        f->ai.sendPrompt(QStringLiteral("设计"));
        // Copied out of the Flow, whose own list is destroyed with it. A waiting generation that
        // kept its client for good would leave this pointer valid and run the check into its
        // timeout.
        std::weak_ptr<FakeAiService> client = f->clients.back();
        f.reset();
        // The waiting generation ends after the page is gone and releases its client.
        QTRY_VERIFY(client.expired());
    }

private:
    // Waits until the task has finished, so the assertions after it see the final state. Tests
    // that need an operation to stay under way call the controller directly and drop the task.
    static void waitForTaskVoid(QCoro::Task<void> task) { testing::waitForTask(std::move(task)); }
};

// Starts the tests with a QCoreApplication: the waits need an event loop, but no display. The moc
// include below is required because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_GUILESS_MAIN(ArchitectureAiTest)
#include "architecture_ai_test.moc"
