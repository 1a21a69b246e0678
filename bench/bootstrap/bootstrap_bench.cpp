// Normalising and resolving a 5 MB bootstrap document, against parsing it, in one run.

#include "bootstrap_generator.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/lenient.h"
#include "core/modules/app_module.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace taliro;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::string json = bench::generateBootstrapJson(5 * 1024 * 1024);
    // The nested rights and identity of newer servers, so the normaliser has work to do.
    json.pop_back();
    json
        += R"(,"workspaceAuthorization":{"moduleIds":["crm","meeting","approval","schedule","library","rbac","dashboard","classroom"],)"
           R"("actionIds":["organization.view","tasks.view"],"dataScope":"team","resourceScope":{"subjects":["math"]},"subjectIds":["math","physics"]},)"
           R"("workspaceIdentity":{"roleCode":"tenant_admin","positionId":"p1","positionName":"校长"},)"
           R"("currentUser":{"id":"u1","name":"管理员","role":"tenant_admin"}})";

    const int rounds = 15;
    std::vector<double> parse, normalise, copied;
    std::size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        std::optional<JsonValue> value = tryParseJson(json);
        parse.push_back(timer.nsecsElapsed() / 1e6);
        if (!value)
            return 1;

        timer.restart();
        auto document = std::make_shared<const SectionedDocument>(
            normalizeWorkspaceBootstrap(std::move(*value)));
        const JsonObject user = asMap(field(*document, "currentUser"));
        const auto modules = AppModuleResolver(user, document).resolve();
        normalise.push_back(timer.nsecsElapsed() / 1e6);
        // For comparison: the resolver fed a copy of the document (the by-value constructor).
        timer.restart();
        const auto copiedModules = AppModuleResolver(user, document->toObject()).resolve();
        copied.push_back(timer.nsecsElapsed() / 1e6);
        sink += copiedModules.size();
        for (const auto& module : modules)
            sink += module.state == ModuleAccessState::enabled;
        sink += document->size();
    }
    std::sort(parse.begin(), parse.end());
    std::sort(normalise.begin(), normalise.end());
    std::sort(copied.begin(), copied.end());
    const double parseMedian = parse[rounds / 2];
    const double normaliseMedian = normalise[rounds / 2];
    std::printf("document: %.1f MB, %d rounds (medians)\n", json.size() / 1048576.0, rounds);
    std::printf("parse (tryParseJson):  %.3f ms\n", parseMedian);
    std::printf("normalise + resolve:   %.3f ms\n", normaliseMedian);
    std::printf("resolve on a copied document: %.3f ms (ratio %.3f)\n", copied[rounds / 2],
                copied[rounds / 2] / parseMedian);
    std::printf("ratio normalise+resolve/parse: %.4f (target <= 0.05)\n",
                normaliseMedian / parseMedian);
    return sink == 0;
}
