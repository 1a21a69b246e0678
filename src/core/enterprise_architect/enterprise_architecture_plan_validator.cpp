/*
 * Checks a plan against a catalog copy and the ids already in use, gathering findings in a result
 * instead of stopping at the first. Plan-wide fields come first, then one pass over the operations
 * in list order, then a second pass over their dependencies. The first pass fills two sets,
 * operation ids seen and entity ids known, that later checks look up. As a result a relation may
 * only name an entity created earlier in the list, while a dependency may point forward.
 */
#include "core/enterprise_architect/enterprise_architecture_plan_validator.h"

#include "core/enterprise_catalog/enterprise_value_readers.h"
#include "core/json/lenient.h"

#include <array>
#include <functional>

namespace taliro {

namespace {

// These two action ids have parameter rules of their own in validate(). Any other action found in
// the catalog is still checked against its schema, but also reported as executor_not_implemented.
const QString kEntityCreate = QStringLiteral("entity.create");
const QString kRelationCreate = QStringLiteral("relation.create");

bool isPlanMode(const QString& mode)
{
    return mode == QLatin1String("advisor") || mode == QLatin1String("collab")
        || mode == QLatin1String("builder");
}

bool isEntityType(const QString& type)
{
    // Built once, on the first call. The match is exact and case-sensitive, so "Team" is not a
    // registered type.
    static const std::array<QLatin1String, 6> kTypes
        = {QLatin1String("department"), QLatin1String("position"), QLatin1String("team"),
           QLatin1String("project"),    QLatin1String("system"),   QLatin1String("ai_agent")};
    for (const auto& known : kTypes) {
        if (type == known)
            return true;
    }
    return false;
}

bool isPort(const QString& port)
{
    return port == QLatin1String("top") || port == QLatin1String("right")
        || port == QLatin1String("bottom") || port == QLatin1String("left");
}

// A parameter as text: its text form trimmed; absent or null gives the empty text.
QString parameterText(const JsonObject& parameters, std::string_view name)
{
    return textValue(field(parameters, name));
}

using Report = std::function<void(const char* code, QString message)>;

// The parameters of an operation against its action's schema: "required" names, and with
// "additionalProperties" false, only the "properties" names.
void validateParameters(const EnterpriseActionDefinition& action,
                        const EnterpriseArchitectureOperation& operation, const Report& report)
{
    const JsonObject& schema = action.parameters_schema;
    const JsonObject& parameters = operation.parameters;

    const JsonValue& required = field(schema, "required");
    // An absent or null "required" means that no parameter is mandatory. Any other value that is
    // not an array is a broken catalog entry rather than a bad plan, so it throws instead of
    // adding a finding.
    if (!required.is_null()) {
        const auto* names = required.if_array();
        if (!names) {
            throw EnterpriseFormatException(QStringLiteral("动作 ") + action.id
                                            + QStringLiteral(" 的参数定义 required 必须是列表"));
        }
        // Names already handled, so a schema that lists the same name twice yields one finding for
        // it, not two.
        QStringList seen;
        for (const auto& element : *names) {
            const QString name = enterprise::textForm(element);
            if (seen.contains(name))
                continue;
            seen.append(name);
            const std::string key = name.toStdString();
            const JsonValue& value = field(parameters, key);
            // Missing means absent, null or a string of nothing but whitespace. Values such as 0,
            // false or an empty list count as present.
            const bool missing = value.is_null()
                || (value.is_string() && toQString(value.get_string()).trimmed().isEmpty());
            if (missing)
                report("parameter.required", QStringLiteral("缺少必填参数：") + name);
        }
    }

    const JsonValue& additional = field(schema, "additionalProperties");
    const auto* properties = field(schema, "properties").if_object();
    // Unknown names are looked for only when "additionalProperties" is literally false and
    // "properties" is an object. With true, or with the key absent, extra parameters pass without
    // a finding.
    if (additional.is_bool() && !additional.get_bool() && properties) {
        for (const auto& entry : parameters) {
            if (!properties->contains(entry.key()))
                report("parameter.unknown",
                       QStringLiteral("动作参数未登记：") + toQString(entry.key()));
        }
    }
}

}  // namespace

EnterpriseArchitecturePlanValidator::EnterpriseArchitecturePlanValidator(
    EnterpriseCatalogSnapshot catalog)
    : m_catalog(std::move(catalog))
{ }

// Runs each rule independently, so one faulty operation can produce several findings. Their order
// follows the order of the checks below, with the dependency findings after those of all
// operations.
EnterprisePlanValidationResult
EnterpriseArchitecturePlanValidator::validate(const EnterpriseArchitecturePlan& plan,
                                              const QSet<QString>& existingIds) const
{
    EnterprisePlanValidationResult result;
    auto& issues = result.issues;
    // Holds a reference to the local result, so it must not outlive this call. The code is read as
    // Latin-1, while the message may hold any text.
    const Report report = [&issues](const char* code, QString message) {
        issues.push_back({QString::fromLatin1(code), std::move(message)});
    };

    if (plan.protocol_version != QLatin1String("1.0"))
        report("protocol.unsupported", QStringLiteral("仅支持 ArchitecturePlan 1.0"));
    if (plan.plan_id.isEmpty())
        report("plan.id_required", QStringLiteral("plan_id 不能为空"));
    if (plan.catalog_version != m_catalog.manifest.catalog_version) {
        report("catalog.version_mismatch",
               QStringLiteral("计划词典版本 ") + plan.catalog_version + QStringLiteral(" 与本机 ")
                   + m_catalog.manifest.catalog_version + QStringLiteral(" 不一致"));
    }
    if (!isPlanMode(plan.mode))
        report("plan.mode_invalid", QStringLiteral("不支持的规划模式 ") + plan.mode);
    if (plan.summary.isEmpty())
        report("plan.summary_required", QStringLiteral("summary 不能为空"));
    if (plan.operations.empty())
        report("plan.operations_required", QStringLiteral("计划至少需要一个操作"));

    QSet<QString> seenOperationIds;
    // Starts as a copy of the caller's ids and grows with each new temp_id, so relations can refer
    // to canvas entities and to entities of this plan alike.
    QSet<QString> knownEntityIds = existingIds;
    seenOperationIds.reserve(static_cast<qsizetype>(plan.operations.size()));
    knownEntityIds.reserve(existingIds.size() + static_cast<qsizetype>(plan.operations.size()));

    for (const auto& operation : plan.operations) {
        if (!operation.operation_id.isEmpty()) {
            // Each repetition is reported: three operations sharing one id give two findings. An
            // empty id never enters the set, so a dependency on an empty id is reported as
            // missing.
            if (seenOperationIds.contains(operation.operation_id))
                report("operation.duplicate", QStringLiteral("operation_id 重复"));
            else
                seenOperationIds.insert(operation.operation_id);
        } else {
            report("operation.id_required", QStringLiteral("operation_id 不能为空"));
        }
        if (operation.rationale.isEmpty())
            report("operation.rationale_required", QStringLiteral("必须说明操作依据"));
        // Written as a negated range so that NaN is rejected too: both comparisons are false for
        // it, and the negation makes that a finding. The bounds 0 and 1 pass, 1.2 does not.
        if (!(operation.confidence >= 0 && operation.confidence <= 1))
            report("operation.confidence_invalid", QStringLiteral("confidence 必须在 0 到 1 之间"));

        const EnterpriseActionDefinition* action = m_catalog.actions.find(operation.action_id);
        if (!action) {
            report("action.unknown",
                   QStringLiteral("动作 ") + operation.action_id
                       + QStringLiteral(" 未登记，禁止执行"));
            // Without a definition there is no schema or risk level to check against. The
            // operation id was already recorded above, so operations that depend on this one do
            // not get a dependency.missing as well.
            continue;
        }
        const bool isEntityCreate = operation.action_id == kEntityCreate;
        const bool isRelationCreate = operation.action_id == kRelationCreate;
        // No continue here: the confirmation and schema checks below still apply to a catalog
        // action that is neither of the two creations.
        if (!isEntityCreate && !isRelationCreate) {
            report("executor_not_implemented",
                   QStringLiteral("动作 ") + operation.action_id
                       + QStringLiteral(" 尚未接入安全执行器"));
        }
        // Either condition is enough, so a low-risk action marked "explicit" needs the flag just
        // as a high-risk one does.
        if ((action->confirmation == QLatin1String("explicit")
             || action->risk_level == QLatin1String("high"))
            && !operation.requires_confirmation) {
            report("confirmation.required",
                   QStringLiteral("动作 ") + operation.action_id
                       + QStringLiteral(" 必须声明人工确认"));
        }
        // Comes before the specific rules, so an absent temp_id can appear twice: as
        // parameter.required if the schema demands it, and as entity.temp_id_required below.
        validateParameters(*action, operation, report);

        const JsonObject& p = operation.parameters;
        if (isEntityCreate) {
            const QString tempId = parameterText(p, "temp_id");
            const QString type = parameterText(p, "entity_type_id");
            if (!tempId.isEmpty()) {
                // A clash with a canvas entity and a clash with an earlier creation are treated
                // alike. A new id is recorded even if the type or role is then rejected, which
                // spares later relations a follow-up finding. With "a" on the canvas, creating "b"
                // and then relating a to b passes; in the reverse order the relation gets
                // relation.target_missing.
                if (knownEntityIds.contains(tempId))
                    report("entity.id_conflict", QStringLiteral("实体ID重复：") + tempId);
                else
                    knownEntityIds.insert(tempId);
            } else {
                report("entity.temp_id_required", QStringLiteral("创建实体必须提供 temp_id"));
            }
            if (!isEntityType(type))
                report("entity.type_unknown", QStringLiteral("实体类型未登记：") + type);
            if (type == QLatin1String("position")) {
                const QString roleId = parameterText(p, "role_catalog_id");
                if (roleId.isEmpty() || !m_catalog.roles.contains(roleId))
                    report("role.unknown", QStringLiteral("岗位词典ID不存在：") + roleId);
            }
        } else if (isRelationCreate) {
            const QString channelId = parameterText(p, "channel_catalog_id");
            const QString source = parameterText(p, "source_entity_id");
            const QString target = parameterText(p, "target_entity_id");
            const QString sourcePort = parameterText(p, "source_port");
            const QString targetPort = parameterText(p, "target_port");
            // Stays null for an unknown channel, which also switches off the port comparison
            // further down.
            const EnterpriseChannelDefinition* channel = m_catalog.channels.find(channelId);
            if (!channel)
                report("channel.unknown", QStringLiteral("通道词典ID不存在：") + channelId);
            if (!knownEntityIds.contains(source))
                report("relation.source_missing", QStringLiteral("起点不存在：") + source);
            if (!knownEntityIds.contains(target))
                report("relation.target_missing", QStringLiteral("终点不存在：") + target);
            // Two blank endpoints are equal but not a loop, hence the test for an empty source.
            if (!source.isEmpty() && source == target)
                report("relation.self_loop", QStringLiteral("禁止节点连接自身"));
            if (!isPort(sourcePort) || !isPort(targetPort))
                report("relation.port_invalid", QStringLiteral("通道端口必须是四个登记端口之一"));
            // Both ports must be recommended, each in its own list. If a channel recommends
            // "right" as source and "left" as target, right → left passes and right → top gives
            // one finding.
            if (channel
                && !(channel->recommended_source_ports.contains(sourcePort)
                     && channel->recommended_target_ports.contains(targetPort))) {
                report("relation.channel_port_mismatch",
                       QStringLiteral("通道 ") + channelId + QStringLiteral(" 不支持 ") + sourcePort
                           + QStringLiteral(" → ") + targetPort);
            }
        }
    }

    // Needs a pass of its own because the id set is complete only now; checking inside the first
    // loop would reject a dependency on a later operation. An operation that names its own
    // non-empty id gets only dependency.self.
    for (const auto& operation : plan.operations) {
        for (const QString& dependency : operation.depends_on) {
            if (!seenOperationIds.contains(dependency))
                report("dependency.missing", QStringLiteral("依赖操作不存在：") + dependency);
            if (dependency == operation.operation_id)
                report("dependency.self", QStringLiteral("操作不能依赖自身"));
        }
    }
    return result;
}

}  // namespace taliro
