/*
 * Opens the assistant page's dialogs without blocking: each function builds a dialog, connects its
 * buttons and returns while it is still open. The answer handlers therefore work on copied ids and
 * a guarded controller pointer, not on the state of the moment they run. They read the input,
 * close the dialog and then call the controller, in that order.
 */
#include "features/ai/ai_conversation_dialogs.h"

#include "core/ai/ai_assistant_controller.h"
#include "features/ai/ai_management_panel.h"
#include "ui/button_kind.h"
#include "ui/dialog_button_row.h"
#include "ui/dialog_dismissal.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::ai {

namespace {

constexpr QSize kManagementBox{1080, 720};  // the AI management dialog's box, where it fits
// Margin on each side of the box, so it counts twice in the dialog's width and height.
constexpr int kManagementInset = 32;

// Makes the titled shell the conversation dialogs share and passes its layout back through `body`
// for the caller to fill. The dialog deletes itself on close, so a caller must not keep the
// pointer beyond that.
QDialog* dialogFrame(QWidget* parent, const QString& title, QVBoxLayout** body)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(12);
    ui::addDialogTitle(dialog, layout, title);
    *body = layout;
    return dialog;
}

}  // namespace

void openRenameDialog(QWidget* parent, AiAssistantController* opener)
{
    if (!opener->selected())
        return;
    QVBoxLayout* layout = nullptr;
    QDialog* dialog = dialogFrame(parent, QStringLiteral("重命名会话"), &layout);
    auto* input = new QLineEdit(opener->selected()->title);
    input->setObjectName(QStringLiteral("ai-rename-input"));
    input->setAccessibleName(QStringLiteral("会话名称"));
    layout->addWidget(input);
    auto* save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("ai-rename-submit"));
    ui::setButtonKind(save, ui::ButtonKind::filled);
    ui::addDialogAnswerRow(dialog, layout, save);
    QPointer<AiAssistantController> controller(opener);
    // An earlier action's answer can move the selection while the dialog is open: it renames
    // the conversation it was opened for.
    const QString conversationId = opener->selected()->id;
    // Shared by the save button and the Return key, so both take the same path. The title is read
    // before accept(), while the input is certain to exist.
    const auto submit = [dialog, input, controller, conversationId] {
        const QString title = input->text().trimmed();
        dialog->accept();
        if (controller)
            controller->renameConversation(conversationId, title);
    };
    QObject::connect(save, &QPushButton::clicked, dialog, submit);
    QObject::connect(input, &QLineEdit::returnPressed, dialog, submit);
    ui::openDismissibleDialog(dialog);
    // Focus and selection come after opening, so typing at once replaces the old title.
    input->setFocus();
    input->selectAll();
}

void openDeleteDialog(QWidget* parent, AiAssistantController* opener)
{
    if (!opener->selected())
        return;
    QVBoxLayout* layout = nullptr;
    QDialog* dialog = dialogFrame(parent, QStringLiteral("删除会话？"), &layout);
    // The title goes into a plain label, since it is text a user can choose and may contain markup
    // characters.
    auto* text = ui::plainLabel(QStringLiteral("“") + opener->selected()->title
                                + QStringLiteral("”将从会话历史中删除。"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* confirm = new QPushButton(QStringLiteral("删除"));
    confirm->setObjectName(QStringLiteral("ai-delete-confirm"));
    // The focused style trades padding for border: 4 + 2 matches the normal 6 px vertically and 14
    // + 2 the normal 16 px horizontally. Change these numbers together.
    confirm->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "QPushButton { background:@assistant.danger; color:white; border-radius:8px;"
        " padding:6px 16px; }"
        // Less padding for the keyboard focus's border: the button keeps its size.
        " QPushButton[keyboardFocus=\"true\"]:focus { border:2px solid @assistant.ink;"
        " padding:4px 14px; outline:none; }")));
    ui::addDialogAnswerRow(dialog, layout, confirm);
    QPointer<AiAssistantController> controller(opener);
    // An earlier action's answer can move the selection while it is open: it deletes the
    // conversation it names.
    const QString conversationId = opener->selected()->id;
    // The dialog is the connection's context object, so the handler is disconnected when the
    // dialog is destroyed.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, controller, conversationId] {
        dialog->accept();
        if (controller)
            controller->deleteConversation(conversationId);
    });
    ui::openDismissibleDialog(dialog);
}

