#pragma once

// The typed form of one tenant's architecture document: departments, positions ("nodes"),
// channels ("edges"), the audit trail and the stored version.

#include "core/json/json.h"

#include <optional>
#include <vector>

namespace taliro {

using JsonObjectList = std::vector<JsonObject>;

struct EnterpriseArchitectureSnapshot
{
    qint64 version = 1;
    JsonObjectList departments;
    JsonObjectList nodes;
    JsonObjectList edges;
    JsonObjectList auditTrail;

    // Reads a document: "version" as an integer (1 when absent or null; a present value that is
    // not a number throws EnterpriseFormatException) and the objects of the four lists (other
    // elements skipped). The records are copies, not shared with `map`.
    static EnterpriseArchitectureSnapshot fromJson(const JsonObject& map);

    // The document a write's reply carries (a rollback's reply, a confirmed draft's
    // "architecture", a commit's answer), read as fromJson reads it. A value that is not an
    // object, or an object without any of the document's keys ("version", "departments",
    // "nodes", "edges", "auditTrail" with a value other than null), carries no document: it
    // throws EnterpriseFormatException "服务器未返回架构文档", so a reply such as {} can never
    // pass for a stored empty document.
    static EnterpriseArchitectureSnapshot fromReply(const JsonObject& reply);
    static EnterpriseArchitectureSnapshot fromReply(const JsonValue& reply);

    // "version", "departments", "nodes", "edges", "auditTrail", and "expectedVersion" last when
    // given.
    JsonObject toJson(std::optional<qint64> expectedVersion = std::nullopt) const;
};

}  // namespace taliro
