#pragma once

// The gate between the AI architect and the architecture document: checks a plan against the
// catalog and the entities already on the canvas and reports every finding, in rule order.

#include "core/enterprise_architect/enterprise_architecture_plan.h"
#include "core/enterprise_catalog/enterprise_catalog_models.h"

#include <QSet>
#include <QString>

namespace taliro {

class EnterpriseArchitecturePlanValidator
{
public:
    explicit EnterpriseArchitecturePlanValidator(EnterpriseCatalogSnapshot catalog);

    // `existingIds`: ids of the departments and positions the plan may refer to without creating
    // them. Throws EnterpriseFormatException only when an action schema's "required" is present
    // but not a list.
    EnterprisePlanValidationResult validate(const EnterpriseArchitecturePlan& plan,
                                            const QSet<QString>& existingIds) const;

private:
    EnterpriseCatalogSnapshot m_catalog;
};

}  // namespace taliro
