// Feeds arbitrary bytes as the GET "/api/bootstrap" answer to the normaliser and the module
// resolver, as the root does after every refresh, and checks that
//  - nothing crashes or trips a sanitizer, whatever the shapes of the keys;
//  - normalising a normalised document changes nothing (the compatibility keys are derived, so a
//    refresh of the same answer gives the same document);
//  - the resolver gives each module once.
//
// Input: the answer's body.

#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/json.h"
#include "core/modules/app_module.h"

#include "fuzz_target.h"

#include <QSet>

#include <cstdint>

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(bootstrap_fuzz)
{
    std::optional<JsonValue> answer
        = tryParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer)
        return 0;
    const JsonObject document = normalizeWorkspaceBootstrap(std::move(*answer));
    if (normalizeWorkspaceBootstrap(document) != document)
        fail("normalising twice differs from normalising once");

    const WorkspaceBootstrapContract contract = WorkspaceBootstrapContract::fromJson(document);
    (void)contract.availableModules();
    (void)contract.actionIds();
    (void)contract.dataScope();
    (void)contract.resourceScope();
    (void)contract.roleCode();
    (void)contract.positionId();
    (void)contract.positionFamilyCode();
    (void)contract.positionName();
    (void)contract.subjectIds();

    const JsonValue& user = field(document, "user");
    const JsonObject userMap = user.is_object() ? user.as_object() : JsonObject();
    const std::vector<ResolvedAppModule> modules = AppModuleResolver(userMap, document).resolve();
    QSet<QString> ids;
    for (const ResolvedAppModule& module : modules) {
        if (!module.definition || ids.contains(module.definition->id))
            fail("a module resolved twice or without its definition");
        ids.insert(module.definition->id);
    }
    return 0;
}
