#pragma once

// A model provider, new (`provider` null) or edited; the form checks its fields before it saves.

#include "core/json/json.h"
#include "features/ai/ai_form_dialog.h"

namespace taliro {
class AiManagementController;
}

namespace taliro::ai {

class AiProviderForm : public AiFormDialog
{
    Q_OBJECT
public:
    AiProviderForm(AiManagementController* management, const JsonObject* provider,
                   QWidget* parent = nullptr);
};

}  // namespace taliro::ai
