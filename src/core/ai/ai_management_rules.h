#pragma once

// The reading rules of the AI management dialog: flags and numbers as the gateway spells them,
// which scope opens what, the people and organisation subjects of the workspace document,
// grant look-ups, the form checks and the texts made from test answers.

#include "core/ai/ai_admin_snapshot.h"
#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <boost/unordered/unordered_flat_map.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace taliro::ai_admin {

// Scope codes of the administration snapshot.
inline constexpr const char* kUsageView = "ai_usage_view";
inline constexpr const char* kCreditManage = "ai_credit_manage";
inline constexpr const char* kCreditRequest = "ai_credit_request";
inline constexpr const char* kAgentManage = "ai_agent_manage";
inline constexpr const char* kConversationAudit = "ai_conversation_audit";
inline constexpr const char* kSensitiveContentView = "ai_sensitive_content_view";
inline constexpr const char* kPlatformManage = "ai_platform_manage";

// The value as an object (keys as text), {} for anything else.
JsonObject mapValue(const JsonValue& value);
// Missing (null) gives the fallback; true, the number 1 and the text "1" give true; all else false.
bool flag(const JsonValue& value, bool fallback = false);
// A number's whole part, truncated toward zero; else the trimmed text as a decimal integer; else 0.
qint64 number(const JsonValue& value);
// The text form of a value, or `fallback` when it is missing or empty.
QString shown(const JsonValue& value, const QString& fallback = {});
// The value under `first`, or under `second` when `first` is missing.
const JsonValue& either(const JsonObject& object, std::string_view first, std::string_view second);

// What the header and the sections show for a set of scopes (none before the first snapshot).
struct ScopeView
{
    bool platform = false;  // the operators' console
    bool topUp = false;  // "增加算力"
    bool rechargeRequest = false;  // "申请充值"
    bool usageSummary = false;
    bool agentManage = false;
    bool audit = false;
    bool sensitiveContent = false;
    QString title;
};
ScopeView scopeView(const QStringList* scopes);

// A credit amount typed by a person: blanks around it ignored, only a whole number above 0.
std::optional<qint64> parseAmount(const QString& text);
// A policy limit: the trimmed text as a whole number, 0 when it does not parse (no range check).
qint64 parseLimit(const QString& text);

// The workspace's people without students, parents and guardians, in document order.
std::vector<JsonObject> employees(const SectionedDocument& bootstrap);
// {"id","name"} objects of "departments" or "positions" ("department" / "position"); positions
// fall back to the employees' own position keys. Ids de-duplicated: first place, last name.
std::vector<JsonObject> organizationSubjects(const SectionedDocument& bootstrap,
                                             const QString& kind,
                                             const std::vector<JsonObject>& people);
// "id", else "userId", as text.
QString userIdOf(const JsonObject& user);
// "name", else "displayName", else the id.
QString userNameOf(const JsonObject& user);
// "name", else the id.
QString agentNameOf(const JsonObject& agent);
// Agents whose "enterprise_enabled" is true, 1 or "1", in snapshot order.
std::vector<JsonObject> enterpriseEnabledAgents(const AiAdminSnapshot& snapshot);
// The enterprise switch: true or the number 1 only.
bool enterpriseSwitchOn(const JsonObject& agent);

// The grants of each user and of each (type, subject), in the snapshot's order, and the first
// policy of each user, built once per snapshot in one pass over its records; a look-up takes the
// first grant of the agent. Ids are compared as their text form, in UTF-8. The index keeps its
// own copy of the ids, so it stays valid whatever becomes of the snapshot.
class GrantIndex
{
public:
    GrantIndex() = default;
    explicit GrantIndex(const AiAdminSnapshot& snapshot);
    GrantIndex(GrantIndex&&) noexcept = default;
    GrantIndex& operator=(GrantIndex&&) noexcept = default;
    GrantIndex(const GrantIndex&) = delete;
    GrantIndex& operator=(const GrantIndex&) = delete;

    bool userAgentEnabled(const QString& userId, const JsonObject& agent) const;
    bool subjectAgentEnabled(const QString& type, const QString& subjectId,
                             const JsonObject& agent) const;
    // The user's first policy, else the default one.
    JsonObject userPolicy(const QString& userId) const;

private:
    // Id texts, in blocks that never move, so the maps can hold views of them.
    class TextStore
    {
    public:
        std::string_view add(std::initializer_list<std::string_view> parts);

    private:
        std::vector<std::unique_ptr<char[]>> m_blocks;
        size_t m_free = 0;
        char* m_next = nullptr;
    };
    struct Grant
    {
        std::string_view agentId;
        bool enabled;
    };
    using Grants = std::vector<Grant>;
    template<typename T>
    using Map = boost::unordered_flat_map<std::string_view, T, std::hash<std::string_view>>;

    // The grants of one owner (a user id, or type and subject id), made when first seen; grants
    // of one owner usually come together, so the last owner is kept at hand.
    Grants& grantsOf(Map<Grants>& map, std::initializer_list<std::string_view> owner);
    static std::optional<bool> firstGrant(const Map<Grants>& map, std::string_view owner,
                                          std::string_view agentId);

    TextStore m_texts;
    Map<Grants> m_users;
    Map<Grants> m_subjects;
    Map<size_t> m_policyOf;
    std::vector<JsonObject> m_policies;
    Grants* m_last = nullptr;
    std::string_view m_lastOwner;
};

JsonObject defaultPolicy();

// Splits of the platform forms.
QStringList splitModelIds(const QString& text);  // commas, "，", line breaks; repeats dropped
QStringList splitKnowledge(const QString& text);  // line breaks; order and repeats kept
QStringList splitTools(const QString& text);  // commas and "，"

// A form's JSON object field: empty counts as {}; nothing when the text is not an object.
std::optional<JsonObject> parseObjectField(const QString& text);
// The first error of the provider form, or "" when it may be saved.
QString providerFormError(const QString& id, const QString& name, const QString& baseUrl,
                          const QString& pricing);
// The first error of the agent form, or "".
QString agentFormError(const QString& name, const QString& strategy);
// A form's start text of a JSON object: indented by two blanks, "{}" when it is not an object.
QString indentedObject(const JsonValue& value);

// The snack bar after a provider test.
QString providerTestToast(const JsonObject& reply);
// The text of the agent test result.
QString agentTestText(const JsonObject& reply);
// The agent's credit multiplier: a number as a real, missing 1.0, nothing for anything else.
std::optional<double> creditMultiplier(const JsonObject& agent);
inline const QString kBadMultiplier = QStringLiteral("算力倍率不是有效数字");

}  // namespace taliro::ai_admin
