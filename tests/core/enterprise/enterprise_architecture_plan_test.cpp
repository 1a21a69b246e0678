/*
 * Checks how architecture plans, snapshots and channel instances are read from JSON, and how plans
 * and snapshots are written back. Reading forgives small flaws such as blanks around texts, null
 * values or unknown keys, but throws EnterpriseFormatException for certain values of the wrong
 * kind. Each test builds its input with parseObject and looks at the fields; the writing tests
 * also compare the output as text through jsonText(), which makes key order part of the result.
 */
#include "enterprise_test_support.h"

#include "core/enterprise_architect/enterprise_architecture_plan.h"
#include "core/enterprise_architect/enterprise_architecture_snapshot.h"
#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/enterprise_catalog/enterprise_channel_instance.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Keeps the object's key order and number form, so 1.0 and 1 are not equal in these comparisons.
QString jsonText(const JsonObject& object)
{
    return QString::fromStdString(toJsonText(object));
}

}  // namespace

class EnterpriseArchitecturePlanTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAndWritesAPlan();
    void lenientValues();
    void malformedPlansFail_data();
    void malformedPlansFail();

    void snapshotFromJson();
    void snapshotVersion_data();
    void snapshotVersion();
    void snapshotToJson();
    void executorChannelReadsAsInstanceDefaults();
};

void EnterpriseArchitecturePlanTest::readsAndWritesAPlan()
{
    // The keys are out of order on purpose of the later text comparison. Texts are trimmed and
    // then dropped if empty, so the four assumptions become "2" and "假设一". A null list reads as
    // empty, and the operations entry that is plain text is skipped, which leaves one operation.
    const auto plan = EnterpriseArchitecturePlan::fromJson(parseObject(R"({
        "risk_summary": ["  风险 "], "protocol_version": 1.0, "plan_id": "  p-1 ", "catalog_version": "v1",
        "mode": "builder", "summary": " 新建教学中心 ", "assumptions": ["  ", "", 2, " 假设一 "],
        "unresolved_questions": null, "extra": true,
        "operations": ["text", {"operation_id": " op1 ", "action_id": "entity.create",
            "parameters": {"temp_id": " d1 ", "x": "250"}, "rationale": "需要", "confidence": 1,
            "depends_on": [" op0 ", ""], "requires_confirmation": true, "more": 1}],
        "expected_outcomes": ["结果"]})"));
    QCOMPARE(plan.protocol_version, QStringLiteral("1.0"));
    QCOMPARE(plan.plan_id, QStringLiteral("p-1"));
    QCOMPARE(plan.summary, QStringLiteral("新建教学中心"));
    QCOMPARE(plan.assumptions, (QStringList{"2", "假设一"}));
    QVERIFY(plan.unresolved_questions.isEmpty());
    QCOMPARE(plan.operations.size(), std::size_t(1));
    const auto& op = plan.operations.front();
    QCOMPARE(op.operation_id, QStringLiteral("op1"));
    QCOMPARE(op.confidence, 1.0);
    QCOMPARE(op.depends_on, QStringList{"op0"});
    QVERIFY(op.requires_confirmation);
    // Parameter values are kept as they came.
    QVERIFY(field(op.parameters, "temp_id") == JsonValue(" d1 "));

    // Writing uses its own key order, not that of the input. The unknown keys "extra" and "more"
    // are gone, the whole number 1 comes out as 1.0, and temp_id still has its blanks because
    // parameters are not cleaned.
    QCOMPARE(
        jsonText(plan.toJson()),
        QStringLiteral(
            R"({"protocol_version":"1.0","plan_id":"p-1","catalog_version":"v1","mode":"builder",)"
            R"("summary":"新建教学中心","assumptions":["2","假设一"],"unresolved_questions":[],)"
            R"("operations":[{"operation_id":"op1","action_id":"entity.create",)"
            R"("parameters":{"temp_id":" d1 ","x":"250"},"rationale":"需要","confidence":1.0,)"
            R"("depends_on":["op0"],"requires_confirmation":true}],"expected_outcomes":["结果"],)"
            R"("risk_summary":["风险"]})"));
}

