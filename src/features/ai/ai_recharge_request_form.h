#pragma once

// "申请增加AI算力": the enterprise asks for more credit, with a note of at most 300 characters.

#include "features/ai/ai_form_dialog.h"

namespace taliro {
class AiManagementController;
}

namespace taliro::ai {

class AiRechargeRequestForm : public AiFormDialog
{
    Q_OBJECT
public:
    AiRechargeRequestForm(AiManagementController* management, QWidget* parent = nullptr);
};

}  // namespace taliro::ai
