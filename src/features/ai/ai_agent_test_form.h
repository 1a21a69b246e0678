#pragma once

// The question a platform agent is tested with.

#include "core/json/json.h"
#include "features/ai/ai_form_dialog.h"

namespace taliro {
class AiManagementController;
}

namespace taliro::ai {

class AiAgentTestForm : public AiFormDialog
{
    Q_OBJECT
public:
    AiAgentTestForm(AiManagementController* management, const JsonObject& agent,
                    QWidget* parent = nullptr);
};

}  // namespace taliro::ai
