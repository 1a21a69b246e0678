#include "core/ai/ai_admin_snapshot.h"

#include "core/ai/ai_service.h"
#include "core/json/lenient.h"

namespace taliro {

namespace ai_json {

JsonObject objectOf(const JsonValue& value)
{
    if (const JsonObject* object = value.if_object())
        return *object;
    return {};
}

std::vector<JsonObject> nonEmptyObjects(const JsonValue& value)
{
    std::vector<JsonObject> out;
    if (const JsonArray* list = value.if_array()) {
        out.reserve(list->size());
        for (const JsonValue& item : *list) {
            if (const JsonObject* object = item.if_object(); object && !object->empty())
                out.push_back(*object);
        }
    }
    return out;
}

}  // namespace ai_json

AiAdminSnapshot AiAdminSnapshot::fromJson(const JsonObject& answer)
{
    using namespace ai_json;
    AiAdminSnapshot snapshot;
    snapshot.wallet = objectOf(field(answer, "wallet"));
    snapshot.agents = nonEmptyObjects(field(answer, "agents"));
    snapshot.usage = nonEmptyObjects(field(answer, "usage"));
    snapshot.usageSummary = objectOf(field(answer, "usageSummary"));
    snapshot.auditEvents = nonEmptyObjects(field(answer, "auditEvents"));
    snapshot.userGrants = nonEmptyObjects(field(answer, "userGrants"));
    snapshot.subjectGrants = nonEmptyObjects(field(answer, "subjectGrants"));
    snapshot.userPolicies = nonEmptyObjects(field(answer, "userPolicies"));
    snapshot.rechargeRequests = nonEmptyObjects(field(answer, "rechargeRequests"));
    snapshot.scopes = strings(field(answer, "scopes"));
    return snapshot;
}

}  // namespace taliro
