/*
 * Declares an enterprise list page whose constructor takes only an optional parent widget.
 */
#pragma once

#include "features/enterprise/enterprise_list_page.h"

namespace taliro::enterprise {

class ApprovalsWorkspacePage : public EnterpriseListPage
{
    Q_OBJECT
public:
    explicit ApprovalsWorkspacePage(QWidget* parent = nullptr);
};

}  // namespace taliro::enterprise