void openEditDialog(QWidget* parent, AiAssistantController* opener, const QString& messageId,
                    QWidget* composer)
{
    // Tested once, when the dialog opens; the send handler does not ask again and leaves the later
    // state to the controller.
    if (!opener->mayEditMessage(messageId))
        return;
    QString content;
    // The text is copied now, so later changes to the message list do not alter what is being
    // edited.
    for (const AiMessage& message : opener->selected()->messages) {
        if (message.id == messageId)
            content = message.content;
    }
    QVBoxLayout* layout = nullptr;
    QDialog* dialog = dialogFrame(parent, QStringLiteral("编辑并重新发送"), &layout);
    // Replaces the 420 px minimum set by dialogFrame, giving message text more room than a title
    // needs.
    dialog->setMinimumWidth(520);
    auto* input = new QPlainTextEdit(content);
    input->setObjectName(QStringLiteral("ai-edit-message-input"));
    input->setAccessibleName(QStringLiteral("消息内容"));
    // Tab moves on to the buttons instead of inserting a tab character, which would trap keyboard
    // users in the field.
    input->setTabChangesFocus(true);
    // The height follows the font: with a line spacing of 20 px the input may be 76 px (3 lines +
    // 16) to 216 px (10 lines + 16) high.
    const int line = input->fontMetrics().lineSpacing();
    input->setMinimumHeight(3 * line + 16);
    input->setMaximumHeight(10 * line + 16);
    layout->addWidget(input);
    auto* send = new QPushButton(QStringLiteral("发送"));
    send->setObjectName(QStringLiteral("ai-edit-message-submit"));
    ui::setButtonKind(send, ui::ButtonKind::filled);
    ui::addDialogAnswerRow(dialog, layout, send);
    QPointer<AiAssistantController> controller(opener);
    // The window gets the focus back in the composer: the edit button it was opened from is
    // hidden while the message is sent again.
    QPointer<QWidget> backTo(composer);
    QObject::connect(send, &QPushButton::clicked, dialog,
                     [dialog, input, controller, backTo, messageId] {
                         // Text that is empty after trimming closes the dialog without sending
                         // anything and without moving the focus to the composer. The focus is
                         // moved only after accept(), once the dialog no longer holds it.
                         const QString text = input->toPlainText().trimmed();
                         dialog->accept();
                         if (backTo && !text.isEmpty())
                             backTo->setFocus(Qt::OtherFocusReason);
                         if (controller && !text.isEmpty())
                             controller->editAndResend(messageId, text);
                     });
    ui::openDismissibleDialog(dialog);
    input->setFocus();
}

void openManagementDialog(QWidget* parent, std::shared_ptr<AiManagementService> management,
                          WorkspaceDocument document)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("ai-management-dialog"));
    dialog->setWindowTitle(QStringLiteral("AI管理"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(kManagementInset, kManagementInset, kManagementInset,
                               kManagementInset);
    // The box is 1080 x 720 where the screen has room for it; on a smaller screen the dialog is
    // bounded to the screen (ui::fitDialogToScreen) and the box takes what is left: the panel's
    // sections scroll, its header with the close button stays in view.
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("ai-management-box"));
    box->setMaximumSize(kManagementBox);
    // The dialog is larger than the box by the margins on both sides: 1080 + 64 by 720 + 64, so
    // 1144 x 784.
    const QSize inset(2 * kManagementInset, 2 * kManagementInset);
    dialog->setMaximumSize(kManagementBox + inset);
    dialog->resize(kManagementBox + inset);
    // The selector names the box's object name, so the background and rounded corners do not
    // spread to the widgets inside it. Renaming the box means changing both strings.
    box->setStyleSheet(ui::theme::sheet(
        QStringLiteral("#ai-management-box { background:@card; border-radius:14px; }")));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    // The service and the document are moved into the panel; neither parameter may be used after
    // this line.
    auto* panel = new AiManagementPanel(std::move(management), std::move(document));
    boxLayout->addWidget(panel);
    // The panel cannot close its window itself; its request ends the dialog as a dismissal, which
    // also deletes it.
    QObject::connect(panel, &AiManagementPanel::closeRequested, dialog, &QDialog::reject);
    layout->addWidget(box);
    ui::openDismissibleDialog(dialog);
}

}  // namespace taliro::ai
