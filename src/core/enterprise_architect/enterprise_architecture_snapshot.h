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

    // "version", "departments", "nodes", "edges", "auditTrail", and "expectedVersion" last when
    // given.
    JsonObject toJson(std::optional<qint64> expectedVersion = std::nullopt) const;
};

}  // namespace taliro
