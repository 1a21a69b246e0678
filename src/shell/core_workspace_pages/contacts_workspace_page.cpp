/*
 * Shows the workspace's contacts as a list inside a page frame. The constructor and later
 * refreshes both go through setDocument, so the page is filled in one way only.
 */
#include "shell/core_workspace_pages/contacts_workspace_page.h"

#include "core/workspace_pages/contact_rows.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_page.h"
#include "shell/core_workspace_pages/workspace_list_view.h"

namespace taliro::shell {

ContactsWorkspacePage::ContactsWorkspacePage(QWidget* parent)
    : QWidget(parent), m_frame(new PageFrame(this)), m_list(new WorkspaceListView)
{
    setObjectName(QStringLiteral("contacts-page"));
    layOutFramePage(this, m_frame, m_list);
    // Starts from an empty document rather than a null pointer, before the first refresh arrives.
    setDocument(std::make_shared<const SectionedDocument>());
}

void ContactsWorkspacePage::setDocument(WorkspaceDocument document)
{
    showListDocument(std::move(document), m_document, m_frame, m_list,
                     workspace_pages::contactPlan);
}

}  // namespace taliro::shell
