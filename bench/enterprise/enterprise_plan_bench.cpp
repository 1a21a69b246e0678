// Validating and previewing AI architecture plans against a large catalog: a plan of 2,000
// operations against one of 4,000, in one run, so the figures compare like with like.
//
//   enterprise_plan_bench [repetitions]

#include "core/enterprise_architect/enterprise_architecture_plan_executor.h"
#include "core/enterprise_architect/enterprise_architecture_plan_validator.h"
#include "core/enterprise_catalog/enterprise_catalog_repository.h"

#include <QCoreApplication>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace taliro;

namespace {

// Times validation and preview of generated architecture plans against one in-memory catalog and
// one existing document, and prints how the cost grows from 2,000 to 4,000 operations. The catalog
// text is built as JSON and read through the real repository; the plan is built as JSON and parsed
// by its own fromJson. The generators hold no randomness, so two runs measure the same input. They
// are tied together by id patterns and counts: role, channel and existing position ids in a plan
// must match what the catalog and the document contain, or validation fails and the run exits with
// 1.
constexpr int kRoles = 1000;
// Both counts are also the moduli for the role and channel ids in the plan, so changing them here
// keeps the references inside the catalog.
constexpr int kChannels = 500;
const char* const kPorts[] = {"top", "right", "bottom", "left"};

// Stands in for the catalog's storage, so loading touches no disk.
class MemoryReader : public EnterpriseCatalogAssetReader
{
public:
    // Keyed by the bare file name, without a directory.
    QMap<QString, QByteArray> files;
    QCoro::Task<QByteArray> readText(QString path) override
    {
        // Keeps only what follows the last slash, so "any/dir/manifest.json" finds
        // "manifest.json". A name that was not inserted yields an empty array, not an error.
        co_return files.value(path.section('/', -1));
    }
};

QByteArray itemsText(const JsonArray& items)
{
    JsonObject object;
    object["items"] = items;
    return QByteArray::fromStdString(toJsonText(object));
}

// Builds a parameter schema in which each declared property is a string and further properties are
// ruled out. A parameter newly added to the generated plan therefore has to be listed in the
// matching schema as well.
JsonObject schema(std::initializer_list<const char*> required,
                  std::initializer_list<const char*> properties)
{
    JsonObject out;
    JsonArray names;
    for (const char* name : required)
        names.emplace_back(name);
    JsonObject declared;
    for (const char* name : properties)
        declared[name] = JsonObject{{"type", "string"}};
    out["required"] = names;
    out["properties"] = declared;
    out["additionalProperties"] = false;
    return out;
}

// Writes the five catalog files as JSON text and lets the repository load them, so the snapshot is
// built by the same code as any other catalog. Needs a QCoreApplication to exist, because waitFor
// may have to run an event loop until the load finishes.
EnterpriseCatalogSnapshot generatedCatalog()
{
    auto reader = std::make_shared<MemoryReader>();
    JsonArray roles;
    for (int n = 0; n < kRoles; ++n) {
        // Roles spread over 12 families and 40 departments: role 25 lands in family 1 and
        // department 25, role 45 in family 9 and department 5.
        roles.emplace_back(
            JsonObject{{"id", "role_" + std::to_string(n)},
                       {"family_id", "family_" + std::to_string(n % 12)},
                       {"family_name", "岗位族" + std::to_string(n % 12)},
                       {"name", "标准岗位" + std::to_string(n)},
                       {"default_department", "部门" + std::to_string(n % 40)},
                       {"default_level", "B1"},
                       {"aliases", JsonArray{"别名" + std::to_string(n)}},
                       {"industry_tags", JsonArray{"all"}},
                       {"responsibilities", JsonArray{"职责一", "职责二", "职责三"}}});
    }
    JsonArray channels;
    for (int n = 0; n < kChannels; ++n) {
        // All channels join position to position and offer all four ports at both ends, so the
        // plan may combine any channel with any pair of ports.
        channels.emplace_back(
            JsonObject{{"id", "channel_" + std::to_string(n)},
                       {"category_id", n % 2 ? "approval_flow" : "work_report"},
                       {"name", "通道" + std::to_string(n)},
                       {"source_entity_types", JsonArray{"position"}},
                       {"target_entity_types", JsonArray{"position"}},
                       {"recommended_source_ports", JsonArray{"top", "right", "bottom", "left"}},
                       {"recommended_target_ports", JsonArray{"top", "right", "bottom", "left"}},
                       {"default_sla", "4小时"},
                       {"capabilities", JsonArray{"approve", "comment"}},
                       {"payload_types", JsonArray{"form"}}});
    }
    JsonArray actions;
    // The two actions declared here are the ones the plan uses. A department operation sends just
    // the three required parameters; a position adds its role, parent and attributes.
    actions.emplace_back(JsonObject{{"id", "entity.create"},
                                    {"parameters_schema",
                                     schema({"temp_id", "entity_type_id", "name"},
                                            {"temp_id", "entity_type_id", "role_catalog_id", "name",
                                             "parent_id", "x", "y", "attributes"})}});
    actions.emplace_back(
        JsonObject{{"id", "relation.create"},
                   {"parameters_schema",
                    schema({"channel_catalog_id", "source_entity_id", "target_entity_id",
                            "source_port", "target_port"},
                           {"channel_catalog_id", "source_entity_id", "target_entity_id",
                            "source_port", "target_port", "display_name", "arrow_mode"})}});
    // The counts repeat the sizes of the lists above and have to change with them. The version is
    // the same text the plan carries as its catalog_version.
    JsonObject manifest{{"catalog_version", "bench-1"},
                        {"role_count", kRoles},
                        {"channel_count", kChannels},
                        {"action_count", 2}};
    reader->files.insert("manifest.json", QByteArray::fromStdString(toJsonText(manifest)));
    reader->files.insert("role_catalog.json", itemsText(roles));
    reader->files.insert("channel_catalog.json", itemsText(channels));
    reader->files.insert("action_vocabulary.json", itemsText(actions));
    reader->files.insert("industry_packs.json",
                         itemsText(JsonArray{JsonObject{{"id", "general_service"}}}));
    EnterpriseCatalogRepository repository(reader);
    return QCoro::waitFor(repository.load());
}

// A plan of `count` operations: in every ten, one department, five positions in it and four
// channels between positions of the plan.
EnterpriseArchitecturePlan generatedPlan(int count)
{
    // For 2,000 operations this gives 200 departments, 1,000 positions and 800 channels; 4,000
    // doubles each of them.
    JsonArray operations;
    int departments = 0;
    int positions = 0;
    for (int n = 0; n < count; ++n) {
        JsonObject parameters;
        // Slot 0 opens a department, slots 1 to 5 fill it, slots 6 to 9 connect it. The order
        // matters: positions refer to the department counted last, and channels to the five
        // positions just made.
        const int slot = n % 10;
        std::string action = "entity.create";
        if (slot == 0) {
            parameters = {{"temp_id", "d" + std::to_string(departments)},
                          {"entity_type_id", "department"},
                          {"name", "部门" + std::to_string(departments)}};
            ++departments;
        } else if (slot <= 5) {
            parameters = {{"temp_id", "p" + std::to_string(positions)},
                          {"entity_type_id", "position"},
                          {"role_catalog_id", "role_" + std::to_string((n * 7) % kRoles)},
                          {"name", "岗位" + std::to_string(positions)},
                          {"parent_id", "d" + std::to_string(departments - 1)},
                          {"attributes", JsonObject{{"capacity", 2}}}};
            ++positions;
        } else {
            action = "relation.create";
            // The source is one of the last three positions. Even operations target the first of
            // the same five, odd ones a position of the existing document, so no channel joins a
            // position to itself. With five positions made, operation 6 runs from p4 to p0 and
            // operation 7 from p3 to n_existing_7.
            parameters = {{"channel_catalog_id", "channel_" + std::to_string((n * 13) % kChannels)},
                          {"source_entity_id", "p" + std::to_string(positions - 1 - (n % 3))},
                          {"target_entity_id",
                           n % 2 ? "n_existing_" + std::to_string(n % 200)
                                 : "p" + std::to_string(positions - 5)},
                          {"source_port", kPorts[n % 4]},
                          {"target_port", kPorts[(n + 1) % 4]}};
        }
        // Each operation depends on the one before it, so the dependencies form a single chain as
        // long as the plan, the deepest shape for its size. Only the first has none.
        operations.emplace_back(JsonObject{
            {"operation_id", "op" + std::to_string(n)},
            {"action_id", action},
            {"parameters", parameters},
            {"rationale", "按业务线拆分"},
            {"confidence", 0.82},
            {"depends_on", n > 0 ? JsonArray{"op" + std::to_string(n - 1)} : JsonArray{}}});
    }
    JsonObject plan{{"protocol_version", "1.0"},    {"plan_id", "bench"},
                    {"catalog_version", "bench-1"}, {"mode", "builder"},
                    {"summary", "批量搭建"},        {"operations", operations}};
    return EnterpriseArchitecturePlan::fromJson(plan);
}

// The document is the same for both plan sizes, so it adds no growth of its own to the ratio. The
// 200 positions must cover the n % 200 used for channel targets in the plan.
EnterpriseArchitectureSnapshot existingDocument()
{
    EnterpriseArchitectureSnapshot document;
    document.version = 12;
    for (int n = 0; n < 20; ++n)
        document.departments.push_back(
            JsonObject{{"id", "d_existing_" + std::to_string(n)}, {"name", "已有部门"}});
    for (int n = 0; n < 200; ++n)
        document.nodes.push_back(
            JsonObject{{"id", "n_existing_" + std::to_string(n)}, {"title", "已有岗位"}});
    for (int n = 0; n < 80; ++n)
        document.auditTrail.push_back(JsonObject{{"id", "audit_" + std::to_string(n)}});
    return document;
}

struct Timing
{
    // Validation and preview together.
    double medianMs = 0;
    double validateMs = 0;  // median of the validation part alone
    double minMs = 0;
};

// Runs validation and preview `repetitions` times, which must be at least 1 because the results
// are indexed without an emptiness check. Exits the process if the plan is invalid or the preview
// creates no position, so a run that stopped early can't pass for a fast one.
Timing measure(const EnterpriseCatalogSnapshot& catalog, const EnterpriseArchitecturePlan& plan,
               const EnterpriseArchitectureSnapshot& document, int repetitions)
{
    // Collected once, outside the timing. The loop goes over pointers so that neither list is
    // copied.
    QSet<QString> existing;
    for (const auto& list : {&document.departments, &document.nodes}) {
        for (const auto& record : *list)
            existing.insert(toQString(record.at("id").as_string()));
    }
    // Carries on across repetitions, so ids made in one preview don't come back in the next.
    long long counter = 0;
    std::vector<double> samples;
    std::vector<double> validation;
    for (int r = 0; r < repetitions; ++r) {
        // The clock starts before the validator is constructed, so anything its constructor
        // prepares from the catalog counts as validation.
        const auto start = std::chrono::steady_clock::now();
        const EnterpriseArchitecturePlanValidator validator(catalog);
        const auto result = validator.validate(plan, existing);
        validation.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!result.isValid()) {
            std::fprintf(stderr, "generated plan is not valid: %s %s\n",
                         qPrintable(result.issues.front().code),
                         qPrintable(result.issues.front().message));
            std::exit(1);
        }
        // Constructing the executor falls within the total but not within the validation figure.
        const EnterpriseArchitecturePlanExecutor executor(
            catalog,
            [&counter](const QString& prefix) { return prefix + '_' + QString::number(++counter); },
            systemNow);
        const auto preview = executor.preview(plan, document);
        const auto end = std::chrono::steady_clock::now();
        if (preview.createdNodes.empty())
            std::exit(1);
        samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(samples.begin(), samples.end());
    std::sort(validation.begin(), validation.end());
    // With 41 samples this picks index 20, the exact middle; an even number gives the upper of the
    // two middle values. The lists are sorted separately, so the two medians may come from
    // different repetitions.
    return {samples[samples.size() / 2], validation[validation.size() / 2], samples.front()};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and, like 1 or 2, is raised to 3.
    const int repetitions = argc > 1 ? std::max(3, atoi(argv[1])) : 41;
    const auto catalog = generatedCatalog();
    const auto document = existingDocument();
    const auto small = generatedPlan(2000);
    const auto large = generatedPlan(4000);

    measure(catalog, small, document, 5);  // warm-up
    // Interleave the two sizes so both see the same machine state.
    std::vector<double> smallMedians;
    std::vector<double> largeMedians;
    // Overwritten in each round: only the medians are gathered over all three, while the
    // validation and fastest figures printed below are those of the last round.
    Timing smallTiming;
    Timing largeTiming;
    for (int round = 0; round < 3; ++round) {
        smallTiming = measure(catalog, small, document, repetitions);
        largeTiming = measure(catalog, large, document, repetitions);
        smallMedians.push_back(smallTiming.medianMs);
        largeMedians.push_back(largeTiming.medianMs);
    }
    std::sort(smallMedians.begin(), smallMedians.end());
    std::sort(largeMedians.begin(), largeMedians.end());
    // The middle of three sorted rounds, so one disturbed round can't set the result.
    const double smallMs = smallMedians[1];
    const double largeMs = largeMedians[1];
    std::printf("catalog: %d roles, %d channels; document: %zu departments, %zu positions\n",
                kRoles, kChannels, document.departments.size(), document.nodes.size());
    std::printf("validate + preview, 2000 operations: median %.2f ms (validation %.2f ms)\n",
                smallMs, smallTiming.validateMs);
    std::printf("validate + preview, 4000 operations: median %.2f ms (validation %.2f ms)\n",
                largeMs, largeTiming.validateMs);
    std::printf("fastest runs: 2000 operations %.2f ms, 4000 operations %.2f ms, ratio %.2f\n",
                smallTiming.minMs, largeTiming.minMs, largeTiming.minMs / smallTiming.minMs);
    // Cost that grows in step with the plan gives about 2.0, quadratic cost about 4. The targets
    // are only printed: the exit code is 0 whether they are met or not.
    std::printf("ratio 4000/2000 of the medians: %.2f (target <= 2.3); 2000 operations %s the 20 "
                "ms target\n",
                largeMs / smallMs, smallMs < 20 ? "within" : "over");
    return 0;
}
