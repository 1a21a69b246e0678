#include "core/enterprise_architect/enterprise_architecture_snapshot.h"

#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/json/lenient.h"

namespace taliro {

namespace {

JsonArray toArray(const JsonObjectList& list)
{
    JsonArray out;
    out.reserve(list.size());
    for (const auto& record : list)
        out.emplace_back(record);
    return out;
}

}  // namespace

JsonObjectList enterpriseObjectList(const JsonValue& value)
{
    JsonObjectList out;
    if (const auto* list = value.if_array()) {
        out.reserve(list->size());
        for (const auto& element : *list) {
            if (const auto* record = element.if_object())
                out.push_back(*record);
        }
    }
    return out;
}

EnterpriseArchitectureSnapshot EnterpriseArchitectureSnapshot::fromJson(const JsonObject& map)
{
    EnterpriseArchitectureSnapshot snapshot;
    const JsonValue& version = field(map, "version");
    if (version.is_int64() || version.is_uint64() || version.is_double()) {
        snapshot.version = intValue(version);
    } else if (!version.is_null()) {
        throw EnterpriseFormatException(QStringLiteral("架构文档的版本号不是数字：") +
                                        QString::fromStdString(textForm(version)));
    }
    snapshot.departments = enterpriseObjectList(field(map, "departments"));
    snapshot.nodes = enterpriseObjectList(field(map, "nodes"));
    snapshot.edges = enterpriseObjectList(field(map, "edges"));
    snapshot.auditTrail = enterpriseObjectList(field(map, "auditTrail"));
    return snapshot;
}

JsonObject EnterpriseArchitectureSnapshot::toJson(std::optional<qint64> expectedVersion) const
{
    JsonObject out;
    out.reserve(6);
    out["version"] = version;
    out["departments"] = toArray(departments);
    out["nodes"] = toArray(nodes);
    out["edges"] = toArray(edges);
    out["auditTrail"] = toArray(auditTrail);
    if (expectedVersion)
        out["expectedVersion"] = *expectedVersion;
    return out;
}

}  // namespace taliro
