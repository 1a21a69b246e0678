/*
 * Lets an operator edit one user's daily and monthly limits and four permissions. The fields start
 * from the policy the controller's grants hold for that user; saving reads them all back and
 * passes them to saveUserPolicy in a single call, so values left untouched are sent again as
 * shown. Cancelling sends nothing.
 */
#include "features/ai/ai_user_policy_form.h"

#include "core/ai/ai_management_controller.h"
#include "core/json/lenient.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::ai {

using namespace ai_admin;
using namespace ai_form_parts;

AiUserPolicyForm::AiUserPolicyForm(AiManagementController* management, const JsonObject& user,
                                   QWidget* parent)
    : AiFormDialog(parent)
{
    const QString userId = userIdOf(user);
    // The controller is used directly here, so it must not be null when the form is made; only the
    // save handler allows for it being gone.
    const JsonObject policy = management->grants().userPolicy(userId);
    DialogParts parts = layOut(userNameOf(user) + QStringLiteral(" · AI额度与权限"), 430,
                               QStringLiteral("ai-user-policy-dialog"));
    QVBoxLayout* form = scrollingForm(parts, 480);
    QLineEdit* daily
        = lineField(form, QStringLiteral("每日算力上限（0为不单独限制）"),
                    QStringLiteral("ai-user-daily-limit-") + userId,
                    QString::number(number(either(policy, "daily_limit", "dailyLimit"))));
    QLineEdit* monthly
        = lineField(form, QStringLiteral("每月算力上限（0为不单独限制）"),
                    QStringLiteral("ai-user-monthly-limit-") + userId,
                    QString::number(number(either(policy, "monthly_limit", "monthlyLimit"))));
    daily->setInputMethodHints(Qt::ImhDigitsOnly);
    monthly->setInputMethodHints(Qt::ImhDigitsOnly);
    // Adds each box to the form in the order of the calls, which is the order they are shown in;
    // an empty key leaves the box without an object name.
    const auto box = [form](const QString& text, const QString& key, bool checked) {
        auto* b = new QCheckBox(text);
        if (!key.isEmpty())
            b->setObjectName(key);
        b->setChecked(checked);
        form->addWidget(b);
        return b;
    };
    // The last argument is the state for a policy that lacks the field: use and files start on,
    // tools and computer control start off.
    QCheckBox* enabled
        = box(QStringLiteral("允许使用NuviAI"), QStringLiteral("ai-user-enabled-") + userId,
              flag(field(policy, "enabled"), true));
    QCheckBox* tools
        = box(QStringLiteral("工具调用权限"), QStringLiteral("ai-user-tools-") + userId,
              flag(either(policy, "tools_enabled", "toolsEnabled"), false));
    QCheckBox* computer
        = box(QStringLiteral("电脑操作权限"), QStringLiteral("ai-user-computer-") + userId,
              flag(either(policy, "computer_enabled", "computerEnabled"), false));
    QCheckBox* files
        = box(QStringLiteral("文件上传与分析权限"), QStringLiteral("ai-user-files-") + userId,
              flag(either(policy, "files_enabled", "filesEnabled"), true));
    // Takes up the spare height, so the fields stay together at the top.
    form->addStretch(1);
    QPushButton* save = addCancelAndConfirm(parts, QStringLiteral("保存"),
                                            QStringLiteral("ai-user-policy-save-") + userId);
    QDialog* dialog = parts.dialog;
    QPointer<AiManagementController> controller(management);
    // Everything is captured by value, since the handler runs after the constructor has returned.
    // The fields are read before the dialog is accepted, so the save does not depend on them once
    // it has closed.
    connect(save, &QPushButton::clicked, dialog, [=] {
        const QString dailyText = daily->text();
        const QString monthlyText = monthly->text();
        const bool on = enabled->isChecked(), withTools = tools->isChecked(),
                   withComputer = computer->isChecked(), withFiles = files->isChecked();
        dialog->accept();
        if (controller)
            controller->saveUserPolicy(userId, on, dailyText, monthlyText, withTools, withComputer,
                                       withFiles);
    });
    setFirstField(daily);
}

}  // namespace taliro::ai
