/*
 * Converts architecture plans and their operations between JSON and plain structs. Reading takes
 * texts leniently but throws on a list field or a confidence of the wrong type, and one bad
 * operation fails the whole plan. Writing puts each field under the key it is read from, so a plan
 * can be stored and read again. Ids, modes and action names are not checked against anything here.
 */
#include "core/enterprise_architect/enterprise_architecture_plan.h"

#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/enterprise_catalog/enterprise_value_readers.h"
#include "core/json/lenient.h"

namespace taliro {

namespace {

using enterprise::isTrue;
using enterprise::jsonList;

// Starts the error texts for this document; it is also handed to the shared list readers.
const QString kOwner = QStringLiteral("ArchitecturePlan 字段 ");

QString text(const JsonObject& map, std::string_view key)
{
    return textValue(field(map, key));
}

QStringList textList(const JsonObject& map, std::string_view key)
{
    return enterprise::trimmedTexts(map, key, kOwner);
}

}  // namespace

EnterpriseArchitectureOperation EnterpriseArchitectureOperation::fromJson(const JsonObject& map)
{
    EnterpriseArchitectureOperation op;
    op.operation_id = text(map, "operation_id");
    op.action_id = text(map, "action_id");
    // Parameters that are not a map are dropped without an error, and the operation keeps an empty
    // map.
    if (const auto* parameters = field(map, "parameters").if_object())
        op.parameters = *parameters;
    op.rationale = text(map, "rationale");
    // Missing or null leaves the member's default of -1, and toJson writes that -1 out as a
    // number. Any other value that is no number throws.
    const JsonValue& confidence = field(map, "confidence");
    if (enterprise::isNumber(confidence))
        op.confidence = confidence.to_number<double>();
    else if (!confidence.is_null())
        throw EnterpriseFormatException(kOwner + QStringLiteral("confidence 必须是数字"));
    op.depends_on = textList(map, "depends_on");
    op.requires_confirmation = isTrue(map, "requires_confirmation");
    return op;
}

JsonObject EnterpriseArchitectureOperation::toJson() const
{
    JsonObject out;
    out.reserve(7);
    out["operation_id"] = fromQString(operation_id);
    out["action_id"] = fromQString(action_id);
    out["parameters"] = parameters;
    out["rationale"] = fromQString(rationale);
    out["confidence"] = confidence;
    out["depends_on"] = jsonList(depends_on);
    out["requires_confirmation"] = requires_confirmation;
    return out;
}

EnterpriseArchitecturePlan EnterpriseArchitecturePlan::fromJson(const JsonObject& map)
{
    EnterpriseArchitecturePlan plan;
    plan.protocol_version = text(map, "protocol_version");
    plan.plan_id = text(map, "plan_id");
    plan.catalog_version = text(map, "catalog_version");
    plan.mode = text(map, "mode");
    plan.summary = text(map, "summary");
    plan.assumptions = textList(map, "assumptions");
    plan.unresolved_questions = textList(map, "unresolved_questions");
    // Elements that are no maps are skipped, so [{...}, 5, {...}] gives two operations. The order
    // of the rest is kept, which matters because an operation may refer to the temporary id of an
    // earlier one.
    if (const auto* list = enterprise::optionalList(map, "operations", kOwner)) {
        plan.operations.reserve(list->size());
        for (const auto& element : *list) {
            if (const auto* operation = element.if_object())
                plan.operations.push_back(EnterpriseArchitectureOperation::fromJson(*operation));
        }
    }
    plan.expected_outcomes = textList(map, "expected_outcomes");
    plan.risk_summary = textList(map, "risk_summary");
    return plan;
}

JsonObject EnterpriseArchitecturePlan::toJson() const
{
    JsonObject out;
    // Matches the number of keys written below; raise it along with a new key to avoid a second
    // allocation.
    out.reserve(10);
    out["protocol_version"] = fromQString(protocol_version);
    out["plan_id"] = fromQString(plan_id);
    out["catalog_version"] = fromQString(catalog_version);
    out["mode"] = fromQString(mode);
    out["summary"] = fromQString(summary);
    out["assumptions"] = jsonList(assumptions);
    out["unresolved_questions"] = jsonList(unresolved_questions);
    JsonArray ops;
    ops.reserve(operations.size());
    for (const auto& operation : operations)
        ops.emplace_back(operation.toJson());
    out["operations"] = std::move(ops);
    out["expected_outcomes"] = jsonList(expected_outcomes);
    out["risk_summary"] = jsonList(risk_summary);
    return out;
}

}  // namespace taliro
