/*
 * Converts a channel of the architecture document between its stored JSON, a catalog definition
 * and the in-memory struct. A channel starts either from fromJson, which fills gaps with defaults,
 * or from fromDefinition, which copies the catalog's recommendations and the caller's end points.
 * copyWith then replaces the editable part, and toJson writes the whole channel back. Two values
 * are stored under two keys each, and fromJson accepts either key, so reading and writing have to
 * be changed together.
 */
#include "core/enterprise_catalog/enterprise_channel_instance.h"

#include "core/enterprise_catalog/enterprise_value_readers.h"
#include "core/json/lenient.h"
#include "core/json/numbers.h"

namespace taliro {

namespace {

using enterprise::isTrue;
using enterprise::jsonList;
using enterprise::notFalse;
using enterprise::text;

QStringList trimmedTexts(const JsonObject& map, std::string_view key)
{
    return enterprise::trimmedTexts(map, key, QStringLiteral("通道字段 "));
}

// A number truncated (held at the 64-bit range), else the text form parsed as a decimal
// integer ("0x10", "1e3" and "2.0" are none), else 0.
qint64 integer(const JsonObject& map, std::string_view key)
{
    const JsonValue& value = field(map, key);
    if (enterprise::isNumber(value))
        return intValue(value);
    // Text such as "45" gives 45 and "soon" gives 0; fromJson relies on that 0 to mean that no
    // usable time was given.
    return parseWholeNumber(QStringView(enterprise::textForm(value))).value_or(0);
}

// Reads a duration from free text: the first run of digits is the amount and a unit word anywhere
// in the text scales it to minutes. "2 hours" gives 120, "3天" gives 4320 and "30 min" stays 30.
qint64 slaMinutes(const QString& text)
{
    qsizetype start = 0;
    // Compares with the plain digits 0 to 9, so digits of other scripts are passed over like
    // letters.
    while (start < text.size() && !(text[start] >= u'0' && text[start] <= u'9'))
        ++start;
    // Text without a number, such as "as soon as possible", yields 0 minutes.
    if (start == text.size())
        return 0;
    qsizetype end = start;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    const qint64 n = parseWholeNumber(QStringView(text).mid(start, end - start)).value_or(0);
    const QString lower = text.toLower();
    // Only the Latin unit words need the lower-cased copy; the Chinese ones have no case and are
    // looked up in the original text.
    if (lower.contains(QLatin1String("hour")) || text.contains(QStringLiteral("小时")))
        return enterprise::saturatingMultiply(n, 60);
    if (lower.contains(QLatin1String("day")) || text.contains(QStringLiteral("天")))
        return enterprise::saturatingMultiply(n, 1440);
    // No hour or day word was found, so the number is taken as minutes already.
    return n;
}

}  // namespace

EnterpriseChannelInstance EnterpriseChannelInstance::fromJson(const JsonObject& map)
{
    EnterpriseChannelInstance c;
    c.id = text(map, "id");
    c.sourceNodeId = text(map, "sourceNodeId");
    c.targetNodeId = text(map, "targetNodeId");
    c.sourcePort = text(map, "sourcePort", QStringLiteral("right"));
    c.targetPort = text(map, "targetPort", QStringLiteral("left"));
    // templateCode is the second key for the same id; toJson writes both with one value.
    c.channelCatalogId = text(map, "channelCatalogId", text(map, "templateCode"));
    c.catalogVersion = text(map, "catalogVersion");
    // "category" is accepted on reading only. toJson writes the value back as "categoryId", so a
    // channel read from the other key changes key once saved.
    c.categoryId = text(map, "categoryId", text(map, "category"));
    c.label = text(map, "label", QStringLiteral("业务通道"));
    c.color = text(map, "color", QLatin1String(architecture_palette::kDataChannel));
    c.arrowType = text(map, "arrowType", QStringLiteral("forward"));
    c.cardinality = text(map, "cardinality", QStringLiteral("one_to_one"));
    c.routingMode = text(map, "routingMode", QStringLiteral("direct"));
    c.triggerType = text(map, "triggerType", QStringLiteral("manual"));
    c.capabilities = trimmedTexts(map, "capabilities");
    c.payloadTypes = trimmedTexts(map, "payloadTypes");
    c.forwardAction = text(map, "forwardAction");
    c.returnAction = text(map, "returnAction");
    c.flowItems = trimmedTexts(map, "flowItems");
    c.requiredFields = trimmedTexts(map, "requiredFields");
    c.permissions = trimmedTexts(map, "permissions");
    // The fallback here is "low", whereas a catalog definition without a risk level reads as
    // "normal"; a channel made by fromDefinition therefore carries "normal" in that case.
    c.riskLevel = text(map, "riskLevel", QStringLiteral("low"));
    c.requiresResponse = isTrue(map, "requiresResponse");
    c.acknowledgmentRequired = isTrue(map, "acknowledgmentRequired");
    c.rejectionAllowed = isTrue(map, "rejectionAllowed");
    c.reviewRequired = isTrue(map, "reviewRequired");
    c.responseSlaMinutes = integer(map, "responseSlaMinutes");
    // Zero, negative and unreadable values all make timeoutMinutes count instead: 0 with a
    // timeoutMinutes of 30 gives 30. That second value is taken as it is, so with neither key
    // present the result is 0. The completion time has no such second key.
    if (c.responseSlaMinutes < 1)
        c.responseSlaMinutes = integer(map, "timeoutMinutes");
    c.completionSlaMinutes = integer(map, "completionSlaMinutes");
    c.timeoutAction = text(map, "timeoutAction");
    c.escalationEnabled = isTrue(map, "escalationEnabled");
    c.escalationRoleIds = trimmedTexts(map, "escalationRoleIds");
    c.dataMaskingEnabled = isTrue(map, "dataMaskingEnabled");
    // This switch and auditEnabled are read with notFalse, the other switches with isTrue. Keep
    // each on its own helper, or stored channels would read differently.
    c.tenantIsolated = notFalse(map, "tenantIsolated");
    c.auditEnabled = notFalse(map, "auditEnabled");
    c.automationEnabled = isTrue(map, "automationEnabled");
    c.humanFinalConfirmation = isTrue(map, "humanFinalConfirmation");
    return c;
}

// Fields not assigned here, such as cardinality, permissions and the escalation settings, keep the
// struct's defaults. The definition is only read during the call, and its strings and lists are
// copied, so the new channel does not follow later changes to it.
EnterpriseChannelInstance EnterpriseChannelInstance::fromDefinition(const DefinitionArguments& a)
{
    const EnterpriseChannelDefinition& d = a.definition;
    EnterpriseChannelInstance c;
    c.id = a.id;
    c.sourceNodeId = a.sourceNodeId;
    c.targetNodeId = a.targetNodeId;
    c.sourcePort = a.sourcePort;
    c.targetPort = a.targetPort;
    c.channelCatalogId = d.id;
    // Comes from the caller because a definition does not know which catalog version it belongs
    // to.
    c.catalogVersion = a.catalogVersion;
    c.categoryId = d.category_id;
    c.label = d.display_name;
    c.color = a.color;
    c.arrowType = d.default_arrow;
    c.capabilities = d.capabilities;
    c.payloadTypes = d.payload_types;
    c.riskLevel = d.risk_level;
    c.requiresResponse = d.requires_response;
    // The catalog has a single flag for both, so a definition that requires a response also asks
    // for an acknowledgment.
    c.acknowledgmentRequired = d.requires_response;
    // The definition's text is turned into a number here: a default_sla of "4 hours" is stored as
    // 240.
    c.responseSlaMinutes = slaMinutes(d.default_sla);
    // Only the exact value "high" switches this on; any other level, including "High", leaves it
    // off.
    c.humanFinalConfirmation = d.risk_level == QLatin1String("high");
    return c;
}

EnterpriseChannelInstance EnterpriseChannelInstance::copyWith(const EditableFields& fields) const
{
    EnterpriseChannelInstance c = *this;
    // Assigns just the EnterpriseChannelFields part of the copy, so members declared outside it
    // keep their values. The part is replaced as a whole, not merged: a caller changing one field
    // must pass the current values of the others too.
    static_cast<EnterpriseChannelFields&>(c) = fields;
    return c;
}

JsonObject EnterpriseChannelInstance::toJson() const
{
    JsonObject o;
    // Matches the 38 keys written below, from 36 fields of which two are written twice. Raise it
    // when adding a key, to avoid a regrowth.
    o.reserve(38);
    o["id"] = fromQString(id);
    o["sourceNodeId"] = fromQString(sourceNodeId);
    o["targetNodeId"] = fromQString(targetNodeId);
    o["sourcePort"] = fromQString(sourcePort);
    o["targetPort"] = fromQString(targetPort);
    o["channelCatalogId"] = fromQString(channelCatalogId);
    o["templateCode"] = fromQString(channelCatalogId);
    o["catalogVersion"] = fromQString(catalogVersion);
    o["categoryId"] = fromQString(categoryId);
    o["label"] = fromQString(label);
    o["color"] = fromQString(color);
    o["arrowType"] = fromQString(arrowType);
    o["cardinality"] = fromQString(cardinality);
    o["routingMode"] = fromQString(routingMode);
    o["triggerType"] = fromQString(triggerType);
    o["capabilities"] = jsonList(capabilities);
    o["payloadTypes"] = jsonList(payloadTypes);
    o["forwardAction"] = fromQString(forwardAction);
    o["returnAction"] = fromQString(returnAction);
    o["flowItems"] = jsonList(flowItems);
    o["requiredFields"] = jsonList(requiredFields);
    o["permissions"] = jsonList(permissions);
    o["riskLevel"] = fromQString(riskLevel);
    o["requiresResponse"] = requiresResponse;
    o["acknowledgmentRequired"] = acknowledgmentRequired;
    o["rejectionAllowed"] = rejectionAllowed;
    o["reviewRequired"] = reviewRequired;
    o["responseSlaMinutes"] = responseSlaMinutes;
    o["completionSlaMinutes"] = completionSlaMinutes;
    // Repeats the response time under the key that fromJson falls back to, so both keys agree in a
    // saved channel.
    o["timeoutMinutes"] = responseSlaMinutes;
    o["timeoutAction"] = fromQString(timeoutAction);
    o["escalationEnabled"] = escalationEnabled;
    o["escalationRoleIds"] = jsonList(escalationRoleIds);
    o["dataMaskingEnabled"] = dataMaskingEnabled;
    o["tenantIsolated"] = tenantIsolated;
    o["auditEnabled"] = auditEnabled;
    o["automationEnabled"] = automationEnabled;
    o["humanFinalConfirmation"] = humanFinalConfirmation;
    return o;
}

}  // namespace taliro
