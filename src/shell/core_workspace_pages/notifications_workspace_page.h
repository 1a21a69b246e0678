#pragma once

// The "notifications" page: every notification of the workspace document; opening one marks it
// read on the server (PUT "/api/notifications/<id>" {"read": true}, then the root's refresh)
// and shows it in a dialog.
//
// Inputs: setInputs(document, put, refresh) on every refresh of the root. The page keeps its
// scroll position across refreshes.

#include "core/api/page_operations.h"
#include "core/json/json.h"

#include <QWidget>

namespace taliro::workspace_pages {
class NotificationReadController;
}

namespace taliro::shell {

class PageFrame;
class WorkspaceListView;
class WorkspaceTextDialog;

// "notifications"
struct NotificationsInputs
{
    WorkspaceDocument document;
    PutOp put;
    RefreshOp refresh;
};

class NotificationsWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationsWorkspacePage(QWidget* parent = nullptr);

    void setInputs(WorkspaceDocument document, PutOp put, RefreshOp refresh);
    void setInputs(const NotificationsInputs& inputs)
    {
        setInputs(inputs.document, inputs.put, inputs.refresh);
    }

    PageFrame* frame() const { return m_frame; }
    WorkspaceListView* list() const { return m_list; }
    // Marks the notification of `row` read (when it needs that) and shows it.
    void openRow(int row);

Q_SIGNALS:
    // The dialog of an opened notification is shown.
    void dialogOpened(taliro::shell::WorkspaceTextDialog* dialog);

private:
    void showNotification(const JsonObject& entry);

    WorkspaceDocument m_document;
    workspace_pages::NotificationReadController* m_controller;
    PageFrame* m_frame;
    WorkspaceListView* m_list;
};

}  // namespace taliro::shell
