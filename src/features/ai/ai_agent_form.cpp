/*
 * Builds the dialog that creates or edits an agent and hands the entered values to the management
 * controller. The constructor fills the fields from a copy of the record; the save handler later
 * checks them, reads them, closes the dialog and only then saves. A failed check leaves the dialog
 * open with the message showing.
 */
#include "features/ai/ai_agent_form.h"

#include "core/ai/ai_management_controller.h"
#include "core/json/lenient.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::ai {

using namespace ai_admin;
using namespace ai_form_parts;

AiAgentForm::AiAgentForm(AiManagementController* management, const JsonObject* agent,
                         QWidget* parent)
    : AiFormDialog(parent)
{
    // A null agent means a new one: record and definition are then empty objects, so the same
    // field code serves both cases.
    const bool editing = agent != nullptr;
    const JsonObject record = editing ? *agent : JsonObject();
    const JsonObject definition = mapValue(field(record, "definition"));
    DialogParts parts
        = layOut(editing ? QStringLiteral("编辑平台智能体") : QStringLiteral("新建平台智能体"), 680,
                 QStringLiteral("platform-agent-dialog"));
    QVBoxLayout* form = scrollingForm(parts, 560);
    // Stays null when editing, because the field is created only for a new agent; code that reads
    // it has to test `editing` first.
    QLineEdit* id = nullptr;
    if (!editing)
        id = lineField(form, QStringLiteral("智能体ID（留空自动生成）"),
                       QStringLiteral("platform-agent-id"));
    QLineEdit* name = lineField(form, QStringLiteral("名称"), QStringLiteral("platform-agent-name"),
                                value(record, "name"));
    QLineEdit* description
        = lineField(form, QStringLiteral("说明"), QStringLiteral("platform-agent-description"),
                    value(record, "description"));
    QLineEdit* category
        = lineField(form, QStringLiteral("分类"), QStringLiteral("platform-agent-category"),
                    value(definition, "category"));
    QPlainTextEdit* prompt
        = textField(form, QStringLiteral("系统提示词"), QStringLiteral("platform-agent-prompt"),
                    value(definition, "role_prompt"), 5, 10);
    QPlainTextEdit* knowledge = textField(
        form, QStringLiteral("知识库条目（每行一条）"), QStringLiteral("platform-agent-knowledge"),
        joined(field(definition, "knowledge"), QStringLiteral("\n")), 3, 6);
    QLineEdit* tools = lineField(form, QStringLiteral("工具（逗号分隔）"),
                                 QStringLiteral("platform-agent-tools"),
                                 joined(field(definition, "tools"), QStringLiteral(", ")));
    QPlainTextEdit* strategy = textField(form, QStringLiteral("模型路由策略（JSON）"),
                                         QStringLiteral("platform-agent-strategy"),
                                         indentedObject(field(definition, "model_strategy")), 3, 6);
    // Added to the dialog's own content and not to the scrolled form, so the message stays in view
    // wherever the form is scrolled.
    QLabel* error = errorLine(parts.content);
    form->addStretch(1);
    QPushButton* save = addCancelAndConfirm(parts, QStringLiteral("保存草稿"),
                                            QStringLiteral("platform-agent-save"));
    QDialog* dialog = parts.dialog;
    QPointer<AiManagementController> controller(management);
    const QString ownId = idOf(record);
    // The handler runs long after the constructor has returned, so it captures copies: widget
    // pointers, the guarded controller and the id, not references to locals.
    connect(save, &QPushButton::clicked, dialog, [=] {
        const QString problem = agentFormError(name->text(), strategy->toPlainText());
        // Called for an empty problem too, which hides the message left by an earlier failed
        // attempt.
        showError(error, problem);
        if (!problem.isEmpty())
            return;
        const JsonObject routes = parseObjectField(strategy->toPlainText()).value_or(JsonObject());
        const QString idText = editing ? ownId : id->text();
        // Everything is copied out of the widgets before accept(), since closing schedules the
        // dialog and its fields for deletion.
        const QString nameText = name->text(), descriptionText = description->text(),
                      categoryText = category->text(), promptText = prompt->toPlainText(),
                      knowledgeText = knowledge->toPlainText(), toolsText = tools->text();
        dialog->accept();
        if (controller)
            controller->saveAgent(!editing, idText, nameText, descriptionText, categoryText,
                                  promptText, knowledgeText, toolsText, routes);
    });
    // An edited agent has no id field, so its first field is the name.
    setFirstField((editing ? name : id));
}

}  // namespace taliro::ai
