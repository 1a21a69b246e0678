#pragma once

// "增加企业AI算力": the credit a platform operator adds to the enterprise.

#include "features/ai/ai_form_dialog.h"

namespace taliro {
class AiManagementController;
}

namespace taliro::ai {

class AiTopUpForm : public AiFormDialog
{
    Q_OBJECT
public:
    AiTopUpForm(AiManagementController* management, QWidget* parent = nullptr);
};

}  // namespace taliro::ai
