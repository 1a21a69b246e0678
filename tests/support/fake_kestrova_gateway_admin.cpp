// The administration and platform routes of the fake gateway: state kept in memory that every
// write changes, so a reload shows what was saved.

#include "fake_kestrova_gateway.h"

#include <QTcpSocket>
#include <QUrl>

namespace taliro::testing {

namespace {

// Refusals in these routes put their text under "detail"; the HTTP status tells the kinds apart.
FakeResponse failure(int status, const char* text)
{
    return FakeResponse::json(status, JsonObject{{"detail", text}});
}

FakeResponse ok()
{
    return FakeResponse::json(200, JsonObject{{"ok", true}});
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// Trimming here makes " u1 " and "u1" the same key wherever entries are looked up or stored
// through this helper.
QString textAt(const JsonObject& object, std::string_view key)
{
    return textOf(field(object, key)).trimmed();
}

// Accepts the boolean true or the signed integer 1. Other forms, such as the text "true" or the
// double 1.0, count as false.
bool truthy(const JsonValue& value)
{
    return (value.is_bool() && value.get_bool()) || (value.is_int64() && value.get_int64() == 1);
}

// Takes a number in whichever form the JSON holds it. A double loses its fraction (12.9 gives 12),
// the text "50" gives 50, and text that is no whole number gives 0, which the amount checks below
// then refuse.
qint64 wholeAt(const JsonObject& object, std::string_view key)
{
    const JsonValue& value = field(object, key);
    if (value.is_int64())
        return value.get_int64();
    if (value.is_uint64())
        return qint64(value.get_uint64());
    if (value.is_double())
        return qint64(value.get_double());
    return textAt(object, key).toLongLong();
}

// The path's segments after `prefix`, each decoded.
QStringList segmentsAfter(const QString& path, const QString& prefix)
{
    // Splitting comes before decoding so that an encoded slash stays inside its segment: "x/a%2Fb"
    // gives "x" and "a/b". Empty parts are skipped, so a trailing slash changes nothing. The
    // prefix is cut by length without being compared, so the caller must already have matched the
    // path.
    QStringList out;
    for (const QString& part : path.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts))
        out.push_back(QUrl::fromPercentEncoding(part.toUtf8()));
    return out;
}

// Returns the first object whose fields all equal the given texts, or null. The stored side is
// read through textAt, the wanted side is compared as given. The pointer leads into the list
// itself, so writes through it are kept, but it must not be used after entries are added to or
// removed from that list.
JsonObject* findBy(JsonArray& list,
                   std::initializer_list<std::pair<std::string_view, QString>> keys)
{
    for (JsonValue& entry : list) {
        JsonObject* object = entry.if_object();
        if (!object)
            continue;
        bool all = true;
        for (const auto& [key, value] : keys)
            all = all && textAt(*object, key) == value;
        if (all)
            return object;
    }
    return nullptr;
}

// Finds the entry with these keys or appends one holding just the keys, so posting the same keys
// twice updates one entry instead of adding a second. The reference is good until the list next
// changes.
JsonObject& upsert(JsonArray& list,
                   std::initializer_list<std::pair<std::string_view, QString>> keys)
{
    if (JsonObject* found = findBy(list, keys))
        return *found;
    JsonObject created;
    for (const auto& [key, value] : keys)
        created[key] = fromQString(value);
    list.push_back(std::move(created));
    // The new object was moved into the list, so the caller must get the list's own element for
    // its later writes to be stored.
    return list.back().as_object();
}

// Works on copies, so the stored entries keep the field that the listing leaves out. Entries that
// are not objects are dropped.
JsonArray listWithout(const JsonArray& list, std::string_view key)
{
    JsonArray out;
    for (const JsonValue& entry : list) {
        if (const JsonObject* object = entry.if_object()) {
            JsonObject copy = *object;
            copy.erase(key);
            out.push_back(std::move(copy));
        }
    }
    return out;
}

// Keeps the first three and last four characters of a longer key: "abcdefghijkl" becomes
// "abc****ijkl". With four characters or fewer nothing of the key is shown.
QString maskOf(const QString& key)
{
    return key.size() <= 4 ? QStringLiteral("****")
                           : key.left(3) + QStringLiteral("****") + key.right(4);
}

}  // namespace

bool FakeKestrovaGateway::releaseHeld(int index)
{
    // With nothing held, even the default index 0 is out of range and gives false.
    if (index < 0 || index >= int(m_held.size()))
        return false;
    // The pair is copied out because the erase below destroys the held entry. Later entries then
    // move down by one, so repeated calls with index 0 answer in order of arrival.
    auto [socket, response] = m_held[size_t(index)];
    m_held.erase(m_held.begin() + index);
    // The client may have gone while its load was held: the QPointer is null once the socket is
    // deleted, and a closed connection is skipped. The result is still true, since it reports that
    // an entry was taken off the list, not that an answer was written.
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        writeResponse(socket, response);
    return true;
}

// Gives the named list inside m_admin, replacing an absent or non-array value with an empty array.
// Even a lookup can therefore add an empty list to the next bootstrap answer. Adding another key
// to m_admin may move its values, so fetch the reference again after that.
JsonArray& FakeKestrovaGateway::adminList(const char* key)
{
    JsonValue& slot = m_admin[key];
    if (!slot.is_array())
        slot = JsonArray();
    return slot.as_array();
}

// GET routes are settled first and compare the whole path; the writes follow and mostly look at
// the first segment alone. Bodies use camelCase names while the stored entries use snake_case, so
// each write maps the fields by hand.
FakeResponse FakeKestrovaGateway::adminOperation(const RecordedRequest& request)
{
    static const QString prefix = QStringLiteral("/v1/admin/");
    const QStringList parts = segmentsAfter(request.path, prefix);
    const QString head = parts.value(0);
    const JsonObject body = request.json();
    if (request.method == "GET") {
        // Comparing the whole list means "bootstrap/extra" does not match and ends in the 404
        // below.
        if (parts == QStringList{QStringLiteral("bootstrap")})
            return FakeResponse::json(200, m_admin);
        if (head == QLatin1String("audited-conversations") && parts.size() == 1)
            return FakeResponse::json(
                200, JsonObject{{"conversations", listWithout(m_audited, "messages")}});
        if (head == QLatin1String("audited-conversations") && parts.size() == 2) {
            JsonObject* found = findBy(m_audited, {{"id", parts[1]}});
            if (!found)
                return failure(404, "会话不存在");
            // Opening a conversation is itself audited, so this GET changes state and the next
            // bootstrap shows the event. An unknown id returns before this and leaves no trace.
            // The found pointer leads into m_audited, so growing a list in m_admin does not
            // disturb it.
            adminList("auditEvents")
                .push_back(JsonObject{{"action", "view_conversation"},
                                      {"conversation_id", fromQString(parts[1])},
                                      {"created_at", fromQString(nowText())}});
            return FakeResponse::json(200, JsonObject{{"conversation", *found}});
        }
        return failure(404, "not found");
    }
    // Checked before the route, so a PUT to an unknown administration path gets 405 and not 404.
    if (request.method != "POST")
        return failure(405, "method not allowed");

    if (head == QLatin1String("user-agent-grants")) {
        // User and agent together identify a grant; switching it off keeps the entry with its new
        // "enabled" value.
        JsonObject& grant
            = upsert(adminList("userGrants"),
                     {{"user_id", textAt(body, "userId")}, {"agent_id", textAt(body, "agentId")}});
        grant["enabled"] = field(body, "enabled");
        return ok();
    }
    if (head == QLatin1String("subject-agent-grants")) {
        // The subject's type is part of the key, so the same id under two types holds two separate
        // grants.
        JsonObject& grant = upsert(adminList("subjectGrants"),
                                   {{"subject_type", textAt(body, "subjectType")},
                                    {"subject_id", textAt(body, "subjectId")},
                                    {"agent_id", textAt(body, "agentId")}});
        grant["enabled"] = field(body, "enabled");
        return ok();
    }
    // One policy is kept per user, and every field is overwritten from the body, so the sender
    // must give the whole policy and not just what changed.
    if (head == QLatin1String("user-ai-policies")) {
        JsonObject& policy
            = upsert(adminList("userPolicies"), {{"user_id", textAt(body, "userId")}});
        policy["enabled"] = field(body, "enabled");
        policy["daily_limit"] = field(body, "dailyLimit");
        policy["monthly_limit"] = field(body, "monthlyLimit");
        policy["tools_enabled"] = field(body, "toolsEnabled");
        policy["computer_enabled"] = field(body, "computerEnabled");
        policy["files_enabled"] = field(body, "filesEnabled");
        return ok();
    }
    if (head == QLatin1String("enterprise-agent-grants")
        || head == QLatin1String("enterprise-agent-customizations")) {
        // Unlike the grants above, an unknown agent is refused and not created. Both routes share
        // this lookup and then write different fields, so saving a supplement leaves the
        // multiplier alone.
        JsonObject* agent = findBy(adminList("agents"), {{"id", textAt(body, "agentId")}});
        if (!agent)
            return failure(404, "智能体不存在");
        if (head == QLatin1String("enterprise-agent-grants")) {
            (*agent)["enterprise_enabled"] = field(body, "enabled");
            (*agent)["credit_multiplier"] = field(body, "creditMultiplier");
        } else {
            (*agent)["supplement_prompt"] = field(body, "supplementPrompt");
        }
        return ok();
    }
    if (head == QLatin1String("wallet") && parts.value(1) == QLatin1String("top-up")) {
        const qint64 amount = wholeAt(body, "amount");
        // Zero, negative amounts and text that is no number all end here, before the wallet is
        // touched.
        if (amount <= 0)
            return failure(400, "充值额度必须大于 0");
        JsonValue& slot = m_admin["wallet"];
        if (!slot.is_object())
            slot = JsonObject();
        JsonObject& wallet = slot.as_object();
        // Both figures rise by the same amount, so what was already spent stays the same: topping
        // up 500 on a total of 1000 with 400 remaining gives 1500 and 900.
        wallet["total"] = wholeAt(wallet, "total") + amount;
        wallet["remaining"] = wholeAt(wallet, "remaining") + amount;
        return FakeResponse::json(200, JsonObject{{"wallet", wallet}});
    }
    if (head == QLatin1String("recharge-requests")) {
        const qint64 amount = wholeAt(body, "amount");
        if (amount <= 0)
            return failure(400, "申请额度必须大于 0");
        // The number is drawn after the amount check, so a refused request uses none up. With
        // m_nextId at 1 the id is "rr-1" and the counter moves to 2.
        const QString id = QStringLiteral("rr-%1").arg(m_nextId++);
        JsonObject record{{"id", fromQString(id)}, {"tenant_id", "tenant-demo"},
                          {"amount", amount},      {"note", field(body, "note")},
                          {"status", "pending"},   {"created_at", fromQString(nowText())}};
        // The record is stored twice under one id, newest first: here for the tenant's view and
        // below for the platform's. They are separate copies, so a later review has to update
        // both.
        adminList("rechargeRequests").insert(adminList("rechargeRequests").begin(), record);
        m_platformRecharges.insert(m_platformRecharges.begin(), record);
        return FakeResponse::json(200, JsonObject{{"request", record}});
    }
    return failure(404, "not found");
}

// Agents share one path through the code: a create adds a bare entry and then falls into the same
// save as an edit, while publish, disable, rollback and test act on an existing agent through the
// third path segment.
FakeResponse FakeKestrovaGateway::platformOperation(const RecordedRequest& request)
{
    static const QString prefix = QStringLiteral("/v1/platform/");
    const QStringList parts = segmentsAfter(request.path, prefix);
    const QString head = parts.value(0);
    const JsonObject body = request.json();
    if (request.method == "GET") {
        if (parts == QStringList{QStringLiteral("agents")})
            return FakeResponse::json(200, JsonObject{{"agents", m_platformAgents}});
        if (parts == QStringList{QStringLiteral("providers")})
            return FakeResponse::json(200, JsonObject{{"providers", m_platformProviders}});
        if (parts == QStringList{QStringLiteral("recharge-requests")})
            return FakeResponse::json(200, JsonObject{{"requests", m_platformRecharges}});
        return failure(404, "not found");
    }

    if (head == QLatin1String("agents")) {
        if (request.method == "POST" && parts.size() == 1) {
            QString id = textAt(body, "id");
            // Without an id one is made from the count, so two agents lead to "agent-3". The
            // duplicate check below covers made-up ids as well, and runs before anything is added.
            if (id.isEmpty())
                id = QStringLiteral("agent-%1").arg(m_platformAgents.size() + 1);
            if (findBy(m_platformAgents, {{"id", id}}))
                return failure(409, "智能体ID已存在");
            // Only the skeleton is stored here; the shared save below fills in the rest. It must
            // go at the end of the list, because that is where the create picks its agent up
            // again.
            m_platformAgents.push_back(JsonObject{
                {"id", fromQString(id)}, {"source", "platform"}, {"versions", JsonArray()}});
        }
        const QString id = parts.size() >= 2 ? parts[1] : QString();
        JsonObject* agent = parts.size() == 1 ? &m_platformAgents.back().as_object()
                                              : findBy(m_platformAgents, {{"id", id}});
        if (!agent)
            return failure(404, "智能体不存在");
        // An agent placed in the list by a test may have no history yet; it gets an empty one, so
        // its first save becomes version 1.
        JsonValue& versionsSlot = (*agent)["versions"];
        if (!versionsSlot.is_array())
            versionsSlot = JsonArray();
        JsonArray& versions = versionsSlot.as_array();
        // Numbers follow the length of the history, so three entries make the next one 4. This
        // relies on entries being added and not removed.
        const qint64 next = qint64(versions.size()) + 1;
        const QString action = parts.value(2);
        // Creating and editing both replace the agent's whole content and add a draft version. A
        // create followed by one PUT leaves versions 1 and 2 in the history, with the agent at 2
        // and in draft until it is published.
        if ((request.method == "POST" && parts.size() == 1)
            || (request.method == "PUT" && parts.size() == 2)) {
            (*agent)["name"] = field(body, "name");
            (*agent)["description"] = field(body, "description");
            (*agent)["definition"] = JsonObject{{"role_prompt", field(body, "rolePrompt")},
                                                {"knowledge", field(body, "knowledge")},
                                                {"tools", field(body, "tools")},
                                                {"model_strategy", field(body, "modelStrategy")},
                                                {"category", field(body, "category")}};
            (*agent)["version"] = next;
            (*agent)["status"] = "draft";
            // The entry's number must equal the agent's "version" set above, since publish and
            // disable find the entry through it.
            versions.push_back(JsonObject{{"version", next},
                                          {"status", "draft"},
                                          {"createdBy", "platform-admin"},
                                          {"publishedAt", ""}});
            return FakeResponse::json(200, JsonObject{{"agent", *agent}});
        }
        if (request.method != "POST")
            return failure(405, "method not allowed");
        if (action == QLatin1String("publish") || action == QLatin1String("disable")) {
            const bool publish = action == QLatin1String("publish");
            (*agent)["status"] = publish ? "published" : "disabled";
            // The agent and the history entry for its current version are kept in step; earlier
            // entries keep their status. If no entry matches, the agent's own status has still
            // changed.
            if (JsonObject* current = findBy(versions, {{"version", textAt(*agent, "version")}})) {
                (*current)["status"] = publish ? "published" : "disabled";
                // Disabling leaves the earlier publishing time in place.
                if (publish)
                    (*current)["publishedAt"] = fromQString(nowText());
            }
            return ok();
        }
        // Rolling back moves forward in the history: with three versions, going back to 1 adds
        // version 4 as a draft whose "createdBy" text names version 1. It has to be published like
        // any other draft.
        if (action == QLatin1String("rollback")) {
            const QString base = textAt(body, "version");
            if (!findBy(versions, {{"version", base}}))
                return failure(404, "版本不存在");
            (*agent)["version"] = next;
            (*agent)["status"] = "draft";
            versions.push_back(JsonObject{
                {"version", next},
                {"status", "draft"},
                {"createdBy",
                 fromQString(QStringLiteral("platform-admin（回滚自版本 ") + base + u'）')},
                {"publishedAt", ""}});
            return ok();
        }
        // The answer is put together from the agent's stored name and the prompt, with a fixed
        // model and latency, so the same input gives the same result and no model is called.
        if (action == QLatin1String("test")) {
            const QString name = textAt(*agent, "name");
            return FakeResponse::json(
                200,
                JsonObject{{"answer",
                            fromQString(QStringLiteral("我是") + name + QStringLiteral("。针对“")
                                        + textAt(body, "prompt")
                                        + QStringLiteral(
                                            "”：我可以梳理需求、起草方案并给出可执行的步骤。"))},
                           {"modelId", "nuvi-pro"},
                           {"latencyMs", 842}});
        }
        return failure(404, "not found");
    }

    if (head == QLatin1String("providers")) {
        if (request.method == "POST" && parts.size() == 1) {
            const QString id = textAt(body, "id");
            // An id is required here, whereas an agent without one is given one.
            if (id.isEmpty())
                return failure(400, "缺少供应商 ID");
            // The same route creates and edits, keyed by id, and overwrites all the plain fields
            // below.
            JsonObject& provider = upsert(m_platformProviders, {{"id", id}});
            provider["providerName"] = field(body, "providerName");
            provider["baseUrl"] = field(body, "baseUrl");
            provider["modelIds"] = field(body, "modelIds");
            provider["enabled"] = field(body, "enabled");
            provider["pricing"] = field(body, "pricing");
            // The key itself is not stored, just its mask. An empty or blank key leaves the
            // earlier mask, so a provider can be edited without entering its key again.
            const QString key = textAt(body, "apiKey");
            if (!key.isEmpty())
                provider["apiKeyMask"] = fromQString(maskOf(key));
            return FakeResponse::json(200, JsonObject{{"provider", provider}});
        }
        if (request.method == "POST" && parts.size() == 3 && parts[2] == QLatin1String("test")) {
            JsonObject* provider = findBy(m_platformProviders, {{"id", parts[1]}});
            if (!provider)
                return failure(404, "供应商不存在");
            // A disabled provider is reported as a completed test that failed, status 200 with
            // "ok" false, so a client has to read the body and not just the status.
            if (!truthy(field(*provider, "enabled")))
                return FakeResponse::json(200,
                                          JsonObject{{"ok", false}, {"error", "供应商已停用"}});
            // The test reads stored state without contacting a provider. It names the first listed
            // model, or an empty text when the list is empty or not an array.
            const JsonValue& models = field(*provider, "modelIds");
            const JsonValue first = models.is_array() && !models.as_array().empty()
                ? models.as_array()[0]
                : JsonValue("");
            return FakeResponse::json(
                200, JsonObject{{"ok", true}, {"modelId", first}, {"latencyMs", 318}});
        }
        return failure(404, "not found");
    }

    if (head == QLatin1String("recharge-requests") && parts.size() == 3
        && parts[2] == QLatin1String("review") && request.method == "POST") {
        JsonObject* found = findBy(m_platformRecharges, {{"id", parts[1]}});
        if (!found)
            return failure(404, "申请不存在");
        // Only a pending request can be decided. A second review gets 409, which keeps an approved
        // amount from being added to the wallet twice.
        if (textAt(*found, "status") != QLatin1String("pending"))
            return failure(409, "该申请已处理");
        // Anything that is not true or 1 counts as a rejection.
        const bool approved = truthy(field(body, "approved"));
        (*found)["status"] = approved ? "approved" : "rejected";
        (*found)["review_note"] = field(body, "note");
        // The tenant's copy follows the decision so that its next bootstrap shows it. A request
        // placed in the platform list alone has no such copy, and the review goes on without it.
        if (JsonObject* own = findBy(adminList("rechargeRequests"), {{"id", parts[1]}}))
            (*own)["status"] = approved ? "approved" : "rejected";
        if (approved) {
            // Approval credits the wallet as a direct top-up does: 200 approved on a total of 1000
            // with 300 remaining gives 1200 and 500. The found record lives in
            // m_platformRecharges, so it stays valid even if this adds the wallet key to m_admin.
            JsonValue& slot = m_admin["wallet"];
            if (!slot.is_object())
                slot = JsonObject();
            JsonObject& wallet = slot.as_object();
            wallet["total"] = wholeAt(wallet, "total") + wholeAt(*found, "amount");
            wallet["remaining"] = wholeAt(wallet, "remaining") + wholeAt(*found, "amount");
        }
        return ok();
    }
    return failure(404, "not found");
}

}  // namespace taliro::testing
