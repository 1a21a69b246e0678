#pragma once

// What the gateway's administration answer ("/v1/admin/bootstrap") holds: the enterprise's
// wallet, usage, agents, grants, policies, recharge requests and the caller's scope codes.

#include "core/json/json.h"

#include <QStringList>

#include <vector>

namespace taliro {

struct AiAdminSnapshot
{
    JsonObject wallet;
    std::vector<JsonObject> agents;
    std::vector<JsonObject> usage;
    JsonObject usageSummary;
    std::vector<JsonObject> auditEvents;
    std::vector<JsonObject> userGrants;
    std::vector<JsonObject> subjectGrants;
    std::vector<JsonObject> userPolicies;
    std::vector<JsonObject> rechargeRequests;
    QStringList scopes;

    // Lenient: a value that is not an object reads as {}, lists keep only their non-empty
    // objects, scopes are trimmed texts without empty ones.
    static AiAdminSnapshot fromJson(const JsonObject& answer);
    // The same, taking the answer's records over instead of copying them. The grants and
    // policies stay in the answer's own memory (see recordStorage); the records a view copies
    // around (wallet, agents, usage and its summary, audit events, recharge requests) move to
    // the default heap, so no copy of them keeps a whole answer alive.
    static AiAdminSnapshot fromJson(JsonObject&& answer);
    // Memory for an answer to be read by fromJson: one growing arena, released at once when
    // the last record in it goes (an answer holds tens of thousands of grants). Its blocks come
    // from `blocks` (recordBlocks) when given, else from the heap.
    static boost::json::storage_ptr recordStorage(boost::json::storage_ptr blocks = {});
    // Blocks for the arenas of one reader's successive answers: the blocks of an arena that is
    // gone are kept (a few tens of MiB at most) and handed to the next one, so each reload
    // writes into memory already in use instead of fresh pages. Freed with the last arena and
    // the reader.
    static boost::json::storage_ptr recordBlocks();
    bool hasScope(const QString& scope) const { return scopes.contains(scope); }
};

namespace ai_json {

// The value as an object; {} for anything else.
JsonObject objectOf(const JsonValue& value);
// The non-empty objects of a list; nothing for anything else.
std::vector<JsonObject> nonEmptyObjects(const JsonValue& value);
// The same, moving the objects out of `value`.
std::vector<JsonObject> takeNonEmptyObjects(JsonValue& value);

}  // namespace ai_json

}  // namespace taliro