void EnterpriseArchitecturePlanTest::lenientValues()
{
    // Values that are replaced instead of rejected: a parameters list becomes an empty map, the
    // text "true" does not count as a confirmation flag, and a null confidence becomes -1.0, which
    // is also what toJson() writes.
    const auto plan = EnterpriseArchitecturePlan::fromJson(parseObject(R"({"plan_id": null,
        "operations": [{"parameters": ["temp_id"], "requires_confirmation": "true", "confidence": null}]})"));
    QVERIFY(plan.plan_id.isEmpty());
    QVERIFY(plan.protocol_version.isEmpty());
    const auto& op = plan.operations.front();
    QVERIFY(op.parameters.empty());
    QVERIFY(!op.requires_confirmation);
    QCOMPARE(op.confidence, -1.0);
    QVERIFY(field(op.toJson(), "confidence") == JsonValue(-1.0));

    QVERIFY(EnterpriseArchitecturePlan::fromJson({}).operations.empty());
}

void EnterpriseArchitecturePlanTest::malformedPlansFail_data()
{
    // These rows mark the limit of that tolerance. Null is accepted for a list or a confidence,
    // but a text or map in place of a list fails, and so does a confidence given as digits in a
    // text or as a flag.
    QTest::addColumn<QString>("json");
    QTest::newRow("assumptions text") << R"({"assumptions": "一条"})";
    QTest::newRow("risk_summary object") << R"({"risk_summary": {}})";
    QTest::newRow("operations object") << R"({"operations": {"operation_id": "a"}})";
    QTest::newRow("depends_on text") << R"({"operations": [{"depends_on": "op1"}]})";
    QTest::newRow("confidence digits text") << R"({"operations": [{"confidence": "0.9"}]})";
    QTest::newRow("confidence flag") << R"({"operations": [{"confidence": true}]})";
}

void EnterpriseArchitecturePlanTest::malformedPlansFail()
{
    QFETCH(QString, json);
    // Only this exception type passes. The temporary UTF-8 bytes live until the full expression
    // ends, so the pointer stays valid while parseObject reads it.
    QVERIFY_THROWS_EXCEPTION(
        EnterpriseFormatException,
        EnterpriseArchitecturePlan::fromJson(parseObject(json.toUtf8().constData())));
}

void EnterpriseArchitecturePlanTest::snapshotFromJson()
{
    const auto empty = EnterpriseArchitectureSnapshot::fromJson({});
    QCOMPARE(empty.version, 1);
    QVERIFY(empty.departments.empty() && empty.nodes.empty() && empty.edges.empty()
            && empty.auditTrail.empty());

    // Entries of nodes that are not maps are skipped, so one of three remains. A map in place of
    // the edges list gives an empty list here, whereas the plan reader throws for the same
    // mistake.
    const auto snapshot = EnterpriseArchitectureSnapshot::fromJson(parseObject(
        R"({"version": 4, "nodes": [1, {"id": "n1"}, "x"], "edges": {"id": "e"}, "auditTrail": null})"));
    QCOMPARE(snapshot.version, 4);
    QCOMPARE(snapshot.nodes.size(), std::size_t(1));
    QVERIFY(snapshot.edges.empty());
}

void EnterpriseArchitecturePlanTest::snapshotVersion_data()
{
    QTest::addColumn<QString>("json");
    // Wide enough for the largest 64-bit value in the last row. No row expects a negative version,
    // so -1 is free to mark failure.
    QTest::addColumn<qint64>("version");  // -1: fails
    QTest::newRow("real") << R"({"version": 3.0})" << 3LL;
    // The fraction is cut off; rounding would give 4.
    QTest::newRow("real truncated") << R"({"version": 3.9})" << 3LL;
    QTest::newRow("null") << R"({"version": null})" << 1LL;
    QTest::newRow("text") << R"({"version": "3"})" << -1LL;
    QTest::newRow("flag") << R"({"version": true})" << -1LL;
    // 1e30 is far above the 64-bit limit of about 9.2e18 and must end at that limit. A plain C++
    // cast of such a value has no defined result.
    QTest::newRow("huge real") << R"({"version": 1e30})" << std::numeric_limits<qint64>::max();
}

