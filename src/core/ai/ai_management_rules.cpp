/*
 * Turns loosely typed JSON records and typed form text into the plain values the AI management
 * dialog works with. Small readers settle missing values and alternative key spellings first, and
 * the lists of people, subjects and agents are built on them. The grant index copies its ids and
 * policies out of a snapshot in one construction pass; later look-ups are const and compare UTF-8
 * text keys built the same way. The form functions split, parse and check what was typed, and the
 * last ones word the test replies. Outside the index the functions keep no state between calls,
 * apart from compiled separator patterns.
 */
#include "core/ai/ai_management_rules.h"

#include "core/ai/ai_service.h"
#include "core/json/indented_json.h"
#include "core/json/numbers.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace taliro::ai_admin {

namespace {

QString trimmedText(const JsonValue& value)
{
    return value.is_null() ? QString() : textOf(value).trimmed();
}

// Pieces that are blank after trimming are dropped, so doubled or trailing separators leave no
// empty entries. Order and repeats stay as typed.
QStringList splitTrimmed(const QString& text, const QRegularExpression& separators)
{
    QStringList out;
    for (const QString& piece : text.split(separators)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            out.push_back(trimmed);
    }
    return out;
}

}  // namespace

JsonObject mapValue(const JsonValue& value)
{
    return ai_json::objectOf(value);
}

// The fallback covers only a missing or null value. Something present but unreadable as true gives
// false even when the fallback is true.
bool flag(const JsonValue& value, bool fallback)
{
    return value.is_null() ? fallback : ai_json::flag(value, ai_json::TextOne::isTrue);
}

qint64 number(const JsonValue& value)
{
    return ai_json::integer(value);
}

// Text is tested for emptiness without trimming, so a value of blanks only is returned as it
// stands instead of the fallback.
QString shown(const JsonValue& value, const QString& fallback)
{
    if (value.is_null())
        return fallback;
    QString out = textOf(value);
    return out.isEmpty() ? fallback : out;
}

// Only null moves on to the second key. An empty string under the first key still wins: {"id": "",
// "userId": "7"} gives "". The result is a reference, so the object has to outlive its use.
const JsonValue& either(const JsonObject& object, std::string_view first, std::string_view second)
{
    const JsonValue& value = field(object, first);
    return value.is_null() ? field(object, second) : value;
}

// A null list grants nothing and leaves the enterprise title. The platform flag must be set before
// the recharge request is decided, because holders of the platform scope are not offered a request
// even if they also hold the request scope.
ScopeView scopeView(const QStringList* scopes)
{
    ScopeView view;
    const auto has
        = [scopes](const char* scope) { return scopes && scopes->contains(QLatin1String(scope)); };
    view.platform = has(kPlatformManage);
    view.topUp = has(kCreditManage);
    view.rechargeRequest = has(kCreditRequest) && !view.platform;
    view.usageSummary = has(kUsageView);
    view.agentManage = has(kAgentManage);
    view.audit = has(kConversationAudit);
    view.sensitiveContent = has(kSensitiveContentView);
    view.title
        = view.platform ? QStringLiteral("TaliroAI平台管理") : QStringLiteral("企业AI与算力管理");
    return view;
}

