/*
 * Declares a list page that adds just a constructor to the shared one.
 */
#pragma once

#include "features/enterprise/enterprise_list_page.h"

namespace taliro::enterprise {

class CustomersWorkspacePage : public EnterpriseListPage
{
    Q_OBJECT
public:
    explicit CustomersWorkspacePage(QWidget* parent = nullptr);
};

}  // namespace taliro::enterprise
