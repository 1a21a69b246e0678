#include "shell/core_workspace_pages/contacts_workspace_page.h"

#include "core/workspace_pages/contact_rows.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_view.h"

#include <QVBoxLayout>

namespace taliro::shell {

ContactsWorkspacePage::ContactsWorkspacePage(QWidget* parent)
    : QWidget(parent), m_frame(new PageFrame(this)), m_list(new WorkspaceListView)
{
    setObjectName(QStringLiteral("contacts-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setBody(m_list);
    setDocument(std::make_shared<const JsonObject>());
}

void ContactsWorkspacePage::setDocument(WorkspaceDocument document)
{
    if (!document)
        document = std::make_shared<const JsonObject>();
    if (document == m_document)
        return;
    m_document = std::move(document);
    auto content = workspace_pages::contactList(*m_document);
    m_frame->setTitle(content.title);
    m_frame->setSubtitle(content.subtitle);
    m_list->setContent(m_document, std::move(content));
}

}  // namespace taliro::shell
