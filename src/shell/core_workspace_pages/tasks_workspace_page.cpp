#include "shell/core_workspace_pages/tasks_workspace_page.h"

#include "core/app_exception.h"
#include "core/json/lenient.h"
#include "core/workspace_pages/task_rows.h"
#include "core/workspace_pages/workspace_reading.h"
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
    : QWidget(parent), m_toast(toast), m_frame(new PageFrame(this)), m_list(new WorkspaceListView)
{
    setObjectName(QStringLiteral("tasks-page"));
    layOutFramePage(this, m_frame, m_list);
    connect(m_list, &WorkspaceListView::rowActivated, this, &TasksWorkspacePage::openRow);
    setInputs(std::make_shared<const JsonObject>(), {}, {});
}

void TasksWorkspacePage::setInputs(WorkspaceDocument document, PostOp post, RefreshOp refresh)
{
    m_post = std::move(post);
    m_refresh = std::move(refresh);
    showListDocument(std::move(document), m_document, m_frame, m_list, taskList);
}

void TasksWorkspacePage::openRow(int row)
{
    const auto* shown = m_list->rowAt(row);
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
        QPointer<WorkspaceTextDialog> guard(dialog);
        connect(button, &QPushButton::clicked, this, [this, task, action, guard] {
            if (!m_busy)
                (void)runAction(task, action, guard);
        });
        buttons.append(button);
    }
    const auto follow = [buttons](bool busy) {
        for (auto* button : buttons)
            button->setEnabled(!busy);
    };
    follow(m_busy);
    connect(this, &TasksWorkspacePage::busyChanged, dialog, follow);
    // While an action runs the dialog stays, as its buttons do.
    const QPointer<TasksWorkspacePage> self(this);
    ui::openDismissibleDialog(dialog, [self] { return !self || !self->m_busy; });
    Q_EMIT dialogOpened(dialog);
}

QCoro::Task<void> TasksWorkspacePage::runAction(JsonObject task, QString action, QPointer<WorkspaceTextDialog> dialog)
{
    QPointer<TasksWorkspacePage> self(this);
    setBusy(true);
    PostOp post = m_post;
    RefreshOp refresh = m_refresh;
    bool sent = false;
    QString failure;
    try {
        const auto path = channelActionPath(task);
        if (!path)
            throw TextException(QStringLiteral("任务缺少有效的运行编号"));
        if (!post)
            throw TextException(QStringLiteral("当前无法提交任务操作"));
        const JsonObject body = channelActionBody(task, action);
        co_await post(*path, body);
        sent = true;
    } catch (...) {
        failure = readableApiError(std::current_exception());
    }
    if (!self)
        co_return;
    if (sent) {
        if (dialog && dialog->isVisible())
            dialog->accept();
        try {
            if (refresh)
                co_await refresh();
        } catch (...) {
            // The dialog is closed; a failed refresh is the root's to report.
        }
        if (!self)
            co_return;
    } else if (dialog && dialog->isVisible() && m_toast) {
        m_toast->showToast(failure);
    }
    setBusy(false);
}

void TasksWorkspacePage::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

}  // namespace taliro::shell
