/*
 * Shows the workspace's notifications in a framed list and opens each activated one in a dialog. A
 * row activation goes to openRow, which hands the entry to the controller; the controller's shown
 * signal then comes back to showNotification, which builds the dialog. setInputs must run on every
 * refresh, since it supplies both the document and the operations the controller uses.
 */
#include "shell/core_workspace_pages/notifications_workspace_page.h"

#include "core/workspace_pages/notification_read_controller.h"
#include "core/workspace_pages/notification_rows.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_page.h"
#include "shell/core_workspace_pages/workspace_list_view.h"
#include "shell/core_workspace_pages/workspace_text_dialog.h"
#include "ui/dialog_dismissal.h"

#include <QPushButton>

namespace taliro::shell {

using namespace workspace_pages;

NotificationsWorkspacePage::NotificationsWorkspacePage(QWidget* parent)
    : QWidget(parent), m_controller(new NotificationReadController(this)),
      m_frame(new PageFrame(this)), m_list(new WorkspaceListView)
{
    // The dialog is opened only in answer to this signal; openRow never builds one itself.
    connect(m_controller, &NotificationReadController::shown, this,
            &NotificationsWorkspacePage::showNotification);
    setObjectName(QStringLiteral("notifications-page"));
    layOutFramePage(this, m_frame, m_list);
    connect(m_list, &WorkspaceListView::rowActivated, this, &NotificationsWorkspacePage::openRow);
    // An empty but non-null document gives the page a defined state until the first real refresh.
    setInputs(std::make_shared<const SectionedDocument>(), {}, {});
}

void NotificationsWorkspacePage::setInputs(WorkspaceDocument document, PutOp put, RefreshOp refresh)
{
    // The controller gets the new operations before the list changes, so a row of the new document
    // is not opened with the old ones.
    m_controller->setInputs(std::move(put), std::move(refresh));
    showListDocument(std::move(document), m_document, m_frame, m_list, notificationPlan);
}

void NotificationsWorkspacePage::openRow(int row)
{
    // Null when there is no such row; a row without an entry has nothing to open either.
    const auto* shown = m_list->rowAt(row);
    if (!shown || !shown->entry)
        return;
    // The dialog keeps its own copy: a refresh may replace the document meanwhile.
    (void)m_controller->open(*shown->entry);
}

void NotificationsWorkspacePage::showNotification(const JsonObject& entry)
{
    const auto content = notificationDialogContent(entry);
    auto* dialog = new WorkspaceTextDialog(content.title, content.body, this);
    auto* close = dialog->addFilledButton(QStringLiteral("关闭"));
    // Enter closes the dialog.
    dialog->setDefaultButton(close);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    ui::openDismissibleDialog(dialog);
    // Emitted last, so a listener receives a dialog that is complete and already opened.
    Q_EMIT dialogOpened(dialog);
}

}  // namespace taliro::shell
