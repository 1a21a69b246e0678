/*
 * Runs plans written as JSON text through the plan validator and compares the reported issues, in
 * order, as "code|message" lines. The builders supply well-formed operations and a valid plan
 * head, so a row can spell out only what it breaks. Each row is checked against the test catalog
 * and two known entity ids, and counts as valid just when its expected list is empty. A malformed
 * catalog schema is tested apart, because there validation throws instead of reporting.
 */
#include "enterprise_test_support.h"

#include "core/enterprise_architect/enterprise_architecture_plan_validator.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Some rows add keys by searching a built operation for this exact text and replacing it with
// itself plus the extra keys, so op() has to insert it unchanged.
const QString kTail = QStringLiteral(R"("rationale":"依据","confidence":0.8)");

// One operation as JSON text; `tail` carries rationale, confidence and whatever else a row needs.
QString op(const QString& id, const QString& action, const QString& parameters,
           const QString& tail = kTail)
{
    return QStringLiteral(R"({"operation_id":"%1","action_id":"%2","parameters":%3,%4})")
        .arg(id, action, parameters, tail);
}

QString department(const QString& id, const QString& temp)
{
    return op(id, "entity.create",
              QStringLiteral(R"({"temp_id":"%1","entity_type_id":"department","name":"教学部"})")
                  .arg(temp));
}

QString position(const QString& id, const QString& temp, const QString& role = "r_teacher")
{
    return op(
        id, "entity.create",
        QStringLiteral(
            R"({"temp_id":"%1","entity_type_id":"position","role_catalog_id":"%2","name":"老师"})")
            .arg(temp, role));
}

QString relation(const QString& id, const QString& channel, const QString& source,
                 const QString& target, const QString& sourcePort, const QString& targetPort)
{
    return op(id, "relation.create",
              QStringLiteral(
                  R"({"channel_catalog_id":"%1","source_entity_id":"%2","target_entity_id":"%3",)"
                  R"("source_port":"%4","target_port":"%5"})")
                  .arg(channel, source, target, sourcePort, targetPort));
}

// A plan with a valid head and the given operations.
QString plan(const QStringList& operations)
{
    return QStringLiteral(
               R"({"protocol_version":"1.0","plan_id":"plan-1","catalog_version":"test-1",)"
               R"("mode":"builder","summary":"新建教学中心","operations":[)")
        + operations.join(',') + QStringLiteral("]}");
}

// Keeps the order of the report, so the expected lists pin the order of the checks as well as
// their results.
QStringList issueLines(const EnterprisePlanValidationResult& result)
{
    QStringList lines;
    for (const auto& issue : result.issues)
        lines.append(issue.code + '|' + issue.message);
    return lines;
}

}  // namespace

class EnterprisePlanValidatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void validate_data();
    void validate();
    void requiredThatIsNotAListFails();

private:
    EnterpriseCatalogSnapshot m_catalog;
};

void EnterprisePlanValidatorTest::initTestCase()
{
    m_catalog = loadTestCatalog();
}

