/*
 * Asks for an amount of credit in a dialog and hands the typed text to the controller's topUp once
 * the dialog is confirmed, by the button or with Enter.
 */
#include "features/ai/ai_top_up_form.h"

#include "core/ai/ai_management_controller.h"
#include "core/json/lenient.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace taliro::ai {

using namespace ai_admin;
using namespace ai_form_parts;

AiTopUpForm::AiTopUpForm(AiManagementController* management, QWidget* parent) : AiFormDialog(parent)
{
    DialogParts parts
        = layOut(QStringLiteral("增加企业AI算力"), 400, QStringLiteral("ai-credit-dialog"));
    QLineEdit* amount
        = lineField(parts.content, QStringLiteral("增加额度"), QStringLiteral("ai-credit-input"));
    amount->setInputMethodHints(Qt::ImhDigitsOnly);
    QPushButton* confirm
        = addCancelAndConfirm(parts, QStringLiteral("确认"), QStringLiteral("ai-credit-submit"));
    QDialog* dialog = parts.dialog;
    // The controller may be destroyed while the dialog is open; the guarded pointer is then null
    // and confirming just closes the dialog.
    QPointer<AiManagementController> controller(management);
    connect(confirm, &QPushButton::clicked, dialog, [dialog, amount, controller] {
        const QString text = amount->text();
        dialog->accept();
        if (controller)
            controller->topUp(text);
    });
    connect(amount, &QLineEdit::returnPressed, confirm, &QPushButton::click);
    setFirstField(amount);
}

}  // namespace taliro::ai
