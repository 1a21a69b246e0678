#pragma once

// The "tasks" page: the workspace's tasks; an architecture-channel task opens a dialog whose
// buttons advance the channel run on the server (POST
// "/api/architecture-channel-runs/<run id>/actions"), then the root refreshes.
//
// Inputs: setInputs(document, post, refresh) on every refresh; the shell's toast host at
// construction (for the failure text of a channel action). While an action and the refresh
// after it run, the page is busy and every channel-task dialog's buttons are disabled.

#include "core/api/page_operations.h"
#include "core/json/json.h"

#include <QPointer>
#include <QWidget>

namespace taliro::ui {
class ToastHost;
}
namespace taliro::workspace_pages {
class ChannelTaskController;
}

namespace taliro::shell {

class PageFrame;
class WorkspaceListView;
class WorkspaceTextDialog;

// "tasks"
struct TasksInputs
{
    WorkspaceDocument document;
    PostOp post;
    RefreshOp refresh;
};

class TasksWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    explicit TasksWorkspacePage(ui::ToastHost* toast, QWidget* parent = nullptr);

    void setInputs(WorkspaceDocument document, PostOp post, RefreshOp refresh);
    void setInputs(const TasksInputs& inputs)
    {
        setInputs(inputs.document, inputs.post, inputs.refresh);
    }

    PageFrame* frame() const { return m_frame; }
    WorkspaceListView* list() const { return m_list; }
    bool isBusy() const;
    // Opens the channel-task dialog of `row` (only tappable rows have one).
    void openRow(int row);

Q_SIGNALS:
    void busyChanged(bool busy);
    void dialogOpened(taliro::shell::WorkspaceTextDialog* dialog);

private:
    void openChannelTask(JsonObject task);
    void showFailure(const QString& text);

    ui::ToastHost* m_toast;
    WorkspaceDocument m_document;
    workspace_pages::ChannelTaskController* m_controller;
    // The dialog whose action runs; it closes once the server took the action.
    QPointer<WorkspaceTextDialog> m_actionDialog;
    PageFrame* m_frame;
    WorkspaceListView* m_list;
};

}  // namespace taliro::shell
