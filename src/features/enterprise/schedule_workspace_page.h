/*
 * Declares a list page that adds just its constructor to the base EnterpriseListPage.
 */
#pragma once

#include "features/enterprise/enterprise_list_page.h"

namespace taliro::enterprise {

class ScheduleWorkspacePage : public EnterpriseListPage
{
    Q_OBJECT
public:
    explicit ScheduleWorkspacePage(QWidget* parent = nullptr);
};

}  // namespace taliro::enterprise
