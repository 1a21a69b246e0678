#pragma once

// The enterprise's own requirements added to an agent ("企业补充要求", at most 8000 characters).

#include "core/json/json.h"
#include "features/ai/ai_form_dialog.h"

namespace taliro {
class AiManagementController;
}

namespace taliro::ai {

class AiEnterpriseSupplementForm : public AiFormDialog
{
    Q_OBJECT
public:
    AiEnterpriseSupplementForm(AiManagementController* management, const JsonObject& agent,
                               QWidget* parent = nullptr);
};

}  // namespace taliro::ai
