/*
 * Builds a list page by handing the base class approvalPlan and sets the object name
 * approvals-page.
 */
#include "features/enterprise/approvals_workspace_page.h"

#include "core/workspace_pages/enterprise_rows.h"

namespace taliro::enterprise {

ApprovalsWorkspacePage::ApprovalsWorkspacePage(QWidget* parent)
    : EnterpriseListPage(&workspace_pages::approvalPlan, parent)
{
    setObjectName(QStringLiteral("approvals-page"));
}

}  // namespace taliro::enterprise
