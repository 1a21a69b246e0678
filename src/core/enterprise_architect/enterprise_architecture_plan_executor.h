#pragma once

// Turns a validated plan into departments, positions and channels of the architecture document:
// preview() builds the proposed document on copies, commit() writes it through the caller's
// writer.

#include "core/app_exception.h"
#include "core/clock.h"
#include "core/enterprise_architect/enterprise_architecture_plan.h"
#include "core/enterprise_architect/enterprise_architecture_snapshot.h"
#include "core/enterprise_catalog/enterprise_catalog_models.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace taliro {

class EnterpriseArchitectureExecutionException : public TextException
{
public:
    using TextException::TextException;
};

struct EnterpriseArchitectureExecutionPreview
{
    qint64 baseVersion = 0;
    EnterpriseArchitectureSnapshot snapshot;
    JsonObjectList createdDepartments;
    JsonObjectList createdNodes;
    JsonObjectList createdEdges;
};

class EnterpriseArchitecturePlanExecutor
{
public:
    // A new identifier for a prefix such as "architecture_node".
    using IdFactory = std::function<QString(const QString& prefix)>;
    // Stores the document body and answers the stored document (or an empty map for "as sent").
    using Writer = std::function<QCoro::Task<JsonObject>(JsonObject body)>;

    EnterpriseArchitecturePlanExecutor(EnterpriseCatalogSnapshot catalog, IdFactory idFactory,
                                       Clock clock);

    // Applies the plan to copies of `current`. Throws EnterpriseArchitectureExecutionException
    // and leaves `current` untouched when the plan cannot be built.
    EnterpriseArchitectureExecutionPreview
    preview(const EnterpriseArchitecturePlan& plan,
            const EnterpriseArchitectureSnapshot& current) const;

    // Writes the proposed document with "expectedVersion" = the preview's base version. Fails with
    // "事务执行失败，画布未改变：" and the failure's text.
    static QCoro::Task<EnterpriseArchitectureSnapshot>
    commit(EnterpriseArchitectureExecutionPreview preview, Writer writer);

private:
    EnterpriseCatalogSnapshot m_catalog;
    IdFactory m_idFactory;
    Clock m_clock;
};

}  // namespace taliro