// " 500 " gives 500, while "0", a negative number and text that is no whole number give nothing,
// so a caller can tell a bad amount from a real one.
std::optional<qint64> parseAmount(const QString& text)
{
    const auto value = parseWholeNumber(QStringView(text.trimmed()));
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

// Unlike an amount, bad text raises no error here: an empty field and "abc" both become 0, the
// same value the default policy carries.
qint64 parseLimit(const QString& text)
{
    return parseWholeNumber(QStringView(text.trimmed())).value_or(0);
}

QString userIdOf(const JsonObject& user)
{
    return trimmedText(either(user, "id", "userId"));
}

// The fallback to the id is decided after trimming, the one to "displayName" before it. A name of
// blanks therefore leads straight to the id, even when "displayName" is filled.
QString userNameOf(const JsonObject& user)
{
    const QString name = trimmedText(either(user, "name", "displayName"));
    return name.isEmpty() ? userIdOf(user) : name;
}

QString agentNameOf(const JsonObject& agent)
{
    const QString name = trimmedText(field(agent, "name"));
    return name.isEmpty() ? trimmedText(field(agent, "id")) : name;
}

// A "users" value that is not an array gives an empty list, and entries that are not objects are
// skipped.
std::vector<JsonObject> employees(const SectionedDocument& bootstrap)
{
    std::vector<JsonObject> out;
    const JsonArray* users = field(bootstrap, "users").if_array();
    if (!users)
        return out;
    for (const JsonValue& entry : *users) {
        const JsonObject* user = entry.if_object();
        if (!user)
            continue;
        // Trimming and lower-casing make " Student " match as well. A person with no role or an
        // unknown one stays in the list, since only the three named roles are left out.
        const QString role = textOf(either(*user, "role", "roleCode")).trimmed().toLower();
        if (role == QLatin1String("student") || role == QLatin1String("parent")
            || role == QLatin1String("guardian"))
            continue;
        out.push_back(*user);
    }
    return out;
}

std::vector<JsonObject> organizationSubjects(const SectionedDocument& bootstrap,
                                             const QString& kind,
                                             const std::vector<JsonObject>& people)
{
    // The keys are derived from the kind: "department" reads the list "departments" and the keys
    // "departmentId" and "departmentName".
    const std::string idKey = (kind + QStringLiteral("Id")).toStdString();
    const std::string nameKey = (kind + QStringLiteral("Name")).toStdString();
    std::vector<std::pair<QString, QString>> found;
    if (const JsonArray* list = field(bootstrap, (kind + u's').toStdString()).if_array()) {
        for (const JsonValue& entry : *list) {
            const JsonObject* item = entry.if_object();
            if (!item)
                continue;
            // Pointers are used because the choice moves along several keys: "id", then the kind's
            // own id key, then "code". Each step is taken only on null, so an empty "id" ends the
            // search and the entry is dropped below.
            const JsonValue* id = &field(*item, "id");
            if (id->is_null())
                id = &field(*item, idKey);
            if (id->is_null())
                id = &field(*item, "code");
            const QString idText = trimmedText(*id);
            const JsonValue* name = &field(*item, "name");
            if (name->is_null())
                name = &field(*item, nameKey);
            if (name->is_null())
                name = &field(*item, "title");
            // Only a missing name is replaced by the id; a name that is present but blank stays
            // empty.
            QString nameText = name->is_null() ? idText : trimmedText(*name);
            if (!idText.isEmpty())
                found.emplace_back(idText, nameText);
        }
    }
    // The people are consulted only when the positions list gave no usable entry at all; the two
    // sources are never mixed. A plain "position" value can serve as both id and name.
    if (kind == QLatin1String("position") && found.empty()) {
        for (const JsonObject& person : people) {
            const JsonValue* id = &field(person, "positionId");
            if (id->is_null())
                id = &field(person, "positionCode");
            if (id->is_null())
                id = &field(person, "position");
            const QString idText = trimmedText(*id);
            const JsonValue* name = &field(person, "positionName");
            if (name->is_null())
                name = &field(person, "position");
            const QString nameText = name->is_null() ? idText : trimmedText(*name);
            if (!idText.isEmpty())
                found.emplace_back(idText, nameText);
        }
    }
    // Repeated ids are merged here. The pairs (A, x), (B, y), (A, z) become A named z, then B
    // named y. Places are kept as indexes, which stay valid while the vector grows.
    std::vector<JsonObject> out;
    QHash<QString, size_t> places;
    for (const auto& [id, name] : found) {
        if (const auto at = places.constFind(id); at != places.constEnd()) {
            out[*at]["name"] = fromQString(name);
            continue;
        }
        places.insert(id, out.size());
        out.push_back(JsonObject{{"id", fromQString(id)}, {"name", fromQString(name)}});
    }
    return out;
}

// Stricter than the flag reading used for the assignable agents and the grant defaults: the text
// "1" counts there but not here.
bool enterpriseSwitchOn(const JsonObject& agent)
{
    return ai_json::flag(field(agent, "enterprise_enabled"));
}

std::vector<JsonObject> enterpriseEnabledAgents(const AiAdminSnapshot& snapshot)
{
    std::vector<JsonObject> out;
    for (const JsonObject& agent : snapshot.agents) {
        if (flag(field(agent, "enterprise_enabled")))
            out.push_back(agent);
    }
    return out;
}

// Stands in for a user who has no policy record at all; it is not merged into a record that lacks
// some keys.
JsonObject defaultPolicy()
{
    return JsonObject{{"enabled", true},           {"daily_limit", 0},
                      {"monthly_limit", 0},        {"tools_enabled", false},
                      {"computer_enabled", false}, {"files_enabled", true}};
}

namespace {

// Keeps the parts of a joined key apart: without it, type "ab" with id "c" and type "a" with id
// "bc" would both read "abc".
constexpr char kKeySeparator = '\x1f';

// The text form of an id in UTF-8: a string's own bytes, else its text form kept in `scratch`.
std::string_view idText(const JsonValue& value, std::string& scratch)
{
    // The view points into the value or into the scratch string, so it holds only while the value
    // lives and the scratch is not reused. Two ids needed at the same time require two scratch
    // strings.
    if (const auto* text = value.if_string())
        return std::string_view(text->data(), text->size());
    scratch = textForm(value);
    return scratch;
}

// The fields of a grant or policy record, read in one pass over it. Of two spellings, the first
// counts unless it is missing or null (as `either` reads them).
struct GrantFields
{
    // A null pointer means the key was absent. The others point into the record, which must
    // outlive this object.
    const JsonValue* user = nullptr;
    const JsonValue* userCamel = nullptr;
    const JsonValue* type = nullptr;
    const JsonValue* typeCamel = nullptr;
    const JsonValue* subject = nullptr;
    const JsonValue* subjectCamel = nullptr;
    const JsonValue* agent = nullptr;
    const JsonValue* agentCamel = nullptr;
    const JsonValue* enabled = nullptr;

    explicit GrantFields(const JsonObject& record)
    {
        for (const auto& entry : record) {
            const std::string_view key(entry.key().data(), entry.key().size());
            const JsonValue* value = &entry.value();
            if (key == "user_id")
                user = value;
            else if (key == "userId")
                userCamel = value;
            else if (key == "agent_id")
                agent = value;
            else if (key == "agentId")
                agentCamel = value;
            else if (key == "enabled")
                enabled = value;
            else if (key == "subject_type")
                type = value;
            else if (key == "subjectType")
                typeCamel = value;
            else if (key == "subject_id")
                subject = value;
            else if (key == "subjectId")
                subjectCamel = value;
        }
    }
    // The second spelling is returned even when it is null itself, and with neither key present
    // the shared null value comes back, so callers always get a valid reference.
    static const JsonValue& pick(const JsonValue* first, const JsonValue* second)
    {
        if (first && !first->is_null())
            return *first;
        return second ? *second : jsonNull();
    }
};

// A key looked up with QString parts, in the form the stored ones have.
QByteArray lookupKey(std::initializer_list<QString> parts)
{
    // The parts must come in the order used when storing, type before subject id, or the look-up
    // finds nothing.
    QByteArray key;
    bool first = true;
    for (const QString& part : parts) {
        if (!std::exchange(first, false))
            key += kKeySeparator;
        key += part.toUtf8();
    }
    return key;
}

// The view owns nothing, so the bytes must outlive it. A temporary key passed within one call
// expression lasts until that call returns.
std::string_view viewOf(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

}  // namespace

// Copies the parts into one run of bytes with a separator between them, and returns a view that
// holds as long as the store's blocks do. At least one part is required, since the size starts
// from the part count minus one.
std::string_view GrantIndex::TextStore::add(std::initializer_list<std::string_view> parts)
{
    // "department" and "42" need 10 + 2 characters and 1 separator, 13 bytes in all.
    size_t size = parts.size() - 1;
    for (const std::string_view part : parts)
        size += part.size();
    if (size > m_free) {
        constexpr size_t kBlock = 64 * 1024;
        // A text longer than the usual block gets a block of its own size. The unused rest of the
        // previous block is given up, because a text must lie in one piece.
        const size_t block = std::max(kBlock, size);
        m_blocks.push_back(std::make_unique<char[]>(block));
        m_next = m_blocks.back().get();
        m_free = block;
    }
    char* const start = m_next;
    bool first = true;
    for (const std::string_view part : parts) {
        if (!std::exchange(first, false))
            *m_next++ = kKeySeparator;
        m_next = std::copy(part.begin(), part.end(), m_next);
    }
    m_free -= size;
    return std::string_view(start, size);
}

GrantIndex::Grants& GrantIndex::grantsOf(Map<Grants>& map,
                                         std::initializer_list<std::string_view> owner)
{
    // The owner's key as it would be stored, compared with the last one without storing it.
    size_t size = owner.size() - 1;
    for (const std::string_view part : owner)
        size += part.size();
    // Equal length is checked first and also keeps the positions below within the stored key. For
    // "department" and "42", the first part is compared at 0, the separator expected at 10, and
    // the second part compared at 11, ending at 13.
    if (m_last && m_lastOwner.size() == size) {
        bool same = true;
        size_t at = 0;
        for (const std::string_view part : owner) {
            same = same && m_lastOwner.compare(at, part.size(), part) == 0
                && (at + part.size() == size || m_lastOwner[at + part.size()] == kKeySeparator);
            at += part.size() + 1;
        }
        if (same)
            return *m_last;
    }
    // The text must be stored before the map sees it, because the map keeps only a view as its
    // key.
    const std::string_view key = m_texts.add(owner);
    // Inserting may move the entries of this flat map, so earlier references into it can go stale.
    // The remembered pointer is renewed at each insertion, and a caller must finish with the
    // returned list before asking for another owner.
    m_last = &map[key];
    m_lastOwner = key;
    return *m_last;
}

// No value means that no grant names this agent, which differs from a grant that says false. Later
// grants for the same agent are not reached.
std::optional<bool> GrantIndex::firstGrant(const Map<Grants>& map, std::string_view owner,
                                           std::string_view agentId)
{
    const auto found = map.find(owner);
    if (found == map.end())
        return std::nullopt;
    for (const Grant& grant : found->second) {
        if (grant.agentId == agentId)
            return grant.enabled;
    }
    return std::nullopt;
}

GrantIndex::GrantIndex(const AiAdminSnapshot& snapshot)
{
    // Separate scratch strings let a type, a subject id and an agent id be held at once without
    // overwriting each other.
    std::string a, b, c;
    // Agent ids repeat: each distinct one is stored once.
    Map<std::string_view> agents;
    const auto agentText = [&](const JsonValue& id) {
        const std::string_view text = idText(id, c);
        const auto found = agents.find(text);
        if (found != agents.end())
            return found->second;
        // The looked-up text may lie in the scratch string, so the stored copy, not the passing
        // view, becomes both key and value.
        const std::string_view kept = m_texts.add({text});
        agents.emplace(kept, kept);
        return kept;
    };
    for (const JsonObject& record : snapshot.userGrants) {
        const GrantFields grant(record);
        Grants& grants
            = grantsOf(m_users, {idText(GrantFields::pick(grant.user, grant.userCamel), a)});
        // A grant without "enabled" is recorded as false. It still counts as a grant and overrides
        // the agent's own enterprise flag.
        grants.push_back({agentText(GrantFields::pick(grant.agent, grant.agentCamel)),
                          flag(GrantFields::pick(grant.enabled, nullptr))});
    }
    // The remembered owner does not say which map it belongs to. Without this reset, a subject key
    // with the same bytes as the last user key would add its grant to the users.
    m_last = nullptr;
    for (const JsonObject& record : snapshot.subjectGrants) {
        const GrantFields grant(record);
        Grants& grants
            = grantsOf(m_subjects,
                       {idText(GrantFields::pick(grant.type, grant.typeCamel), a),
                        idText(GrantFields::pick(grant.subject, grant.subjectCamel), b)});
        grants.push_back({agentText(GrantFields::pick(grant.agent, grant.agentCamel)),
                          flag(GrantFields::pick(grant.enabled, nullptr))});
    }
    m_last = nullptr;
    for (const JsonObject& policy : snapshot.userPolicies) {
        const std::string_view user = idText(either(policy, "user_id", "userId"), a);
        // Skipping known users makes the first policy win. The index is taken before the record is
        // appended, so it is the place that record will get.
        if (m_policyOf.contains(user))
            continue;
        m_policyOf.emplace(m_texts.add({user}), m_policies.size());
        // The copy is made in the default memory resource, so it does not depend on the memory the
        // snapshot's records use.
        m_policies.emplace_back(policy, boost::json::storage_ptr());
    }
}

// A grant decides in both directions: one set to false switches off an enterprise-enabled agent
// for this user. Only without a grant does the agent's flag count. Subject grants and the user's
// policy are not consulted here.
bool GrantIndex::userAgentEnabled(const QString& userId, const JsonObject& agent) const
{
    std::string scratch;
    const auto grant
        = firstGrant(m_users, viewOf(lookupKey({userId})), idText(field(agent, "id"), scratch));
    return grant ? *grant : flag(field(agent, "enterprise_enabled"));
}

bool GrantIndex::subjectAgentEnabled(const QString& type, const QString& subjectId,
                                     const JsonObject& agent) const
{
    std::string scratch;
    const auto grant = firstGrant(m_subjects, viewOf(lookupKey({type, subjectId})),
                                  idText(field(agent, "id"), scratch));
    return grant ? *grant : flag(field(agent, "enterprise_enabled"));
}

JsonObject GrantIndex::userPolicy(const QString& userId) const
{
    const QByteArray key = userId.toUtf8();
    const auto found = m_policyOf.find(viewOf(key));
    return found != m_policyOf.end() ? m_policies[found->second] : defaultPolicy();
}

// Repeats are compared after trimming and with case: "m1, M1，m1" gives m1 and M1.
QStringList splitModelIds(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,，\\r\\n]+"));
    QStringList out;
    QSet<QString> seen;
    for (const QString& piece : splitTrimmed(text, separators)) {
        if (!seen.contains(piece)) {
            seen.insert(piece);
            out.push_back(piece);
        }
    }
    return out;
}

// Commas do not separate here, so a line of knowledge text may contain them.
QStringList splitKnowledge(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\r\\n]+"));
    return splitTrimmed(text, separators);
}

