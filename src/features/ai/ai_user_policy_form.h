#pragma once

// One employee's limits and permissions ("AI额度与权限"), filled from the snapshot's grants.

#include "core/json/json.h"
#include "features/ai/ai_form_dialog.h"

namespace taliro {
class AiManagementController;
}

namespace taliro::ai {

class AiUserPolicyForm : public AiFormDialog
{
    Q_OBJECT
public:
    AiUserPolicyForm(AiManagementController* management, const JsonObject& user,
                     QWidget* parent = nullptr);
};

}  // namespace taliro::ai
