/*
 * Builds the dialog that asks for more credit; submitting it reads both fields, closes the dialog
 * and hands the texts to the controller, if that still exists.
 */
#include "features/ai/ai_recharge_request_form.h"

#include "core/ai/ai_management_controller.h"
#include "core/json/lenient.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace taliro::ai {

using namespace ai_admin;
using namespace ai_form_parts;

AiRechargeRequestForm::AiRechargeRequestForm(AiManagementController* management, QWidget* parent)
    : AiFormDialog(parent)
{
    DialogParts parts
        = layOut(QStringLiteral("申请增加AI算力"), 430, QStringLiteral("ai-recharge-dialog"));
    QLineEdit* amount = lineField(parts.content, QStringLiteral("申请额度"),
                                  QStringLiteral("ai-recharge-amount"));
    // The hint only suggests a digit keypad to input methods and validates nothing itself; the
    // amount is handed on as text.
    amount->setInputMethodHints(Qt::ImhDigitsOnly);
    QPlainTextEdit* note = textField(parts.content, QStringLiteral("申请说明"),
                                     QStringLiteral("ai-recharge-note"), {}, 3, 5);
    limitWithCounter(parts.content, note, 300);
    QPushButton* submit = addCancelAndConfirm(parts, QStringLiteral("提交申请"),
                                              QStringLiteral("ai-recharge-submit"));
    QDialog* dialog = parts.dialog;
    QPointer<AiManagementController> controller(management);
    // The texts are copied before accept(), so the request doesn't depend on the dialog's widgets
    // once it has closed.
    connect(submit, &QPushButton::clicked, dialog, [dialog, amount, note, controller] {
        const QString amountText = amount->text();
        const QString noteText = note->toPlainText();
        dialog->accept();
        if (controller)
            controller->requestRecharge(amountText, noteText);
    });
    setFirstField(amount);
}

}  // namespace taliro::ai
