/*
 * Checks how a channel instance is read from JSON, written back, built from a catalog definition
 * and copied with edits. The JSON tests send small objects through fromJson() and inspect the
 * fields or the output of toJson(), which fixes defaults, fallback keys, number parsing and key
 * order. The definition tests build instances through one helper with fixed ids, ports and color,
 * so the definition is what varies. The tests share no state and can run in any order.
 */
#include "enterprise_test_support.h"

#include "core/enterprise_catalog/enterprise_channel_instance.h"

#include <QTest>

#include <limits>

using namespace taliro;
using namespace taliro::testing;

namespace {

// The ends of the 64-bit range, where minute values that are too large or too small are expected
// to stop.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Lists the keys in the order the object stores them, so comparing the result checks the order of
// the written fields too.
QStringList keysOf(const JsonObject& object)
{
    QStringList keys;
    for (const auto& entry : object)
        keys.append(toQString(entry.key()));
    return keys;
}

// The fixed ports and color differ from the defaults an empty map gives (right, left, #52DDFF), so
// a dropped argument shows up as a default value.
EnterpriseChannelInstance fromDefinition(const EnterpriseChannelDefinition& definition)
{
    return EnterpriseChannelInstance::fromDefinition({.definition = definition,
                                                      .id = "architecture_edge_1",
                                                      .sourceNodeId = "n1",
                                                      .targetNodeId = "n2",
                                                      .sourcePort = "top",
                                                      .targetPort = "bottom",
                                                      .color = "#7488FF",
                                                      .catalogVersion = "v9"});
}

// Sets an id and the SLA text and leaves the rest at its defaults, so the minutes depend on that
// text.
EnterpriseChannelDefinition definitionWithSla(const QString& sla)
{
    EnterpriseChannelDefinition definition;
    definition.id = "c";
    definition.default_sla = sla;
    return definition;
}

}  // namespace

class EnterpriseChannelInstanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyMapGivesDefaultsInKeyOrder();
    void fallbackKeys();
    void responseSla_data();
    void responseSla();
    void flagsAndLists();
    void listThatIsNotAListFails();
    void slaMinutesOfDefinitionText_data();
    void slaMinutesOfDefinitionText();
    void fromDefinitionOfHighRiskChannel();
    void copyWithKeepsIdentityFields();
};

void EnterpriseChannelInstanceTest::emptyMapGivesDefaultsInKeyOrder()
{
    // Reading an empty object and writing it back makes every default visible in the output.
    const JsonObject json = EnterpriseChannelInstance::fromJson({}).toJson();
    // Compared apart from the full text below, so a key that is missing or out of place is
    // reported by name.
    QCOMPARE(keysOf(json),
             (QStringList{"id",
                          "sourceNodeId",
                          "targetNodeId",
                          "sourcePort",
                          "targetPort",
                          "channelCatalogId",
                          "templateCode",
                          "catalogVersion",
                          "categoryId",
                          "label",
                          "color",
                          "arrowType",
                          "cardinality",
                          "routingMode",
                          "triggerType",
                          "capabilities",
                          "payloadTypes",
                          "forwardAction",
                          "returnAction",
                          "flowItems",
                          "requiredFields",
                          "permissions",
                          "riskLevel",
                          "requiresResponse",
                          "acknowledgmentRequired",
                          "rejectionAllowed",
                          "reviewRequired",
                          "responseSlaMinutes",
                          "completionSlaMinutes",
                          "timeoutMinutes",
                          "timeoutAction",
                          "escalationEnabled",
                          "escalationRoleIds",
                          "dataMaskingEnabled",
                          "tenantIsolated",
                          "auditEnabled",
                          "automationEnabled",
                          "humanFinalConfirmation"}));
    // Fixes the values as well as the keys. The raw string pieces are joined into one text without
    // line breaks or blanks, so a new field has to be inserted at its exact place, commas
    // included.
    QCOMPARE(
        QString::fromStdString(toJsonText(json)),
        QStringLiteral(
            R"({"id":"","sourceNodeId":"","targetNodeId":"","sourcePort":"right","targetPort":"left",)"
            R"("channelCatalogId":"","templateCode":"","catalogVersion":"","categoryId":"","label":"业务通道",)"
            R"("color":"#52DDFF","arrowType":"forward","cardinality":"one_to_one","routingMode":"direct",)"
            R"("triggerType":"manual","capabilities":[],"payloadTypes":[],"forwardAction":"","returnAction":"",)"
            R"("flowItems":[],"requiredFields":[],"permissions":[],"riskLevel":"low","requiresResponse":false,)"
            R"("acknowledgmentRequired":false,"rejectionAllowed":false,"reviewRequired":false,)"
            R"("responseSlaMinutes":0,"completionSlaMinutes":0,"timeoutMinutes":0,"timeoutAction":"",)"
            R"("escalationEnabled":false,"escalationRoleIds":[],"dataMaskingEnabled":false,)"
            R"("tenantIsolated":true,"auditEnabled":true,"automationEnabled":false,"humanFinalConfirmation":false})"));
}

