/*
 * Lists the workspace's tasks and lets the user run channel actions on one from a dialog. A
 * tappable row opens the dialog with one button per action; a click goes to the controller, whose
 * signals come back to close the dialog, report a failure or switch the buttons. The controller
 * holds the busy state, and m_actionDialog remembers which dialog started the running action.
 */
#include "shell/core_workspace_pages/tasks_workspace_page.h"

#include "core/workspace_pages/channel_task_controller.h"
#include "core/workspace_pages/task_rows.h"
#include "core/workspace_pages/workspace_reading.h"
#include "core/workspace_pages/workspace_row_model.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_page.h"
#include "shell/core_workspace_pages/workspace_list_view.h"
#include "shell/core_workspace_pages/workspace_text_dialog.h"
#include "ui/dialog_dismissal.h"
#include "ui/toast.h"

#include <QPushButton>

namespace taliro::shell {

using namespace workspace_pages;

TasksWorkspacePage::TasksWorkspacePage(ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast), m_controller(new ChannelTaskController(this)),
      m_frame(new PageFrame(this)), m_list(new WorkspaceListView)
{
    connect(m_controller, &ChannelTaskController::busyChanged, this,
            &TasksWorkspacePage::busyChanged);
    connect(m_controller, &ChannelTaskController::failed, this, &TasksWorkspacePage::showFailure);
    // The dialog may have been closed or destroyed since the click; the QPointer is then null or
    // the dialog hidden, and nothing is left to close.
    connect(m_controller, &ChannelTaskController::actionSent, this, [this] {
        if (m_actionDialog && m_actionDialog->isVisible())
            m_actionDialog->accept();
    });
    setObjectName(QStringLiteral("tasks-page"));
    layOutFramePage(this, m_frame, m_list);
    connect(m_list, &WorkspaceListView::rowActivated, this, &TasksWorkspacePage::openRow);
    setInputs(std::make_shared<const SectionedDocument>(), {}, {});
}

void TasksWorkspacePage::setInputs(WorkspaceDocument document, PostOp post, RefreshOp refresh)
{
    m_controller->setInputs(std::move(post), std::move(refresh));
    showListDocument(std::move(document), m_document, m_frame, m_list, taskPlan);
}

void TasksWorkspacePage::openRow(int row)
{
    const auto* shown = m_list->rowAt(row);
    // Rows without an entry, or not marked tappable, are ignored.
    if (shown && shown->entry && shown->tappable)
        openChannelTask(*shown->entry);
}

void TasksWorkspacePage::openChannelTask(JsonObject task)
{
    // The dialog works on its own copy, the task as it was when opened.
    const auto content = channelTaskDialogContent(task);
    auto* dialog = new WorkspaceTextDialog(content.title, content.body, this);
    QList<QPushButton*> buttons;
    auto* close = dialog->addTextButton(QStringLiteral("关闭"));
    // Enter closes: a channel action is never sent by a stray key.
    dialog->setDefaultButton(close);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons.append(close);
    for (const auto& action : content.actions) {
        auto* button = dialog->addFilledButton(channelActionLabel(action));
        button->setObjectName(QStringLiteral("channel-action-") + action);
        // The click handler belongs to the page and not to the dialog, so it holds the dialog by a
        // pointer that turns null on deletion.
        QPointer<WorkspaceTextDialog> guard(dialog);
        connect(button, &QPushButton::clicked, this, [this, task, action, guard] {
            // One action at a time for the whole page, even with several dialogs open.
            if (isBusy())
                return;
            // A refresh while the dialog was open may have removed the task.
            if (m_list->model()->rowOf(taskKey(task)) < 0) {
                if (m_toast)
                    m_toast->showToast(QString::fromUtf16(kRecordGoneText));
                return;
            }
            // Set before the action starts, because the handlers for success and failure both look
            // at this dialog.
            m_actionDialog = guard;
            (void)m_controller->runAction(task, action);
        });
        buttons.append(button);
    }
    // Copies the button list, since the lambda outlives this function. The close button is in the
    // list, so it is disabled during an action too.
    const auto follow = [buttons](bool busy) {
        for (auto* button : buttons)
            button->setEnabled(!busy);
    };
    // The signal reports only later changes, so a dialog opened during a running action needs its
    // state set here.
    follow(isBusy());
    // The dialog is the context object: the connection ends with it, and the lambda never reaches
    // deleted buttons.
    connect(this, &TasksWorkspacePage::busyChanged, dialog, follow);
    // While an action runs the dialog stays, as its buttons do.
    const QPointer<TasksWorkspacePage> self(this);
    // Dismissal is allowed when the page is idle, or when the page no longer exists and cannot be
    // asked.
    ui::openDismissibleDialog(dialog, [self] { return !self || !self->isBusy(); });
    Q_EMIT dialogOpened(dialog);
}

bool TasksWorkspacePage::isBusy() const
{
    return m_controller->isBusy();
}

// Leaves the dialog open, so the user can try the action again once the page is idle.
void TasksWorkspacePage::showFailure(const QString& text)
{
    // Told while the action's dialog is still open; once it is closed the failure goes unsaid.
    if (m_actionDialog && m_actionDialog->isVisible() && m_toast)
        m_toast->showToast(text);
}

}  // namespace taliro::shell
