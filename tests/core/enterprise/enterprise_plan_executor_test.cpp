/*
 * Checks how a plan of operations, written here as JSON text, becomes a proposed architecture
 * document through preview(), and how commit() hands that document to a writer. Small builders
 * join operations into a plan, which runs against one constant starting document. Ids come from a
 * counter and the time from a member, so whole records can be compared as exact text. Both belong
 * to the test object and are reset before each test function and data row. The commit tests make a
 * preview first, then put a coroutine that answers or throws in the place of the server.
 */
#include "enterprise_test_support.h"

#include "core/enterprise_architect/enterprise_architecture_plan_executor.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// 2024-05-01T08:30:00.123Z
const qint64 kPreviewTime = 1714552200123000LL;

// A string comes back without quotes, another value in its textForm. A comparison through this
// helper can therefore hide the JSON type; tests that depend on the type compare field() with a
// JsonValue.
QString text(const JsonObject& record, std::string_view key)
{
    const JsonValue& value = field(record, key);
    return value.is_string() ? toQString(value.get_string())
                             : QString::fromStdString(textForm(value));
}

// Serializes the whole object, so a comparison also covers key order and number format, which a
// check of single fields would miss.
QString jsonText(const JsonObject& object)
{
    return QString::fromStdString(toJsonText(object));
}

QString point(const JsonObject& record)
{
    return QString::fromStdString(textForm(field(record, "x")) + ","
                                  + textForm(field(record, "y")));
}

// `parameters` goes in without quotes and must be a complete JSON value. The two ids are placed
// between quotes without escaping.
QString operation(const QString& id, const QString& action, const QString& parameters)
{
    return QStringLiteral(
               R"({"operation_id":"%1","action_id":"%2","parameters":%3,"rationale":"r","confidence":1})")
        .arg(id, action, parameters);
}

// `more` is pasted just before the closing brace of the parameters, so it must be empty or start
// with a comma, as in `,"x":12.5`. The name is built from the temp id: d1 gives 部门d1.
QString department(const QString& id, const QString& temp, const QString& more = {})
{
    return operation(
        id, "entity.create",
        QStringLiteral(R"({"temp_id":"%1","entity_type_id":"department","name":"部门%1"%2})")
            .arg(temp, more));
}

// The role is r_teacher throughout, so tests about other roles write the operation out with
// operation(). `more` needs a leading comma, as in department().
QString position(const QString& id, const QString& temp, const QString& more = {})
{
    return operation(
        id, "entity.create",
        QStringLiteral(
            R"({"temp_id":"%1","entity_type_id":"position","role_catalog_id":"r_teacher",)"
            R"("name":"岗位%1"%2})")
            .arg(temp, more));
}

// The ports are set to right and left. An end can be the temp id of an earlier operation or the id
// of an existing node; `more` again starts with a comma.
QString relation(const QString& id, const QString& channel, const QString& source,
                 const QString& target, const QString& more = {})
{
    return operation(
        id, "relation.create",
        QStringLiteral(
            R"({"channel_catalog_id":"%1","source_entity_id":"%2","target_entity_id":"%3",)"
            R"("source_port":"right","target_port":"left"%4})")
            .arg(channel, source, target, more));
}

// An empty list gives `"operations":[]`, and preview() accepts such a plan; the audit tests use it
// when only the audit entry matters.
EnterpriseArchitecturePlan plan(const QStringList& operations)
{
    const QString json
        = QStringLiteral(
              R"({"protocol_version":"1.0","plan_id":"plan-7","catalog_version":"test-1",)"
              R"("mode":"builder","summary":"新建教学中心","operations":[)")
        + operations.join(',') + QStringLiteral("]}");
    // The temporary byte array lives until the end of the full expression, so the pointer from
    // constData() stays valid while the text is parsed.
    return EnterpriseArchitecturePlan::fromJson(parseObject(json.toUtf8().constData()));
}

// Starts at version 6 with two departments, two nodes, one edge and one audit entry. One
// department has no name and one node has no id, so incomplete records pass through the previews
// too. It is built anew on each call, so a test may change what it gets.
EnterpriseArchitectureSnapshot document()
{
    return EnterpriseArchitectureSnapshot::fromJson(parseObject(R"({"version": 6,
        "departments": [{"id": "d_exist", "name": "市场部", "x": 0, "y": 0}, {"id": "d_unnamed"}],
        "nodes": [{"id": "n_exist", "title": "课程顾问", "x": 10, "y": 10}, {"title": "无ID岗位"}],
        "edges": [{"id": "e_exist"}],
        "auditTrail": [{"id": "server_audit", "type": "manual_save"}]})"));
}

