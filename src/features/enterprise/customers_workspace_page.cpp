/*
 * Sets up the shared enterprise list page with the customer plan and its own object name.
 */
#include "features/enterprise/customers_workspace_page.h"

#include "core/workspace_pages/enterprise_rows.h"

namespace taliro::enterprise {

CustomersWorkspacePage::CustomersWorkspacePage(QWidget* parent)
    : EnterpriseListPage(&workspace_pages::customerPlan, parent)
{
    setObjectName(QStringLiteral("customers-page"));
}

}  // namespace taliro::enterprise