void EnterpriseChannelInstanceTest::fallbackKeys()
{
    // With no channelCatalogId the templateCode is used, and category stands in for categoryId. A
    // null label takes the default text, while the number 3 is kept as the text "3".
    const auto fromTemplate = EnterpriseChannelInstance::fromJson(parseObject(
        R"({"templateCode": "lead_handoff", "category": "service", "label": null, "sourcePort": 3})"));
    QCOMPARE(fromTemplate.channelCatalogId, QStringLiteral("lead_handoff"));
    QCOMPARE(fromTemplate.categoryId, QStringLiteral("service"));
    QCOMPARE(fromTemplate.label, QStringLiteral("业务通道"));
    QCOMPARE(fromTemplate.sourcePort, QStringLiteral("3"));
    const JsonObject json = fromTemplate.toJson();
    // One field feeds both keys on output, so readers of either name find the same id.
    QVERIFY(field(json, "channelCatalogId") == JsonValue("lead_handoff"));
    QVERIFY(field(json, "templateCode") == JsonValue("lead_handoff"));

    // When both names are present, channelCatalogId and categoryId win. The other values are lost:
    // templateCode is written back as "a", not "b".
    const auto both = EnterpriseChannelInstance::fromJson(parseObject(
        R"({"channelCatalogId": "a", "templateCode": "b", "categoryId": "x", "category": "y"})"));
    QCOMPARE(both.channelCatalogId, QStringLiteral("a"));
    QCOMPARE(both.categoryId, QStringLiteral("x"));
    QVERIFY(field(both.toJson(), "templateCode") == JsonValue("a"));
}

