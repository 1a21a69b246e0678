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

boost::json::storage_ptr AiAdminSnapshot::recordStorage()
{
    return boost::json::make_shared_resource<boost::json::monotonic_resource>();
}

AiAdminSnapshot AiAdminSnapshot::fromJson(JsonObject&& answer)
{
    using namespace ai_json;
    const auto take = [&answer](std::string_view key) {
        const auto found = answer.find(key);
        return found == answer.end() ? std::vector<JsonObject>{} : takeNonEmptyObjects(found->value());
    };
    // Records on the default heap: taken over when they are there already, else copied.
    const bool ownHeap = answer.storage().get() == boost::json::storage_ptr().get();
    const auto onHeap = [ownHeap](std::vector<JsonObject> records) {
        if (ownHeap)
            return records;
        // (An assignment would keep the target's memory: new objects are made instead.)
        std::vector<JsonObject> copies;
        copies.reserve(records.size());
        for (const JsonObject& record : records)
            copies.emplace_back(record, boost::json::storage_ptr());
        return copies;
    };
    const auto objectOnHeap = [](const JsonValue& value) {
        const JsonObject* object = value.if_object();
        return object ? JsonObject(*object, boost::json::storage_ptr()) : JsonObject();
    };
    AiAdminSnapshot snapshot;
    snapshot.wallet = objectOnHeap(field(answer, "wallet"));
    snapshot.agents = onHeap(take("agents"));
    snapshot.usage = onHeap(take("usage"));
    snapshot.usageSummary = objectOnHeap(field(answer, "usageSummary"));
    snapshot.auditEvents = onHeap(take("auditEvents"));
    snapshot.userGrants = take("userGrants");
    snapshot.subjectGrants = take("subjectGrants");
    snapshot.userPolicies = take("userPolicies");
    snapshot.rechargeRequests = onHeap(take("rechargeRequests"));
    snapshot.scopes = strings(field(answer, "scopes"));
    return snapshot;
}

}  // namespace taliro
