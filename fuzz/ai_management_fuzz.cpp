// Feeds arbitrary gateway answers through the reading rules of the AI management dialog (the
// administration snapshot, grants and policies, the test answers, the workspace's people and
// organisation subjects) and the same bytes as typed form text, and checks that
//  - nothing crashes or trips a sanitizer, whatever the shapes of the records;
//  - the snapshot read by copy and read by taking the answer over are the same;
//  - an amount accepted from a form is a whole number above 0; an object field read from a form
//    reads back from its indented text.
//
// Input: the answer's body (also the form text, as UTF-8).

#include "core/ai/ai_admin_snapshot.h"
#include "core/ai/ai_management_rules.h"
#include "core/json/json.h"
#include "core/json/lenient.h"

#include "fuzz_target.h"

#include <cstdint>

using namespace taliro;
using namespace taliro::ai_admin;
using taliro::fuzz::fail;

namespace {

bool sameSnapshot(const AiAdminSnapshot& a, const AiAdminSnapshot& b)
{
    return a.wallet == b.wallet && a.agents == b.agents && a.usage == b.usage
        && a.usageSummary == b.usageSummary && a.auditEvents == b.auditEvents
        && a.userGrants == b.userGrants && a.subjectGrants == b.subjectGrants
        && a.userPolicies == b.userPolicies && a.rechargeRequests == b.rechargeRequests
        && a.scopes == b.scopes;
}

void readForms(const QString& text)
{
    if (const std::optional<qint64> amount = parseAmount(text); amount && *amount <= 0)
        fail("an amount of 0 or less accepted");
    (void)parseLimit(text);
    (void)splitModelIds(text);
    (void)splitKnowledge(text);
    (void)splitTools(text);
    (void)providerFormError(text, text, text, text);
    (void)agentFormError(text, text);
    if (const std::optional<JsonObject> object = parseObjectField(text)) {
        // Compared as written: a real beyond the range of a double is written as null.
        const std::optional<JsonObject> again
            = parseObjectField(indentedObject(JsonValue(*object)));
        if (!again || toJsonText(*again) != toJsonText(*object))
            fail("an object field does not read back from its indented text");
    }
}

}  // namespace

TALIRO_FUZZ_TARGET(ai_management_fuzz)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readForms(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));

    std::optional<JsonValue> answer = tryParseJson(bytes);
    if (!answer)
        return 0;
    const JsonObject object = mapValue(*answer);
    const AiAdminSnapshot copied = AiAdminSnapshot::fromJson(object);
    const AiAdminSnapshot taken = AiAdminSnapshot::fromJson(JsonObject(object));
    if (!sameSnapshot(copied, taken))
        fail("the snapshot differs between copying and taking the answer");

    const ScopeView view = scopeView(&copied.scopes);
    (void)view;
    const GrantIndex grants(copied);
    for (const JsonObject& agent : enterpriseEnabledAgents(copied)) {
        (void)enterpriseSwitchOn(agent);
        (void)agentNameOf(agent);
        (void)creditMultiplier(agent);
        for (const JsonObject& policy : copied.userPolicies) {
            const QString user = userIdOf(policy);
            (void)grants.userAgentEnabled(user, agent);
            (void)grants.userPolicy(user);
        }
    }

    // The same bytes as the workspace document the dialog was opened with.
    const SectionedDocument document(object);
    const std::vector<JsonObject> people = employees(document);
    for (const JsonObject& person : people)
        (void)userNameOf(person);
    for (const QString& kind : {QStringLiteral("department"), QStringLiteral("position")}) {
        for (const JsonObject& subject : organizationSubjects(document, kind, people)) {
            for (const JsonObject& agent : copied.agents)
                (void)grants.subjectAgentEnabled(kind, textValue(field(subject, "id")), agent);
        }
    }

    (void)providerTestToast(object);
    (void)agentTestText(object);
    for (const JsonObject& record : copied.usage) {
        (void)number(field(record, "credits"));
        (void)flag(field(record, "success"));
        (void)shown(either(record, "createdAt", "created_at"));
    }
    return 0;
}