void EnterpriseChannelInstanceTest::responseSla_data()
{
    QTest::addColumn<QString>("json");
    // Expected response minutes after the fallback to timeoutMinutes has been applied.
    QTest::addColumn<qint64>("response");
    // Completion minutes have no such fallback, so this is the value as parsed, or 0 when the key
    // is absent.
    QTest::addColumn<qint64>("completion");

    // A response of 0 counts as not set, so the timeout of 45 is taken; completion stays 0 because
    // the timeout does not feed it.
    QTest::newRow("zero falls back to timeout")
        << R"({"responseSlaMinutes": 0, "timeoutMinutes": 45})" << 45LL << 0LL;
    QTest::newRow("own value wins")
        << R"({"responseSlaMinutes": 30, "timeoutMinutes": 45})" << 30LL << 0LL;
    // The fallback applies to anything that is not positive, so -5 gives way to 10.
    QTest::newRow("negative falls back")
        << R"({"responseSlaMinutes": -5, "timeoutMinutes": 10})" << 10LL << 0LL;
    QTest::newRow("digits text") << R"({"responseSlaMinutes": " 25 "})" << 25LL << 0LL;
    // Reals lose their fraction and are not rounded: 12.9 gives 12 and 99.99 gives 99.
    QTest::newRow("real truncated")
        << R"({"responseSlaMinutes": 12.9, "completionSlaMinutes": 99.99})" << 12LL << 99LL;
    QTest::newRow("text without digits") << R"({"responseSlaMinutes": "半小时"})" << 0LL << 0LL;
    // A true flag does not count as 1, and a list is not searched for a number; both read as 0.
    QTest::newRow("flag") << R"({"responseSlaMinutes": true, "completionSlaMinutes": [1]})" << 0LL
                          << 0LL;
    // Decimal digits only: the text form of anything else reads 0.
    QTest::newRow("hexadecimal text")
        << R"({"responseSlaMinutes": "0x10", "completionSlaMinutes": "0x1E"})" << 0LL << 0LL;
    QTest::newRow("hexadecimal timeout")
        << R"({"timeoutMinutes": "0x10", "completionSlaMinutes": "-0x1"})" << 0LL << 0LL;
    QTest::newRow("exponent text")
        << R"({"responseSlaMinutes": "1e3", "completionSlaMinutes": "1e3"})" << 0LL << 0LL;
    // Paired with the next row: the JSON number 2.0 is 2, but the text "2.0" holds a character
    // that is not a digit and reads as 0.
    QTest::newRow("integral real")
        << R"({"responseSlaMinutes": 2.0, "completionSlaMinutes": 2.0})" << 2LL << 2LL;
    QTest::newRow("integral real as text")
        << R"({"responseSlaMinutes": "2.0", "completionSlaMinutes": "2.0"})" << 0LL << 0LL;
    // Blanks and a sign are accepted in text. The response comes from the timeout, +15, while
    // completion keeps its -3 because negatives are replaced for the response alone.
    QTest::newRow("signed text with blanks")
        << R"({"timeoutMinutes": " +15 ", "completionSlaMinutes": " -3 "})" << 15LL << -3LL;
    // Full-width digits are digits in Unicode, yet they read as 0 here; the characters 0 to 9 are
    // required.
    QTest::newRow("full-width digits") << R"({"responseSlaMinutes": "１５"})" << 0LL << 0LL;
    // Reals beyond the 64-bit range hold at its ends instead of overflowing.
    QTest::newRow("huge real") << R"({"responseSlaMinutes": 1e300, "completionSlaMinutes": -1e300})"
                               << kMax << kMin;
    // This is 2 to the power 63, one more than the largest signed 64-bit integer.
    QTest::newRow("just beyond the range")
        << R"({"responseSlaMinutes": 9223372036854775808.0})" << kMax << 0LL;
    QTest::newRow("largest integer")
        << R"({"responseSlaMinutes": 9223372036854775807})" << kMax << 0LL;
    // An integer that fits unsigned but not signed 64 bits is held at the upper end and does not
    // wrap round to -1.
    QTest::newRow("integer beyond 64 bits")
        << R"({"responseSlaMinutes": 18446744073709551615})" << kMax << 0LL;
    // Text that is too long is treated differently from numbers: it reads as 0 instead of stopping
    // at the limit, so the timeout of 7 takes over.
    QTest::newRow("digits beyond 64 bits")
        << R"({"responseSlaMinutes": "99999999999999999999", "timeoutMinutes": 7})" << 7LL << 0LL;
    // The response first stops at the lower end, which is negative and so falls back; the timeout
    // of 1e300 then stops at the upper end.
    QTest::newRow("huge negative falls back")
        << R"({"responseSlaMinutes": -1e300, "timeoutMinutes": 1e300})" << kMax << 0LL;
}

void EnterpriseChannelInstanceTest::responseSla()
{
    QFETCH(QString, json);
    QFETCH(qint64, response);
    QFETCH(qint64, completion);
    const auto channel
        = EnterpriseChannelInstance::fromJson(parseObject(json.toUtf8().constData()));
    QCOMPARE(channel.responseSlaMinutes, response);
    QCOMPARE(channel.completionSlaMinutes, completion);
    const JsonObject out = channel.toJson();
    QCOMPARE(field(out, "responseSlaMinutes").as_int64(), response);
    // The resolved response is written under both keys, so an input timeout can change on the way:
    // in the row with 30 and 45, timeoutMinutes comes out as 30.
    QCOMPARE(field(out, "timeoutMinutes").as_int64(), response);
}

void EnterpriseChannelInstanceTest::flagsAndLists()
{
    // Mixes values of the wrong type into flags and lists to show which are ignored, which are
    // converted and which are dropped.
    const auto channel = EnterpriseChannelInstance::fromJson(parseObject(
        R"({"tenantIsolated": null, "auditEnabled": false, "requiresResponse": "true", "reviewRequired": true,
            "escalationEnabled": 1, "requiredFields": ["  金额 ", "", 3, null, "金额"], "permissions": null})"));
    // Null counts as not given, and the default of this flag is true.
    QVERIFY(channel.tenantIsolated);
    QVERIFY(!channel.auditEnabled);
    // The text "true" and, two lines below, the number 1 are not booleans, so both flags keep
    // their default of false.
    QVERIFY(!channel.requiresResponse);
    QVERIFY(channel.reviewRequired);
    QVERIFY(!channel.escalationEnabled);
    // Entries are trimmed and blank ones dropped, but repeats stay: five entries give four, with
    // the same word at both ends and null kept as text.
    QCOMPARE(channel.requiredFields, (QStringList{"金额", "3", "null", "金额"}));
    QVERIFY(channel.permissions.isEmpty());

    // An explicit false must override the default of true, which the null above could not show.
    QVERIFY(!EnterpriseChannelInstance::fromJson(parseObject(R"({"tenantIsolated": false})"))
                 .tenantIsolated);
}

