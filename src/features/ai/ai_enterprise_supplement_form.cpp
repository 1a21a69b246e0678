/*
 * Edits the extra requirements text of one agent and saves it through the controller. The field
 * starts with the agent's current text and is kept within its limit while typing, so the save
 * handler passes the content on without a length check of its own. Empty content is passed on as
 * well.
 */
#include "features/ai/ai_enterprise_supplement_form.h"

#include "core/ai/ai_management_controller.h"
#include "core/json/lenient.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace taliro::ai {

using namespace ai_admin;
using namespace ai_form_parts;

AiEnterpriseSupplementForm::AiEnterpriseSupplementForm(AiManagementController* management,
                                                       const JsonObject& agent, QWidget* parent)
    : AiFormDialog(parent)
{
    // Copied because the handler runs after the constructor's reference to the agent may have
    // ended; it also makes the field and button names specific to this agent.
    const QString id = idOf(agent);
    DialogParts parts = layOut(agentNameOf(agent) + QStringLiteral(" · 企业补充要求"), 620 + 48,
                               QStringLiteral("ai-enterprise-supplement-dialog"));
    QPlainTextEdit* text = textField(parts.content, QStringLiteral("企业补充要求"),
                                     QStringLiteral("ai-enterprise-supplement-input-") + id,
                                     value(agent, "supplement_prompt"), 8, 16);
    text->setPlaceholderText(
        QStringLiteral("填写本企业术语、输出格式和业务要求。平台核心安全规则不可覆盖。"));
    limitWithCounter(parts.content, text, 8000);
    QPushButton* save = addCancelAndConfirm(parts, QStringLiteral("保存"),
                                            QStringLiteral("ai-enterprise-supplement-save-") + id);
    QDialog* dialog = parts.dialog;
    QPointer<AiManagementController> controller(management);
    connect(save, &QPushButton::clicked, dialog, [dialog, text, controller, id] {
        // Taken before accept(), which closes the dialog and leads to its deletion.
        const QString content = text->toPlainText();
        dialog->accept();
        if (controller)
            controller->saveEnterpriseSupplement(id, content);
    });
    setFirstField(text);
}

}  // namespace taliro::ai