QStringList splitTools(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,，]+"));
    return splitTrimmed(text, separators);
}

// Empty text and "{}" both give an empty object, while "[1]" and broken JSON give nothing. Callers
// must test for a value, not for emptiness.
std::optional<JsonObject> parseObjectField(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return JsonObject();
    const QByteArray utf8 = trimmed.toUtf8();
    const auto parsed = tryParseJson(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed->get_object();
}

// The required fields are checked before the pricing text, so only one message is shown at a time.
// Empty pricing passes, as it counts as an empty object.
QString providerFormError(const QString& id, const QString& name, const QString& baseUrl,
                          const QString& pricing)
{
    if (id.trimmed().isEmpty() || name.trimmed().isEmpty() || baseUrl.trimmed().isEmpty())
        return QStringLiteral("请完整填写供应商 ID、名称和 Base URL");
    if (!parseObjectField(pricing))
        return QStringLiteral("计费配置必须是 JSON 对象");
    return {};
}

QString agentFormError(const QString& name, const QString& strategy)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("请填写智能体名称");
    if (!parseObjectField(strategy))
        return QStringLiteral("模型路由策略必须是 JSON 对象");
    return {};
}

QString indentedObject(const JsonValue& value)
{
    if (!value.is_object())
        return QStringLiteral("{}");
    return QString::fromStdString(toIndentedJsonText(value));
}

