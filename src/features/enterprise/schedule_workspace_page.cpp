/*
 * Runs the shared enterprise list page on schedulePlan and gives it the object name schedule-page.
 */
#include "features/enterprise/schedule_workspace_page.h"

#include "core/workspace_pages/enterprise_rows.h"

namespace taliro::enterprise {

ScheduleWorkspacePage::ScheduleWorkspacePage(QWidget* parent)
    : EnterpriseListPage(&workspace_pages::schedulePlan, parent)
{
    setObjectName(QStringLiteral("schedule-page"));
}

}  // namespace taliro::enterprise
