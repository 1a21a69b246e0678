/*
 * Asks for a test question and sends it to the controller for one agent. The agent's id is copied
 * out of the record at construction, so the record need not outlive the constructor. Confirming
 * closes the dialog first and starts the test afterwards.
 */
#include "features/ai/ai_agent_test_form.h"

#include "core/ai/ai_management_controller.h"
#include "core/json/lenient.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace taliro::ai {

using namespace ai_admin;
using namespace ai_form_parts;

AiAgentTestForm::AiAgentTestForm(AiManagementController* management, const JsonObject& agent,
                                 QWidget* parent)
    : AiFormDialog(parent)
{
    const QString id = idOf(agent);
    DialogParts parts = layOut(QStringLiteral("测试 ") + agentNameOf(agent), 620,
                               QStringLiteral("platform-agent-test-dialog"));
    QPlainTextEdit* prompt = textField(parts.content, QStringLiteral("测试问题"),
                                       QStringLiteral("platform-agent-test-prompt"),
                                       QStringLiteral("请简要说明你能完成什么工作。"), 4, 8);
    QPushButton* start = addCancelAndConfirm(parts, QStringLiteral("开始测试"),
                                             QStringLiteral("platform-agent-test-submit"));
    QDialog* dialog = parts.dialog;
    // Becomes null if the controller is destroyed while the dialog is open; confirming then just
    // closes the dialog.
    QPointer<AiManagementController> controller(management);
    connect(start, &QPushButton::clicked, dialog, [dialog, prompt, controller, id] {
        // Read before accept(), because the dialog deletes itself once closed.
        const QString text = prompt->toPlainText();
        dialog->accept();
        if (controller)
            controller->testAgent(id, text);
    });
    setFirstField(prompt);
}

}  // namespace taliro::ai