// A reply without "ok" is worded as a failure, with a general reason when it carries no error
// text.
QString providerTestToast(const JsonObject& reply)
{
    if (flag(field(reply, "ok")))
        return QStringLiteral("连接成功：") + shown(field(reply, "modelId")) + QStringLiteral("，")
            + shown(field(reply, "latencyMs"), QStringLiteral("-")) + QStringLiteral(" ms");
    return QStringLiteral("连接失败：")
        + shown(field(reply, "error"), QStringLiteral("供应商未返回成功结果"));
}

QString agentTestText(const JsonObject& reply)
{
    return shown(field(reply, "answer"), QStringLiteral("模型未返回正文"))
        + QStringLiteral("\n\n模型：") + shown(field(reply, "modelId"), QStringLiteral("-"))
        + QStringLiteral("  耗时：") + shown(field(reply, "latencyMs"), QStringLiteral("-"))
        + QStringLiteral(" ms");
}

// Zero and negative numbers are passed on, as no range is checked. A multiplier sent as text, such
// as "2", gives nothing.
std::optional<double> creditMultiplier(const JsonObject& agent)
{
    const JsonValue& value = field(agent, "credit_multiplier");
    if (value.is_null())
        return 1.0;
    if (value.is_int64())
        return double(value.get_int64());
    // Boost.JSON keeps signed and unsigned integers as separate kinds, so both need their own
    // branch or a whole number could be turned down.
    if (value.is_uint64())
        return double(value.get_uint64());
    if (value.is_double() && std::isfinite(value.get_double()))
        return value.get_double();
    return std::nullopt;
}

}  // namespace taliro::ai_admin
