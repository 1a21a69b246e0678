#pragma once

// A platform agent, new (`agent` null) or edited, saved as a draft; the form checks its fields
// before it saves.

#include "core/json/json.h"
#include "features/ai/ai_form_dialog.h"

namespace taliro {
class AiManagementController;
}

namespace taliro::ai {

class AiAgentForm : public AiFormDialog
{
    Q_OBJECT
public:
    AiAgentForm(AiManagementController* management, const JsonObject* agent,
                QWidget* parent = nullptr);
};

}  // namespace taliro::ai
