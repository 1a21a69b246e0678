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

std::vector<JsonObject> takeNonEmptyObjects(JsonValue& value)
{
    std::vector<JsonObject> out;
    if (JsonArray* list = value.if_array()) {
        out.reserve(list->size());
        for (JsonValue& item : *list) {
            if (JsonObject* object = item.if_object(); object && !object->empty())
                out.push_back(std::move(*object));
        }
    }
    return out;
}

}  // namespace ai_json

AiAdminSnapshot AiAdminSnapshot::fromJson(const JsonObject& answer)
{
    return fromJson(JsonObject(answer));
}

AiAdminSnapshot AiAdminSnapshot::fromJson(JsonObject&& answer)
{
    using namespace ai_json;
    const auto take = [&answer](std::string_view key) {
        const auto found = answer.find(key);
        return found == answer.end() ? std::vector<JsonObject>{} : takeNonEmptyObjects(found->value());
    };
    AiAdminSnapshot snapshot;
    snapshot.wallet = objectOf(field(answer, "wallet"));
    snapshot.agents = take("agents");
    snapshot.usage = take("usage");
    snapshot.usageSummary = objectOf(field(answer, "usageSummary"));
    snapshot.auditEvents = take("auditEvents");
    snapshot.userGrants = take("userGrants");
    snapshot.subjectGrants = take("subjectGrants");
    snapshot.userPolicies = take("userPolicies");
    snapshot.rechargeRequests = take("rechargeRequests");
    snapshot.scopes = strings(field(answer, "scopes"));
    return snapshot;
}

}  // namespace taliro
