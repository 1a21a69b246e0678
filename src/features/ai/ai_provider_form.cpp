/*
 * Builds the dialog for a model provider and wires up its save button, all in the constructor. The
 * fields start from a copy of the given record, or from an empty one for a new provider. On save
 * the texts are checked first: a problem is shown and the dialog stays open, otherwise it closes
 * and the values go to the controller. No field is kept as a member, because the save handler
 * captures what it needs.
 */
#include "features/ai/ai_provider_form.h"

#include "core/ai/ai_management_controller.h"
#include "core/json/lenient.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::ai {

using namespace ai_admin;
using namespace ai_form_parts;

AiProviderForm::AiProviderForm(AiManagementController* management, const JsonObject* provider,
                               QWidget* parent)
    : AiFormDialog(parent)
{
    const bool editing = provider != nullptr;
    // The copy lets the caller's record go away after construction, and the empty object lets the
    // same field code serve both cases.
    const JsonObject record = editing ? *provider : JsonObject();
    DialogParts parts
        = layOut(editing ? QStringLiteral("编辑模型供应商") : QStringLiteral("新建模型供应商"), 680,
                 QStringLiteral("platform-provider-dialog"));
    QVBoxLayout* form = scrollingForm(parts, 560);
    QLineEdit* id = lineField(form, QStringLiteral("供应商 ID"),
                              QStringLiteral("platform-provider-id"), idOf(record));
    id->setPlaceholderText(QStringLiteral("例如 deepseek-official"));
    // The ID can be entered only for a new provider; an existing one keeps it.
    id->setReadOnly(editing);
    QLineEdit* name
        = lineField(form, QStringLiteral("供应商名称"), QStringLiteral("platform-provider-name"),
                    value(record, "providerName"));
    QLineEdit* url = lineField(form, QStringLiteral("Base URL"),
                               QStringLiteral("platform-provider-url"), value(record, "baseUrl"));
    url->setPlaceholderText(QStringLiteral("https://api.example.com/v1"));
    QPlainTextEdit* models
        = textField(form, QStringLiteral("模型 ID（每行一个或用逗号分隔）"),
                    QStringLiteral("platform-provider-models"),
                    joined(field(record, "modelIds"), QStringLiteral("\n")), 3, 6);
    // No stored key is put into the field, even when editing. An empty text is passed to the
    // controller as it is.
    QLineEdit* key = lineField(
        form, editing ? QStringLiteral("API Key（留空保持原密钥）") : QStringLiteral("API Key"),
        QStringLiteral("platform-provider-key"));
    key->setEchoMode(QLineEdit::Password);
    key->setCompleter(nullptr);
    key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                             | Qt::ImhNoAutoUppercase);
    QPlainTextEdit* pricing = textField(form, QStringLiteral("计费配置（JSON，仅平台可见）"),
                                        QStringLiteral("platform-provider-pricing"),
                                        indentedObject(field(record, "pricing")), 4, 8);
    auto* enabled = new QCheckBox(QStringLiteral("启用供应商"));
    enabled->setObjectName(QStringLiteral("platform-provider-enabled"));
    enabled->setChecked(flag(field(record, "enabled"), true));
    form->addWidget(enabled);
    QLabel* error = errorLine(parts.content);
    form->addStretch(1);
    QPushButton* save = addCancelAndConfirm(parts, QStringLiteral("保存"),
                                            QStringLiteral("platform-provider-save"));
    QDialog* dialog = parts.dialog;
    // Becomes null if the controller is destroyed while the dialog is open, which the handler
    // tests before saving.
    QPointer<AiManagementController> controller(management);
    connect(save, &QPushButton::clicked, dialog, [=] {
        const QString problem
            = providerFormError(id->text(), name->text(), url->text(), pricing->toPlainText());
        showError(error, problem);
        if (!problem.isEmpty())
            return;
        const JsonObject prices = parseObjectField(pricing->toPlainText()).value_or(JsonObject());
        // Everything is read into local strings before the key field is cleared and the dialog
        // closed; reading the key after clear() would yield an empty text.
        const QString idText = id->text(), nameText = name->text(), urlText = url->text(),
                      modelText = models->toPlainText(), keyText = key->text();
        const bool on = enabled->isChecked();
        key->clear();
        dialog->accept();
        if (controller)
            controller->saveProvider(idText, nameText, urlText, modelText, keyText, on, prices);
    });
    // Editing starts at the name, since the ID is read-only then.
    setFirstField((editing ? static_cast<QWidget*>(name) : id));
}

}  // namespace taliro::ai