void EnterpriseArchitecturePlanTest::snapshotVersion()
{
    QFETCH(QString, json);
    QFETCH(qint64, version);
    const JsonObject map = parseObject(json.toUtf8().constData());
    if (version < 0) {
        QVERIFY_THROWS_EXCEPTION(EnterpriseFormatException,
                                 EnterpriseArchitectureSnapshot::fromJson(map));
        return;
    }
    QCOMPARE(EnterpriseArchitectureSnapshot::fromJson(map).version, version);
}

void EnterpriseArchitecturePlanTest::snapshotToJson()
{
    // The keys come in reverse order to show that toJson() sets its own.
    const JsonObject source
        = parseObject(R"({"auditTrail": [], "edges": [], "nodes": [{"id": "n1", "tags": ["a"]}],
                                              "departments": [{"id": "d1"}], "version": 5})");
    const auto snapshot = EnterpriseArchitectureSnapshot::fromJson(source);
    // The argument is added as expectedVersion at the end and is independent of the snapshot's
    // version: 4 and 5 stand side by side. Without an argument the key is left out.
    JsonObject json = snapshot.toJson(4);
    QCOMPARE(jsonText(json),
             QStringLiteral(R"({"version":5,"departments":[{"id":"d1"}],)"
                            R"("nodes":[{"id":"n1","tags":["a"]}],"edges":[],"auditTrail":[],)"
                            R"("expectedVersion":4})"));
    QVERIFY(!snapshot.toJson().contains("expectedVersion"));

    // The written document is a copy: changing it, even deep inside a record, leaves the snapshot
    // alone.
    json["nodes"].as_array()[0].as_object()["tags"].as_array().emplace_back("b");
    json["departments"].as_array()[0].as_object()["id"] = "changed";
    // Written afresh from the snapshot: a shared list would show "b" here, and a shared record
    // would show "changed".
    QCOMPARE(jsonText(snapshot.toJson()),
             QStringLiteral(R"({"version":5,"departments":[{"id":"d1"}],)"
                            R"("nodes":[{"id":"n1","tags":["a"]}],"edges":[],"auditTrail":[]})"));
}

void EnterpriseArchitecturePlanTest::executorChannelReadsAsInstanceDefaults()
{
    // The 19 keys the executor writes for a channel.
    const auto channel
        = EnterpriseChannelInstance::fromJson(parseObject(R"({"id": "architecture_edge_1",
        "sourceNodeId": "n1", "targetNodeId": "n2", "sourcePort": "top", "targetPort": "bottom",
        "categoryId": "work_report", "category": "report", "channelCatalogId": "c_report", "templateCode": "c_report",
        "catalogVersion": "v1", "triggerType": "manual", "label": "日报", "color": "#52DDFF", "arrowType": "forward",
        "capabilities": ["report_submit"], "payloadTypes": [], "riskLevel": "normal", "requiresResponse": true,
        "defaultSla": "2小时"})"));
    // None of the keys checked from here to auditEnabled is in the JSON above, so these are the
    // defaults that such a channel gets.
    QCOMPARE(channel.cardinality, QStringLiteral("one_to_one"));
    QCOMPARE(channel.routingMode, QStringLiteral("direct"));
    // The defaultSla text is not converted: "2小时" means two hours, yet the minutes stay 0 and not
    // 120.
    QCOMPARE(channel.responseSlaMinutes, 0);
    QCOMPARE(channel.completionSlaMinutes, 0);
    QVERIFY(channel.tenantIsolated);
    QVERIFY(channel.auditEnabled);
    // The input also has a category, "report"; categoryId must keep its own value.
    QCOMPARE(channel.categoryId, QStringLiteral("work_report"));
}

QTEST_GUILESS_MAIN(EnterpriseArchitecturePlanTest)
#include "enterprise_architecture_plan_test.moc"
