// Feeds an arbitrary architecture document (GET of the tenant's architecture) and an arbitrary
// AI architect reply through what the canvas does with them, and checks that
//  - reading either never crashes or trips a sanitizer, and fails only with the engine's own
//    failures;
//  - a document read, written and read again is the same document; so is a plan;
//  - the validator judges every plan read from a reply, and a plan it passes previews against
//    the document without touching it.
//
// Input layout: the document's bytes, a NUL byte, the reply's text (UTF-8).

#include "core/app_exception.h"
#include "core/enterprise_architect/enterprise_architecture_plan.h"
#include "core/enterprise_architect/enterprise_architecture_plan_executor.h"
#include "core/enterprise_architect/enterprise_architecture_plan_validator.h"
#include "core/enterprise_architect/enterprise_architecture_snapshot.h"
#include "core/enterprise_canvas/architecture_ai_rules.h"
#include "core/enterprise_catalog/enterprise_catalog_repository.h"
#include "core/json/json.h"
#include "core/json/lenient.h"

#include "fuzz_target.h"

#include <QDeadlineTimer>
#include <QSet>

#include <cstdint>
#include <cstring>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

// The packaged catalog, loaded once.
const EnterpriseCatalogSnapshot& catalog()
{
    static const EnterpriseCatalogSnapshot loaded = [] {
        fuzz::ensureApplication();
        EnterpriseCatalogRepository& repository = EnterpriseCatalogRepository::instance();
        auto task = repository.load();
        const QDeadlineTimer deadline(30000);
        while (!repository.isLoaded() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!repository.isLoaded())
            fail("the packaged catalog does not load");
        return repository.snapshot();
    }();
    return loaded;
}

std::optional<EnterpriseArchitectureSnapshot> readDocument(std::string_view bytes)
{
    const std::optional<JsonValue> value = tryParseJson(bytes);
    if (!value || !value->is_object())
        return std::nullopt;
    try {
        return EnterpriseArchitectureSnapshot::fromJson(value->as_object());
    } catch (const EnterpriseFormatException&) {
        return std::nullopt;
    }
}

}  // namespace

TALIRO_FUZZ_TARGET(architecture_fuzz)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const auto* nul = size ? static_cast<const char*>(std::memchr(text, 0, size)) : nullptr;
    const std::size_t documentSize = nul ? std::size_t(nul - text) : size;
    const std::string_view documentBytes(text, documentSize);
    const QString reply
        = nul ? QString::fromUtf8(nul + 1, qsizetype(size - documentSize - 1)) : QString();

    const std::optional<EnterpriseArchitectureSnapshot> document = readDocument(documentBytes);
    EnterpriseArchitectureSnapshot current;
    if (document) {
        const JsonObject written = document->toJson();
        const EnterpriseArchitectureSnapshot again
            = EnterpriseArchitectureSnapshot::fromJson(written);
        if (again.toJson() != written)
            fail("a document read back differs from the document written");
        current = *document;
    }

    if (reply.isEmpty())
        return 0;
    std::optional<EnterpriseArchitecturePlan> plan;
    try {
        plan = architect::parseArchitecturePlan(reply);
    } catch (...) {
        fail("reading a reply threw instead of giving no plan");
    }
    if (!plan)
        return 0;
    const JsonObject written = plan->toJson();
    try {
        if (EnterpriseArchitecturePlan::fromJson(written).toJson() != written)
            fail("a plan read back differs from the plan written");
    } catch (const EnterpriseFormatException&) {
        fail("a plan written cannot be read back");
    }

    QSet<QString> existing;
    for (const JsonObject& record : current.departments)
        existing.insert(textValue(field(record, "id")));
    for (const JsonObject& record : current.nodes)
        existing.insert(textValue(field(record, "id")));
    EnterprisePlanValidationResult verdict;
    try {
        verdict = EnterpriseArchitecturePlanValidator(catalog()).validate(*plan, existing);
    } catch (const EnterpriseFormatException&) {
        return 0;
    }
    if (!verdict.isValid())
        return 0;
    int counter = 0;
    const EnterpriseArchitecturePlanExecutor executor(
        catalog(),
        [&counter](const QString& prefix) { return prefix + u'_' + QString::number(++counter); },
        [] { return qint64(1767225600) * 1000000; });
    const JsonObject before = current.toJson();
    try {
        (void)executor.preview(*plan, current);
    } catch (const AppException&) {
        // A plan that cannot be built is refused with a message; the document stays as it was.
    }
    if (current.toJson() != before)
        fail("a preview changed the current document");
    return 0;
}