void EnterpriseChannelInstanceTest::listThatIsNotAListFails()
{
    // A null or absent list reads as empty, but any other type that is not a list has to fail, so
    // malformed data is not silently lost when the channel is saved again.
    QVERIFY_THROWS_EXCEPTION(
        EnterpriseFormatException,
        EnterpriseChannelInstance::fromJson(parseObject(R"({"flowItems": "审批单"})")));
    // The empty object shows that the type decides, not whether there is any content to lose.
    QVERIFY_THROWS_EXCEPTION(
        EnterpriseFormatException,
        EnterpriseChannelInstance::fromJson(parseObject(R"({"escalationRoleIds": {}})")));
}

void EnterpriseChannelInstanceTest::slaMinutesOfDefinitionText_data()
{
    QTest::addColumn<QString>("sla");
    QTest::addColumn<qint64>("minutes");

    // The number is multiplied by the unit found in the text: 4 times 60 gives 240.
    QTest::newRow("hours in Chinese") << "4小时" << 240LL;
    // The number may stand anywhere in the text; a day counts as 1440 minutes, so 2 days give
    // 2880.
    QTest::newRow("days in English") << "within 2 days" << 2880LL;
    QTest::newRow("Day with capital") << "1 Day" << 1440LL;
    QTest::newRow("days in Chinese") << "3天内" << 4320LL;
    // Without an hour or day unit the number is taken as minutes already.
    QTest::newRow("plain number") << "30" << 30LL;
    QTest::newRow("minutes word") << "30分钟" << 30LL;
    // Parts are not added up: the 1 is taken with the hour unit and the 30 minutes are ignored,
    // giving 60 and not 90.
    QTest::newRow("first number only") << "1小时30分钟" << 60LL;
    // Hours are looked for before days, so a text naming both units uses 60 for its first number:
    // 2 times 60 is 120.
    QTest::newRow("hours before days") << "2 hours or 1 day" << 120LL;
    // Number words are not understood, so a day written without a digit gives 0 and not 1440.
    QTest::newRow("no digits") << "一天" << 0LL;
    QTest::newRow("empty") << "" << 0LL;
    QTest::newRow("leading zeros") << "007" << 7LL;
    // A number that does not fit 64 bits reads as 0 before any unit is applied; stopping at the
    // limit is for products that overflow, as in the rows below.
    QTest::newRow("too many digits") << "99999999999999999999 小时" << 0LL;
    QTest::newRow("largest plain") << "9223372036854775807" << kMax;
    // 153722867280912930 * 60 still fits; one more saturates.
    QTest::newRow("hours at the edge") << "153722867280912930 hours" << 9223372036854775800LL;
    QTest::newRow("hours beyond the edge") << "153722867280912931 hours" << kMax;
    // 6405119470038038 times 1440 is 1087 below the limit, so one more day no longer fits and the
    // next row stops at the limit.
    QTest::newRow("days at the edge") << "6405119470038038天" << 9223372036854774720LL;
    QTest::newRow("days beyond the edge") << "6405119470038039天" << kMax;
}

void EnterpriseChannelInstanceTest::slaMinutesOfDefinitionText()
{
    QFETCH(QString, sla);
    QFETCH(qint64, minutes);
    // The text is converted while the instance is built, so the result is read from its response
    // minutes.
    QCOMPARE(fromDefinition(definitionWithSla(sla)).responseSlaMinutes, minutes);
}