// Issues are collected and do not end at the first one, so a row can expect several lines, ordered
// by operation and then by check.
void EnterprisePlanValidatorTest::validate_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty plan")
        << "{}"
        << QStringList{"protocol.unsupported|仅支持 ArchitecturePlan 1.0",
                       "plan.id_required|plan_id 不能为空",
                       "catalog.version_mismatch|计划词典版本  与本机 test-1 不一致",
                       "plan.mode_invalid|不支持的规划模式 ",
                       "plan.summary_required|summary 不能为空",
                       "plan.operations_required|计划至少需要一个操作"};
    QTest::newRow("valid plan") << plan(
        {department("op1", "d1"), position("op2", "p1"),
         relation("op3", "c_report", "p1", "n_exist", "top", "bottom")
             .replace(kTail, kTail + R"(,"depends_on":["op2","op1"])"),
         relation("op4", "c_handoff", "n_exist", "p1", "right", "left")})
                                << QStringList{};
    QTest::newRow("plan head")
        << R"({"protocol_version":"2.0","plan_id":"p","catalog_version":"test-0","mode":"collaborator","summary":"s",)"
           R"("operations":[)"
            + department("op1", "d1") + "]}"
        << QStringList{"protocol.unsupported|仅支持 ArchitecturePlan 1.0",
                       "catalog.version_mismatch|计划词典版本 test-0 与本机 test-1 不一致",
                       "plan.mode_invalid|不支持的规划模式 collaborator"};
    // The number 1.0 is accepted in place of the text "1.0", and advisor is a valid mode beside
    // builder.
    QTest::newRow("numeric protocol version and other modes")
        << R"({"protocol_version":1.0,"plan_id":"p","catalog_version":"test-1","mode":"advisor","summary":"s",)"
           R"("operations":[)"
            + department("op1", "d1") + "]}"
        << QStringList{};
    // The second op1 gives one duplicate. The two empty ids are each reported as missing, not as
    // duplicates of each other.
    QTest::newRow("duplicate and missing operation ids")
        << plan({department("op1", "d1"), department("op1", "d2"), department("", "d3"),
                 department("", "d4")})
        << QStringList{"operation.duplicate|operation_id 重复",
                       "operation.id_required|operation_id 不能为空",
                       "operation.id_required|operation_id 不能为空"};
    // op1 has a blank rationale and no confidence, hence two issues. Both bounds belong to the
    // range: 0 and 1 pass, 1.01 and -0.1 do not.
    QTest::newRow("rationale and confidence")
        << plan({op("op1", "entity.create", R"({"temp_id":"d1","entity_type_id":"department"})",
                    R"("rationale":"  ")"),
                 op("op2", "entity.create", R"({"temp_id":"d2","entity_type_id":"department"})",
                    R"("rationale":"r","confidence":0)"),
                 op("op3", "entity.create", R"({"temp_id":"d3","entity_type_id":"department"})",
                    R"("rationale":"r","confidence":1)"),
                 op("op4", "entity.create", R"({"temp_id":"d4","entity_type_id":"department"})",
                    R"("rationale":"r","confidence":1.01)"),
                 op("op5", "entity.create", R"({"temp_id":"d5","entity_type_id":"department"})",
                    R"("rationale":"r","confidence":-0.1)")})
        << QStringList{"operation.rationale_required|必须说明操作依据",
                       "operation.confidence_invalid|confidence 必须在 0 到 1 之间",
                       "operation.confidence_invalid|confidence 必须在 0 到 1 之间",
                       "operation.confidence_invalid|confidence 必须在 0 到 1 之间"};
    // Rationale and confidence are checked before the action is looked up. An unknown action then
    // ends the checks of that operation, so `anything` is not reported.
    QTest::newRow("unknown action stops at itself")
        << plan({op("op1", "org.dissolve", R"({"anything":1})", R"("rationale":"")")})
        << QStringList{"operation.rationale_required|必须说明操作依据",
                       "operation.confidence_invalid|confidence 必须在 0 到 1 之间",
                       "action.unknown|动作 org.dissolve 未登记，禁止执行"};
    // A missing executor is reported, but the parameters are still checked. `extra` brings no
    // parameter.unknown here, while `color` does for entity.create: whether further parameters are
    // tolerated depends on the action.
    QTest::newRow("registered action without executor still checked")
        << plan({op("op1", "note.add", R"({"count":0,"extra":"allowed"})")})
        << QStringList{"executor_not_implemented|动作 note.add 尚未接入安全执行器",
                       "parameter.required|缺少必填参数：text"};
    QTest::newRow("high risk action needs confirmation")
        << plan({op("op1", "entity.archive", R"({"entity_id":"   ","why":1})")})
        << QStringList{"executor_not_implemented|动作 entity.archive 尚未接入安全执行器",
                       "confirmation.required|动作 entity.archive 必须声明人工确认",
                       "parameter.required|缺少必填参数：entity_id",
                       "parameter.unknown|动作参数未登记：why"};
    // Only the boolean true counts as a confirmation; the text "true" does not, so op2 is
    // reported.
    QTest::newRow("explicit confirmation declared")
        << plan({op("op1", "member.assign", R"({"user_id":"u1"})",
                    kTail + R"(,"requires_confirmation":true)"),
                 op("op2", "member.assign", R"({})", kTail + R"(,"requires_confirmation":"true")")})
        << QStringList{"executor_not_implemented|动作 member.assign 尚未接入安全执行器",
                       "executor_not_implemented|动作 member.assign 尚未接入安全执行器",
                       "confirmation.required|动作 member.assign 必须声明人工确认"};
    // An array is treated as if no parameters were given. The absent temp_id is then reported
    // twice, by the general check for required parameters and by the one for new entities.
    QTest::newRow("parameters not an object")
        << plan({op("op1", "entity.create", R"(["temp_id"])")})
        << QStringList{"parameter.required|缺少必填参数：temp_id",
                       "parameter.required|缺少必填参数：entity_type_id",
                       "entity.temp_id_required|创建实体必须提供 temp_id",
                       "entity.type_unknown|实体类型未登记："};
    // The number 0 passes as present, so entity_type_id gets through the required check and fails
    // only later, as the unknown type 0.
    QTest::newRow("blank text is missing, zero is present")
        << plan({op("op1", "entity.create",
                    R"({"temp_id":"  ","entity_type_id":0,"color":"#fff"})")})
        << QStringList{"parameter.required|缺少必填参数：temp_id",
                       "parameter.unknown|动作参数未登记：color",
                       "entity.temp_id_required|创建实体必须提供 temp_id",
                       "entity.type_unknown|实体类型未登记：0"};
    // d_exist clashes with an id known beforehand. " d1 " is trimmed before the comparison, so it
    // clashes with op2, and the message shows the trimmed form.
    QTest::newRow("entity ids conflict")
        << plan({department("op1", "d_exist"), department("op2", "d1"), department("op3", " d1 ")})
        << QStringList{"entity.id_conflict|实体ID重复：d_exist",
                       "entity.id_conflict|实体ID重复：d1"};
    // team is registered and passes, although the executor's preview refuses to create it. Passing
    // validation does not by itself mean that a plan can be carried out.
    QTest::newRow("entity types") << plan(
        {op("op1", "entity.create", R"({"temp_id":"t1","entity_type_id":"team"})"),
         op("op2", "entity.create", R"({"temp_id":"t2","entity_type_id":"robot"})")})
                                  << QStringList{"entity.type_unknown|实体类型未登记：robot"};
    // An empty role and one absent from the catalog are both reported as unknown; r_disabled is
    // accepted.
    QTest::newRow("position roles")
        << plan({position("op1", "p1", ""), position("op2", "p2", "r_x"),
                 position("op3", "p3", "r_disabled"), position("op4", "p4", "7")})
        << QStringList{"role.unknown|岗位词典ID不存在：", "role.unknown|岗位词典ID不存在：r_x"};
    // Without a known channel there are no supported ports to compare, so no mismatch is added.
    QTest::newRow("unknown channel and bad port")
        << plan({relation("op1", "c_x", "n_exist", "d_exist", "middle", "left")})
        << QStringList{"channel.unknown|通道词典ID不存在：c_x",
                       "relation.port_invalid|通道端口必须是四个登记端口之一"};
    // Two bad ports give a single port_invalid, and the channel's own check still runs and names
    // both.
    QTest::newRow("bad ports on a known channel")
        << plan({relation("op1", "c_report", "n_exist", "d_exist", "middle", "side")})
        << QStringList{"relation.port_invalid|通道端口必须是四个登记端口之一",
                       "relation.channel_port_mismatch|通道 c_report 不支持 middle → side"};
    // c_disabled still counts as known and accepts right to left. A department is a valid end
    // here, whereas the executor's preview needs a node.
    QTest::newRow("channel does not support the ports")
        << plan({relation("op1", "c_report", "n_exist", "d_exist", "right", "left"),
                 relation("op2", "c_disabled", "n_exist", "d_exist", "right", "left")})
        << QStringList{"relation.channel_port_mismatch|通道 c_report 不支持 right → left"};
    QTest::newRow("self loop") << plan(
        {relation("op1", "c_handoff", "n_exist", "n_exist", "right", "left")})
                               << QStringList{"relation.self_loop|禁止节点连接自身"};
    // The two empty ends are equal, yet they are reported as missing and not as a self loop.
    QTest::newRow("both ends empty")
        << plan({relation("op1", "c_handoff", "", "", "right", "left")})
        << QStringList{"parameter.required|缺少必填参数：source_entity_id",
                       "parameter.required|缺少必填参数：target_entity_id",
                       "relation.source_missing|起点不存在：",
                       "relation.target_missing|终点不存在："};
    // Ids become known operation by operation, so op2 cannot refer to p2, which op3 creates.
    QTest::newRow("relation to an entity created later")
        << plan({position("op1", "p1"), relation("op2", "c_handoff", "p1", "p2", "right", "left"),
                 position("op3", "p2")})
        << QStringList{"relation.target_missing|终点不存在：p2"};
    QTest::newRow("unknown source")
        << plan({relation("op1", "c_handoff", "ghost", "n_exist", "right", "left")})
        << QStringList{"relation.source_missing|起点不存在：ghost"};
    // Unlike entity ids, dependencies may point forward: op1 may name op2. Only the reference to
    // itself and the unknown op9 are reported.
    QTest::newRow("dependencies") << plan(
        {department("op1", "d1").replace(kTail, kTail + R"(,"depends_on":["op1","op2"])"),
         department("op2", "d2").replace(kTail, kTail + R"(,"depends_on":["op9","op1"])")})
                                  << QStringList{"dependency.self|操作不能依赖自身",
                                                 "dependency.missing|依赖操作不存在：op9"};
}

void EnterprisePlanValidatorTest::validate()
{
    QFETCH(QString, json);
    QFETCH(QStringList, expected);
    // From here on the local variable hides the plan() helper, which the data rows have already
    // used.
    const auto plan = EnterpriseArchitecturePlan::fromJson(parseObject(json.toUtf8().constData()));
    const EnterpriseArchitecturePlanValidator validator(m_catalog);
    // The two ids stand for an existing document. They are passed as plain ids, without saying
    // which is a node and which a department.
    const auto result = validator.validate(plan, {"n_exist", "d_exist"});
    QCOMPARE(issueLines(result), expected);
    QCOMPARE(result.isValid(), expected.isEmpty());
}

// The action broken.schema leads to an exception, since trouble in the catalog is a format error
// and not an issue of the plan.
void EnterprisePlanValidatorTest::requiredThatIsNotAListFails()
{
    const auto bad = EnterpriseArchitecturePlan::fromJson(
        parseObject(plan({op("op1", "broken.schema", "{}")}).toUtf8().constData()));
    const EnterpriseArchitecturePlanValidator validator(m_catalog);
    QVERIFY_THROWS_EXCEPTION(EnterpriseFormatException, validator.validate(bad, {}));
}

QTEST_GUILESS_MAIN(EnterprisePlanValidatorTest)
#include "enterprise_plan_validator_test.moc"
