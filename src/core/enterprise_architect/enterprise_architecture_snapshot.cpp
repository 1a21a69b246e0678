/*
 * Converts the architecture document between JSON and its typed form. Both fromReply overloads
 * lead to fromJson, but only after the reply has shown that it carries a document; toJson goes the
 * other way.
 */
#include "core/enterprise_architect/enterprise_architecture_snapshot.h"

#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/enterprise_catalog/enterprise_value_readers.h"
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

[[noreturn]] void throwNoDocument()
{
    throw EnterpriseFormatException(QStringLiteral("服务器未返回架构文档"));
}

}  // namespace

EnterpriseArchitectureSnapshot EnterpriseArchitectureSnapshot::fromJson(const JsonObject& map)
{
    EnterpriseArchitectureSnapshot snapshot;
    const JsonValue& version = field(map, "version");
    if (enterprise::isNumber(version)) {
        snapshot.version = intValue(version);
    } else if (!version.is_null()) {
        throw EnterpriseFormatException(QStringLiteral("架构文档的版本号不是数字：")
                                        + textOf(version));
    }
    snapshot.departments = enterprise::objectsOf(arrayOrNull(field(map, "departments")));
    snapshot.nodes = enterprise::objectsOf(arrayOrNull(field(map, "nodes")));
    snapshot.edges = enterprise::objectsOf(arrayOrNull(field(map, "edges")));
    snapshot.auditTrail = enterprise::objectsOf(arrayOrNull(field(map, "auditTrail")));
    return snapshot;
}

EnterpriseArchitectureSnapshot EnterpriseArchitectureSnapshot::fromReply(const JsonObject& reply)
{
    // One non-null key is enough: {"version": 3} reads as version 3 with four empty lists, while
    // {"nodes": null} throws.
    for (const char* key : {"version", "departments", "nodes", "edges", "auditTrail"}) {
        if (!field(reply, key).is_null())
            return fromJson(reply);
    }
    throwNoDocument();
}

EnterpriseArchitectureSnapshot EnterpriseArchitectureSnapshot::fromReply(const JsonValue& reply)
{
    // Null, text, numbers and lists all end in the same exception as an object without document
    // keys.
    if (const JsonObject* object = reply.if_object())
        return fromReply(*object);
    throwNoDocument();
}

JsonObject EnterpriseArchitectureSnapshot::toJson(std::optional<qint64> expectedVersion) const
{
    JsonObject out;
    // Room for the five fixed keys and the optional sixth.
    out.reserve(6);
    out["version"] = version;
    out["departments"] = toArray(departments);
    out["nodes"] = toArray(nodes);
    out["edges"] = toArray(edges);
    out["auditTrail"] = toArray(auditTrail);
    // Tests whether a version was given, not its value, so an expected version of 0 is still
    // written.
    if (expectedVersion)
        out["expectedVersion"] = *expectedVersion;
    return out;
}

}  // namespace taliro