void EnterpriseChannelInstanceTest::fromDefinitionOfHighRiskChannel()
{
    // The catalog stays in a local variable because find() returns a pointer to an entry, which
    // must not outlive its catalog.
    const auto catalog = loadTestCatalog();
    const auto channel = fromDefinition(*catalog.channels.find("c_finance_approval"));
    QCOMPARE(channel.id, QStringLiteral("architecture_edge_1"));
    QCOMPARE(channel.channelCatalogId, QStringLiteral("c_finance_approval"));
    QCOMPARE(channel.categoryId, QStringLiteral("finance_approval"));
    QCOMPARE(channel.label,
             QStringLiteral("付款审批"));  // a null display name falls back to the name
    // Follows from the high risk of the definition; the c_report channel below is the counterpart
    // where it stays off.
    QVERIFY(channel.humanFinalConfirmation);
    QVERIFY(channel.requiresResponse);
    QVERIFY(channel.acknowledgmentRequired);
    // One day in minutes, converted from the SLA text of the definition.
    QCOMPARE(channel.responseSlaMinutes, 1440);
    QCOMPARE(channel.riskLevel, QStringLiteral("high"));
    QCOMPARE(channel.catalogVersion, QStringLiteral("v9"));
    QCOMPARE(channel.color, QStringLiteral("#7488FF"));
    QCOMPARE(channel.sourcePort, QStringLiteral("top"));
    // The helper passes no value for this flag, so a new channel must start isolated.
    QVERIFY(channel.tenantIsolated);

    // The ordinary case: no final confirmation, and the label comes from the display name instead
    // of the plain name.
    const auto normal = fromDefinition(*catalog.channels.find("c_report"));
    QVERIFY(!normal.humanFinalConfirmation);
    QCOMPARE(normal.label, QStringLiteral("日报汇报"));
    QCOMPARE(normal.capabilities, QStringList{"report_submit"});
    QCOMPARE(normal.payloadTypes, QStringList{"daily_report"});
    QCOMPARE(normal.responseSlaMinutes, 120);
    // The same value that an empty JSON map gives, so both ways of creating a channel agree on it.
    QCOMPARE(normal.cardinality, QStringLiteral("one_to_one"));
}

void EnterpriseChannelInstanceTest::copyWithKeepsIdentityFields()
{
    // The ports, the color and the false isolation flag all differ from their defaults, so a copy
    // that rebuilt them instead of carrying them over would be caught.
    const auto original = EnterpriseChannelInstance::fromJson(parseObject(
        R"({"id": "e1", "sourceNodeId": "a", "targetNodeId": "b", "sourcePort": "top", "targetPort": "bottom",
            "color": "#FFB347", "tenantIsolated": false, "label": "旧名称"})"));
    // The edit has no ids, ports, color or isolation flag, so these can come only from the
    // original. Designated initializers must follow the declaration order of the fields, so
    // reordering the struct breaks this call.
    const auto edited = original.copyWith({.channelCatalogId = "c2",
                                           .catalogVersion = "v2",
                                           .categoryId = "approval_flow",
                                           .label = "新名称",
                                           .arrowType = "bidirectional",
                                           .cardinality = "one_to_many",
                                           .routingMode = "broadcast",
                                           .triggerType = "scheduled",
                                           .capabilities = {"approve"},
                                           .payloadTypes = {"form"},
                                           .forwardAction = "提交",
                                           .returnAction = "退回",
                                           .flowItems = {"申请单"},
                                           .requiredFields = {"金额"},
                                           .permissions = {"view"},
                                           .riskLevel = "high",
                                           .requiresResponse = true,
                                           .acknowledgmentRequired = true,
                                           .rejectionAllowed = true,
                                           .reviewRequired = true,
                                           .responseSlaMinutes = 60,
                                           .completionSlaMinutes = 120,
                                           .timeoutAction = "escalate",
                                           .escalationEnabled = true,
                                           .escalationRoleIds = {"n9"},
                                           .dataMaskingEnabled = true,
                                           .auditEnabled = false,
                                           .automationEnabled = true,
                                           .humanFinalConfirmation = true});
    QCOMPARE(edited.id, QStringLiteral("e1"));
    QCOMPARE(edited.sourceNodeId, QStringLiteral("a"));
    QCOMPARE(edited.targetNodeId, QStringLiteral("b"));
    QCOMPARE(edited.sourcePort, QStringLiteral("top"));
    QCOMPARE(edited.targetPort, QStringLiteral("bottom"));
    QCOMPARE(edited.color, QStringLiteral("#FFB347"));
    // The edit cannot switch isolation, and the copy must not fall back to the default of true.
    QVERIFY(!edited.tenantIsolated);
    QCOMPARE(edited.label, QStringLiteral("新名称"));
    QCOMPARE(edited.routingMode, QStringLiteral("broadcast"));
    QCOMPARE(edited.completionSlaMinutes, 120);
    // Set against its default of true, which shows that a false in the edit is applied and not
    // taken as missing.
    QVERIFY(!edited.auditEnabled);
    QVERIFY(edited.humanFinalConfirmation);
    // The edit goes into a new instance; the one it was copied from keeps its old label.
    QCOMPARE(original.label, QStringLiteral("旧名称"));
}

// No GUI is needed for these value checks; the include below supplies the moc code of the class
// defined in this source file.
QTEST_GUILESS_MAIN(EnterpriseChannelInstanceTest)
#include "enterprise_channel_instance_test.moc"