// Takes the reply by value: the coroutine frame then owns it, and it stays valid after the calling
// lambda has returned.
QCoro::Task<JsonObject> answer(JsonObject reply)
{
    co_return reply;
}

QCoro::Task<JsonObject> refuse(QString message)
{
    throw TextException(message);
    // Not reached, but the keyword makes this function a coroutine. Without it the exception would
    // leave the call itself instead of being kept in the task and rethrown to the code that awaits
    // it.
    co_return JsonObject{};
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data
// supplies the rows for the slot of the same name without that ending; initTestCase() and init()
// are hooks, not tests.
class EnterprisePlanExecutorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void gridLayoutIgnoresExistingRecords();
    void recordsInTheirKeyOrder();
    void gridWrapsAndPalettesRepeat();
    void givenCoordinatesAndAttributes();
    void departmentOfAPosition();
    void capacityAndLevel_data();
    void capacityAndLevel();
    void relationsResolveTempIds();
    void visualCategoryOfChannel_data();
    void visualCategoryOfChannel();
    void absentNameReadsEmpty();
    void refusedPlans_data();
    void refusedPlans();
    void auditEntry();
    void auditTrailKeepsLastHundred();
    void createdListsAreCopies();
    void commitWritesExpectedVersion();
    void commitFailure_data();
    void commitFailure();

private:
    EnterpriseArchitecturePlanExecutor executor();

    EnterpriseCatalogSnapshot m_catalog;
    // Ids handed out since init(), in the order of the draws. Tests compare this list to see how
    // far a run got.
    QStringList m_drawnIds;
    // Read when the executor asks for the time, not when it is built, so a test can set it just
    // before a preview.
    qint64 m_now = kPreviewTime;  // microseconds since the epoch
};

void EnterprisePlanExecutorTest::initTestCase()
{
    m_catalog = loadTestCatalog();
}

// Runs before each test function and each data row. Id numbers start again at 1, and a clock
// changed by auditEntry() does not carry over.
void EnterprisePlanExecutorTest::init()
{
    m_drawnIds.clear();
    m_now = kPreviewTime;
}

// Both callbacks capture this object, so the executor must not outlive it. Executors made within
// one test share the id list and go on counting where the last one stopped.
EnterpriseArchitecturePlanExecutor EnterprisePlanExecutorTest::executor()
{
    return EnterpriseArchitecturePlanExecutor(
        m_catalog,
        [this](const QString& prefix) {
            // The number counts the draws over all prefixes: a department drawn first is
            // architecture_department_1, a node drawn next is architecture_node_2. An expected id
            // therefore also pins the order of the draws.
            m_drawnIds.append(prefix + '_' + QString::number(m_drawnIds.size() + 1));
            return m_drawnIds.back();
        },
        [this] { return m_now; });
}

// The document already holds two departments and two nodes, yet the new records begin at the first
// grid slot, because a slot number counts only what this plan creates, separately for departments
// and positions.
void EnterprisePlanExecutorTest::gridLayoutIgnoresExistingRecords()
{
    QStringList ops{department("o1", "d1"), department("o2", "d2")};
    for (int n = 1; n <= 7; ++n)
        ops.append(position(QStringLiteral("p%1").arg(n), QStringLiteral("t%1").arg(n)));
    const auto preview = executor().preview(plan(ops), document());

    QStringList departments;
    for (const auto& record : preview.createdDepartments)
        departments.append(point(record));
    // Departments stand 900 apart: slot 0 has x 190, slot 1 has 190 + 900 = 1090.
    QCOMPARE(departments, (QStringList{"190.0,360.0", "1090.0,360.0"}));
    QStringList positions;
    for (const auto& record : preview.createdNodes)
        positions.append(point(record));
    // Positions stand 390 apart, six to a row. Slot 5 has x 360 + 5 * 390 = 2310; slot 6 returns
    // to x 360 one row lower, at y 430 + 230 = 660.
    QCOMPARE(positions,
             (QStringList{"360.0,430.0", "750.0,430.0", "1140.0,430.0", "1530.0,430.0",
                          "1920.0,430.0", "2310.0,430.0", "360.0,660.0"}));
    QCOMPARE(field(preview.createdDepartments[0], "width"), JsonValue(760.0));
    QCOMPARE(field(preview.createdDepartments[0], "height"), JsonValue(500.0));
    // The proposed document holds the existing records first, then the new ones.
    QCOMPARE(preview.snapshot.departments.size(), std::size_t(4));
    // Two existing nodes plus seven new ones; the existing node without an id is kept and counted.
    QCOMPARE(preview.snapshot.nodes.size(), std::size_t(9));
    QCOMPARE(text(preview.snapshot.nodes[0], "id"), QStringLiteral("n_exist"));
}

// Adding, dropping or moving a key in a record breaks these comparisons. The operations form a
// chain: the position names the department by temp id and the relation names the position, and
// both references must come out as drawn ids.
void EnterprisePlanExecutorTest::recordsInTheirKeyOrder()
{
    const auto preview = executor().preview(
        plan({department("o1", "d1"), position("o2", "p1", R"(,"parent_id":"d1")"),
              relation("o3", "c_report", "p1", "n_exist")}),
        document());
    QCOMPARE(
        jsonText(preview.createdDepartments[0]),
        QStringLiteral(R"({"id":"architecture_department_1","name":"部门d1","x":190.0,"y":360.0,)"
                       R"("width":760.0,"height":500.0,"color":"#2563EB"})"));
    QCOMPARE(
        jsonText(preview.createdNodes[0]),
        QStringLiteral(
            R"({"id":"architecture_node_2","title":"岗位p1","roleCatalogId":"r_teacher",)"
            R"("roleFamilyId":"teaching","level":"B2","capacity":1,)"
            R"("departmentId":"architecture_department_1","departmentName":"部门d1","status":"active",)"
            R"("x":360.0,"y":430.0,"responsibilities":["授课","批改作业"],"permissionIds":[],)"
            R"("employeeIds":[]})"));
    // The plan validator reports right to left as unsupported for c_report, but the preview builds
    // the edge. The check of a channel's port pairs is left to the validator.
    QCOMPARE(
        jsonText(preview.createdEdges[0]),
        QStringLiteral(
            R"({"id":"architecture_edge_3","sourceNodeId":"architecture_node_2",)"
            R"("targetNodeId":"n_exist","sourcePort":"right","targetPort":"left",)"
            R"("categoryId":"work_report","category":"report","channelCatalogId":"c_report",)"
            R"("templateCode":"c_report","catalogVersion":"test-1","triggerType":"manual",)"
            R"("label":"日报汇报","color":"#52DDFF","arrowType":"forward",)"
            R"("capabilities":["report_submit"],"payloadTypes":["daily_report"],"riskLevel":"normal",)"
            R"("requiresResponse":true,"defaultSla":"2小时"})"));
    // The audit entry draws its id last, after the three operations have drawn theirs in plan
    // order.
    QCOMPARE(m_drawnIds,
             (QStringList{"architecture_department_1", "architecture_node_2", "architecture_edge_3",
                          "architecture_audit_4"}));
}

void EnterprisePlanExecutorTest::gridWrapsAndPalettesRepeat()
{
    QStringList ops;
    for (int n = 1; n <= 6; ++n)
        ops.append(department(QStringLiteral("d%1").arg(n), QStringLiteral("d%1").arg(n)));
    ops.append(position("p1", "a"));
    ops.append(position("p2", "b"));
    for (int n = 1; n <= 7; ++n)
        ops.append(relation(QStringLiteral("r%1").arg(n), "c_handoff", "a", "b"));
    const auto preview = executor().preview(plan(ops), document());

    QStringList colors;
    for (const auto& record : preview.createdDepartments)
        colors.append(text(record, "color"));
    // There are five department colors, so index 5 takes the first one again.
    QCOMPARE(colors,
             (QStringList{"#2563EB", "#7C3AED", "#059669", "#EA580C", "#0891B2", "#2563EB"}));
    // Three departments fill a row. Index 3 starts the second row at y 360 + 580 = 940, and index
    // 5 is the third column of that row, at x 190 + 2 * 900 = 1990.
    QCOMPARE(point(preview.createdDepartments[3]), QStringLiteral("190.0,940.0"));
    QCOMPARE(point(preview.createdDepartments[5]), QStringLiteral("1990.0,940.0"));
    colors.clear();
    for (const auto& record : preview.createdEdges)
        colors.append(text(record, "color"));
    // There are six edge colors, so the seventh edge repeats the first. The relations share
    // channel and ends, so the color follows the edge's index; edges with equal ends stay separate
    // records.
    QCOMPARE(
        colors,
        (QStringList{"#52DDFF", "#7488FF", "#39E6A6", "#FFB347", "#FF6B9F", "#B27CFF", "#52DDFF"}));
}

// x and y are resolved independently of each other: a number or numeric text is used, otherwise
// that coordinate takes its grid value. Text may have spaces around it or an exponent, so " 40 "
// gives 40.0 and "1e3" gives 1000.0.
void EnterprisePlanExecutorTest::givenCoordinatesAndAttributes()
{
    const auto preview = executor().preview(
        plan(
            {department("o1", "d1", R"(,"x":"250")"),
             department(
                 "o2", "d2",
                 R"(,"x":12.5,"y":" 40 ","attributes":{"width":"900","height":true,"color":"#111111"})"),
             department("o3", "d3", R"(,"x":"abc","y":null,"attributes":{"color":null})"),
             position("o4", "p1", R"(,"x":-5,"y":"1e3","parent_id":"d1")")}),
        document());
    // Only x was given, so y is the 360 of the first grid row.
    QCOMPARE(point(preview.createdDepartments[0]), QStringLiteral("250.0,360.0"));
    QCOMPARE(point(preview.createdDepartments[1]), QStringLiteral("12.5,40.0"));
    QCOMPARE(field(preview.createdDepartments[1], "width"), JsonValue(900.0));
    // `true` is not read as a number and leaves the default of 500, whereas the text "900" was
    // accepted as the width.
    QCOMPARE(field(preview.createdDepartments[1], "height"), JsonValue(500.0));
    QCOMPARE(text(preview.createdDepartments[1], "color"), QStringLiteral("#111111"));
    // Unreadable coordinates fall back to the grid slot of the department (the third: i = 2).
    QCOMPARE(point(preview.createdDepartments[2]), QStringLiteral("1990.0,360.0"));
    // A null color counts as absent, so the third department gets the third palette color.
    QCOMPARE(text(preview.createdDepartments[2], "color"), QStringLiteral("#059669"));
    // A position inside a department keeps its own coordinates, not the department's area.
    QCOMPARE(point(preview.createdNodes[0]), QStringLiteral("-5.0,1000.0"));
}

// A parent may be a department created earlier in the plan, named by temp id, or one from the
// document. The name falls back to 教学中心 when there is no parent, when the parent has no name and
// when it is not found.
void EnterprisePlanExecutorTest::departmentOfAPosition()
{
    const auto preview = executor().preview(
        plan({department("o1", "d1"), position("o2", "p1", R"(,"parent_id":"d1")"),
              position("o3", "p2", R"(,"parent_id":"d_exist")"), position("o4", "p3"),
              position("o5", "p4", R"(,"parent_id":"d_unnamed")"),
              position("o6", "p5", R"(,"parent_id":"d_gone")")}),
        document());
    const auto& nodes = preview.createdNodes;
    QCOMPARE(text(nodes[0], "departmentId"), text(preview.createdDepartments[0], "id"));
    QCOMPARE(text(nodes[0], "departmentName"), QStringLiteral("部门d1"));
    QCOMPARE(text(nodes[1], "departmentId"), QStringLiteral("d_exist"));
    QCOMPARE(text(nodes[1], "departmentName"), QStringLiteral("市场部"));
    QCOMPARE(text(nodes[2], "departmentId"), QString());
    QCOMPARE(text(nodes[2], "departmentName"), QStringLiteral("教学中心"));
    QCOMPARE(text(nodes[3], "departmentName"),
             QStringLiteral("教学中心"));  // department without a name
    // An unknown parent does not stop the preview: its id is kept as given and only the name falls
    // back. An unknown end of a relation, in contrast, is refused.
    QCOMPARE(text(nodes[4], "departmentId"), QStringLiteral("d_gone"));
    QCOMPARE(text(nodes[4], "departmentName"), QStringLiteral("教学中心"));
}

void EnterprisePlanExecutorTest::capacityAndLevel_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<QString>("level");
    QTest::newRow("no attributes") << "" << 1LL << "B2";
    // A real number is not accepted as a capacity, not even 3.0, whose value is whole. Integers
    // and integer text are; these two rows end at the default of 1.
    QTest::newRow("real capacity") << R"(,"attributes":{"capacity":2.5})" << 1LL << "B2";
    QTest::newRow("integral real capacity") << R"(,"attributes":{"capacity":3.0})" << 1LL << "B2";
    QTest::newRow("text capacity and level")
        << R"(,"attributes":{"capacity":" 3 ","level":"A1"})" << 3LL << "A1";
    QTest::newRow("integer capacity")
        << R"(,"attributes":{"capacity":4,"level":null})" << 4LL << "B2";
    // Twenty digits exceed the signed 64-bit range, which ends near 9.2e18. The value falls back
    // to 1 and is neither wrapped nor clamped.
    QTest::newRow("capacity beyond 64 bits")
        << R"(,"attributes":{"capacity":"99999999999999999999"})" << 1LL << "B2";
    // An array in place of the attributes object acts as if no attributes had been given.
    QTest::newRow("attributes not an object") << R"(,"attributes":[5])" << 1LL << "B2";
}

void EnterprisePlanExecutorTest::capacityAndLevel()
{
    QFETCH(QString, attributes);
    QFETCH(qint64, capacity);
    QFETCH(QString, level);
    const auto preview = executor().preview(plan({position("o1", "p1", attributes)}), document());
    QCOMPARE(field(preview.createdNodes[0], "capacity"), JsonValue(capacity));
    QCOMPARE(text(preview.createdNodes[0], "level"), level);
}

// The temp id p1 is used once as source and once as target, so both ends go through the lookup,
// while the id of an existing node passes unchanged.
void EnterprisePlanExecutorTest::relationsResolveTempIds()
{
    const auto preview = executor().preview(
        plan({position("o1", "p1"),
              relation("o2", "c_handoff", "p1", "n_exist",
                       R"(,"display_name":"转交","arrow_mode":7)"),
              relation("o3", "c_disabled", "n_exist", "p1", R"(,"display_name":null)")}),
        document());
    const auto& edges = preview.createdEdges;
    QCOMPARE(text(edges[0], "sourceNodeId"), text(preview.createdNodes[0], "id"));
    QCOMPARE(text(edges[0], "targetNodeId"), QStringLiteral("n_exist"));
    QCOMPARE(text(edges[0], "label"), QStringLiteral("转交"));
    // An arrow_mode other than the default is carried over, even as a number; it is not replaced
    // by forward.
    QCOMPARE(text(edges[0], "arrowType"), QStringLiteral("7"));
    // A null display_name counts as absent, so the label comes through the channel and not from
    // the plan.
    QCOMPARE(text(edges[1], "label"),
             QStringLiteral("停用通道"));  // a disabled channel still resolves
    QCOMPARE(text(edges[1], "arrowType"), QStringLiteral("forward"));
    QCOMPARE(preview.snapshot.edges.size(), std::size_t(3));
}

// The rows named for two kinds expect a single category, approval in the first and report in the
// second. They are the ones to watch when the matching of kinds changes.
void EnterprisePlanExecutorTest::visualCategoryOfChannel_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("category");
    QTest::newRow("finance and approval") << "c_finance_approval"
                                          << "approval";
    QTest::newRow("data and report") << "c_data_report"
                                     << "report";
    QTest::newRow("data") << "c_dept_only"
                          << "data";
    QTest::newRow("capital Management") << "c_mgmt"
                                        << "collaboration";
    QTest::newRow("handoff") << "c_handoff"
                             << "collaboration";
}

void EnterprisePlanExecutorTest::visualCategoryOfChannel()
{
    QFETCH(QString, channel);
    QFETCH(QString, category);
    // Both ends are the same node. The preview builds this edge, while the plan validator reports
    // relation.self_loop for such a relation.
    const auto preview
        = executor().preview(plan({relation("o1", channel, "n_exist", "n_exist")}), document());
    QCOMPARE(text(preview.createdEdges[0], "category"), category);
}

// The department has no name key and the position has a null one; both must end as an empty JSON
// string. The comparison uses JsonValue because text() could hide a value of another type.
void EnterprisePlanExecutorTest::absentNameReadsEmpty()
{
    const auto preview = executor().preview(
        plan(
            {operation("o1", "entity.create", R"({"temp_id":"d1","entity_type_id":"department"})"),
             operation(
                 "o2", "entity.create",
                 R"({"temp_id":"p1","entity_type_id":"position","role_catalog_id":"7","name":null})")}),
        document());
    QVERIFY(field(preview.createdDepartments[0], "name") == JsonValue(""));
    QVERIFY(field(preview.createdNodes[0], "title") == JsonValue(""));
    QCOMPARE(text(preview.createdNodes[0], "roleCatalogId"), QStringLiteral("7"));
}

// `drawn` lists the ids taken before the refusal. Operations are applied one by one in plan order,
// and in each of these rows the refused operation has drawn no id of its own, nor has the audit
// entry.
void EnterprisePlanExecutorTest::refusedPlans_data()
{
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("drawn");

    // The plan validator accepts the type team, so this refusal is the executor's own check.
    QTest::newRow("entity type the executor lacks")
        << QStringList{department("o1", "d1"),
                       operation("o2", "entity.create",
                                 R"({"temp_id":"t","entity_type_id":"team"})")}
        << "执行器尚未支持实体类型 team" << QStringList{"architecture_department_1"};
    QTest::newRow("entity type absent")
        << QStringList{operation("o1", "entity.create", R"({"temp_id":"t"})")}
        << "执行器尚未支持实体类型 " << QStringList{};
    QTest::newRow("unknown role") << QStringList{operation(
        "o1", "entity.create",
        R"({"temp_id":"p","entity_type_id":"position","role_catalog_id":"r_x"})")}
                                  << "岗位词典ID不存在：r_x" << QStringList{};
    QTest::newRow("role absent") << QStringList{operation(
        "o1", "entity.create", R"({"temp_id":"p","entity_type_id":"position"})")}
                                 << "岗位词典ID不存在：" << QStringList{};
    QTest::newRow("department without temp id") << QStringList{operation(
        "o1", "entity.create", R"({"entity_type_id":"department","name":"部门"})")}
                                                << "创建实体必须提供 temp_id" << QStringList{};
    QTest::newRow("position with null temp id") << QStringList{operation(
        "o1", "entity.create",
        R"({"temp_id":null,"entity_type_id":"position","role_catalog_id":"r_teacher"})")}
                                                << "创建实体必须提供 temp_id" << QStringList{};
    QTest::newRow("unknown channel")
        << QStringList{position("o1", "p1"), relation("o2", "c_x", "p1", "n_exist")}
        << "通道词典ID不存在：c_x" << QStringList{"architecture_node_1"};
    // Ends are resolved while the operations run, so p2, which the third operation would create,
    // is still unknown to the second.
    QTest::newRow("relation to a later position")
        << QStringList{position("o1", "p1"), relation("o2", "c_handoff", "p1", "p2"),
                       position("o3", "p2")}
        << "通道引用的岗位不存在" << QStringList{"architecture_node_1"};
    // d_exist is in the document, but as a department; an end has to be a node.
    QTest::newRow("relation to a department")
        << QStringList{relation("o1", "c_handoff", "n_exist", "d_exist")} << "通道引用的岗位不存在"
        << QStringList{};
    QTest::newRow("relation without ends") << QStringList{operation(
        "o1", "relation.create",
        R"({"channel_catalog_id":"c_handoff","source_port":"right","target_port":"left"})")}
                                           << "通道引用的岗位不存在" << QStringList{};
    // The channel and both ends are valid here, so the missing ports are what stops the preview.
    QTest::newRow("relation without ports") << QStringList{operation(
        "o1", "relation.create",
        R"({"channel_catalog_id":"c_handoff","source_entity_id":"n_exist","target_entity_id":"n_exist"})")}
                                            << "通道端口必须是四个登记端口之一" << QStringList{};
    QTest::newRow("action the executor lacks")
        << QStringList{operation("o1", "note.add", R"({"text":"x"})")}
        << "执行器尚未注册动作 note.add" << QStringList{};
}

void EnterprisePlanExecutorTest::refusedPlans()
{
    QFETCH(QStringList, operations);
    QFETCH(QString, message);
    QFETCH(QStringList, drawn);
    const auto current = document();
    // Kept as text so that the last comparison can show that a refused preview left the caller's
    // document unchanged.
    const QString before = jsonText(current.toJson());
    try {
        executor().preview(plan(operations), current);
        QFAIL("the preview must fail");
    } catch (const EnterpriseArchitectureExecutionException& error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(m_drawnIds, drawn);
    QCOMPARE(jsonText(current.toJson()), before);
}

void EnterprisePlanExecutorTest::auditEntry()
{
    // The second operation has an empty id. It is still listed in operationIds, which therefore
    // matches the operations one to one.
    auto preview
        = executor().preview(plan({department("o1", "d1"), department("", "d2")}), document());
    // baseVersion keeps the version the preview started from, while the proposed snapshot already
    // carries the next one.
    QCOMPARE(preview.baseVersion, 6);
    QCOMPARE(preview.snapshot.version, 7);
    QCOMPARE(preview.snapshot.auditTrail.size(), std::size_t(2));
    QCOMPARE(text(preview.snapshot.auditTrail.front(), "id"), QStringLiteral("server_audit"));
    QCOMPARE(jsonText(preview.snapshot.auditTrail.back()),
             QStringLiteral(
                 R"({"id":"architecture_audit_3","type":"ai_plan_applied","planId":"plan-7",)"
                 R"("summary":"新建教学中心","catalogVersion":"test-1","operationIds":["o1",""],)"
                 R"("createdAt":"2024-05-01T08:30:00.123Z"})"));

    // The fraction takes six digits here because the microseconds are not whole milliseconds;
    // 123000 above was shortened to .123.
    m_now = 1714552200123456LL;
    preview = executor().preview(plan({}), document());
    QCOMPARE(text(preview.snapshot.auditTrail.back(), "createdAt"),
             QStringLiteral("2024-05-01T08:30:00.123456Z"));
    // One microsecond before the epoch. The seconds have to be rounded down, giving 23:59:59 and a
    // fraction of 999999; truncating toward zero would give 00:00:00 and a negative remainder.
    m_now = -1;
    preview = executor().preview(plan({}), document());
    QCOMPARE(text(preview.snapshot.auditTrail.back(), "createdAt"),
             QStringLiteral("1969-12-31T23:59:59.999999Z"));
}

void EnterprisePlanExecutorTest::auditTrailKeepsLastHundred()
{
    auto current = document();
    current.auditTrail.clear();
    for (int n = 0; n < 100; ++n) {
        JsonObject entry;
        entry["id"] = QStringLiteral("old_%1").arg(n).toStdString();
        current.auditTrail.push_back(entry);
    }
    // 100 old entries and the new one make 101, so old_0 drops out and old_1 moves to the front.
    const auto preview = executor().preview(plan({department("o1", "d1")}), current);
    const auto& trail = preview.snapshot.auditTrail;
    QCOMPARE(trail.size(), std::size_t(100));
    QCOMPARE(text(trail.front(), "id"), QStringLiteral("old_1"));
    QCOMPARE(text(trail[98], "id"), QStringLiteral("old_99"));
    QCOMPARE(text(trail.back(), "type"), QStringLiteral("ai_plan_applied"));
    // The cut applies to the snapshot only; the trail passed in keeps its 100 entries.
    QCOMPARE(current.auditTrail.size(), std::size_t(100));

    // 99 + 1 reaches the limit exactly, so nothing is dropped.
    current.auditTrail.resize(99);
    QCOMPARE(executor().preview(plan({}), current).snapshot.auditTrail.size(), std::size_t(100));
    // A trail already above the limit is cut back in one step: 150 + 1 = 151 entries become 100,
    // with the new entry still last.
    current.auditTrail.resize(150, current.auditTrail.front());
    const auto longer = executor().preview(plan({}), current).snapshot.auditTrail;
    QCOMPARE(longer.size(), std::size_t(100));
    QCOMPARE(text(longer.back(), "type"), QStringLiteral("ai_plan_applied"));
}

// commit() sends the snapshot, so a change to the lists of created records must not reach what is
// stored.
void EnterprisePlanExecutorTest::createdListsAreCopies()
{
    auto preview
        = executor().preview(plan({department("o1", "d1"), position("o2", "p1")}), document());
    preview.createdNodes[0]["title"] = "改名";
    preview.createdDepartments[0]["name"] = "改名";
    QCOMPARE(text(preview.snapshot.nodes.back(), "title"), QStringLiteral("岗位p1"));
    QCOMPARE(text(preview.snapshot.departments.back(), "name"), QStringLiteral("部门d1"));
}

void EnterprisePlanExecutorTest::commitWritesExpectedVersion()
{
    const auto preview = executor().preview(plan({department("o1", "d1")}), document());
    JsonObject sent;
    // Records the body and answers with an empty object. For such a reply commit() gives back the
    // preview's own snapshot as the stored document.
    const auto keep = [&sent](JsonObject body) {
        sent = body;
        return answer(JsonObject{});
    };
    const auto stored = waitForTask(EnterpriseArchitecturePlanExecutor::commit(preview, keep));
    QStringList keys;
    for (const auto& entry : sent)
        keys.append(toQString(entry.key()));
    QCOMPARE(
        keys,
        (QStringList{"version", "departments", "nodes", "edges", "auditTrail", "expectedVersion"}));
    // The body holds the new version 7 and, beside it, version 6 as the one the preview was based
    // on, which lets the receiver notice a change made in between.
    QCOMPARE(field(sent, "version"), JsonValue(7));
    QCOMPARE(field(sent, "expectedVersion"), JsonValue(6));
    QCOMPARE(jsonText(stored.toJson()), jsonText(preview.snapshot.toJson()));

    // A reply that contains a document takes precedence over the preview: the result has version 8
    // and the department from the reply.
    const auto reply = parseObject(
        R"({"version": 8, "departments": [{"id": "server_d"}], "nodes": [], "edges": [],
                                       "auditTrail": []})");
    const auto fromServer = waitForTask(EnterpriseArchitecturePlanExecutor::commit(
        preview, [&reply](JsonObject) { return answer(reply); }));
    QCOMPARE(fromServer.version, 8);
    QCOMPARE(text(fromServer.departments[0], "id"), QStringLiteral("server_d"));
}

// In each row the expected message is the same prefix followed by the cause, be it the writer's
// exception text or the trouble with the reply.
void EnterprisePlanExecutorTest::commitFailure_data()
{
    QTest::addColumn<QString>("refusal");  // empty: the reply below is answered instead
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("writer fails") << "版本冲突，请刷新后重试"
                                  << ""
                                  << "事务执行失败，画布未改变：版本冲突，请刷新后重试";
    QTest::newRow("unreadable reply") << ""
                                      << R"({"version": "八"})"
                                      << "事务执行失败，画布未改变：架构文档的版本号不是数字：八";
    // An empty reply counts as success, but one that has keys and no document is refused.
    QTest::newRow("reply without a document") << ""
                                              << R"({"ok": true, "architecture": null})"
                                              << "事务执行失败，画布未改变：服务器未返回架构文档";
}

void EnterprisePlanExecutorTest::commitFailure()
{
    QFETCH(QString, refusal);
    QFETCH(QString, reply);
    QFETCH(QString, message);
    const auto preview = executor().preview(plan({department("o1", "d1")}), document());
    const QString before = jsonText(preview.snapshot.toJson());
    EnterpriseArchitecturePlanExecutor::Writer writer;
    // The lambdas are not coroutines themselves. They pass their captures by value to refuse() or
    // answer(), so the task does not depend on the lifetime of the closure.
    if (!refusal.isEmpty())
        writer = [refusal](JsonObject) { return refuse(refusal); };
    else
        writer = [object = parseObject(reply.toUtf8().constData())](JsonObject) {
            return answer(object);
        };
    try {
        waitForTask(EnterpriseArchitecturePlanExecutor::commit(preview, writer));
        QFAIL("the commit must fail");
    } catch (const EnterpriseArchitectureExecutionException& error) {
        QCOMPARE(error.message(), message);
    }
    // A failed commit leaves the preview as it was.
    QCOMPARE(jsonText(preview.snapshot.toJson()), before);
}

// Runs the class under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(EnterprisePlanExecutorTest)
#include "enterprise_plan_executor_test.moc"
